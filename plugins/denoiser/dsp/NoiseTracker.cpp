#include "NoiseTracker.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
constexpr float kSpeechPriorSnr = 31.622777f;  // 15 dB
// About 14 times slower than the paper's 0.8 and 0.9 per 16 ms frame: our
// frames overlap far more, and speech leaking into the estimate costs more
// speech quality than the slower tracking costs noise reduction. A 10 dB rise
// of the noise is still followed within a few seconds.
constexpr float kNoiseSeconds = 1.0f;
constexpr float kPresenceSeconds = 2.0f;
constexpr float kStuckPresence = 0.99f;
// Frames after the analysis buffer is full that are simply averaged to start the
// estimate (the tracker then only has to correct it).
constexpr float kInitialAverageSeconds = 0.064f;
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
    presenceSmoothed_.assign(static_cast<size_t>(bins), 0.0f);
    timeScale_ = -1.0f;
    reset();
}

void NoiseTracker::reset()
{
    std::fill(noise_.begin(), noise_.end(), kNoiseFloor);
    std::fill(presenceSmoothed_.begin(), presenceSmoothed_.end(), 0.0f);
    framesSeen_ = 0;
}

void NoiseTracker::updateTimeConstants(float timeScale)
{
    if (timeScale == timeScale_)
        return;
    timeScale_ = timeScale;
    noiseAlpha_ = static_cast<float>(std::exp(-hopSeconds_ / (kNoiseSeconds * timeScale)));
    presenceAlpha_ = static_cast<float>(std::exp(-hopSeconds_ / (kPresenceSeconds * timeScale)));
}

void NoiseTracker::update(const float* power, float timeScale)
{
    const int averagingFrames = warmUpFrames_ + static_cast<int>(std::lround(kInitialAverageSeconds / hopSeconds_));
    if (framesSeen_ < averagingFrames) {
        // Start-up: follow the frame while the analysis buffer fills, then take
        // a plain running mean. Speech at the very start only makes the estimate
        // too high, which the tracker corrects within a few tens of ms.
        const int n = framesSeen_ < warmUpFrames_ ? 0 : framesSeen_ - warmUpFrames_;
        const float weight = 1.0f / static_cast<float>(n + 1);
        for (int k = 0; k < bins_; ++k)
            noise_[k] = std::max(kNoiseFloor, noise_[k] + weight * (power[k] - noise_[k]));
        ++framesSeen_;
        return;
    }

    updateTimeConstants(timeScale);
    const float exponentScale = kSpeechPriorSnr / (1.0f + kSpeechPriorSnr);
    for (int k = 0; k < bins_; ++k) {
        const float noise = noise_[k];
        const float snr = power[k] / noise;
        float presence = 1.0f / (1.0f + (1.0f + kSpeechPriorSnr) * fastmath::exp(-snr * exponentScale));
        float& smoothed = presenceSmoothed_[k];
        smoothed = presenceAlpha_ * smoothed + (1.0f - presenceAlpha_) * presence;
        if (smoothed > kStuckPresence)
            presence = std::min(presence, kStuckPresence);
        const float expectedNoise = (1.0f - presence) * power[k] + presence * noise;
        noise_[k] = std::max(kNoiseFloor, noiseAlpha_ * noise + (1.0f - noiseAlpha_) * expectedNoise);
    }
}

}  // namespace headset::denoiser
