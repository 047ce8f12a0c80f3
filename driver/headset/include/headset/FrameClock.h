#pragma once
// The 1 ms USB frame clock of the software headset.
//
// Real time: the bus runs on CLOCK_MONOTONIC. Frame n begins n - s
// milliseconds after start() (s: the frame number at start), and every other
// thread reads the frame number from that, as a host controller's frame
// counter runs whatever its interrupts do. The ticking thread wakes only when
// a tick is due that the outside can observe: the target says how many
// frames ahead that is (a transfer completes in that frame), and the thread
// sleeps until then, at most kLongestSleepFrames, then ticks the frames that
// passed back to back in order. The target may also tick the frames it has
// before the due one itself (SoftwareHeadset does, before every request, so
// that a request lands in the frame it was made in); a target that does not
// say is ticked every frame. When the thread wakes late for a due frame it
// catches up by ticking the overdue frames back to back, at most
// kMaxCatchUpFrames of them; older ones are skipped and counted (as a real
// bus would lose them).
//
// Manual: nothing happens by itself; a test calls advance(ms) and every frame
// in that span is ticked, in order, on the caller's thread before advance
// returns. Everything is deterministic.
//
// One target (the headset) receives the ticks. Frame n's tick runs with
// currentFrameNumber() == n on the thread that runs it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace headset::softheadset {

class FrameTickTarget {
public:
    static constexpr uint32_t kNothingDue = UINT32_MAX;

    virtual ~FrameTickTarget() = default;
    virtual void onFrame(uint32_t frameNumber) = 0;
    // How many frames after `lastTicked` the first one comes whose tick the
    // outside can observe (1: the very next), or kNothingDue until something
    // else changes (and says so with FrameClock::dueBy). Called with the
    // clock's tick lock held, never during a tick.
    virtual uint32_t framesUntilDue(uint32_t /*lastTicked*/) { return 1; }
};

class FrameClock {
public:
    enum class Mode { RealTime,
                      Manual };
    static constexpr uint32_t kMaxCatchUpFrames = 8;
    // The longest the real-time thread sleeps with nothing due: a safety net,
    // and the most frames a target has to tick at once before a request.
    static constexpr uint32_t kLongestSleepFrames = 100;
    // Real-time priority of the ticking thread, counted down from the top
    // of SCHED_FIFO: above the application's time-critical threads (top - 10).
    static constexpr int kRealTimePriorityBelowTop = 5;

    // `longestSleepFrames`: the safety net's period (tests lengthen it to
    // show that nothing but a due frame or dueBy wakes the thread).
    explicit FrameClock(Mode mode, uint32_t longestSleepFrames = kLongestSleepFrames);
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

    // Real time: something outside a tick made `frame` due (a transfer
    // queued on an idle endpoint, say); wakes the thread if it sleeps past
    // it. Takes no lock the target holds; a no-op within a tick and on a
    // manual clock.
    void dueBy(uint32_t frame);

    // The real-time thread's catch-up rule: with `due` frames owed since the
    // start and `done` ticked or skipped, how many to skip (beyond the
    // catch-up bound) and how many to tick back to back.
    struct CatchUp {
        uint64_t skip = 0;
        uint64_t tick = 0;
    };
    static CatchUp catchUp(uint64_t due, uint64_t done);

    // On a thread inside a tick (or a FrameScope): that frame. Otherwise the
    // frame the bus is in: on a running real-time clock from CLOCK_MONOTONIC,
    // else the last frame ticked or skipped.
    uint32_t currentFrameNumber() const;
    uint64_t framesTicked() const { return ticked_.load(std::memory_order_relaxed); }
    uint64_t framesSkipped() const { return skipped_.load(std::memory_order_relaxed); }
    // Times the real-time thread woke (the deadline came or it was told).
    uint64_t wakeUps() const { return wakeUps_.load(std::memory_order_relaxed); }

    // While one lives, currentFrameNumber() on this thread says `frame`: a
    // target that ticks a frame itself opens one around the frame's work.
    class FrameScope {
    public:
        FrameScope(const FrameClock& clock, uint32_t frame);
        ~FrameScope();
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;

    private:
        const FrameClock* previousClock_;
        uint32_t previousFrame_;
    };

private:
    void tickLocked();
    void skipLocked(uint64_t frames);
    uint64_t framesUntilDueLocked();
    void run();
    void wake();
    bool insideTickOnThisThread() const;

    const Mode mode_;
    const uint32_t longestSleepFrames_;
    std::mutex tickMutex_; // held for one tick; guards target_ and done_
    FrameTickTarget* target_ = nullptr;
    uint64_t done_ = 0; // real time: frames ticked or skipped since start()
    std::atomic<uint32_t> frame_{0};
    std::atomic<uint64_t> ticked_{0};
    std::atomic<uint64_t> skipped_{0};
    std::atomic<uint64_t> wakeUps_{0};
    std::atomic<bool> stopRequested_{false};
    // Real time: when the bus started and at which frame; published by
    // running_.
    int64_t originNanos_ = 0;
    uint32_t startFrame_ = 0;
    std::atomic<bool> running_{false};
    // The thread's plan, a leaf lock: the frame it sleeps until, and whether
    // it is working out the next one (then any change must wake it).
    std::mutex planMutex_;
    uint32_t plannedFrame_ = 0;
    bool planning_ = true;
    std::atomic<uint32_t> wakeSequence_{0}; // the futex word the thread sleeps on
    std::thread thread_;
};

} // namespace headset::softheadset
