#pragma once

#include "FrameLayout.h"

#include <vector>

namespace headset::denoiser {

// Asymmetric analysis / synthesis windows for a low-delay filter bank
// (Mauler and Martin's design). The analysis window rises over K - M samples
// as the square root of a long Hann window and falls over the last M samples
// as the square root of a short one. The synthesis window is zero except on the
// last 2M samples, where analysis * synthesis equals a Hann window of length
// 2M; with hop M those products add up to one, so an unmodified spectrum is
// reconstructed exactly, delayed by 2M samples.
//
// The synthesis window stored here already contains the 1 / K of the inverse
// transform.
class LowDelayWindowPair {
public:
    void build(const FrameLayout& layout);

    const std::vector<float>& analysis() const { return analysis_; }
    // Only the last 2M samples of the frame: index 0 is frame sample K - 2M.
    const std::vector<float>& synthesisTail() const { return synthesisTail_; }

private:
    std::vector<float> analysis_;
    std::vector<float> synthesisTail_;
};

} // namespace headset::denoiser
