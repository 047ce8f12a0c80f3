#pragma once

#include <vector>

namespace headset::denoiser {

// Probability that speech is present in each bin of a frame, after Cohen and
// Berdugo's optimally modified log-spectral-amplitude estimator (2001).
//
// First an a-priori probability of speech absence q per bin: the a-priori SNR
// is smoothed over time (about 11 ms), then averaged over a narrow (about
// +-60 Hz) and a wide (about +-1 kHz) band around the bin, and over the
// speech band (0 to 8 kHz) of the frame. Each average maps to a likelihood of
// speech, 0 below -10 dB and 1 above -5 dB, linear in log SNR between; the
// frame term also falls off as the frame drops below its recent peak. q is
// one minus their product, at most 0.95. Bins on the harmonic comb of a
// voiced frame get a q of at most 0.05.
//
// Then, with the a-priori SNR xi and the a-posteriori SNR gamma of the
// current frame, the conditional presence probability
//   p = 1 / (1 + q / (1 - q) * (1 + xi) * exp(-v)),  v = gamma * xi / (1 + xi).
//
// Cost per bin: one exponential, two log2 (for the likelihoods) and a few
// multiply-adds; the band averages are running sums.
class SpeechPresence {
public:
    void prepare(int bins, double hopSeconds, double binHz);
    void reset();

    // prior, post: a-priori and a-posteriori SNR per bin. harmonicMarks: 1 on
    // the harmonics of a voiced frame, else 0; nullptr for an unvoiced frame.
    // presence: output, one probability per bin. presenceUnmarked: if not
    // nullptr, also the probabilities as if no bin were marked.
    void compute(const float* prior, const float* post, const float* harmonicMarks, float* presence,
                 float* presenceUnmarked = nullptr);

private:
    void averageAcross(int halfWidth, float* out) const;

    std::vector<float> smoothedPrior_;
    std::vector<float> local_;
    std::vector<float> global_;
    int bins_ = 0;
    int localHalfWidth_ = 0;
    int globalHalfWidth_ = 0;
    int speechBandBins_ = 0;
    float alpha_ = 0.0f;
    float previousFrameMean_ = 0.0f;
    float framePeak_ = 0.0f;
};

} // namespace headset::denoiser
