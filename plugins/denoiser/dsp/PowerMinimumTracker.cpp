#include "PowerMinimumTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace headset::denoiser {

namespace {
constexpr double kSubwindowSeconds = 0.2;
// Smoothing of the periodogram before its minimum is taken: long enough that
// the minimum is not a single deep fade of the periodogram, short enough that
// the gaps of speech still show.
constexpr double kSmoothingSeconds = 0.05;
constexpr float kNone = std::numeric_limits<float>::max();
} // namespace

void PowerMinimumTracker::prepare(int bins, double hopSeconds) {
    bins_ = bins;
    framesPerSubwindow_ = std::max(1, static_cast<int>(std::lround(kSubwindowSeconds / hopSeconds)));
    smoothingAlpha_ = static_cast<float>(std::exp(-hopSeconds / kSmoothingSeconds));
    const auto n = static_cast<size_t>(bins);
    smoothed_.assign(n, 0.0f);
    currentMinimum_.assign(n, kNone);
    subwindowMinima_.assign(n * kSubwindows, kNone);
    completedMinimum_.assign(n, kNone);
    windowMinimum_.assign(n, 0.0f);
    reset();
}

void PowerMinimumTracker::reset() {
    std::fill(smoothed_.begin(), smoothed_.end(), 0.0f);
    std::fill(currentMinimum_.begin(), currentMinimum_.end(), kNone);
    std::fill(subwindowMinima_.begin(), subwindowMinima_.end(), kNone);
    std::fill(completedMinimum_.begin(), completedMinimum_.end(), kNone);
    std::fill(windowMinimum_.begin(), windowMinimum_.end(), 0.0f);
    framesInSubwindow_ = 0;
    started_ = false;
    settled_ = false;
    completedSubwindows_ = 0;
    nextSubwindow_ = 0;
}

void PowerMinimumTracker::update(const float* power) {
    const float alpha = started_ ? smoothingAlpha_ : 0.0f;
    started_ = true;
    for (int k = 0; k < bins_; ++k) {
        float& s = smoothed_[static_cast<size_t>(k)];
        s = alpha * s + (1.0f - alpha) * power[k];
        float& current = currentMinimum_[static_cast<size_t>(k)];
        current = std::min(current, s);
        windowMinimum_[static_cast<size_t>(k)] = std::min(current, completedMinimum_[static_cast<size_t>(k)]);
    }

    if (++framesInSubwindow_ < framesPerSubwindow_)
        return;
    // The subwindow is complete: it replaces the oldest one, and the minimum
    // over the completed subwindows is taken again. The very first subwindow
    // is dropped: the smoothing starts from a single periodogram value, which
    // may lie far below the noise in a few bins.
    framesInSubwindow_ = 0;
    if (!settled_) {
        settled_ = true;
        std::fill(currentMinimum_.begin(), currentMinimum_.end(), kNone);
        return;
    }
    for (int k = 0; k < bins_; ++k) {
        float* minima = subwindowMinima_.data() + static_cast<size_t>(k) * kSubwindows;
        minima[nextSubwindow_] = currentMinimum_[static_cast<size_t>(k)];
        currentMinimum_[static_cast<size_t>(k)] = kNone;
        completedMinimum_[static_cast<size_t>(k)] = *std::min_element(minima, minima + kSubwindows);
    }
    nextSubwindow_ = (nextSubwindow_ + 1) % kSubwindows;
    completedSubwindows_ = std::min(completedSubwindows_ + 1, kSubwindows);
}

} // namespace headset::denoiser
