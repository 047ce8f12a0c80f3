#pragma once
// The 1 ms USB frame clock of the software headset.
//
// Real time: a thread ticks once per millisecond against absolute deadlines
// on CLOCK_MONOTONIC, so the period does not drift with scheduling delays.
// When the thread falls behind it catches up by ticking the overdue frames
// back to back, at most kMaxCatchUpFrames of them; older ones are skipped and
// counted (as a real bus would lose them).
//
// Manual: nothing happens by itself; a test calls advance(ms) and every frame
// in that span is ticked, in order, on the caller's thread before advance
// returns. Everything is deterministic.
//
// One target (the headset) receives the ticks. Frame n's tick runs with
// currentFrameNumber() == n.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace headset::softheadset {

class FrameTickTarget {
public:
    virtual ~FrameTickTarget() = default;
    virtual void onFrame(uint32_t frameNumber) = 0;
};

class FrameClock {
public:
    enum class Mode { RealTime,
                      Manual };
    static constexpr uint32_t kMaxCatchUpFrames = 8;
    // Real-time priority of the ticking thread, counted down from the top
    // of SCHED_FIFO: above the application's time-critical threads (top - 10).
    static constexpr int kRealTimePriorityBelowTop = 5;

    explicit FrameClock(Mode mode);
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    Mode mode() const { return mode_; }

    // The target is ticked from the next frame on; detach() waits for a tick
    // in progress, so the target may be destroyed afterwards.
    void attach(FrameTickTarget* target);
    void detach(FrameTickTarget* target);

    // Real time only: starts / stops the ticking thread. stop() waits for it.
    bool start();
    void stop();
    bool running() const { return thread_.joinable(); }

    // Manual only: ticks the next `ms` frames on the calling thread.
    void advance(uint32_t ms);

    // The real-time thread's catch-up rule: with `due` frames owed since the
    // start and `done` ticked or skipped, how many to skip (beyond the
    // catch-up bound) and how many to tick back to back.
    struct CatchUp {
        uint64_t skip = 0;
        uint64_t tick = 0;
    };
    static CatchUp catchUp(uint64_t due, uint64_t done);

    uint32_t currentFrameNumber() const { return frame_.load(std::memory_order_acquire); }
    uint64_t framesTicked() const { return ticked_.load(std::memory_order_relaxed); }
    uint64_t framesSkipped() const { return skipped_.load(std::memory_order_relaxed); }

private:
    void tick();
    void run();

    const Mode mode_;
    std::mutex tickMutex_; // held for one tick; guards target_
    FrameTickTarget* target_ = nullptr;
    std::atomic<uint32_t> frame_{0};
    std::atomic<uint64_t> ticked_{0};
    std::atomic<uint64_t> skipped_{0};
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

} // namespace headset::softheadset
