#include "headset/FrameClock.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace headset::softheadset {

namespace {

constexpr int64_t kNanosPerFrame = 1000000;

int64_t monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the wake sequence is used as a futex word");

uint32_t* futexWord(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

// Sleeps while `word` still holds `seen`, until the absolute CLOCK_MONOTONIC
// `deadline` at the latest (FUTEX_WAIT_BITSET takes an absolute time on the
// monotonic clock). A signal, a wake or a changed word end it early; the
// caller looks at the time again in any case.
void sleepUntil(std::atomic<uint32_t>& word, uint32_t seen, int64_t deadline) {
    timespec ts{};
    ts.tv_sec = deadline / 1000000000;
    ts.tv_nsec = deadline % 1000000000;
    syscall(SYS_futex, futexWord(word), FUTEX_WAIT_BITSET_PRIVATE, seen, &ts, nullptr, FUTEX_BITSET_MATCH_ANY);
}

// The frame this thread is ticking, if any (see FrameScope).
thread_local const FrameClock* scopeClock = nullptr;
thread_local uint32_t scopeFrame = 0;

} // namespace

FrameClock::FrameScope::FrameScope(const FrameClock& clock, uint32_t frame)
    : previousClock_(scopeClock), previousFrame_(scopeFrame) {
    scopeClock = &clock;
    scopeFrame = frame;
}

FrameClock::FrameScope::~FrameScope() {
    scopeClock = previousClock_;
    scopeFrame = previousFrame_;
}

FrameClock::FrameClock(Mode mode, uint32_t longestSleepFrames)
    : mode_(mode), longestSleepFrames_(std::max<uint32_t>(longestSleepFrames, 1)) {}

FrameClock::~FrameClock() { stop(); }

void FrameClock::attach(FrameTickTarget* target) {
    std::lock_guard lock(tickMutex_);
    target_ = target;
}

void FrameClock::detach(FrameTickTarget* target) {
    std::lock_guard lock(tickMutex_);
    if (target_ == target) target_ = nullptr;
}

bool FrameClock::insideTickOnThisThread() const { return scopeClock == this; }

uint32_t FrameClock::currentFrameNumber() const {
    if (scopeClock == this) return scopeFrame;
    if (mode_ == Mode::RealTime && running_.load(std::memory_order_acquire)) {
        return startFrame_ + static_cast<uint32_t>((monotonicNanos() - originNanos_) / kNanosPerFrame);
    }
    return frame_.load(std::memory_order_acquire);
}

void FrameClock::tickLocked() {
    const uint32_t frame = frame_.load(std::memory_order_relaxed) + 1;
    frame_.store(frame, std::memory_order_release);
    ++done_;
    ticked_.fetch_add(1, std::memory_order_relaxed);
    if (target_ != nullptr) {
        const FrameScope scope(*this, frame);
        target_->onFrame(frame);
    }
}

void FrameClock::skipLocked(uint64_t frames) {
    skipped_.fetch_add(frames, std::memory_order_relaxed);
    // Skipped frames still pass on the bus: the frame number moves on.
    frame_.fetch_add(static_cast<uint32_t>(frames), std::memory_order_acq_rel);
    done_ += frames;
}

uint64_t FrameClock::framesUntilDueLocked() {
    if (target_ == nullptr) return FrameTickTarget::kNothingDue;
    return std::max<uint32_t>(target_->framesUntilDue(frame_.load(std::memory_order_relaxed)), 1);
}

void FrameClock::advance(uint32_t ms) {
    if (mode_ != Mode::Manual) return;
    for (uint32_t i = 0; i < ms; ++i) {
        std::lock_guard lock(tickMutex_);
        tickLocked();
    }
}

bool FrameClock::start() {
    if (mode_ != Mode::RealTime || thread_.joinable()) return false;
    stopRequested_.store(false);
    {
        std::lock_guard lock(tickMutex_);
        done_ = 0;
        startFrame_ = frame_.load(std::memory_order_relaxed);
        originNanos_ = monotonicNanos();
    }
    {
        std::lock_guard plan(planMutex_);
        planning_ = true;
    }
    running_.store(true, std::memory_order_release);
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
    wake();
    thread_.join();
    running_.store(false, std::memory_order_release);
}

void FrameClock::wake() {
    wakeSequence_.fetch_add(1, std::memory_order_acq_rel);
    syscall(SYS_futex, futexWord(wakeSequence_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void FrameClock::dueBy(uint32_t frame) {
    if (mode_ != Mode::RealTime || !running_.load(std::memory_order_acquire) || insideTickOnThisThread()) return;
    bool wakeThread = false;
    {
        std::lock_guard plan(planMutex_);
        // Frame numbers wrap: compare by their distance.
        wakeThread = planning_ || static_cast<int32_t>(frame - plannedFrame_) < 0;
        if (wakeThread && !planning_) plannedFrame_ = frame;
    }
    if (wakeThread) wake();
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
    const int64_t origin = originNanos_;
    while (!stopRequested_.load(std::memory_order_relaxed)) {
        uint32_t seen = 0;
        int64_t deadline = 0;
        {
            std::lock_guard plan(planMutex_);
            // From here until the plan is written, any change wakes us.
            planning_ = true;
            seen = wakeSequence_.load(std::memory_order_acquire);
        }
        {
            std::lock_guard lock(tickMutex_);
            const auto passed = static_cast<uint64_t>((monotonicNanos() - origin) / kNanosPerFrame);
            // Frames before the due one hold nothing anyone can see: they are
            // ticked now, however long ago they passed (the target may have
            // ticked them already before a request).
            while (done_ < passed && framesUntilDueLocked() > 1 && !stopRequested_.load(std::memory_order_relaxed)) {
                tickLocked();
            }
            // The due frame and those after it: on time, or late and caught up
            // within the bound.
            const CatchUp late = catchUp(passed, done_);
            if (late.skip > 0) skipLocked(late.skip);
            for (uint64_t i = 0; i < late.tick && !stopRequested_.load(std::memory_order_relaxed); ++i) {
                tickLocked();
            }
            const uint64_t ahead = std::min<uint64_t>(framesUntilDueLocked(), longestSleepFrames_);
            deadline = origin + static_cast<int64_t>(done_ + ahead) * kNanosPerFrame;
            std::lock_guard planLock(planMutex_);
            plannedFrame_ = frame_.load(std::memory_order_relaxed) + static_cast<uint32_t>(ahead);
            planning_ = false;
        }
        sleepUntil(wakeSequence_, seen, deadline);
        wakeUps_.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace headset::softheadset
