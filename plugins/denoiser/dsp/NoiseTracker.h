#pragma once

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
// Cost per bin and frame: one exponential, a handful of multiply-adds.
class NoiseTracker {
public:
    void prepare(int bins, double hopSeconds, int warmUpFrames);
    void reset();

    // power: periodogram of the current frame (bins values).
    // timeScale multiplies the time constants (>1 is slower).
    void update(const float* power, float timeScale);

    const float* noisePower() const { return noise_.data(); }

private:
    void updateTimeConstants(float timeScale);

    std::vector<float> noise_;
    std::vector<float> presenceSmoothed_;
    int bins_ = 0;
    double hopSeconds_ = 0.0;
    int warmUpFrames_ = 0;  // frames whose analysis buffer is still filling
    int framesSeen_ = 0;
    float timeScale_ = -1.0f;
    float noiseAlpha_ = 0.0f;
    float presenceAlpha_ = 0.0f;
};

}  // namespace headset::denoiser
