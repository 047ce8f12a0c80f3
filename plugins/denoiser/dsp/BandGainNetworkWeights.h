#pragma once

#include "BandEnergies.h"

#include <array>

namespace headset::denoiser {

// The sizes and weights of the learned band gain model (BandGainNetwork).
// Matrices are row-major, one row per output; the recurrent layer's three
// blocks of rows are its reset gate, update gate and candidate, in that order.
struct BandGainNetworkWeights {
    static constexpr int kFeatures = BandEnergies::kBands;    // log10 band powers
    static constexpr int kDense = 32;                         // tanh layer before the recurrent one
    static constexpr int kRecurrent = 48;                     // gated recurrent units
    static constexpr int kOutputs = BandEnergies::kBands + 1; // band gains, then talker activity

    std::array<float, kFeatures> inputMean;
    std::array<float, kFeatures> inputScale; // 1 / standard deviation
    std::array<float, kDense * kFeatures> denseWeights;
    std::array<float, kDense> denseBias;
    std::array<float, 3 * kRecurrent * kDense> inputWeights;
    std::array<float, 3 * kRecurrent * kRecurrent> recurrentWeights;
    std::array<float, 3 * kRecurrent> inputBias;
    std::array<float, 3 * kRecurrent> recurrentBias;
    std::array<float, kOutputs * kRecurrent> outputWeights;
    std::array<float, kOutputs> outputBias;
};

// Trained by plugins/denoiser/training/train_band_gains.py (generated file
// generated/BandGainNetworkTrained.cpp, with the recipe that made it).
extern const BandGainNetworkWeights kTrainedBandGainWeights;

} // namespace headset::denoiser
