#pragma once
// Integer PCM samples and floats, with one scale both ways: a B-bit sample s
// is the float s / 2^(B-1), and a float x becomes the integer nearest to
// x * 2^(B-1) (ties to even), clamped to the integer's own range
// -2^(B-1) .. 2^(B-1) - 1, NaN silent. A float holds every 16-bit and
// 24-bit value exactly, so those come back bit-exact from a round trip, and
// a plain voice passes the processing unchanged; +1.0 clips to the largest
// positive integer, -1.0 is the most negative one.
//
// The one conversion of the product: the audio device's buffers, and the
// effect tool's WAV files. Real-time safe.
#include <cmath>
#include <cstdint>

namespace headset::dsp::pcm {

constexpr double fullScale(int bits) { return static_cast<double>(std::int64_t{1} << (bits - 1)); }

// sample: a B-bit integer (1 <= B <= 32) in the low bits, sign-extended.
inline float toFloat(std::int32_t sample, int bits) noexcept {
    return static_cast<float>(static_cast<double>(sample) / fullScale(bits));
}

inline std::int32_t fromFloat(float value, int bits) noexcept {
    if (std::isnan(value)) return 0;
    const double top = fullScale(bits);
    const double scaled = static_cast<double>(value) * top;
    if (scaled >= top - 1.0) return static_cast<std::int32_t>(top - 1.0);
    if (scaled <= -top) return static_cast<std::int32_t>(-top);
    return static_cast<std::int32_t>(std::nearbyint(scaled));
}

inline float int16ToFloat(std::int16_t sample) noexcept { return toFloat(sample, 16); }
inline std::int16_t floatToInt16(float value) noexcept { return static_cast<std::int16_t>(fromFloat(value, 16)); }

} // namespace headset::dsp::pcm
