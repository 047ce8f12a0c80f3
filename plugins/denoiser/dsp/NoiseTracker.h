#pragma once

#include "PowerMinimumTracker.h"

#include <vector>

namespace headset::denoiser {

// Noise power tracker after Gerkmann and Hendriks ("Unbiased MMSE-based noise
// power estimation with low complexity and low tracking delay", 2012).
//
// Per bin, the a-posteriori probability of speech presence is computed with a
// fixed a-priori SNR of 15 dB for the speech-present hypothesis; the expected
// noise periodogram E{|N|^2 | Y} = (1 - P)|Y|^2 + P * noise is then smoothed
// recursively. A bin whose smoothed presence probability stays near one is
// capped at 0.99 so that the estimate can still rise when the noise gets
// louder. Time constants are given in seconds so the behaviour does not depend
// on the hop size.
//
// Speech that this fixed-prior test misses (weak speech well under 15 dB)
// would leak into the estimate and raise it during every sentence. So the
// presence probability of the gain rule for the previous frame, which sees
// weak speech through its band averages and the voice's harmonic comb, can be
// handed in as a hint: the larger of the two probabilities holds the update
// back (as in Cohen's minima-controlled recursive averaging).
//
// In stationary noise the recursion settles about 0.86 dB below the true
// noise power (the fixed prior takes the upper tail of the periodogram for
// speech); the estimate handed out is compensated for that, so that an
// over-estimation factor of one means the true noise power.
//
// The recursion alone can lose the noise for a long time: started on digital
// silence (a host's stopped transport, a muted microphone) its estimate is
// near zero, every frame of noise then looks like speech, and it would take
// tens of seconds to rise; after a long stretch of speech or a sudden change
// of the noise level it lags by seconds. So the minimum of the smoothed
// periodogram over the last 1.2 s (PowerMinimumTracker), which finds the
// noise whatever came before, rescues it: when more than a quarter of the
// bins are 6 dB or more below the noise power the minimum indicates, a
// rescue begins: for a second every bin that far below is held at least at
// that power for a second and updated without the presence hint; and the estimate is never above 1.5 times that
// power, so it comes down at once when the noise drops or a long stretch of
// speech ends. In steady noise and in speech neither limit is reached (the
// quality figures did not move).
//
// Cost per bin and frame: one exponential, a handful of multiply-adds.
class NoiseTracker {
public:
    void prepare(int bins, double hopSeconds, int warmUpFrames);
    void reset();

    // power: periodogram of the current frame (bins values).
    // timeScale multiplies the time constants (>1 is slower).
    // presenceHint: speech presence probability per bin from elsewhere, or
    // nullptr.
    void update(const float* power, float timeScale, const float* presenceHint = nullptr);

    const float* noisePower() const { return compensated_.data(); }

private:
    void updateTimeConstants(float timeScale);

    std::vector<float> noise_;       // the recursion's own estimate
    std::vector<float> compensated_; // noise_ with its bias removed
    std::vector<float> presenceSmoothed_;
    std::vector<float> hintSmoothed_;
    std::vector<unsigned char> hintIgnored_;   // per bin: louder noise, hint not used
    std::vector<unsigned short> rescueFrames_; // per bin: frames left of a rescue
    int rescuePeriod_ = 0;                     // frames left in which lost bins are rescued
    PowerMinimumTracker minimum_;
    int bins_ = 0;
    double hopSeconds_ = 0.0;
    int warmUpFrames_ = 0; // frames whose analysis buffer is still filling
    int framesSeen_ = 0;
    float timeScale_ = -1.0f;
    float noiseAlpha_ = 0.0f;
    float presenceAlpha_ = 0.0f;
    float hintAlpha_ = 0.0f;
};

} // namespace headset::denoiser
