/*
 * Checks the parameter table, clamped writes, the strength-to-floor mapping and the per-frame
 * settings derived from the stored values. Each test builds its own DenoiserParameters, so no
 * state is shared between them.
 */
#include "DenoiserParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace headset::denoiser {
namespace {

// The application writes threshold and strength by position, so indices 6 and 7 must hold those
// ids.
TEST(DenoiserParameters, ThresholdAndStrengthSitAtTheIndicesTheApplicationWrites) {
    const auto& info = DenoiserParameters::info();
    // Exactly eight entries; every default must lie in the normalised range 0 to 1.
    ASSERT_EQ(info.size(), 8u);
    EXPECT_EQ(std::string(info[6].id), "threshold");
    EXPECT_EQ(std::string(info[7].id), "strength");
    for (const auto& p : info) {
        EXPECT_GE(p.defaultValue, 0.0f) << p.id;
        EXPECT_LE(p.defaultValue, 1.0f) << p.id;
    }
}

// A finite value outside 0 to 1 is clamped and accepted. A non-finite value or an out-of-range
// index is refused and leaves the stored value alone.
TEST(DenoiserParameters, WritesAreClampedAndBadWritesChangeNothing) {
    DenoiserParameters p;
    EXPECT_TRUE(p.set(kStrength, 0.4f));
    EXPECT_FLOAT_EQ(p.get(kStrength), 0.4f);
    EXPECT_TRUE(p.set(kStrength, 1.7f));
    EXPECT_FLOAT_EQ(p.get(kStrength), 1.0f);
    EXPECT_TRUE(p.set(kStrength, -2.0f));
    EXPECT_FLOAT_EQ(p.get(kStrength), 0.0f);

    EXPECT_FALSE(p.set(kStrength, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(p.set(kStrength, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(p.set(-1, 0.5f));
    EXPECT_FALSE(p.set(kParameterCount, 0.5f));
    // Strength still reads 0.0 from the clamped write of -2.0, so none of the refused writes
    // landed.
    EXPECT_FLOAT_EQ(p.get(kStrength), 0.0f);
    // Reading an index past the end returns 0 rather than failing.
    EXPECT_EQ(p.get(kParameterCount), 0.0f);
}

struct StrengthCase {
    float strength;
    double floorDb;
};

class StrengthFloor : public ::testing::TestWithParam<StrengthCase> {};

TEST_P(StrengthFloor, MapsToTheDocumentedAttenuation) {
    const auto [strength, floorDb] = GetParam();
    // The floor in dB is -60 x strength. For example, 0.4 gives a linear gain of about 0.063, and
    // 20 log10 of that is -24 dB.
    EXPECT_NEAR(20.0 * std::log10(DenoiserParameters::floorGainForStrength(strength)), floorDb, 1e-3);
}

// The application's volume panel writes amount / 100 x 0.8: amount 50 -> 0.4.
INSTANTIATE_TEST_SUITE_P(Values, StrengthFloor,
                         ::testing::Values(StrengthCase{0.0f, 0.0}, StrengthCase{0.4f, -24.0},
                                           StrengthCase{0.8f, -48.0}, StrengthCase{1.0f, -60.0}));

// Defaults give no bypass, no freeze, unity output gain and unit tracking scale.
TEST(DenoiserParameters, FrameSettingsFollowTheSwitchesAndRanges) {
    DenoiserParameters p;
    FrameSettings s = p.frameSettings();
    EXPECT_FALSE(s.bypass);
    EXPECT_FALSE(s.freezeNoise);
    EXPECT_NEAR(s.outputGain, 1.0f, 1e-6f);
    EXPECT_NEAR(s.trackingTimeScale, 1.0f, 1e-6f);

    p.set(kBypass, 1.0f);
    // A switch value of 0.6 already counts as on.
    p.set(kFreezeNoise, 0.6f);
    p.set(kOutputGain, 1.0f);
    p.set(kTracking, 1.0f);
    s = p.frameSettings();
    EXPECT_TRUE(s.bypass);
    EXPECT_TRUE(s.freezeNoise);
    // Output gain 1.0, the top of the range, maps to +12 dB.
    EXPECT_NEAR(20.0 * std::log10(s.outputGain), 12.0, 1e-3);
    EXPECT_LT(s.trackingTimeScale, 1.0f); // faster tracking
}

} // namespace
} // namespace headset::denoiser
