#pragma once
// The driver's side of the application's audio link: who holds the link
// (token), whether it streams, the event it signals once per audio block, and
// the two exchange rings. Locks: the link lock guards token, marks and event;
// each ring has its own lock; no two are held at once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ByteRing.h"
#include "kernel/KernelEvent.h"
#include "kernel/SpinLock.h"
#include "protocol/ControlCodes.h"

namespace driver {

class LinkService {
public:
    using TokenSource = uint32_t (*)();

    explicit LinkService(TokenSource tokenSource = nullptr);

    enum class State : uint32_t { Closed = 0, Open = 1, Running = 2 };

    struct OpenResult {
        uint32_t token;
        int32_t rate;
        int32_t asioBuffer;
    };
    // Fails (false) while a link is open.
    bool open(std::shared_ptr<kernel::SignalTarget> event, OpenResult& out);
    // Zero is never a valid token.
    bool tokenMatches(uint32_t token) const;
    void closeLink();
    void start();
    void stop();
    State state() const;

    // LINK_READ: honours a pending reset, then moves up to max bytes.
    size_t read(uint8_t* out, size_t max);
    // LINK_WRITE: appended whole if it fits under the playback limit, else dropped.
    bool write(const uint8_t* data, size_t n);

    // Mixer side (dispatch level).
    bool isRunning() const;
    // How many times LINK_START has run: a change tells the mixer that a new
    // exchange began, even when no block saw the link stopped in between.
    uint32_t starts() const { return starts_.load(std::memory_order_acquire); }
    bool takePlayback(uint8_t* out, size_t n) { return playbackRing_.take(out, n); }
    bool appendCapture(const uint8_t* data, size_t n) { return captureRing_.append(data, n); }
    void signalEvent();

    // Stream configuration the link follows.
    int32_t rate() const;
    void setRate(int32_t rate);
    int32_t asioBuffer() const;
    void setAsioBuffer(int32_t frames);
    void setUsbBufferLevel(int32_t level);
    // L = 6 * rate * k / 1000 bytes, k from the "usbbuf" level; 0 for a level
    // outside 1..8.
    size_t playbackLimit() const;
    static size_t playbackLimitFor(int32_t rate, int32_t usbBufferLevel);

    size_t captureFill() const { return captureRing_.fill(); }
    size_t playbackFill() const { return playbackRing_.fill(); }

private:
    TokenSource tokenSource_;
    mutable kernel::SpinLock lock_;   // guards the fields down to event_
    uint32_t token_ = 0;
    bool open_ = false;
    bool running_ = false;
    std::atomic<uint32_t> starts_{0};
    bool resetPending_ = false;
    std::shared_ptr<kernel::SignalTarget> event_;
    int32_t rate_ = 44100;
    int32_t asioBuffer_ = 32;
    int32_t usbBufferLevel_ = 0;

    ByteRing captureRing_;    // DST_ASIO frames for the application
    ByteRing playbackRing_;   // SRC_ASIO frames from the application
};

} // namespace driver
