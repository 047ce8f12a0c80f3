#include "ParameterTable.h"
#include "PresetTable.h"
#include "SignalTools.h"
#include "VoiceChanger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts heap allocations made while `gCounting` is set, to prove that the
// audio path never allocates.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace

// The replacements pair malloc with free on purpose; g++ cannot see that
// operator new and operator delete here are the matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace headset::manipulator {
namespace {

// Every preset, parameter moves between blocks, any block length, a reset
// between blocks: process() and reset() make no allocation.
TEST(VoiceChangerRealTime, ProcessNeverAllocates) {
    const double rate = 48000.0;
    auto left = test::speechLike(rate, 2.0);
    auto right = left;
    VoiceChanger changer;
    ASSERT_EQ(changer.prepare(rate), "");
    float* channels[2] = {left.data(), right.data()};
    const int blocks[] = {1, 64, 441, 2048};
    int offset = 0;
    gAllocations = 0;
    for (int p = 0; p < PresetTable::count(); ++p) {
        changer.applyPreset(p); // outside the counted window: it writes the name
        gCounting = true;
        for (int b = 0; b < 8; ++b) {
            const int block = blocks[b % 4];
            if (offset + block > static_cast<int>(left.size())) offset = 0;
            float* at[2] = {channels[0] + offset, channels[1] + offset};
            changer.setParameter(ParameterTable::indexOf("pitch"), static_cast<float>(b - 4));
            changer.process(at, 2, block);
            if (b == 5) changer.reset(); // the host resumes it after a pause
            offset += block;
        }
        gCounting = false;
    }
    EXPECT_EQ(gAllocations.load(), 0);
}

} // namespace
} // namespace headset::manipulator
