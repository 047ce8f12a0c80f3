#include "SpeechPresence.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {

constexpr double kSmoothingSeconds = 0.0112; // 0.7 per 4 ms frame
constexpr double kLocalHalfWidthHz = 60.0;
constexpr double kGlobalHalfWidthHz = 1000.0;
constexpr double kSpeechBandHz = 8000.0;

// Smoothed SNR at or below kLowSnr means no speech, at or above kHighSnr
// certain speech.
constexpr float kLowSnr = 0.1f;        // -10 dB
constexpr float kHighSnr = 0.316f;     // -5 dB
constexpr float kInverseSpan = 0.602f; // 1 / log2(kHighSnr / kLowSnr)
// Range of the frame's peak smoothed SNR that the frame term compares with.
constexpr float kLowestPeak = 1.0f;   // 0 dB
constexpr float kHighestPeak = 10.0f; // 10 dB
constexpr float kMaxAbsence = 0.95f;
constexpr float kHarmonicAbsence = 0.05f;
// Beyond this the exponential is far below float resolution of the odds.
constexpr float kLargestExponent = 80.0f;

// 0 at or below kLowSnr * reference, 1 at or above kHighSnr * reference,
// linear in log SNR in between.
float likelihood(float snr, float reference) {
    const float low = kLowSnr * reference;
    if (snr <= low)
        return 0.0f;
    if (snr >= kHighSnr * reference)
        return 1.0f;
    return fastmath::log2(snr / low) * kInverseSpan;
}

} // namespace

void SpeechPresence::prepare(int bins, double hopSeconds, double binHz) {
    bins_ = bins;
    alpha_ = static_cast<float>(std::exp(-hopSeconds / kSmoothingSeconds));
    localHalfWidth_ = std::max(1, static_cast<int>(std::lround(kLocalHalfWidthHz / binHz)));
    globalHalfWidth_ = std::max(1, static_cast<int>(std::lround(kGlobalHalfWidthHz / binHz)));
    speechBandBins_ = std::clamp(static_cast<int>(kSpeechBandHz / binHz), 1, bins);
    smoothedPrior_.assign(static_cast<size_t>(bins), 0.0f);
    local_.assign(static_cast<size_t>(bins), 0.0f);
    global_.assign(static_cast<size_t>(bins), 0.0f);
    reset();
}

void SpeechPresence::reset() {
    std::fill(smoothedPrior_.begin(), smoothedPrior_.end(), 0.0f);
    previousFrameMean_ = 0.0f;
    framePeak_ = kLowestPeak;
}

// Mean of smoothedPrior_ over the bins within halfWidth of each bin (fewer at
// the edges), by a running sum.
void SpeechPresence::averageAcross(int halfWidth, float* out) const {
    const float* x = smoothedPrior_.data();
    float sum = 0.0f;
    int lo = 0;
    int hi = std::min(halfWidth, bins_ - 1);
    for (int k = 0; k <= hi; ++k)
        sum += x[k];
    const float fullWidthInverse = 1.0f / static_cast<float>(2 * halfWidth + 1);
    for (int k = 0; k < bins_; ++k) {
        const int count = hi - lo + 1;
        out[k] = count == 2 * halfWidth + 1 ? sum * fullWidthInverse : sum / static_cast<float>(count);
        if (k + halfWidth + 1 < bins_)
            sum += x[++hi];
        if (k - halfWidth >= 0)
            sum -= x[lo++];
    }
}

void SpeechPresence::compute(const float* prior, const float* post, const float* harmonicMarks, float* presence,
                             float* presenceUnmarked) {
    double frameSum = 0.0;
    for (int k = 0; k < bins_; ++k) {
        smoothedPrior_[k] = alpha_ * smoothedPrior_[k] + (1.0f - alpha_) * prior[k];
        if (k < speechBandBins_)
            frameSum += smoothedPrior_[k];
    }
    // Frame term: 1 while the frame's mean SNR rises (and that peak is
    // remembered), falling off as it drops below the peak, 0 for a frame
    // without speech.
    const float frameMean = static_cast<float>(frameSum / speechBandBins_);
    float frameTerm = 1.0f;
    if (frameMean <= kLowSnr)
        frameTerm = 0.0f;
    else if (frameMean > previousFrameMean_)
        framePeak_ = std::clamp(frameMean, kLowestPeak, kHighestPeak);
    else
        frameTerm = likelihood(frameMean, framePeak_);
    previousFrameMean_ = frameMean;

    // The band averages only matter in a frame that may hold speech.
    if (frameTerm > 0.0f) {
        averageAcross(localHalfWidth_, local_.data());
        averageAcross(globalHalfWidth_, global_.data());
    }

    for (int k = 0; k < bins_; ++k) {
        float speech = 0.0f;
        if (frameTerm > 0.0f) {
            speech = likelihood(local_[k], 1.0f);
            if (speech > 0.0f)
                speech *= likelihood(global_[k], 1.0f) * frameTerm;
        }
        const float unmarkedAbsence = std::min(kMaxAbsence, 1.0f - speech);
        const bool marked = harmonicMarks != nullptr && harmonicMarks[k] > 0.0f;
        const float absence = marked ? std::min(unmarkedAbsence, kHarmonicAbsence) : unmarkedAbsence;
        const float xi = prior[k];
        const float v = post[k] * xi / (1.0f + xi);
        // p = 1 / (1 + q / (1 - q) * (1 + xi) * exp(-v)), with one division
        const float likelihoodRatio = (1.0f + xi) * fastmath::exp(-std::min(v, kLargestExponent));
        presence[k] = (1.0f - absence) / (1.0f - absence + absence * likelihoodRatio);
        if (presenceUnmarked != nullptr)
            presenceUnmarked[k] = marked ? (1.0f - unmarkedAbsence) /
                                               (1.0f - unmarkedAbsence + unmarkedAbsence * likelihoodRatio)
                                         : presence[k];
    }
}

} // namespace headset::denoiser
