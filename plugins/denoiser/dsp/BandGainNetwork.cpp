/*
 * Runs one step of the band gain model per call. Features are normalised, passed through a tanh
 * dense layer, then a gated recurrent layer whose state_ carries over between calls, then a
 * sigmoid output layer written to outputs_. affine is the shared matrix-vector step over row-major
 * weights, one row per output. state_ starts at zero and reset zeros it again, so the first
 * frame's recurrent term is only recurrentBias.
 */
#include "BandGainNetwork.h"

#include <cmath>

namespace headset::denoiser {

namespace {

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// out[r] = bias[r] + sum_c matrix[r][c] * in[c] for `rows` rows of `columns`.
void affine(const float* matrix, const float* bias, const float* in, int rows, int columns, float* out) {
    for (int r = 0; r < rows; ++r) {
        const float* row = matrix + static_cast<size_t>(r) * static_cast<size_t>(columns);
        float total = bias[r];
        for (int c = 0; c < columns; ++c)
            total += row[c] * in[c];
        out[r] = total;
    }
}

} // namespace

void BandGainNetwork::run(const float* features) {
    constexpr int kF = Weights::kFeatures;
    constexpr int kD = Weights::kDense;
    constexpr int kH = Weights::kRecurrent;
    const Weights& w = *weights_;

    std::array<float, kF> normalised;
    for (int i = 0; i < kF; ++i)
        normalised[static_cast<size_t>(i)] = (features[i] - w.inputMean[static_cast<size_t>(i)]) * w.inputScale[static_cast<size_t>(i)];
    affine(w.denseWeights.data(), w.denseBias.data(), normalised.data(), kD, kF, dense_.data());
    for (float& v : dense_)
        v = std::tanh(v);

    // Gated recurrent units: reset r, update z, candidate n;
    // n = tanh(Wx + b + r * (U h + c)), h' = (1 - z) n + z h.
    std::array<float, 3 * kH> fromInput;
    std::array<float, 3 * kH> fromState;
    affine(w.inputWeights.data(), w.inputBias.data(), dense_.data(), 3 * kH, kD, fromInput.data());
    // Both gate inputs are computed before the loop because the loop overwrites state_ unit by
    // unit, and every unit's gates must see the previous frame's whole state.
    affine(w.recurrentWeights.data(), w.recurrentBias.data(), state_.data(), 3 * kH, kH, fromState.data());
    for (int i = 0; i < kH; ++i) {
        const auto r = static_cast<size_t>(i);
        const auto z = static_cast<size_t>(kH + i);
        const auto n = static_cast<size_t>(2 * kH + i);
        const float reset = sigmoid(fromInput[r] + fromState[r]);
        const float update = sigmoid(fromInput[z] + fromState[z]);
        // The reset gate scales only the state's part of the candidate, recurrentBias included.
        const float candidate = std::tanh(fromInput[n] + reset * fromState[n]);
        state_[r] = (1.0f - update) * candidate + update * state_[r];
    }

    // After the sigmoid, the first kBands outputs are band gains in 0..1 and the last is talker
    // activity.
    affine(w.outputWeights.data(), w.outputBias.data(), state_.data(), Weights::kOutputs, kH, outputs_.data());
    for (float& v : outputs_)
        v = sigmoid(v);
}

} // namespace headset::denoiser
