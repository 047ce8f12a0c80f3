#pragma once

#include "FrameLayout.h"
#include "NoiseTracker.h"
#include "BinGainRule.h"
#include "ClickSuppressor.h"
#include "SlopeEnergyMeter.h"
#include "BandEnergies.h"
#include "BandGainNetwork.h"

#include <array>
#include <vector>

namespace headset::dsp {
class FrequencyGainFilter;
}

namespace headset::denoiser {

class DenoiserParameters;
class LowDelayWindowPair;

// The filter-bank state of one audio channel: the newest K input samples, the
// overlap-add accumulator of the synthesis side, the R finished output samples
// being handed out, and the channel's noise tracker and gain rule.
//
// Samples move through a hop-sized queue, so any block size gives the same
// output: each input sample is exchanged for the output sample produced 2M
// samples earlier, and a frame is processed whenever R new samples are in.
class DenoiserChannel {
public:
    void prepare(const FrameLayout& layout);
    void reset();

    // In place. Returns how many non-finite input samples were replaced by 0.
    int process(float* samples, int count, const DenoiserParameters& parameters, const LowDelayWindowPair& windows,
                dsp::FrequencyGainFilter& transform);

private:
    void processFrame(const DenoiserParameters& parameters, const LowDelayWindowPair& windows,
                      dsp::FrequencyGainFilter& transform);
    // Limits gains_ by the model's band gains of this frame.
    void applyLearnedGains(const FrameSettings& settings);

    FrameLayout layout_;
    std::vector<float> frame_;   // K newest input samples, oldest first
    std::vector<float> overlap_; // 2M samples of overlap-add
    std::vector<float> ready_;   // R output samples, exchanged for input
    std::vector<float> power_;
    std::vector<float> gains_;
    std::vector<float> appliedGains_; // gains_ after bypass, mix and output gain
    int filled_ = 0;                  // input samples of the current hop already queued
    NoiseTracker tracker_;
    BinGainRule gainRule_;
    ClickSuppressor clicks_;
    SlopeEnergyMeter slope_;
    BandEnergies bands_;
    BandGainNetwork network_;
    std::array<float, BandEnergies::kBands> bandLog_{};
    std::array<float, BandEnergies::kBands> bandGains_{};
    std::vector<float> learnedGains_; // the model's band gains spread over the bins
};

} // namespace headset::denoiser
