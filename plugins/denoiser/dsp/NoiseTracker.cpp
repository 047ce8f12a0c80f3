#include "NoiseTracker.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
constexpr float kSpeechPriorSnr = 31.622777f; // 15 dB
// About 7 (noise) and 14 (presence) times slower than the paper's 0.8 and 0.9
// per 16 ms frame: our frames overlap far more, and speech leaking into the
// estimate costs more speech quality than slower tracking costs noise
// reduction (the presence hint keeps most of the speech out besides). A 10 dB
// rise of the noise is still followed within a few seconds.
constexpr float kNoiseSeconds = 0.5f;
constexpr float kPresenceSeconds = 2.0f;
// Smoothing of the hint when it is checked for louder noise.
constexpr float kHintSeconds = 1.0f;
constexpr float kStuckPresence = 0.99f;
// A bin that the hint has called speech for seconds on end (its smoothed
// value above the first limit) is taken to hold louder noise: the hint no
// longer holds its update back until the smoothed hint has fallen below the
// second limit, that is until the estimate has caught up.
constexpr float kHintIgnoredAbove = 0.95f;
constexpr float kHintUsedAgainBelow = 0.8f;
// Frames after the analysis buffer is full that are simply averaged to start the
// estimate (the tracker then only has to correct it).
constexpr float kInitialAverageSeconds = 0.064f;
// The recursion's shortfall in stationary noise, measured on white noise
// (mean a-posteriori SNR against the estimate 1.22): 0.86 dB.
constexpr float kBiasCompensation = 1.22f;
// How the minimum-statistics noise power (PowerMinimumTracker) rescues a lost
// estimate. A bin whose estimate is this far below it is lost; when a good
// part of the spectrum is lost at once (after digital silence, a sudden rise
// of the noise), a rescue period begins: each bin lost during it is held at
// least at that noise power for the rescue time (the minimum may still be
// rising while the window after the change fills) and updated without the
// presence hint, which sees the noise itself as speech. A few bins alone below the limit are speech holding their
// minimum up, and are left to the recursion. The estimate is also never above
// the last limit times that noise power, so it comes down at once after a
// long stretch of speech or when the noise drops.
constexpr float kLostBelow = 0.25f;          // 6 dB
constexpr int kLostShareOfBinsForRescue = 4; // more than one bin in four
constexpr float kRescueSeconds = 1.0f;
constexpr float kHighestOfMinimumEstimate = 1.5f;
// Lowest noise power, far below the quantisation noise of 24-bit audio, so
// that digital silence never divides by zero.
constexpr float kNoiseFloor = 1e-14f;
} // namespace

void NoiseTracker::prepare(int bins, double hopSeconds, int warmUpFrames) {
    bins_ = bins;
    hopSeconds_ = hopSeconds;
    warmUpFrames_ = warmUpFrames;
    noise_.assign(static_cast<size_t>(bins), kNoiseFloor);
    compensated_.assign(static_cast<size_t>(bins), kNoiseFloor);
    presenceSmoothed_.assign(static_cast<size_t>(bins), 0.0f);
    hintSmoothed_.assign(static_cast<size_t>(bins), 0.0f);
    hintIgnored_.assign(static_cast<size_t>(bins), 0);
    rescueFrames_.assign(static_cast<size_t>(bins), 0);
    minimum_.prepare(bins, hopSeconds);
    timeScale_ = -1.0f;
    reset();
}

void NoiseTracker::reset() {
    std::fill(noise_.begin(), noise_.end(), kNoiseFloor);
    std::fill(compensated_.begin(), compensated_.end(), kNoiseFloor);
    std::fill(presenceSmoothed_.begin(), presenceSmoothed_.end(), 0.0f);
    std::fill(hintSmoothed_.begin(), hintSmoothed_.end(), 0.0f);
    std::fill(hintIgnored_.begin(), hintIgnored_.end(), 0);
    std::fill(rescueFrames_.begin(), rescueFrames_.end(), 0);
    rescuePeriod_ = 0;
    minimum_.reset();
    framesSeen_ = 0;
}

void NoiseTracker::updateTimeConstants(float timeScale) {
    if (timeScale == timeScale_)
        return;
    timeScale_ = timeScale;
    noiseAlpha_ = static_cast<float>(std::exp(-hopSeconds_ / (kNoiseSeconds * timeScale)));
    presenceAlpha_ = static_cast<float>(std::exp(-hopSeconds_ / (kPresenceSeconds * timeScale)));
    hintAlpha_ = static_cast<float>(std::exp(-hopSeconds_ / (kHintSeconds * timeScale)));
}

void NoiseTracker::update(const float* power, float timeScale, const float* presenceHint) {
    const int averagingFrames = warmUpFrames_ + static_cast<int>(std::lround(kInitialAverageSeconds / hopSeconds_));
    // Frames whose analysis buffer is still filling say nothing about the noise.
    if (framesSeen_ >= warmUpFrames_)
        minimum_.update(power);
    if (framesSeen_ < averagingFrames) {
        // Start-up: follow the frame while the analysis buffer fills, then take
        // a plain running mean. Speech at the very start only makes the estimate
        // too high, which the tracker corrects within a few tens of ms.
        const int n = framesSeen_ < warmUpFrames_ ? 0 : framesSeen_ - warmUpFrames_;
        const float weight = 1.0f / static_cast<float>(n + 1);
        for (int k = 0; k < bins_; ++k) {
            noise_[k] = std::max(kNoiseFloor, noise_[k] + weight * (power[k] - noise_[k]));
            compensated_[k] = noise_[k]; // a plain mean has no bias to remove
        }
        ++framesSeen_;
        return;
    }

    updateTimeConstants(timeScale);
    const float exponentScale = kSpeechPriorSnr / (1.0f + kSpeechPriorSnr);
    const bool bounded = minimum_.windowFull();
    const auto rescueFrames = static_cast<unsigned short>(std::lround(kRescueSeconds / hopSeconds_));
    // The minimum statistics' noise power in the units of noise_ (0 until the
    // first window is full).
    const float* minimum = minimum_.windowMinimum();
    const float toNoiseUnits = bounded ? PowerMinimumTracker::kBiasCompensation / kBiasCompensation : 0.0f;
    int lostBins = 0;
    for (int k = 0; k < bins_; ++k)
        lostBins += noise_[k] < kLostBelow * toNoiseUnits * minimum[k] ? 1 : 0;
    if (lostBins * kLostShareOfBinsForRescue > bins_)
        rescuePeriod_ = rescueFrames;
    else if (rescuePeriod_ > 0)
        --rescuePeriod_;
    // During the period a bin that falls below the limit later (its own
    // minimum was low just when the period began) is rescued too.
    const float lostBelow = rescuePeriod_ > 0 ? kLostBelow : 0.0f;
    for (int k = 0; k < bins_; ++k) {
        float noise = noise_[k];
        const float fromMinimum = toNoiseUnits * minimum[k];
        auto& rescue = rescueFrames_[static_cast<size_t>(k)];
        if (noise < lostBelow * fromMinimum)
            rescue = rescueFrames;
        if (rescue > 0) {
            --rescue;
            noise = std::max(noise, fromMinimum);
        }
        const float snr = power[k] / noise;
        float presence = 1.0f / (1.0f + (1.0f + kSpeechPriorSnr) * fastmath::exp(-snr * exponentScale));
        if (presenceHint != nullptr) {
            float& hint = hintSmoothed_[k];
            hint = hintAlpha_ * hint + (1.0f - hintAlpha_) * presenceHint[k];
            auto& ignored = hintIgnored_[static_cast<size_t>(k)];
            if (hint > kHintIgnoredAbove)
                ignored = 1;
            else if (hint < kHintUsedAgainBelow)
                ignored = 0;
            if (!ignored && rescue == 0)
                presence = std::max(presence, presenceHint[k]);
        }
        float& smoothed = presenceSmoothed_[k];
        smoothed = presenceAlpha_ * smoothed + (1.0f - presenceAlpha_) * presence;
        if (smoothed > kStuckPresence)
            presence = std::min(presence, kStuckPresence);
        const float expectedNoise = (1.0f - presence) * power[k] + presence * noise;
        noise_[k] = std::max(kNoiseFloor, noiseAlpha_ * noise + (1.0f - noiseAlpha_) * expectedNoise);
        if (bounded)
            noise_[k] = std::min(noise_[k], std::max(kNoiseFloor, kHighestOfMinimumEstimate * fromMinimum));
        compensated_[k] = kBiasCompensation * noise_[k];
    }
}

} // namespace headset::denoiser
