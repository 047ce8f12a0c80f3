#pragma once

#include <bit>
#include <cstdint>

// Cheap approximations of exp and log2 for the per-bin spectral loops, where the
// library functions would cost more than the FFTs. exp is within 1e-5
// relative and log2 within 3e-5 absolute, far finer than the statistical
// estimates they feed can resolve.
namespace headset::denoiser::fastmath {

// 2^x for x in about [-126, 126]; smaller arguments give 2^-126.
inline float exp2(float x) {
    x = x < -126.0f ? -126.0f : (x > 126.0f ? 126.0f : x);
    const float floorX = static_cast<float>(static_cast<int>(x + 127.0f)) - 127.0f;
    const float f = x - floorX; // 0 <= f < 1
    // Least-squares quartic for 2^f on [0, 1), relative error 6e-6.
    const float p = 1.0f + f * (0.693043437f + f * (0.24125013f + f * (0.0523521458f + f * 0.0133419658f)));
    const auto exponent = static_cast<std::uint32_t>(static_cast<int>(floorX) + 127) << 23;
    return std::bit_cast<float>(exponent) * p;
}

inline float exp(float x) {
    return exp2(x * 1.44269504f);
}

// log2(x) for positive normal x.
inline float log2(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 0xffu) - 127);
    const float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u); // 1 <= m < 2
    // Least-squares quintic for log2(m) on [1, 2), absolute error 3e-5.
    const float t = m - 1.0f;
    const float p =
        t * (1.4418255f + t * (-0.708678912f + t * (0.415411186f + t * (-0.194408323f + t * 0.0458789501f))));
    return exponent + p;
}

} // namespace headset::denoiser::fastmath
