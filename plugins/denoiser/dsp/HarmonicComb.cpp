#include "HarmonicComb.h"

#include <algorithm>
#include <cmath>

namespace headset::denoiser {

namespace {
constexpr double kLowestF0 = 80.0;
constexpr double kHighestF0 = 400.0;
constexpr double kStepHz = 2.0;
constexpr double kCombTopHz = 3000.0;
constexpr float kSnrCap = 10.0f;
// Noise alone scores about 1 (a little more with an over-estimation below
// 0 dB); 2.5 is several standard deviations above it for a comb of more than
// ten harmonics.
constexpr float kVoicedScore = 2.5f;
constexpr float kNearBest = 0.8f;
// The comb's power must also stand out from the power half-way between its
// harmonics: a click or a burst of broadband noise raises every bin alike and
// would otherwise score as a comb of any fundamental.
constexpr float kVoicedContrast = 2.0f;
} // namespace

void HarmonicComb::prepare(int bins, double binHz) {
    bins_ = bins;
    highestBin_ = std::min(bins - 2, static_cast<int>(kCombTopHz / binHz));
    candidateBins_.clear();
    harmonicBins_.clear();
    candidateStart_.clear();
    for (double f0 = kLowestF0; f0 <= kHighestF0; f0 += kStepHz) {
        const auto step = static_cast<float>(f0 / binHz);
        candidateBins_.push_back(step);
        candidateStart_.push_back(static_cast<int>(harmonicBins_.size()));
        for (float position = step; position <= static_cast<float>(highestBin_); position += step)
            harmonicBins_.push_back(static_cast<int>(position));
    }
    candidateStart_.push_back(static_cast<int>(harmonicBins_.size()));
    scores_.assign(candidateBins_.size(), 0.0f);
    marks_.assign(static_cast<size_t>(bins), 0.0f);
}

bool HarmonicComb::find(const float* postSnr, const float* power) {
    std::fill(marks_.begin(), marks_.end(), 0.0f);
    score_ = 0.0f;
    float best = 0.0f;
    size_t bestCandidate = 0;
    for (size_t c = 0; c < candidateBins_.size(); ++c) {
        const int first = candidateStart_[c];
        const int last = candidateStart_[c + 1];
        float sum = 0.0f;
        for (int h = first; h < last; ++h) {
            const int lower = harmonicBins_[static_cast<size_t>(h)];
            sum += std::min(kSnrCap, std::max(postSnr[lower], postSnr[lower + 1]));
        }
        scores_[c] = last > first ? sum / static_cast<float>(last - first) : 0.0f;
        if (scores_[c] > best) {
            best = scores_[c];
            bestCandidate = c;
        }
    }
    score_ = best;
    if (best < kVoicedScore)
        return false;
    size_t chosen = 0;
    while (scores_[chosen] < kNearBest * best)
        ++chosen;
    if (power != nullptr) {
        float onComb = 0.0f;
        float between = 0.0f;
        const float bestStep = candidateBins_[bestCandidate];
        for (float position = bestStep; position + 0.5f * bestStep + 1.0f < static_cast<float>(highestBin_);
             position += bestStep) {
            const int lower = static_cast<int>(position);
            onComb += std::max(power[lower], power[lower + 1]);
            between += power[static_cast<int>(std::lround(position + 0.5f * bestStep))];
        }
        if (onComb < kVoicedContrast * between)
            return false;
    }
    const float step = candidateBins_[chosen];
    for (float position = step; position <= static_cast<float>(highestBin_); position += step) {
        const int centre = static_cast<int>(std::lround(position));
        for (int k = std::max(0, centre - 1); k <= std::min(bins_ - 1, centre + 1); ++k)
            marks_[static_cast<size_t>(k)] = 1.0f;
    }
    return true;
}

} // namespace headset::denoiser
