#include "NoiseTracker.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
constexpr float kSpeechPriorSnr = 31.622777f;  // 15 dB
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
// Lowest noise power, far below the quantisation noise of 24-bit audio, so
// that digital silence never divides by zero.
constexpr float kNoiseFloor = 1e-14f;
}  // namespace

void NoiseTracker::prepare(int bins, double hopSeconds, int warmUpFrames)
{
    bins_ = bins;
    hopSeconds_ = hopSeconds;
    warmUpFrames_ = warmUpFrames;
    noise_.assign(static_cast<size_t>(bins), kNoiseFloor);
    compensated_.assign(static_cast<size_t>(bins), kNoiseFloor);
    presenceSmoothed_.assign(static_cast<size_t>(bins), 0.0f);
    hintSmoothed_.assign(static_cast<size_t>(bins), 0.0f);
    hintIgnored_.assign(static_cast<size_t>(bins), 0);
    timeScale_ = -1.0f;
    reset();
}

void NoiseTracker::reset()
{
    std::fill(noise_.begin(), noise_.end(), kNoiseFloor);
    std::fill(compensated_.begin(), compensated_.end(), kNoiseFloor);
    std::fill(presenceSmoothed_.begin(), presenceSmoothed_.end(), 0.0f);
    std::fill(hintSmoothed_.begin(), hintSmoothed_.end(), 0.0f);
    std::fill(hintIgnored_.begin(), hintIgnored_.end(), 0);
    framesSeen_ = 0;
}

void NoiseTracker::updateTimeConstants(float timeScale)
{
    if (timeScale == timeScale_)
        return;
    timeScale_ = timeScale;
    noiseAlpha_ = static_cast<float>(std::exp(-hopSeconds_ / (kNoiseSeconds * timeScale)));
    presenceAlpha_ = static_cast<float>(std::exp(-hopSeconds_ / (kPresenceSeconds * timeScale)));
    hintAlpha_ = static_cast<float>(std::exp(-hopSeconds_ / (kHintSeconds * timeScale)));
}

void NoiseTracker::update(const float* power, float timeScale, const float* presenceHint)
{
    const int averagingFrames = warmUpFrames_ + static_cast<int>(std::lround(kInitialAverageSeconds / hopSeconds_));
    if (framesSeen_ < averagingFrames) {
        // Start-up: follow the frame while the analysis buffer fills, then take
        // a plain running mean. Speech at the very start only makes the estimate
        // too high, which the tracker corrects within a few tens of ms.
        const int n = framesSeen_ < warmUpFrames_ ? 0 : framesSeen_ - warmUpFrames_;
        const float weight = 1.0f / static_cast<float>(n + 1);
        for (int k = 0; k < bins_; ++k) {
            noise_[k] = std::max(kNoiseFloor, noise_[k] + weight * (power[k] - noise_[k]));
            compensated_[k] = noise_[k];  // a plain mean has no bias to remove
        }
        ++framesSeen_;
        return;
    }

    updateTimeConstants(timeScale);
    const float exponentScale = kSpeechPriorSnr / (1.0f + kSpeechPriorSnr);
    for (int k = 0; k < bins_; ++k) {
        const float noise = noise_[k];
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
            if (!ignored)
                presence = std::max(presence, presenceHint[k]);
        }
        float& smoothed = presenceSmoothed_[k];
        smoothed = presenceAlpha_ * smoothed + (1.0f - presenceAlpha_) * presence;
        if (smoothed > kStuckPresence)
            presence = std::min(presence, kStuckPresence);
        const float expectedNoise = (1.0f - presence) * power[k] + presence * noise;
        noise_[k] = std::max(kNoiseFloor, noiseAlpha_ * noise + (1.0f - noiseAlpha_) * expectedNoise);
        compensated_[k] = kBiasCompensation * noise_[k];
    }
}

}  // namespace headset::denoiser
