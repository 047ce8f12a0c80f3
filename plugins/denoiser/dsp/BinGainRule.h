#pragma once

#include "FrameSettings.h"
#include "LsaGainTable.h"

#include <vector>

namespace headset::denoiser {

// Spectral gains of one frame, in four steps:
//
// 1. Decision-directed a-priori SNR (Ephraim and Malah) from the previous
//    frame's speech estimate and the current a-posteriori SNR; its smoothing
//    constant comes from a time constant, so the behaviour is the same at every
//    hop size.
// 2. Two-step refinement (Plapous, Marro and Scalart): the Wiener gain of step
//    1 applied to the current frame gives a second a-priori SNR without the one
//    frame lag of the decision-directed estimate, so onsets and offsets of
//    speech keep their level.
// 3. Log-spectral-amplitude gain of that refined SNR.
// 4. Bins next to a clearly open bin (gain above one half, within about 90 Hz)
//    get at least its gain. The short synthesis window cannot realise a gain
//    that changes from bin to bin anyway; without this, the harmonics of voiced
//    speech, whose energy spreads over neighbouring bins, come out too weak.
//    Finally no gain goes below the floor that the strength sets.
class BinGainRule {
public:
    void prepare(int bins, double hopSeconds, double binHz);
    void reset();

    void compute(const float* power, const float* noise, const FrameSettings& settings, float* gains);

private:
    std::vector<float> previousSpeechPower_;
    std::vector<float> rawGains_;
    LsaGainTable lsa_;
    int bins_ = 0;
    int spreadBins_ = 0;
    double hopSeconds_ = 0.0;
    float cachedSeconds_ = -1.0f;
    float priorAlpha_ = 0.0f;
};

}  // namespace headset::denoiser
