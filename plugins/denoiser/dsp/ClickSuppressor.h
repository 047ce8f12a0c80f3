#pragma once

#include <vector>

namespace headset::denoiser {

// Takes keyboard and mouse clicks out of the high bins, also under speech.
//
// A click is a broadband burst of a few milliseconds, strongest above 1 kHz.
// In a frame where most bins from 1 to 10 kHz jump 13 dB or more above their
// recent level (an average over about 30 ms of the frames before, which no
// click enters) while the band below 1 kHz does not jump with them, a click
// has entered the analysis window. For as long as it can stay in the window
// (its length plus a few frames of ringing) those bins are held to their
// recent level: the gain of each is at most sqrt(recent / power). A voice
// rises more slowly and from below 1 kHz; a plosive burst may be taken for a
// click and is then softened, not removed.
class ClickSuppressor {
public:
    void prepare(int bins, double hopSeconds, double binHz, int windowFrames);
    void reset();

    // power: the frame's periodogram; gains are lowered in place, not below
    // lowestGain (1 leaves them as they are).
    void apply(const float* power, float lowestGain, float* gains);

    bool inClick() const { return holdFrames_ > 0; }

private:
    std::vector<float> recent_;
    int bins_ = 0;
    int lowBandLast_ = 0;    // 1 kHz
    int clickBandLast_ = 0;  // 10 kHz
    int holdLength_ = 0;
    int holdFrames_ = 0;
    int framesSeen_ = 0;
    float alpha_ = 0.0f;
};

}  // namespace headset::denoiser
