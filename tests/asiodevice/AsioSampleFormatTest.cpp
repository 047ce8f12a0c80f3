// The driver-side sample formats: 16-bit samples in at 2^-15 per step, and
// floats out at 32767 per unit, rounded (ties to even), clamped, NaN silent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "asiodevice/AsioSampleFormat.h"

namespace {

using asiodevice::AsioSampleFormat;
using namespace driverlink;

TEST(AsioSampleFormat, Int16InIsTheSampleTimesTwoToTheMinus15) {
    const struct { int16_t in; float out; } cases[] = {
        {0, 0.0f}, {1, 1.0f / 32768}, {-1, -1.0f / 32768}, {16384, 0.5f}, {-32768, -1.0f}, {32767, 32767.0f / 32768},
    };
    for (const auto& c : cases) EXPECT_EQ(AsioSampleFormat::int16ToFloat(c.in), c.out) << c.in;
}

TEST(AsioSampleFormat, Int16OutIsRoundedAndClampedTo32767) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float in; int16_t out; } cases[] = {
        {0.0f, 0},           {1.0f, 32767},       {-1.0f, -32767},  {1.0001f, 32767}, {-1.0001f, -32767},
        {2.5f, 32767},       {-40.0f, -32767},    {inf, 32767},     {-inf, -32767},   {0.5f, 16384},  // 16383.5: tie to even
        {0.25f, 8192},       {-0.25f, -8192},     {1.0f / 32767, 1}, {0.4f / 32767, 0}, {0.6f / 32767, 1},
        {-0.6f / 32767, -1}, {std::nanf(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(AsioSampleFormat::floatToInt16(c.in), c.out) << c.in;
}

TEST(AsioSampleFormat, BuffersAreLittleEndianOfTheFormatsWidth) {
    // Five samples, so nothing depends on an even length.
    const std::vector<float> values{0.0f, 0.5f, -0.5f, 1.0f, -1.0f};
    const struct { ASIOSampleType type; int bytes; double tolerance; } formats[] = {
        {ASIOSTInt16LSB, 2, 2.0 / 32767}, {ASIOSTInt24LSB, 3, 2.0 / 8388607}, {ASIOSTInt32LSB, 4, 1e-7},
    };
    for (const auto& f : formats) {
        const AsioSampleFormat format(f.type);
        ASSERT_TRUE(format.known());
        ASSERT_EQ(format.bytesPerSample(), f.bytes);
        std::vector<uint8_t> raw(values.size() * f.bytes + 1, 0xAB);   // one guard byte
        format.fromFloat(values.data(), raw.data(), int(values.size()));
        EXPECT_EQ(raw.back(), 0xAB) << "wrote past the end, type " << f.type;
        // 0.5 in the top byte of a little-endian word: 0x3F / 0x40 region, sign bit clear.
        EXPECT_EQ(raw[2 * f.bytes - 1] & 0x80, 0) << f.type;
        EXPECT_EQ(raw[3 * f.bytes - 1] & 0x80, 0x80) << f.type;
        std::vector<float> back(values.size(), 7.0f);
        format.toFloat(raw.data(), back.data(), int(values.size()));
        for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(back[i], values[i], f.tolerance) << f.type << " " << i;
    }
}

TEST(AsioSampleFormat, AnUnknownTypeReadsSilenceAndWritesNothing) {
    const AsioSampleFormat format(ASIOSampleType{30});   // a float format this device does not convert
    EXPECT_FALSE(format.known());
    uint8_t raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float floats[2] = {0.5f, 0.5f};
    format.toFloat(raw, floats, 2);
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[1], 0.0f);
    const float loud[2] = {1.0f, 1.0f};
    format.fromFloat(loud, raw, 2);
    EXPECT_EQ(raw[0], 1);
    EXPECT_EQ(raw[7], 8);
}

} // namespace
