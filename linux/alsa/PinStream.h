#pragma once
// One ALSA stream carried by one streaming pin of the headset's main filter.
//
// Model. The ALSA buffer is a ring of `bufferFrames`; the application's
// position (frames written or read since prepare) and the pin's position
// (frames the pin has played or recorded) run through it as ALSA's appl
// and hw pointers. The ring is cut into pin frames of one period each
// (never shorter than the mixer's block, so each block takes at most two
// of them); up to kMaxPinFramesInFlight are queued on the pin. A frame
// comes back when the pin ejects it, paced by the headset's 1 ms clock:
// only then does the hw pointer move, so everything the application wrote
// stays in its buffer until the headset has taken it, as with a sound
// card's DMA.
//
// Playback sends each period as soon as it is written (a shorter rest only
// when nothing else is queued, or while draining); capture offers a period
// of room whenever the ring has space for it beside what is queued.
//
// Threads: the application's thread calls everything public (ALSA holds
// its own lock around most of it); the stream's I/O thread receives the
// completions, moves the hw pointer, sends the next frames and wakes the
// application through an eventfd, the poll descriptor ALSA hands out, kept readable
// exactly while the application has something to do (level-triggered, as a
// sound card's descriptor is).
// Everything shared is guarded by lock_.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EndpointLocator.h"
#include "FrameRing.h"
#include "HostConnection.h"
#include "posix/UniqueFd.h"
#include "protocol/PinWire.h"
#include "protocol/Pins.h"

namespace headset::alsaplugin {

class PinStream {
public:
    enum class Direction { Playback,
                           Capture };
    // What the stream's health says about the next ALSA call.
    enum class Condition { Fine,
                           Xrun,
                           Gone };

    static constexpr uint32_t kMaxPeriodFrames = protocol::host::kMaxPinFrameBytes / FrameRing::kBytesPerFrame;

    explicit PinStream(Direction direction);
    ~PinStream(); // closes the pin and ends the I/O thread
    PinStream(const PinStream&) = delete;
    PinStream& operator=(const PinStream&) = delete;

    // Connects and opens the pin at the endpoint's rate. Returns 0 or a
    // negative errno (-ENODEV no host or device, -EBUSY the pin is taken)
    // with a reason in `error`.
    int open(const Endpoint& endpoint, std::string& error);
    const Endpoint& endpoint() const { return endpoint_; }
    Direction direction() const { return direction_; }
    int pollFd() const { return wakeFd_.get(); }

    // hw_params / sw_params.
    int configure(uint32_t bufferFrames, uint32_t periodFrames);
    void setThresholds(uint64_t availMin, uint64_t stopThreshold, uint64_t boundary);

    // State changes; 0 or a negative errno (-ENODEV once the device is gone).
    int prepare();
    int start();
    int stop();
    int pause(bool enable);
    // Playback: returns once everything written has been taken by the pin
    // (-EAGAIN when nonblocking and not yet done).
    int drain(bool nonblocking);

    // Playback: frames the application has committed go into the ring at
    // its position. Returns frames or -errno.
    long write(const uint8_t* interleaved, uint32_t frames);
    // Capture: copies recorded frames from the application's position
    // without taking them; ALSA moves the application's pointer itself (a
    // read, or a commit after an mmap look that may take fewer). Returns
    // frames or -errno.
    long peek(uint8_t* interleaved, uint32_t frames);
    // ALSA's application pointer (wrapped at the boundary), wherever it
    // moved without a transfer: reads and commits, rewinds, forwards.
    void syncApplication(uint64_t wrappedAppl);

    // The pin's position since prepare (frames, not wrapped).
    uint64_t hwFrames() const;
    // Frames the application may write (playback) or read (capture) now.
    uint64_t avail() const;
    // Frames between the application's position and the headset: what is
    // queued here and on the pin, and the driver's own path (the mixer's
    // block after capture; the block being mixed and the request ahead for
    // playback).
    int64_t delay() const;
    // Xrun when running and avail reached the stop threshold; Gone when
    // the host went away, the device was removed or changed its rate.
    Condition condition(bool running) const;
    std::string goneReason() const;

private:
    struct InFlight {
        uint64_t id = 0;
        uint32_t frames = 0;
        bool padding = false; // silence after the end of a drained stream
    };

    int callPin(uint16_t type, uint32_t argument, uint32_t outputLength, std::unique_lock<std::mutex>& lock);
    int stepPinTo(protocol::PinState state, std::unique_lock<std::mutex>& lock);
    void submitMore();                        // lock_ held
    bool submitOne();                         // lock_ held
    void markGone(const std::string& reason); // lock_ held
    // The poll descriptor is readable exactly while the application has
    // something to do: avail_min frames, an xrun or the end (lock_ held).
    void updateWakeup();
    uint64_t availLocked() const;
    void runIo();
    void handle(const HostCompletion& c);            // lock_ held
    void handleDeviceState(const HostCompletion& c); // lock_ held
    void checkDevice();                              // lock_ held
    void deviceLost(const char* fallback);           // lock_ held

    const Direction direction_;
    Endpoint endpoint_;
    HostConnection connection_; // the main filter: the pin
    HostConnection control_;    // the control filter: the device's state, watched while streaming
    posix::UniqueFd wakeFd_;    // the application's poll descriptor
    posix::UniqueFd quitFd_;    // ends the I/O thread
    std::thread io_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::mutex callMutex_; // one pin request at a time
    // Guarded by lock_.
    FrameRing ring_;
    uint32_t periodFrames_ = 0;
    uint64_t availMin_ = 1;
    uint64_t stopThreshold_ = 0;
    bool signalled_ = false; // wakeFd_ holds a count
    uint64_t boundary_ = 0;
    protocol::PinState pinState_ = protocol::PinState::Stop;
    bool streaming_ = false; // pin running for ALSA: frames go out and their returns count
    bool draining_ = false;
    bool padded_ = false;          // the drain's silence has gone out
    std::vector<uint8_t> silence_; // one block of it
    uint64_t appl_ = 0;            // frames written / read by the application
    uint64_t hw_ = 0;              // frames played / recorded by the pin
    uint64_t sent_ = 0;            // playback: frames sent to the pin
    uint64_t skipFrames_ = 0;      // playback: rewound frames the pin has anyway; their return does not count
    uint32_t queuedFrames_ = 0;    // frames (or room) on the pin
    InFlight inFlight_[protocol::host::kMaxPinFramesInFlight];
    uint32_t inFlightHead_ = 0, inFlightCount_ = 0;
    uint64_t awaitedId_ = 0; // the pin request the application waits for
    bool replyReady_ = false;
    protocol::NtStatus replyStatus_ = protocol::NtStatus::Pending;
    bool gone_ = false;
    std::string goneReason_;
    uint64_t stateRequest_ = 0; // the device-state request on its way
    uint32_t quietChecks_ = 0;  // device checks without a frame back
    uint64_t hwAtLastCheck_ = 0;
};

} // namespace headset::alsaplugin
