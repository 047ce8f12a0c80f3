#pragma once
// A streaming pin of the main filter (render pin 0: Windows playback enters;
// capture pin 2: Windows recording leaves). Clients submit frames and get
// them back ejected; the pin does no work of its own: while it is in the run
// state it sits in its slot and the mixer pulls from or pushes into its
// leading frame on every audio block.
//
// Threads: one client thread drives submit/takeEjected/setState; the mixer
// touches the leading frame only under the slot lock, and so does the client
// when it flushes frames on leaving the run state.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/PinSlot.h"
#include "core/PointerQueue.h"
#include "core/StreamFrame.h"
#include "core/ks/KsTypes.h"
#include "protocol/NtStatus.h"

namespace headset::driver {

using ks::PinState;

class StreamPin {
public:
    enum class Direction { Render,
                           Capture };
    static constexpr size_t kMaxFramesInFlight = 64;
    static constexpr uint32_t kBlockAlign = 4; // 16-bit stereo

    // onRegister runs under the slot lock when the pin enters its slot;
    // resumed says it comes back from pause within the same stream.
    StreamPin(uint32_t pinId, Direction direction, PinSlot& slot, void (*onRegister)(void*, bool resumed) = nullptr,
              void* context = nullptr);
    ~StreamPin();
    StreamPin(const StreamPin&) = delete;
    StreamPin& operator=(const StreamPin&) = delete;

    uint32_t id() const { return id_; }
    Direction direction() const { return direction_; }

    // Client side.
    // Refused (false): a null frame, no data, a size that is not whole
    // stereo frames, or kMaxFramesInFlight frames already queued.
    bool submit(StreamFrame* frame);
    StreamFrame* takeEjected() { return ejected_.pop(); }
    size_t framesQueued() const { return submitted_.size() + (hasLeading_.load() ? 1 : 0); }
    protocol::NtStatus setState(PinState to);
    PinState state() const { return state_.load(); }
    bool running() const { return running_.load(); }
    uint64_t bytePosition() const { return position_.load(std::memory_order_relaxed); }

    // Mixer side, under the slot lock. Render: moves up to `length` bytes of
    // playback into `out`, scaled by gainPercent; returns the bytes moved.
    size_t pullRender(uint8_t* out, size_t length, uint32_t gainPercent);
    // Capture: writes `length` bytes, scaled, into the leading frames;
    // returns the bytes written.
    size_t pushCapture(const uint8_t* in, size_t length, uint32_t gainPercent);

private:
    void registerInSlot(bool resumed);
    void unregisterFromSlot();
    // Leading-edge helpers (slot lock held, or the pin out of its slot).
    StreamFrame* leading();
    void ejectLeading();
    size_t copyInto(StreamFrame& frame, const uint8_t* in, size_t n, uint32_t gain);
    size_t copyOutOf(StreamFrame& frame, uint8_t* out, size_t n, uint32_t gain);
    void flushFrames();

    const uint32_t id_;
    const Direction direction_;
    PinSlot& slot_;
    void (*onRegister_)(void*, bool);
    bool ranSinceAcquire_ = false; // a run since the pin last came down to acquire: pause then run resumes
    void* registerContext_;
    std::atomic<PinState> state_{PinState::Stop};
    std::atomic<bool> running_{false};
    bool registered_ = false; // client thread only
    std::atomic<uint64_t> position_{0};

    PointerQueue<StreamFrame, kMaxFramesInFlight> submitted_;
    PointerQueue<StreamFrame, kMaxFramesInFlight * 2> ejected_;
    StreamFrame* leading_ = nullptr; // the frame at the leading edge
    std::atomic<bool> hasLeading_{false};
};

} // namespace headset::driver
