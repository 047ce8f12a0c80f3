#include "BinGainRule.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace headset::denoiser {

namespace {
// Lower bound of the a-priori SNR. Low enough that the floor, not this bound,
// decides the attenuation of noise-only bins at every strength.
constexpr float kMinPriorSnr = 1e-6f; // -60 dB
constexpr float kTinyPower = 1e-20f;
constexpr float kTinyGain = 1e-6f; // -120 dB, keeps log2 finite
constexpr double kSpreadHz = 94.0; // two bins at 48 kHz
constexpr float kOpenGain = 0.5f;  // gains above this spread to neighbours
constexpr double kLowestVoiceHz = 70.0;
constexpr double kVoiceBandLowHz = 100.0;
constexpr double kVoiceBandHighHz = 4000.0;
constexpr float kDeepestPauseFloor = 1e-4f; // -80 dB
constexpr float kCombFloorOfMean = 0.1f;
constexpr float kLeastActivityOverestimate = 1.5f; // 1.8 dB
constexpr double kLowBandHighHz = 1000.0;
constexpr double kClickBandHighHz = 10000.0;
// An onset is a band of the frame this far above the noise: the bands split
// 100 Hz to 10 kHz where a vowel, a nasal, a fricative's low and high part lie.
constexpr double kOnsetBandEdgesHz[] = {100.0, 1000.0, 2500.0, 5000.0, 10000.0};
constexpr float kTalkingOpenness = 0.1f;
constexpr float kOnsetOverNoise = 3.0f; // 4.8 dB
// ... and rises that much more than the band that rises least: a voice changes
// the shape of the spectrum, a noise that only gets louder does not.
constexpr float kOnsetShapeChange = 4.0f; // 6 dB
// A comb this far above the voiced limit (2.5, HarmonicComb) is clear: a
// fan's blade tone that swells past the noise estimate for a frame scores
// about 2.5, a vowel's first frame mostly 3 to 5.
constexpr float kClearCombScore = 3.0f;
} // namespace

void BinGainRule::prepare(int bins, double hopSeconds, double binHz) {
    bins_ = bins;
    hopSeconds_ = hopSeconds;
    spreadBins_ = std::max(0, static_cast<int>(std::lround(kSpreadHz / binHz)));
    previousSpeechPower_.assign(static_cast<size_t>(bins), 0.0f);
    rawGains_.assign(static_cast<size_t>(bins + 2 * spreadBins_), 0.0f);
    priorSnr_.assign(static_cast<size_t>(bins), 0.0f);
    postSnr_.assign(static_cast<size_t>(bins), 0.0f);
    combSnr_.assign(static_cast<size_t>(bins), 0.0f);
    excessPower_.assign(static_cast<size_t>(bins), 0.0f);
    presence_.assign(static_cast<size_t>(bins), 0.0f);
    trackingHint_.assign(static_cast<size_t>(bins), 0.0f);
    speechPresence_.prepare(bins, hopSeconds, binHz);
    harmonicComb_.prepare(bins, binHz);
    gate_.prepare(hopSeconds);
    lowestVoiceBin_ = std::min(bins, static_cast<int>(std::ceil(kLowestVoiceHz / binHz)));
    voiceBandFirst_ = std::min(bins - 1, static_cast<int>(std::lround(kVoiceBandLowHz / binHz)));
    voiceBandLast_ = std::min(bins - 1, static_cast<int>(std::lround(kVoiceBandHighHz / binHz)));
    lowBandLast_ = std::min(bins - 1, static_cast<int>(std::lround(kLowBandHighHz / binHz)));
    clickBandLast_ = std::min(bins - 1, static_cast<int>(std::lround(kClickBandHighHz / binHz)));
    for (size_t i = 0; i < onsetBandEdges_.size(); ++i)
        onsetBandEdges_[i] = std::min(bins, static_cast<int>(std::lround(kOnsetBandEdgesHz[i] / binHz)));
    cachedSeconds_ = -1.0f;
}

float BinGainRule::pauseFloor(float floor) {
    return std::max(floor * floor, std::min(floor, kDeepestPauseFloor));
}

void BinGainRule::reset() {
    std::fill(previousSpeechPower_.begin(), previousSpeechPower_.end(), 0.0f);
    std::fill(presence_.begin(), presence_.end(), 0.0f);
    std::fill(trackingHint_.begin(), trackingHint_.end(), 0.0f);
    speechPresence_.reset();
    gate_.reset();
}

void BinGainRule::compute(const float* power, const float* noise, const FrameSettings& settings, Transients transients,
                          float* gains) {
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

    // For the speech activity the comb must be found with more care: it looks
    // at the SNR against the noise or, where the frame is far above it,
    // against a tenth of the frame's mean power (on nearly clean speech every
    // bin would otherwise be above the comb's cap and every fundamental would
    // fit), and at the noise at least as it was estimated (a low threshold
    // must not make steady noise look like a voice). Its contrast between
    // harmonics is judged on the power above the noise: a hum's own
    // harmonics, half-way between a voice's, must not hide the voice.
    float meanPower = 0.0f;
    for (int k = voiceBandFirst_; k <= voiceBandLast_; ++k)
        meanPower += power[k];
    meanPower /= static_cast<float>(voiceBandLast_ - voiceBandFirst_ + 1);
    const float combFloor = kCombFloorOfMean * meanPower;
    const float activityOverestimate = std::max(overestimate, kLeastActivityOverestimate);
    for (int k = 0; k < bins_; ++k) {
        combSnr_[k] = power[k] / std::max(activityOverestimate * noise[k], std::max(combFloor, kTinyPower));
        excessPower_[k] = std::max(0.0f, power[k] - activityOverestimate * noise[k]);
    }
    const bool voiced = harmonicComb_.find(combSnr_.data(), excessPower_.data());
    const bool clearComb = voiced && harmonicComb_.score() >= kClearCombScore;

    // Bins on the harmonic comb of a voiced frame are likely speech. While
    // the talker speaks, a comb found on the plain SNR counts too: it keeps
    // weak voiced frames whole. The noise tracker is not told about that
    // comb, so that the tone of a fan or a hum under a long stretch of
    // speech is still followed as noise.
    if (voiced || gate_.openness() <= kTalkingOpenness) {
        speechPresence_.compute(priorSnr_.data(), postSnr_.data(), voiced ? harmonicComb_.marks() : nullptr,
                                presence_.data());
        std::copy(presence_.begin(), presence_.end(), trackingHint_.begin());
    } else {
        const bool combFound = harmonicComb_.find(postSnr_.data(), nullptr);
        speechPresence_.compute(priorSnr_.data(), postSnr_.data(), combFound ? harmonicComb_.marks() : nullptr,
                                presence_.data(), trackingHint_.data());
    }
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

    // What the frame has above the noise, below and above 1 kHz: a voice puts
    // most of it low, a click high.
    float lowExcess = 0.0f;
    float highExcess = 0.0f;
    float framePower = 0.0f;
    float frameNoise = 0.0f;
    for (int k = voiceBandFirst_; k <= voiceBandLast_; ++k) {
        framePower += power[k];
        frameNoise += noise[k];
        const float excess = std::max(0.0f, power[k] - activityOverestimate * noise[k]);
        (k < lowBandLast_ ? lowExcess : highExcess) += excess;
    }
    for (int k = voiceBandLast_ + 1; k <= clickBandLast_; ++k)
        highExcess += std::max(0.0f, power[k] - activityOverestimate * noise[k]);
    const bool voicedLow = voiced && lowExcess > highExcess;
    const Voicing voicing = !voicedLow ? Voicing::none : (clearComb ? Voicing::clear : Voicing::weak);
    float highestRise = 0.0f;
    float lowestRise = std::numeric_limits<float>::max();
    for (int band = 0; band < kOnsetBands; ++band) {
        float bandPower = 0.0f;
        float bandNoise = 0.0f;
        for (int k = onsetBandEdges_[band]; k < onsetBandEdges_[band + 1]; ++k) {
            bandPower += power[k];
            bandNoise += noise[k];
        }
        const float rise = bandPower / std::max(bandNoise, kTinyPower);
        highestRise = std::max(highestRise, rise);
        lowestRise = std::min(lowestRise, rise);
    }
    const bool onset = highestRise > kOnsetOverNoise && highestRise > kOnsetShapeChange * lowestRise;
    const float open =
        gate_.update(voicing, framePower / std::max(frameNoise, kTinyPower), lowExcess, transients, onset);
    const float pauseFloor = BinGainRule::pauseFloor(floor);
    for (int k = 0; k < lowestVoiceBin_; ++k)
        gains[k] = pauseFloor;
    if (open < 1.0f)
        for (int k = lowestVoiceBin_; k < bins_; ++k)
            gains[k] = open * gains[k] + (1.0f - open) * pauseFloor;
}

} // namespace headset::denoiser
