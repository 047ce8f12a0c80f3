#include "headset/FrameClock.h"

#include <pthread.h>
#include <sched.h>

#include <time.h>

namespace headset::softheadset {

namespace {

constexpr int64_t kNanosPerFrame = 1000000;

int64_t monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void sleepUntil(int64_t deadline) {
    timespec ts{};
    ts.tv_sec = deadline / 1000000000;
    ts.tv_nsec = deadline % 1000000000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        // interrupted by a signal: sleep on to the same deadline
    }
}

} // namespace

FrameClock::FrameClock(Mode mode) : mode_(mode) {}

FrameClock::~FrameClock() { stop(); }

void FrameClock::attach(FrameTickTarget* target) {
    std::lock_guard lock(tickMutex_);
    target_ = target;
}

void FrameClock::detach(FrameTickTarget* target) {
    std::lock_guard lock(tickMutex_);
    if (target_ == target) target_ = nullptr;
}

void FrameClock::tick() {
    std::lock_guard lock(tickMutex_);
    const uint32_t frame = frame_.load(std::memory_order_relaxed) + 1;
    frame_.store(frame, std::memory_order_release);
    ticked_.fetch_add(1, std::memory_order_relaxed);
    if (target_ != nullptr) target_->onFrame(frame);
}

void FrameClock::advance(uint32_t ms) {
    if (mode_ != Mode::Manual) return;
    for (uint32_t i = 0; i < ms; ++i) tick();
}

bool FrameClock::start() {
    if (mode_ != Mode::RealTime || thread_.joinable()) return false;
    stopRequested_.store(false);
    // The bus and the driver's completions run above every application
    // thread, as interrupts and deferred calls do: real-time scheduling
    // where the system grants it (silently ordinary otherwise). A late tick
    // costs the application its time to answer: two blocks completed back to
    // back after a delay leave no time between them. The driver's spin locks
    // sleep after a short spin, so a preempted holder of lower priority is
    // not starved by this thread.
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "frame-clock");
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO) - kRealTimePriorityBelowTop;
    pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param);
    return true;
}

void FrameClock::stop() {
    if (!thread_.joinable()) return;
    stopRequested_.store(true);
    thread_.join();
}

FrameClock::CatchUp FrameClock::catchUp(uint64_t due, uint64_t done) {
    CatchUp plan;
    if (due <= done) return plan;
    const uint64_t owed = due - done;
    plan.skip = owed > kMaxCatchUpFrames ? owed - kMaxCatchUpFrames : 0;
    plan.tick = owed - plan.skip;
    return plan;
}

void FrameClock::run() {
    const int64_t origin = monotonicNanos();
    uint64_t done = 0; // frames ticked or skipped since origin
    while (!stopRequested_.load(std::memory_order_relaxed)) {
        sleepUntil(origin + static_cast<int64_t>(done + 1) * kNanosPerFrame);
        const auto due = static_cast<uint64_t>((monotonicNanos() - origin) / kNanosPerFrame);
        const CatchUp plan = catchUp(due, done);
        if (plan.skip > 0) {
            skipped_.fetch_add(plan.skip, std::memory_order_relaxed);
            // Skipped frames still pass on the bus: the frame number moves on.
            frame_.fetch_add(static_cast<uint32_t>(plan.skip), std::memory_order_acq_rel);
            done += plan.skip;
        }
        for (uint64_t i = 0; i < plan.tick && !stopRequested_.load(std::memory_order_relaxed); ++i) {
            tick();
            ++done;
        }
    }
}

} // namespace headset::softheadset
