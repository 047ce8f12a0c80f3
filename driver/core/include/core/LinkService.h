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
#include "core/LinkPlaybackQueue.h"
#include "kernel/KernelEvent.h"
#include "kernel/SpinLock.h"
#include "protocol/ControlCodes.h"

namespace headset::driver {

class LinkService {
public:
    using TokenSource = uint32_t (*)();

    explicit LinkService(TokenSource tokenSource = nullptr);

    enum class State : uint32_t { Closed = 0,
                                  Open = 1,
                                  Running = 2 };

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
    // Closes the link only while `token` still holds it: a watcher's
    // cancellation must not close a link another client opened since.
    void closeLinkHeldBy(uint32_t token);
    void start();
    void stop();
    State state() const;

    // LINK_READ: honours a pending reset, then moves up to max bytes.
    size_t read(uint8_t* out, size_t max);
    // LINK_WRITE: appended whole if it fits under writeLimit(), else dropped.
    bool write(const uint8_t* data, size_t n) { return playback_.write(data, n); }

    // Mixer side (dispatch level).
    bool isRunning() const;
    // How many times LINK_START has run: a change tells the mixer that a new
    // exchange began, even when no block saw the link stopped in between.
    uint32_t starts() const { return starts_.load(std::memory_order_acquire); }
    // One block of the application's answer, after dropping what waits
    // beyond the least queue of the exchange (see LinkPlaybackQueue).
    LinkPlaybackQueue::Take takePlayback(uint8_t* out, size_t n) { return playback_.take(out, n); }
    bool appendCapture(const uint8_t* data, size_t n) { return captureRing_.append(data, n); }
    void signalEvent();

    // Stream configuration the link follows.
    int32_t rate() const;
    void setRate(int32_t rate);
    int32_t asioBuffer() const;
    void setAsioBuffer(int32_t frames);
    void setUsbBufferLevel(int32_t level);
    // The limit table: L = 6 * rate * k / 1000 bytes, k from the "usbbuf"
    // level; 0 for a level outside its range.
    size_t playbackLimit() const { return playback_.tableLimit(); }
    static size_t playbackLimitFor(int32_t rate, int32_t usbBufferLevel);
    // What a LINK_WRITE of m bytes may fill the playback queue to: the
    // table's limit, or more where it leaves no room for the exchange.
    size_t writeLimit(size_t m) const { return playback_.writeLimit(m); }
    size_t leastPlaybackQueue() const { return playback_.leastQueue(); }

    size_t captureFill() const { return captureRing_.fill(); }
    size_t playbackFill() const { return playback_.fill(); }

private:
    void closeLocked(std::shared_ptr<kernel::SignalTarget>& released);
    void updatePlaybackLimit();

    TokenSource tokenSource_;
    mutable kernel::SpinLock lock_; // guards the fields down to event_
    uint32_t token_ = 0;
    bool open_ = false;
    bool running_ = false;
    std::atomic<uint32_t> starts_{0};
    bool resetPending_ = false;
    std::shared_ptr<kernel::SignalTarget> event_;
    int32_t rate_ = 44100;
    int32_t asioBuffer_ = 32;
    int32_t usbBufferLevel_ = 0;

    ByteRing captureRing_;       // DST_ASIO frames for the application
    LinkPlaybackQueue playback_; // SRC_ASIO frames from the application
};

} // namespace headset::driver
