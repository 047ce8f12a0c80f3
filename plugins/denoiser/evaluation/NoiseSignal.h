#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headset::denoiser::evaluation {

enum class NoiseKind { white, pink, hum50, hum60 };

// Reproducible noise signals (fixed seeds), scaled to unit RMS.
class NoiseSignal {
public:
    static std::vector<float> generate(NoiseKind kind, size_t length, double sampleRate, std::uint32_t seed = 1);
    static std::string name(NoiseKind kind);
};

}  // namespace headset::denoiser::evaluation
