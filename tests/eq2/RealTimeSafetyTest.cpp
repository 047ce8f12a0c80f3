// The audio thread's side of the equaliser never allocates, also not when a
// slider change makes it solve for new section gains, and a slider writer
// on another thread needs no lock.
#include "GraphicEq.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

using namespace headset;

// The replacement operator delete below frees what the replacement operator
// new took from malloc; GCC cannot see that pairing once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local bool countAllocations = false;
thread_local int allocationCount = 0;
} // namespace

// Counts this thread's allocations while countAllocations is set.
void* operator new(std::size_t size) {
    if (countAllocations)
        ++allocationCount;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(GraphicEqRealTime, ProcessingAndSolvingDoNotAllocate) {
    eq2::GraphicEq eq;
    eq.prepare(48000.0);
    std::vector<float> left(512, 0.1f), right(512, -0.1f);
    float* channels[] = {left.data(), right.data()};

    countAllocations = true;
    allocationCount = 0;
    for (int block = 0; block < 200; ++block) {
        eq.setBandGainDb(static_cast<std::size_t>(block) % eq2::kNumBands, (block % 3) * 5.0 - 5.0);
        eq.process(channels, 2, 512);
    }
    const int counted = allocationCount;
    countAllocations = false;
    EXPECT_EQ(counted, 0);
}

TEST(GraphicEqRealTime, SliderWritesFromAnotherThreadAreSafe) {
    eq2::GraphicEq eq;
    eq.prepare(44100.0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i)
            eq.setBandGainDb(static_cast<std::size_t>(i) % eq2::kNumBands, (i % 21) - 10.0);
    });
    std::vector<float> samples(256);
    bool finite = true;
    for (int block = 0; block < 2000; ++block) {
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(0.3 * std::sin(0.05 * double(block * 256 + int(i))));
        float* channel = samples.data();
        eq.process(&channel, 1, 256);
        for (float s : samples)
            finite = finite && std::isfinite(s) && std::abs(s) < 10.0f;
    }
    stop = true;
    writer.join();
    EXPECT_TRUE(finite);
}

} // namespace
