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

} // namespace
} // namespace headset::softheadset
