#include "ClickSuppressor.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
constexpr double kRecentSeconds = 0.03;
constexpr double kLowBandHighHz = 1000.0;
constexpr double kClickBandHighHz = 10000.0;
constexpr float kJump = 20.0f;          // 13 dB over the recent level
constexpr float kLowBandJump = 4.0f;    // 6 dB: the low band of a click rises less
constexpr float kShareOfBinsJumping = 0.5f;
constexpr int kRingingFrames = 3;
constexpr float kTinyPower = 1e-20f;
}  // namespace

void ClickSuppressor::prepare(int bins, double hopSeconds, double binHz, int windowFrames)
{
    bins_ = bins;
    lowBandLast_ = std::min(bins - 1, static_cast<int>(std::lround(kLowBandHighHz / binHz)));
    clickBandLast_ = std::min(bins - 1, static_cast<int>(std::lround(kClickBandHighHz / binHz)));
    holdLength_ = windowFrames + kRingingFrames;
    alpha_ = static_cast<float>(std::exp(-hopSeconds / kRecentSeconds));
    recent_.assign(static_cast<size_t>(bins), 0.0f);
    reset();
}

void ClickSuppressor::reset()
{
    std::fill(recent_.begin(), recent_.end(), 0.0f);
    holdFrames_ = 0;
    framesSeen_ = 0;
}

void ClickSuppressor::apply(const float* power, float lowestGain, float* gains)
{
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
    const bool click = static_cast<float>(jumping) > kShareOfBinsJumping * static_cast<float>(clickBandLast_ - lowBandLast_) &&
                       low < kLowBandJump * lowRecent;
    if (click)
        holdFrames_ = holdLength_;
    if (holdFrames_ > 0) {
        --holdFrames_;
        for (int k = lowBandLast_ + 1; k <= clickBandLast_; ++k)
            gains[k] = std::max(std::min(gains[k], std::sqrt(recent_[k] / std::max(power[k], kTinyPower))),
                                std::min(gains[k], lowestGain));
        return;  // the recent level stays as it was before the click
    }
    for (int k = 0; k <= clickBandLast_; ++k)
        recent_[k] = alpha_ * recent_[k] + (1.0f - alpha_) * power[k];
}

}  // namespace headset::denoiser
