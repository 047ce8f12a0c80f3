#include "BinGainRule.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
// Lower bound of the a-priori SNR. Low enough that the floor, not this bound,
// decides the attenuation of noise-only bins at every strength.
constexpr float kMinPriorSnr = 1e-6f;  // -60 dB
constexpr float kTinyPower = 1e-20f;
constexpr float kTinyGain = 1e-6f;     // -120 dB, keeps log2 finite
constexpr double kSpreadHz = 94.0;     // two bins at 48 kHz
constexpr float kOpenGain = 0.5f;      // gains above this spread to neighbours
}  // namespace

void BinGainRule::prepare(int bins, double hopSeconds, double binHz)
{
    bins_ = bins;
    hopSeconds_ = hopSeconds;
    spreadBins_ = std::max(0, static_cast<int>(std::lround(kSpreadHz / binHz)));
    previousSpeechPower_.assign(static_cast<size_t>(bins), 0.0f);
    rawGains_.assign(static_cast<size_t>(bins + 2 * spreadBins_), 0.0f);
    priorSnr_.assign(static_cast<size_t>(bins), 0.0f);
    postSnr_.assign(static_cast<size_t>(bins), 0.0f);
    presence_.assign(static_cast<size_t>(bins), 0.0f);
    speechPresence_.prepare(bins, hopSeconds, binHz);
    harmonicComb_.prepare(bins, binHz);
    cachedSeconds_ = -1.0f;
}

void BinGainRule::reset()
{
    std::fill(previousSpeechPower_.begin(), previousSpeechPower_.end(), 0.0f);
    std::fill(presence_.begin(), presence_.end(), 0.0f);
    speechPresence_.reset();
}

void BinGainRule::compute(const float* power, const float* noise, const FrameSettings& settings, float* gains)
{
    if (settings.priorSnrSeconds != cachedSeconds_) {
        cachedSeconds_ = settings.priorSnrSeconds;
        priorAlpha_ = static_cast<float>(std::exp(-hopSeconds_ / settings.priorSnrSeconds));
    }
    const float alpha = priorAlpha_;
    const float overestimate = settings.noiseOverestimate;

    // rawGains_ has spreadBins_ zero guard entries on each side.
    float* raw = rawGains_.data() + spreadBins_;
    for (int k = 0; k < bins_; ++k) {
        const float inverseNoise = 1.0f / std::max(overestimate * noise[k], kTinyPower);
        const float postSnr = power[k] * inverseNoise;
        const float directed = std::max(
            alpha * previousSpeechPower_[k] * inverseNoise + (1.0f - alpha) * std::max(postSnr - 1.0f, 0.0f),
            kMinPriorSnr);
        const float wiener = directed / (1.0f + directed);
        previousSpeechPower_[k] = std::min(1.0f, wiener * lsa_.factor(wiener * postSnr));
        previousSpeechPower_[k] *= previousSpeechPower_[k] * power[k];

        const float refined = std::max(wiener * wiener * postSnr, kMinPriorSnr);
        const float refinedWiener = refined / (1.0f + refined);
        raw[k] = std::min(1.0f, refinedWiener * lsa_.factor(refinedWiener * postSnr));
        priorSnr_[k] = refined;
        postSnr_[k] = postSnr;
    }

    const bool voiced = harmonicComb_.find(postSnr_.data());
    speechPresence_.compute(priorSnr_.data(), postSnr_.data(), voiced ? harmonicComb_.marks() : nullptr,
                            presence_.data());
    const float floor = settings.floorGain;
    const float log2Floor = fastmath::log2(std::max(floor, kTinyGain));
    for (int k = 0; k < bins_; ++k) {
        const float p = presence_[k];
        raw[k] = fastmath::exp2(p * fastmath::log2(std::max(raw[k], kTinyGain)) + (1.0f - p) * log2Floor);
    }

    for (int k = 0; k < bins_; ++k) {
        float gain = raw[k];
        for (int j = 1; j <= spreadBins_; ++j) {
            const float lower = raw[k - j];
            const float upper = raw[k + j];
            gain = std::max(gain, lower > kOpenGain ? lower : 0.0f);
            gain = std::max(gain, upper > kOpenGain ? upper : 0.0f);
        }
        gains[k] = std::max(gain, floor);
    }
}

}  // namespace headset::denoiser
