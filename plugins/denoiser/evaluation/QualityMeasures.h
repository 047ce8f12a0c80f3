#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace headset::denoiser::evaluation {

// Objective measures of a noise suppressor on a known mixture x = s + n.
//
// The suppressor runs twice, on s + n and on s - n (phase inversion after
// Hagerman and Olofsson). Half the sum of the two outputs is the processed
// speech component s', half the difference the processed noise n'; both are
// filtered by (nearly) the same time-varying gains, as a shadow filter would.
// All measures use 20 ms frames. Speech-active frames are those within 40 dB
// of the loudest clean-speech frame; pause frames are those more than 70 dB
// below it (the corpus has digital silence between utterances).
//
// - segmental SNR: mean over active frames of 10 lg(sum s^2 / sum n^2) at the
//   input and 10 lg(sum s'^2 / sum n'^2) at the output, each frame clamped to
//   -10 .. +35 dB; the improvement is output minus input;
// - speech distortion: mean over active frames of 10 lg(sum s^2 / sum (s - s')^2),
//   clamped the same way (a segmental signal-to-distortion ratio of the speech
//   component; higher means less distortion);
// - log-spectral distance: mean over active frames of the RMS difference in
//   dB between the power spectra of s and of the output for s + n (Hann
//   window, 50 Hz to 8 kHz, both spectra floored 50 dB under the frame's
//   strongest clean bin); lower is better, it counts noise left in the speech
//   and speech removed alike;
// - pause attenuation: 10 lg(sum n^2 / sum n'^2) over the pause frames, and
//   the same for each pause of at least 100 ms alone, of which the worst is
//   reported; pause frames inside the `unsettled` sample ranges (the first
//   seconds after the noise starts or jumps) are left out;
// - level change: 10 lg(sum s'^2 / sum s^2) over active frames;
// - onset level change: the same over the first 30 ms of each utterance (from
//   where the speech after at least 100 ms of digital silence first reaches
//   40 dB under its loudest sample), in dB per utterance,
//   each clamped to -40 .. +10 dB, then averaged: what a suppressor does to
//   the consonant that starts a word, which an energy measure over whole
//   utterances hardly sees.
class QualityMeasures {
public:
    struct Result {
        double segmentalSnr = 0.0;
        double segmentalSnrGain = 0.0;
        double speechSdr = 0.0;
        double logSpectralDistance = 0.0;
        double pauseAttenuation = 0.0;
        double worstPauseAttenuation = 0.0;
        double levelChange = 0.0;
        double onsetLevelChange = 0.0;
    };

    using SampleRange = std::pair<std::size_t, std::size_t>; // [first, last)

    QualityMeasures(std::vector<float> clean, std::vector<float> noise, int sampleRate,
                    std::vector<SampleRange> unsettled = {});

    double inputSegmentalSnr() const { return inputSegmentalSnr_; }
    Result evaluate(const std::vector<float>& outputPlus, const std::vector<float>& outputMinus) const;

private:
    double logSpectralDistance(const std::vector<float>& output) const;

    std::vector<float> clean_;
    std::vector<float> noise_;
    int frame_;
    int sampleRate_;
    std::vector<bool> active_;
    std::vector<bool> pause_;
    std::vector<size_t> utteranceStarts_; // first sample of each utterance
    double inputSegmentalSnr_ = 0.0;
};

} // namespace headset::denoiser::evaluation
