/*
 * Checks that UpmixConfig::forSampleRate derives the analysis window, transform size, hop,
 * synthesis offset and bin counts from the sample rate, and that it rejects rates outside its
 * range. In these tables the hop is a quarter of the window and the offset is half of it.
 * Processed bins stop at 24 kHz, for example 88200 Hz gives 1115, and they reach every bin once
 * the Nyquist frequency is no higher than that.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "upmix/UpmixConfig.h"

using namespace headset;

using upmix::UpmixConfig;

namespace {

struct RateCase {
    uint32_t rate;
    uint32_t w, n, h, offset, processed;
};

TEST(UpmixConfig, GeometryFollowsTheRate) {
    const RateCase cases[] = {
        {8000, 384, 512, 96, 192, 257}, // below the table: smallest window
        {11025, 384, 512, 96, 192, 257},
        {22050, 768, 1024, 192, 384, 513},
        {44100, 1536, 2048, 384, 768, 1025},
        {48000, 1672, 2048, 418, 836, 1025},  // 1671.84 truncates to 1671, rounds up to 1672
        {88200, 3072, 4096, 768, 1536, 1115}, // floor(24000 * 4096 / 88200) + 1
        {96000, 3344, 4096, 836, 1672, 1025},
        {192000, 6324, 8192, 1581, 3162, 1025},
        {352800, 8192, 8192, 2048, 4096, 558},
        {384000, 8192, 8192, 2048, 4096, 513},
    };
    // log2TransformSize must agree with transformSize, and bins is always half the transform plus
    // one.
    for (const RateCase& c : cases) {
        const UpmixConfig cfg = UpmixConfig::forSampleRate(c.rate);
        EXPECT_EQ(cfg.analysisLength, c.w) << c.rate;
        EXPECT_EQ(cfg.transformSize, c.n) << c.rate;
        EXPECT_EQ(1u << cfg.log2TransformSize, c.n) << c.rate;
        EXPECT_EQ(cfg.hop, c.h) << c.rate;
        EXPECT_EQ(cfg.synthesisOffset, c.offset) << c.rate;
        EXPECT_EQ(cfg.bins, c.n / 2 + 1) << c.rate;
        EXPECT_EQ(cfg.processedBins, c.processed) << c.rate;
    }
}

TEST(UpmixConfig, RemainderOfTwoRoundsDown) {
    // 32000 Hz: 768 + (32000 - 22050) / 22050 * 768 = 1114.56 -> 1114, remainder 2 -> 1112.
    EXPECT_EQ(UpmixConfig::forSampleRate(32000).analysisLength, 1112u);
}

// Covers both ends of the range: zero and a rate just below 8000, and a rate just above 768000 as
// well as one near the uint32 limit.
TEST(UpmixConfig, RejectsRatesOutsideItsRange) {
    for (uint32_t rate : {0u, 7999u, 768001u, 4000000000u})
        EXPECT_THROW(UpmixConfig::forSampleRate(rate), std::invalid_argument) << rate;
}

} // namespace
