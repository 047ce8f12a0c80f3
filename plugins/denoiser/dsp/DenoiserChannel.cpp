#include "DenoiserChannel.h"

#include "DenoiserParameters.h"
#include "LowDelayWindowPair.h"

#include "dsp/FrequencyGainFilter.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
// Inputs beyond +-65536 (about +96 dBFS) are clipped there so that the
// periodogram stays far from float overflow.
constexpr float kInputLimit = 65536.0f;
// A hop whose mean square is below this (-110 dBFS) is digital silence: no
// microphone's own noise is that low.
constexpr float kDigitalSilence = 1e-11f;
} // namespace

void DenoiserChannel::prepare(const FrameLayout& layout) {
    layout_ = layout;
    frame_.assign(static_cast<size_t>(layout.fftSize), 0.0f);
    overlap_.assign(static_cast<size_t>(layout.latencySamples()), 0.0f);
    ready_.assign(static_cast<size_t>(layout.hop), 0.0f);
    power_.assign(static_cast<size_t>(layout.bins()), 0.0f);
    gains_.assign(static_cast<size_t>(layout.bins()), 1.0f);
    appliedGains_.assign(static_cast<size_t>(layout.bins()), 1.0f);
    const int warmUpFrames = (layout.fftSize + layout.hop - 1) / layout.hop;
    tracker_.prepare(layout.bins(), layout.hopSeconds(), warmUpFrames);
    gainRule_.prepare(layout.bins(), layout.hopSeconds(), layout.binHz());
    clicks_.prepare(layout.bins(), layout.hopSeconds(), layout.binHz(), warmUpFrames);
    slope_.reset();
    bands_.prepare(layout);
    network_.reset();
    learnedGains_.assign(static_cast<size_t>(layout.bins()), 1.0f);
    filled_ = 0;
}

void DenoiserChannel::reset() {
    std::fill(frame_.begin(), frame_.end(), 0.0f);
    std::fill(overlap_.begin(), overlap_.end(), 0.0f);
    std::fill(ready_.begin(), ready_.end(), 0.0f);
    tracker_.reset();
    gainRule_.reset();
    clicks_.reset();
    slope_.reset();
    network_.reset();
    filled_ = 0;
}

int DenoiserChannel::process(float* samples, int count, const DenoiserParameters& parameters,
                             const LowDelayWindowPair& windows, dsp::FrequencyGainFilter& transform) {
    const int hop = layout_.hop;
    float* queue = frame_.data() + (layout_.fftSize - hop);
    int replaced = 0;
    int position = 0;
    while (position < count) {
        const int take = std::min(count - position, hop - filled_);
        for (int i = 0; i < take; ++i) {
            float x = samples[position + i];
            if (!std::isfinite(x)) {
                x = 0.0f;
                ++replaced;
            }
            queue[filled_ + i] = std::clamp(x, -kInputLimit, kInputLimit);
            samples[position + i] = ready_[static_cast<size_t>(filled_ + i)];
        }
        filled_ += take;
        position += take;
        if (filled_ == hop) {
            processFrame(parameters, windows, transform);
            filled_ = 0;
        }
    }
    return replaced;
}

void DenoiserChannel::processFrame(const DenoiserParameters& parameters, const LowDelayWindowPair& windows,
                                   dsp::FrequencyGainFilter& transform) {
    const int k = layout_.fftSize;
    const int bins = layout_.bins();
    const int hop = layout_.hop;
    const int tailLength = layout_.latencySamples();
    const FrameSettings settings = parameters.frameSettings();

    transform.analyse(frame_.data(), windows.analysis().data());
    transform.powerSpectrum(power_.data());

    // The gain rule's presence probabilities of the previous frame (4 ms ago)
    // keep weak speech out of the noise estimate.
    if (!settings.freezeNoise)
        tracker_.update(power_.data(), settings.trackingTimeScale, gainRule_.trackingHint());
    const float slopeEnergy = slope_.update(frame_.data() + (k - hop), hop);
    clicks_.detect(power_.data(), slopeEnergy);
    float hopEnergy = 0.0f;
    for (int i = k - hop; i < k; ++i)
        hopEnergy += frame_[static_cast<size_t>(i)] * frame_[static_cast<size_t>(i)];
    const Transients transients{clicks_.inClick(), slopeEnergy, hopEnergy < kDigitalSilence * static_cast<float>(hop)};
    gainRule_.compute(power_.data(), tracker_.noisePower(), settings, transients, gains_.data());
    clicks_.apply(power_.data(), gainRule_.pauseFloor(settings.floorGain), gains_.data());
    // The model runs only while switched on (it costs nothing otherwise); its
    // state starts from zero then and settles within tens of milliseconds.
    if (settings.learnedGains) {
        bands_.logPower(power_.data(), bandLog_.data());
        network_.run(bandLog_.data());
        applyLearnedGains(settings);
    } else {
        network_.reset();
    }

    if (settings.bypass) {
        // Keep the estimates warm but let the spectrum through unchanged.
        std::fill(appliedGains_.begin(), appliedGains_.end(), 1.0f);
    } else {
        const float wet = settings.wetMix * settings.outputGain;
        const float dry = (1.0f - settings.wetMix) * settings.outputGain;
        for (int b = 0; b < bins; ++b)
            appliedGains_[static_cast<size_t>(b)] = wet * gains_[static_cast<size_t>(b)] + dry;
    }
    transform.synthesise(appliedGains_.data());

    const float* synthesis = windows.synthesisTail().data();
    const float* tail = transform.output() + (k - tailLength);
    for (int i = 0; i < tailLength; ++i)
        overlap_[static_cast<size_t>(i)] += tail[i] * synthesis[i];

    std::copy_n(overlap_.begin(), hop, ready_.begin());
    std::copy(overlap_.begin() + hop, overlap_.end(), overlap_.begin());
    std::fill(overlap_.end() - hop, overlap_.end(), 0.0f);
    std::copy(frame_.begin() + hop, frame_.end(), frame_.begin());
}

void DenoiserChannel::applyLearnedGains(const FrameSettings& settings) {
    // The model's gain g estimates sqrt(S / (S + N)) per band. The threshold's
    // over-estimation factor o of the noise power keeps its meaning:
    // g'^2 = S / (S + o N) = g^2 / (g^2 + o (1 - g^2)). Not below the floor.
    const float* model = network_.bandGains();
    const float overestimate = settings.noiseOverestimate;
    for (int band = 0; band < BandEnergies::kBands; ++band) {
        const float g2 = model[band] * model[band];
        const float denominator = g2 + overestimate * (1.0f - g2);
        bandGains_[static_cast<size_t>(band)] =
            std::max(settings.floorGain, denominator > 0.0f ? std::sqrt(g2 / denominator) : 1.0f);
    }
    bands_.spread(bandGains_.data(), learnedGains_.data());
    for (size_t b = 0; b < gains_.size(); ++b)
        gains_[b] = std::min(gains_[b], learnedGains_[b]);
}

} // namespace headset::denoiser
