#pragma once

#include "BandGainNetworkWeights.h"

#include <array>

namespace headset::denoiser {

// A small recurrent model that maps each frame's log band powers to a gain
// per band (0..1) and the probability that the talker is speaking: input
// normalisation, a dense tanh layer, one layer of gated recurrent units, and
// a dense sigmoid output layer. Float, fixed-size state, no allocation: one
// instance per audio channel, run once per frame.
class BandGainNetwork {
public:
    using Weights = BandGainNetworkWeights;
    static constexpr int kBands = BandEnergies::kBands;

    explicit BandGainNetwork(const Weights& weights = kTrainedBandGainWeights) : weights_(&weights) {}

    void reset() { state_.fill(0.0f); }

    // features: Weights::kFeatures values (BandEnergies::logPower). Updates
    // the recurrent state and the outputs below.
    void run(const float* features);

    const float* bandGains() const { return outputs_.data(); }
    float talkerActivity() const { return outputs_[kBands]; }
    const std::array<float, Weights::kOutputs>& outputs() const { return outputs_; }

private:
    const Weights* weights_;
    std::array<float, Weights::kRecurrent> state_{};
    std::array<float, Weights::kDense> dense_{};
    std::array<float, Weights::kOutputs> outputs_{};
};

} // namespace headset::denoiser
