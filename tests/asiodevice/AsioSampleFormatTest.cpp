// The driver-side sample formats: 16-bit samples in at 2^-15 per step, and
// floats out at 32768 per unit, rounded (ties to even), clamped to the
// 16-bit range, NaN silent; every 16-bit value comes back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "asiodevice/AsioSampleFormat.h"

namespace {

using headset::asiodevice::AsioSampleFormat;
using namespace headset::driverlink;

TEST(AsioSampleFormat, Int16InIsTheSampleTimesTwoToTheMinus15) {
    const struct {
        int16_t in;
        float out;
    } cases[] = {
        {0, 0.0f},
        {1, 1.0f / 32768},
        {-1, -1.0f / 32768},
        {16384, 0.5f},
        {-32768, -1.0f},
        {32767, 32767.0f / 32768},
    };
    for (const auto& c : cases) EXPECT_EQ(AsioSampleFormat::int16ToFloat(c.in), c.out) << c.in;
}

TEST(AsioSampleFormat, Int16OutIsRoundedAndClampedToThe16BitRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in;
        int16_t out;
    } cases[] = {
        {0.0f, 0},
        {1.0f, 32767},
        {-1.0f, -32768},
        {1.0001f, 32767},
        {-1.0001f, -32768},
        {2.5f, 32767},
        {-40.0f, -32768},
        {inf, 32767},
        {-inf, -32768},
        {0.5f, 16384},
        {0.25f, 8192},
        {-0.25f, -8192},
        {1.0f / 32768, 1},
        {0.4f / 32768, 0},
        {0.6f / 32768, 1},
        {-0.6f / 32768, -1},
        {1.5f / 32768, 2},
        {2.5f / 32768, 2},
        {-2.5f / 32768, -2}, // ties to even
        {32766.5f / 32768, 32766},
        {32767.4f / 32768, 32767},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(AsioSampleFormat::floatToInt16(c.in), c.out) << c.in;
}

// A plain voice passes the device untouched: every 16-bit value, and every
// 24-bit one, comes back from float exactly, through the single-sample
// conversion and through the buffers.
TEST(AsioSampleFormat, EveryIntegerSampleComesBackExactly) {
    for (int v = -32768; v <= 32767; ++v) {
        const auto s = static_cast<int16_t>(v);
        ASSERT_EQ(AsioSampleFormat::floatToInt16(AsioSampleFormat::int16ToFloat(s)), s);
    }
    const struct {
        ASIOSampleType type;
        int bytes;
        int32_t lowest, highest;
    } formats[] = {
        {ASIOSTInt16LSB, 2, -32768, 32767},
        {ASIOSTInt24LSB, 3, -8388608, 8388607},
    };
    constexpr int kChunk = 65536;
    for (const auto& f : formats) {
        const AsioSampleFormat format(f.type);
        std::vector<uint8_t> raw(size_t(kChunk) * size_t(f.bytes)), back(raw.size());
        std::vector<float> floats(kChunk);
        int differing = 0;
        for (int64_t first = f.lowest; first <= f.highest; first += kChunk) {
            const int count = int(std::min<int64_t>(kChunk, int64_t(f.highest) - first + 1));
            for (int i = 0; i < count; ++i) {
                const auto value = static_cast<uint32_t>(int32_t(first + i));
                for (int b = 0; b < f.bytes; ++b) raw[size_t(i) * size_t(f.bytes) + size_t(b)] = uint8_t(value >> (8 * b));
            }
            format.toFloat(raw.data(), floats.data(), count);
            format.fromFloat(floats.data(), back.data(), count);
            differing += !std::equal(raw.begin(), raw.begin() + count * f.bytes, back.begin());
            if (first == f.lowest) {
                EXPECT_EQ(floats[0], -1.0f) << f.type;
            }
        }
        EXPECT_EQ(differing, 0) << "chunks that changed, type " << f.type;
    }
}

TEST(AsioSampleFormat, BuffersAreLittleEndianOfTheFormatsWidth) {
    // Five samples, so nothing depends on an even length.
    const std::vector<float> values{0.0f, 0.5f, -0.5f, 1.0f, -1.0f};
    const struct {
        ASIOSampleType type;
        int bytes;
        double tolerance;
    } formats[] = {
        {ASIOSTInt16LSB, 2, 2.0 / 32767},
        {ASIOSTInt24LSB, 3, 2.0 / 8388607},
        {ASIOSTInt32LSB, 4, 1e-7},
    };
    for (const auto& f : formats) {
        const AsioSampleFormat format(f.type);
        ASSERT_TRUE(format.known());
        ASSERT_EQ(format.bytesPerSample(), f.bytes);
        std::vector<uint8_t> raw(values.size() * f.bytes + 1, 0xAB); // one guard byte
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
    const AsioSampleFormat format(ASIOSampleType{30}); // a float format this device does not convert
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
