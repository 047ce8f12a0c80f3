#pragma once
// Block geometry of the upmix engine for one sample rate. The analysis window
// grows with the rate so that it spans about 35 ms (capped at 8192 samples);
// the hop is a quarter of it and the output lags the input by two hops.
#include <cstdint>

namespace headset::upmix {

struct UpmixConfig {
    uint32_t sampleRate = 0;
    uint32_t analysisLength = 0; // W, samples in the analysis window, a multiple of 4
    uint32_t transformSize = 0;  // N, the power of two at or above W (512..8192)
    uint32_t log2TransformSize = 0;
    uint32_t hop = 0;             // H = W / 4, input samples per block
    uint32_t synthesisOffset = 0; // W - 2H, start of the synthesis window inside a block
    uint32_t bins = 0;            // N / 2 + 1
    uint32_t processedBins = 0;   // bins up to 24 kHz; the rest stay silent

    static constexpr uint32_t kMinSampleRate = 8000;
    static constexpr uint32_t kMaxSampleRate = 768000;

    // Throws std::invalid_argument outside kMinSampleRate..kMaxSampleRate.
    static UpmixConfig forSampleRate(uint32_t sampleRate);
};

} // namespace headset::upmix
