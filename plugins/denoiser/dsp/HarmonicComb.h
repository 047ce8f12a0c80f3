#pragma once

#include <vector>

namespace headset::denoiser {

// Finds the harmonic comb of a voiced frame in the a-posteriori SNR and marks
// the bins it passes through.
//
// Every candidate fundamental from 80 to 300 Hz (2 Hz steps) is scored with
// the mean a-posteriori SNR at its harmonics up to 3 kHz (each capped, so one
// strong bin cannot make a comb). In noise alone the score stays near one;
// the frame counts as voiced when the best score is well above that and the
// power on the comb is twice the power half-way between its harmonics (a
// click raises every bin alike, a voice only its harmonics). Of the
// candidates within 80 % of the best the lowest fundamental is taken, so
// that the comb does not skip every other harmonic. The bin nearest each
// harmonic and its two neighbours are marked.
//
// A weak harmonic has little SNR in its own bin, but a dozen of them on one
// comb are easy to see; the marks let the presence estimate keep them.
class HarmonicComb {
public:
    void prepare(int bins, double binHz);

    // postSnr: a-posteriori SNR per bin; power: the power per bin above the
    // noise, for the contrast test (nullptr leaves it out). Returns true for a voiced frame;
    // marks() then holds 1 at the harmonics and 0 elsewhere (all 0 otherwise).
    bool find(const float* postSnr, const float* power);
    const float* marks() const { return marks_.data(); }
    // The best candidate's score in the last find(): the mean a-posteriori SNR on
    // its harmonics (each capped).
    float score() const { return score_; }

private:
    std::vector<float> marks_;
    std::vector<float> candidateBins_; // fundamental of each candidate, in bins
    std::vector<int> harmonicBins_;    // per candidate: the bin below each harmonic
    std::vector<int> candidateStart_;  // per candidate: its first entry in harmonicBins_
    std::vector<float> scores_;
    float score_ = 0.0f;
    int bins_ = 0;
    int highestBin_ = 0;
};

} // namespace headset::denoiser
