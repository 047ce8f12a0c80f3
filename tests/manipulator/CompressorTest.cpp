#include "Compressor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace headset::manipulator {
namespace {

struct StaticCase {
    float levelDb, thresholdDb, ratio, makeupDb;
    float expectedGainDb;
};

// Steady level in, settled gain out: the static curve with its 6 dB soft knee.
const StaticCase kCurve[] = {
    {-10.0f, -30.0f, 4.0f, 0.0f, -15.0f},   // 20 dB over: 20 * (1/4 - 1)
    {-10.0f, -30.0f, 4.0f, 6.0f, -9.0f},    // plus make-up
    {-40.0f, -30.0f, 4.0f, 0.0f, 0.0f},     // below the knee
    {-30.0f, -30.0f, 4.0f, 0.0f, -0.5625f}, // at threshold: (3 dB)^2 / 12 * (1/4 - 1)
    {-6.0f, -20.0f, 20.0f, 0.0f, -13.3f},   // near-limiting
    {-10.0f, -30.0f, 1.0f, 0.0f, 0.0f},     // ratio 1: no reduction
};

TEST(Compressor, SettlesOnTheStaticCurve) {
    for (const StaticCase& c : kCurve) {
        SCOPED_TRACE(c.levelDb);
        Compressor comp;
        comp.prepare(48000.0);
        comp.setTargets(c.thresholdDb, c.ratio, 1.0f, 50.0f, c.makeupDb);
        const float x = std::pow(10.0f, c.levelDb / 20.0f);
        float y = 0.0f;
        for (int i = 0; i < 48000; ++i) y = comp.process(x);
        EXPECT_NEAR(20.0f * std::log10(y / x), c.expectedGainDb, 0.02f);
    }
}

TEST(Compressor, RatioOneWithoutMakeupIsExactAndIdle) {
    Compressor comp;
    comp.prepare(44100.0);
    comp.setTargets(-40.0f, 1.0f, 5.0f, 100.0f, 0.0f);
    EXPECT_TRUE(comp.isIdle());
    for (float x : {0.5f, -0.25f, 1e-3f}) EXPECT_EQ(comp.process(x), x);
}

// After a loud passage and the ratio back at 1, the reduction releases fully
// and the compressor becomes an exact bypass again.
TEST(Compressor, ReleasesToExactBypass) {
    Compressor comp;
    comp.prepare(48000.0);
    comp.setTargets(-30.0f, 8.0f, 1.0f, 20.0f, 0.0f);
    for (int i = 0; i < 4800; ++i) comp.process(0.5f);
    EXPECT_LT(comp.gainReductionDb(), -10.0f);
    comp.setTargets(-30.0f, 1.0f, 1.0f, 20.0f, 0.0f);
    for (int i = 0; i < 48000 && !comp.isIdle(); ++i) comp.process(0.5f);
    EXPECT_TRUE(comp.isIdle());
    EXPECT_EQ(comp.gainReductionDb(), 0.0f);
}

} // namespace
} // namespace headset::manipulator
