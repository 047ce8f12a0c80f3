// The pins' sample copy (render pin to the mixer, mixer to the capture pin):
// a gain in percent, truncation toward zero, saturation to the symmetric
// range. The mixer's own sums clamp again after it, so a copy that let
// -32768 through would not show at the headphones: it is checked here, where
// it happens.
#include <gtest/gtest.h>

#include "core/SampleMath.h"

namespace headset::drivertest {
namespace {

TEST(SampleMath, CopiesScaleTruncateAndNeverEmitMinus32768) {
    struct Case {
        uint32_t percent;
        int16_t in, out;
    } cases[] = {
        {100, -32768, -32767}, // unity gain still saturates
        {100, 32767, 32767},
        {100, -1234, -1234},
        {50, -32768, -16384},
        {50, 1001, 500}, // 500.5 truncates toward zero
        {150, -30000, -32767},
        {150, 30000, 32767},
        {0, -32768, 0},
    };
    for (const auto& c : cases) {
        int16_t out = 0;
        driver::copyScaled(&out, &c.in, 1, c.percent);
        EXPECT_EQ(out, c.out) << c.in << " at " << c.percent << " %";
    }
}

} // namespace
} // namespace headset::drivertest
