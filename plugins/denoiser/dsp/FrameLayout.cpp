/*
 * Derives the frame sizes for a sample rate. The FFT length is the power of two nearest, in log2,
 * to 21.3 ms of samples. The latency is 8 ms rounded down to an even count, and half of it is used
 * both as M and as the hop.
 */
#include "FrameLayout.h"

#include <cmath>

namespace headset::denoiser {

namespace {
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 192000.0;
constexpr double kAnalysisSeconds = 0.0213; // 1024 samples at 48 kHz
constexpr double kLatencySeconds = 0.008;   // 384 samples at 48 kHz
} // namespace

std::optional<FrameLayout> FrameLayout::forSampleRate(double sampleRate) {
    if (!std::isfinite(sampleRate) || sampleRate < kMinRate || sampleRate > kMaxRate)
        return std::nullopt;

    FrameLayout layout;
    layout.sampleRate = sampleRate;
    // At 48 kHz: 1022.4 samples, log2 about 9.998, which rounds to 1024; at 44.1 kHz: 939.3
    // samples, log2 about 9.88, also 1024.
    layout.fftSize = 1 << static_cast<int>(std::lround(std::log2(sampleRate * kAnalysisSeconds)));
    // Flooring to an even count lets the latency split into two equal halves: at 44.1 kHz, 352.8
    // becomes 352 and M = 176.
    const int latency = static_cast<int>(std::floor(sampleRate * kLatencySeconds / 2.0)) * 2;
    layout.synthesisHalf = latency / 2;
    layout.hop = layout.synthesisHalf;
    return layout;
}

} // namespace headset::denoiser
