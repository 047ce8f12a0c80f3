#pragma once

#include <vector>

namespace headset::denoiser {

// Per bin, the minimum of the smoothed periodogram over a sliding window of
// about 1.2 s (Martin's minimum statistics, in its subwindow form: the window
// is six subwindows of 0.2 s, each remembered by its minimum, so the window
// slides in steps of one subwindow at a cost of a few comparisons per bin).
//
// Speech leaves gaps between syllables and words that are shorter than the
// window, so the minimum follows the noise whatever the speech does; it needs
// no estimate of its own to start from. The noise tracker uses it as a safety
// net that holds its estimate within a band around the noise (see NoiseTracker).
//
// The first update sets the smoothed periodogram to the frame's periodogram;
// the minimum means something once a whole window has been seen after a first
// subwindow of settling (windowFull(), 1.4 s after the start).
class PowerMinimumTracker {
public:
    void prepare(int bins, double hopSeconds);
    void reset();

    void update(const float* power);

    bool windowFull() const { return completedSubwindows_ == kSubwindows; }
    // Minimum over the window (the completed subwindows and the current one).
    const float* windowMinimum() const { return windowMinimum_.data(); }

    // Mean power of stationary noise over the mean window minimum, measured on
    // white noise with the de-noiser's frames: multiply a minimum by it to
    // estimate the noise power.
    static constexpr float kBiasCompensation = 2.25f; // 3.5 dB

private:
    static constexpr int kSubwindows = 6;

    std::vector<float> smoothed_;
    std::vector<float> currentMinimum_;   // of the subwindow being filled
    std::vector<float> subwindowMinima_;  // kSubwindows per bin, completed ones
    std::vector<float> completedMinimum_; // over the completed subwindows
    std::vector<float> windowMinimum_;
    int bins_ = 0;
    int framesPerSubwindow_ = 1;
    int framesInSubwindow_ = 0;
    int completedSubwindows_ = 0; // up to kSubwindows
    int nextSubwindow_ = 0;
    bool started_ = false;
    bool settled_ = false; // the first subwindow, dropped, is over
    float smoothingAlpha_ = 0.0f;
};

} // namespace headset::denoiser
