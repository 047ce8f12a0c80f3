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
// click and is then softened, not removed. A fricative's onset also jumps in
// the high bins, but it goes on where a click rings down: 8 ms after the
// jump the hold is lifted when the input's slope energy has not fallen.
class ClickSuppressor {
public:
    void prepare(int bins, double hopSeconds, double binHz, int windowFrames);
    void reset();

    // Looks for a click in the frame's periodogram; slopeEnergy: of the
    // newest hop (SlopeEnergyMeter), to tell a click that rings down from a
    // fricative that goes on. Call once per frame, before apply().
    void detect(const float* power, float slopeEnergy);
    // While a click is held, its bins' gains are lowered in place, not below
    // lowestGain (1 leaves them as they are).
    void apply(const float* power, float lowestGain, float* gains) const;

    // A click is in the analysis window of the last detected frame.
    bool inClick() const { return holding_; }

private:
    std::vector<float> recent_;
    int bins_ = 0;
    int lowBandLast_ = 0;   // 1 kHz
    int clickBandLast_ = 0; // 10 kHz
    int holdLength_ = 0;
    int holdFrames_ = 0;
    bool holding_ = false;
    int confirmFrames_ = 0;
    int sinceClick_ = 0;         // frames since the click was found
    float clickPeak_ = 0.0f;     // largest slope energy of a hop since then
    float previousSlope_ = 0.0f; // slope energy of the hop before the newest
    float olderSlope_ = 0.0f;    // and of the one before that
    int framesSeen_ = 0;
    float alpha_ = 0.0f;
};

} // namespace headset::denoiser
