// The frame clock: manual ticks are exact and in order; the real-time clock
// ticks on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "headset/FrameClock.h"

namespace headset::softheadset {
namespace {

struct Recorder : FrameTickTarget {
    FrameClock* clock = nullptr;
    std::vector<uint32_t> frames;
    std::atomic<uint32_t> count{0};
    std::atomic<bool> numberMatches{true};
    void onFrame(uint32_t n) override {
        if (clock != nullptr && clock->currentFrameNumber() != n) numberMatches = false;
        if (clock != nullptr && clock->mode() == FrameClock::Mode::Manual) frames.push_back(n);
        ++count;
    }
};

TEST(FrameClock, ManualAdvanceTicksEveryFrameInOrderOnTheCallersThread) {
    FrameClock clock(FrameClock::Mode::Manual);
    Recorder r;
    r.clock = &clock;
    clock.attach(&r);
    EXPECT_EQ(clock.currentFrameNumber(), 0u);
    clock.advance(3);
    clock.advance(0);
    clock.advance(2);
    EXPECT_EQ(r.frames, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(clock.currentFrameNumber(), 5u);
    EXPECT_TRUE(r.numberMatches);
    EXPECT_FALSE(clock.start()) << "a manual clock has no thread";
    clock.detach(&r);
    clock.advance(2);
    EXPECT_EQ(r.frames.size(), 5u);
    EXPECT_EQ(clock.currentFrameNumber(), 7u) << "frames pass with nobody attached";
}

TEST(FrameClock, ALateRealTimeThreadCatchesUpABoundedNumberOfFrames) {
    const struct {
        uint64_t due, done, skip, tick;
    } cases[] = {
        {0, 0, 0, 0},  // woke early
        {5, 5, 0, 0},  // nothing owed
        {6, 5, 0, 1},  // on time
        {13, 5, 0, 8}, // late by the bound: all ticked back to back
        {14, 5, 1, 8}, // one frame past the bound is skipped
        {1005, 5, 992, 8},
    };
    for (const auto& c : cases) {
        const FrameClock::CatchUp plan = FrameClock::catchUp(c.due, c.done);
        EXPECT_EQ(plan.skip, c.skip) << c.due << " " << c.done;
        EXPECT_EQ(plan.tick, c.tick) << c.due << " " << c.done;
    }
}

TEST(FrameClock, RealTimeClockTicksOnItsOwnThread) {
    FrameClock clock(FrameClock::Mode::RealTime);
    Recorder r;
    r.clock = &clock;
    clock.attach(&r);
    clock.advance(5);
    EXPECT_EQ(r.count.load(), 0u) << "advance is for manual clocks only";
    ASSERT_TRUE(clock.start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r.count.load() < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    clock.stop();
    EXPECT_GE(r.count.load(), 20u);
    EXPECT_TRUE(r.numberMatches);
    EXPECT_EQ(clock.currentFrameNumber(), r.count.load() + clock.framesSkipped());
    const uint32_t after = r.count.load();
    clock.detach(&r);
    EXPECT_EQ(r.count.load(), after) << "stopped means stopped";
}

// A target that says every how many frames its tick matters.
struct SparseTarget : FrameTickTarget {
    FrameClock* clock = nullptr;
    std::atomic<uint32_t> every{1}; // FrameTickTarget::kNothingDue: never
    std::atomic<uint32_t> count{0};
    std::atomic<uint32_t> last{0};
    std::atomic<bool> inOrder{true};
    void onFrame(uint32_t n) override {
        if (clock->currentFrameNumber() != n || (count.load() > 0 && n != last.load() + 1)) inOrder = false;
        last = n;
        ++count;
    }
    uint32_t framesUntilDue(uint32_t lastTicked) override {
        const uint32_t e = every.load();
        return e == kNothingDue ? e : e - lastTicked % e;
    }
};

bool waitForTicks(const std::atomic<uint32_t>& count, uint32_t atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count.load() < atLeast && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return count.load() >= atLeast;
}

TEST(FrameClock, RealTimeThreadWakesOnlyForDueFramesAndTicksTheOthersInOrder) {
    const struct {
        uint32_t every, longestSleep, ticks;
    } cases[] = {
        {1, FrameClock::kLongestSleepFrames, 30}, // a target that does not say: every frame
        {5, FrameClock::kLongestSleepFrames, 60}, // a transfer of five packets
        {FrameTickTarget::kNothingDue, 20, 100},  // nothing due: the safety net's period
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.every);
        FrameClock clock(FrameClock::Mode::RealTime, c.longestSleep);
        SparseTarget t;
        t.clock = &clock;
        t.every = c.every;
        clock.attach(&t);
        ASSERT_TRUE(clock.start());
        ASSERT_TRUE(waitForTicks(t.count, c.ticks));
        clock.stop();
        clock.detach(&t);
        EXPECT_TRUE(t.inOrder) << "every frame is ticked once, in order, with its own number";
        const uint64_t period = std::min(c.every, c.longestSleep);
        // A late wake-up ticks more frames at once, never fewer: at most one
        // wake-up per period, plus the first and the one stop() causes.
        EXPECT_LE(clock.wakeUps(), clock.framesTicked() / period + 2);
        if (period > 1) {
            EXPECT_GT(clock.framesTicked(), clock.wakeUps());
        }
    }
}

TEST(FrameClock, DueByWakesASleepingRealTimeThread) {
    FrameClock clock(FrameClock::Mode::RealTime, 600000); // ten minutes' safety net
    SparseTarget t;
    t.clock = &clock;
    t.every = FrameTickTarget::kNothingDue;
    clock.attach(&t);
    ASSERT_TRUE(clock.start());
    t.every = 1;
    clock.dueBy(clock.currentFrameNumber() + 1);
    EXPECT_TRUE(waitForTicks(t.count, 10)) << "the thread slept on";
    clock.stop();
    clock.detach(&t);
    EXPECT_TRUE(t.inOrder);
}

} // namespace
} // namespace headset::softheadset
