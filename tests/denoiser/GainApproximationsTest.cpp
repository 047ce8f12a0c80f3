// The fast approximations of the spectral loops against their exact forms,
// and the filter-bank layout per sample rate.
#include "FastMath.h"
#include "FrameLayout.h"
#include "LsaGainTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace headset::denoiser {
namespace {

TEST(FastMath, ExpAndLog2StayWithinTheirStatedErrors) {
    for (float x = -80.0f; x <= 80.0f; x += 0.173f)
        ASSERT_NEAR(fastmath::exp(x) / std::exp(x), 1.0f, 2e-5f) << x;
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f)
        ASSERT_NEAR(fastmath::log2(x), std::log2(x), 5e-5f) << x;
    // A very negative argument must still give a positive normal result.
    EXPECT_GT(fastmath::exp(-200.0f), 0.0f); // clamped, not zero or denormal
}

TEST(LsaGainTable, MatchesTheExactFactorAcrossItsRange) {
    const LsaGainTable table;
    // A step of 0.0371 in log2 falls off the table's grid points, so interpolation between them is
    // exercised.
    for (double log2v = LsaGainTable::kMinLog2; log2v < LsaGainTable::kMaxLog2; log2v += 0.0371) {
        const double v = std::exp2(log2v);
        ASSERT_NEAR(table.factor(static_cast<float>(v)) / LsaGainTable::exactFactor(v), 1.0, 1e-3) << v;
    }
    // Known values: E1(1) = 0.219384, E1(0.1) = 1.822924.
    EXPECT_NEAR(LsaGainTable::exactFactor(1.0), std::exp(0.5 * 0.219384), 1e-6);
    EXPECT_NEAR(LsaGainTable::exactFactor(0.1), std::exp(0.5 * 1.822924), 1e-6);
    // Far above the range, the factor is 1.
    EXPECT_FLOAT_EQ(table.factor(1e6f), 1.0f);
    // Zero is clamped to the same entry as a tiny positive value.
    EXPECT_FLOAT_EQ(table.factor(0.0f), table.factor(1e-12f));
}

struct LayoutCase {
    double rate;
    int fftSize;
    int latency;
};

class LayoutAtRate : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutAtRate, KeepsTheLatencyAt8MillisecondsAndTheFrameNear21) {
    const auto [rate, fftSize, latency] = GetParam();
    const auto layout = FrameLayout::forSampleRate(rate);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->fftSize, fftSize);
    EXPECT_EQ(layout->latencySamples(), latency);
    // Latency is two hops. At 48 kHz, hop 192 gives 384 samples, which is 8 ms.
    EXPECT_EQ(layout->hop * 2, latency);
    // The frame (1024 at 48 kHz, 21.3 ms) must be longer than the latency.
    EXPECT_GT(layout->fftSize, layout->latencySamples());
}

INSTANTIATE_TEST_SUITE_P(Rates, LayoutAtRate,
                         ::testing::Values(LayoutCase{8000.0, 128, 64}, LayoutCase{44100.0, 1024, 352},
                                           LayoutCase{48000.0, 1024, 384}, LayoutCase{96000.0, 2048, 768},
                                           LayoutCase{192000.0, 4096, 1536}));

} // namespace
} // namespace headset::denoiser
