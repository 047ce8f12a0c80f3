#include "ClickSuppressor.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
constexpr double kRecentSeconds = 0.03;
constexpr double kLowBandHighHz = 1000.0;
constexpr double kClickBandHighHz = 10000.0;
constexpr float kJump = 20.0f;       // 13 dB over the recent level
constexpr float kLowBandJump = 4.0f; // 6 dB: the low band of a click rises less
constexpr float kShareOfBinsJumping = 0.5f;
constexpr int kRingingFrames = 3;
constexpr float kTinyPower = 1e-20f;
// A click rings down within a few milliseconds: 8 ms after it was found, the
// slope energy of the newest hop is more than 5 dB under its largest. What
// still sounds then is the start of a fricative, and is let go.
constexpr double kConfirmSeconds = 0.008;
constexpr float kStillSounding = 0.3f;
constexpr float kSlopeJump = 8.0f; // 9 dB
} // namespace

void ClickSuppressor::prepare(int bins, double hopSeconds, double binHz, int windowFrames) {
    bins_ = bins;
    lowBandLast_ = std::min(bins - 1, static_cast<int>(std::lround(kLowBandHighHz / binHz)));
    clickBandLast_ = std::min(bins - 1, static_cast<int>(std::lround(kClickBandHighHz / binHz)));
    holdLength_ = windowFrames + kRingingFrames;
    confirmFrames_ = static_cast<int>(std::lround(kConfirmSeconds / hopSeconds));
    alpha_ = static_cast<float>(std::exp(-hopSeconds / kRecentSeconds));
    recent_.assign(static_cast<size_t>(bins), 0.0f);
    reset();
}

void ClickSuppressor::reset() {
    std::fill(recent_.begin(), recent_.end(), 0.0f);
    holdFrames_ = 0;
    holding_ = false;
    framesSeen_ = 0;
    sinceClick_ = 0;
    clickPeak_ = 0.0f;
    previousSlope_ = 0.0f;
    olderSlope_ = 0.0f;
}

void ClickSuppressor::detect(const float* power, float slopeEnergy) {
    holding_ = false;
    // The input's slope energy jumps with a click, from one hop to the next
    // or the one after (the newest samples weigh little in the analysis).
    const bool impulsive = slopeEnergy >= kSlopeJump * olderSlope_ || previousSlope_ >= kSlopeJump * olderSlope_;
    olderSlope_ = previousSlope_;
    previousSlope_ = slopeEnergy;
    // The recent level needs a few frames before a jump means anything.
    if (framesSeen_ < holdLength_) {
        ++framesSeen_;
        for (int k = 0; k <= clickBandLast_; ++k)
            recent_[k] = framesSeen_ == 1 ? power[k] : alpha_ * recent_[k] + (1.0f - alpha_) * power[k];
        return;
    }
    int jumping = 0;
    for (int k = lowBandLast_ + 1; k <= clickBandLast_; ++k)
        jumping += power[k] > kJump * recent_[k] ? 1 : 0;
    float low = 0.0f;
    float lowRecent = 0.0f;
    for (int k = 1; k <= lowBandLast_; ++k) {
        low += power[k];
        lowRecent += recent_[k];
    }
    const bool click = impulsive && static_cast<float>(jumping) > kShareOfBinsJumping * static_cast<float>(clickBandLast_ - lowBandLast_) &&
                       low < kLowBandJump * lowRecent;
    if (click) {
        holdFrames_ = holdLength_;
        sinceClick_ = 0;
        clickPeak_ = slopeEnergy;
    } else if (holdFrames_ > 0) {
        clickPeak_ = std::max(clickPeak_, slopeEnergy);
        if (++sinceClick_ == confirmFrames_ && slopeEnergy >= kStillSounding * clickPeak_) {
            // Still sounding: not a click. Its level is the recent level from
            // now on, so that it is not taken for a click again.
            holdFrames_ = 0;
            std::copy_n(power, clickBandLast_ + 1, recent_.begin());
            return;
        }
    }
    if (holdFrames_ > 0) {
        --holdFrames_;
        holding_ = true;
        return; // the recent level stays as it was before the click
    }
    for (int k = 0; k <= clickBandLast_; ++k)
        recent_[k] = alpha_ * recent_[k] + (1.0f - alpha_) * power[k];
}

void ClickSuppressor::apply(const float* power, float lowestGain, float* gains) const {
    if (!holding_)
        return;
    for (int k = lowBandLast_ + 1; k <= clickBandLast_; ++k)
        gains[k] = std::max(std::min(gains[k], std::sqrt(recent_[k] / std::max(power[k], kTinyPower))),
                            std::min(gains[k], lowestGain));
}

} // namespace headset::denoiser
