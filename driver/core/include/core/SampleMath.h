#pragma once
// Integer sample arithmetic of the mixer: signed 16-bit audio, gains in
// percent, divisions that truncate toward zero, results saturated to the
// symmetric range -32767..32767.
#include <cstdint>

namespace headset::driver {

constexpr int32_t kSampleMax = 32767;

constexpr int16_t saturate(int64_t v) {
    return static_cast<int16_t>(v > kSampleMax ? kSampleMax : (v < -kSampleMax ? -kSampleMax : v));
}

// s * percent / 100
constexpr int16_t scalePercent(int16_t s, uint32_t percent) {
    return saturate(static_cast<int64_t>(s) * static_cast<int64_t>(percent) / 100);
}

// s * a * b / 10000 (two percentages)
constexpr int16_t scaleTwoPercent(int16_t s, uint32_t a, uint32_t b) {
    return saturate(static_cast<int64_t>(s) * static_cast<int64_t>(a) * static_cast<int64_t>(b) / 10000);
}

// Copies `samples` 16-bit samples scaled by percent; gain 100 is a plain copy.
void copyScaled(int16_t* dst, const int16_t* src, uint32_t samples, uint32_t percent);

} // namespace headset::driver
