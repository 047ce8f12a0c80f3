#pragma once

#include "FrameSettings.h"
#include "HarmonicComb.h"
#include "LsaGainTable.h"
#include "SpeechActivityGate.h"
#include "SpeechPresence.h"

#include <array>
#include <vector>

namespace headset::denoiser {

// Spectral gains of one frame, in five steps:
//
// 1. Decision-directed a-priori SNR (Ephraim and Malah) from the previous
//    frame's speech estimate and the current a-posteriori SNR; its smoothing
//    constant comes from a time constant, so the behaviour is the same at every
//    hop size.
// 2. Two-step refinement (Plapous, Marro and Scalart): the Wiener gain of step
//    1 applied to the current frame gives a second a-priori SNR without the one
//    frame lag of the decision-directed estimate, so onsets and offsets of
//    speech keep their level.
// 3. Log-spectral-amplitude gain of that refined SNR, the gain if speech is
//    present (G1).
// 4. Weighting by the probability p that speech is present in the bin
//    (SpeechPresence, with the harmonics of a voiced frame from HarmonicComb
//    marked as likely speech; while the talker speaks, a comb found on the
//    plain SNR counts too, so that weak voiced frames keep their harmonics,
//    but the noise tracker is not told about that one, or it would stop
//    following a fan's tone under a long stretch of speech): G = G1^p * floor^(1 - p), after Cohen and
//    Berdugo's optimally modified estimator. Bins that hold only noise go to
//    the floor instead of keeping the random peaks of the noise periodogram,
//    while speech bins keep G1.
// 5. Bins next to a clearly open bin (gain above one half, within about 90 Hz)
//    get at least its gain. The short synthesis window cannot realise a gain
//    that changes from bin to bin anyway; without this, the harmonics of voiced
//    speech, whose energy spreads over neighbouring bins, come out too weak.
//    Finally no gain goes below the floor that the strength sets.
// 6. The frame as a whole (SpeechActivityGate): in a pause of the talker,
//    every bin goes to the pause floor, the floor squared (twice as deep in
//    dB, at most -80 dB): clicks, other voices and what is left of the noise
//    between words go with it. Bins below 70 Hz, where a voice has nothing,
//    are always at the pause floor.
//
// The presence probabilities of the frame stay available for the noise
// tracker of the next frame (trackingHint()).
class BinGainRule {
public:
    void prepare(int bins, double hopSeconds, double binHz);
    void reset();

    // transients: the click detector's verdict and the slope energy of this frame.
    void compute(const float* power, const float* noise, const FrameSettings& settings, Transients transients,
                 float* gains);

    // Speech presence probability per bin of the last computed frame (0 after
    // prepare or reset).
    const float* presence() const { return presence_.data(); }
    // The same for the noise tracker: without the comb found on the plain
    // SNR, which only counts while the talker speaks (see step 4 above).
    const float* trackingHint() const { return trackingHint_.data(); }
    // Openness of the last frame (SpeechActivityGate): 0 in a pause.
    float speechActivity() const { return gate_.openness(); }
    // The gain of a pause for the given floor: the floor squared, at most
    // -80 dB (never above the floor).
    static float pauseFloor(float floor);

private:
    static constexpr int kOnsetBands = 4;

    std::vector<float> previousSpeechPower_;
    std::vector<float> rawGains_;
    std::vector<float> priorSnr_;
    std::vector<float> postSnr_;
    std::vector<float> combSnr_;
    std::vector<float> excessPower_; // power above the noise estimate
    std::vector<float> presence_;
    std::vector<float> trackingHint_;
    LsaGainTable lsa_;
    SpeechPresence speechPresence_;
    HarmonicComb harmonicComb_;
    SpeechActivityGate gate_;
    int lowestVoiceBin_ = 0;                            // first bin at or above 70 Hz
    int voiceBandFirst_ = 0;                            // 100 Hz
    int voiceBandLast_ = 0;                             // 4 kHz
    int lowBandLast_ = 0;                               // 1 kHz
    int clickBandLast_ = 0;                             // 10 kHz
    std::array<int, kOnsetBands + 1> onsetBandEdges_{}; // first bin of each band, then one past the last
    int bins_ = 0;
    int spreadBins_ = 0;
    double hopSeconds_ = 0.0;
    float cachedSeconds_ = -1.0f;
    float priorAlpha_ = 0.0f;
};

} // namespace headset::denoiser
