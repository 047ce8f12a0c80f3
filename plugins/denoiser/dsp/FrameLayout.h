#pragma once

#include <optional>

namespace headset::denoiser {

// Sizes of the short-time Fourier transform for one sample rate.
//
// The analysis frame is long (about 21 ms) for a fine frequency grid, while the
// synthesis window covers only the newest 2 * synthesisHalf samples of the
// frame (about 8 ms). The delay through the filter bank is therefore
// 2 * synthesisHalf samples, independent of the frame length.
struct FrameLayout {
    int fftSize = 0;       // analysis frame length K, a power of two
    int synthesisHalf = 0; // M: the synthesis window is 2M samples long
    int hop = 0;           // frame advance R = M (50 % synthesis overlap)
    double sampleRate = 0.0;

    int bins() const { return fftSize / 2 + 1; }
    int latencySamples() const { return 2 * synthesisHalf; }
    double hopSeconds() const { return hop / sampleRate; }
    double binHz() const { return sampleRate / fftSize; }

    // Empty for rates outside 8 kHz .. 192 kHz or non-finite rates.
    static std::optional<FrameLayout> forSampleRate(double sampleRate);
};

} // namespace headset::denoiser
