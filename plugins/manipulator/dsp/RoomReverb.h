#pragma once

#include "OnePoleSmoother.h"

#include <vector>

namespace headset::manipulator {

// Schroeder-Moorer reverberator: eight parallel feedback combs with a one-pole
// low-pass in each loop (air and wall absorption), then four series
// all-passes that thicken the echo density. The delay lengths are the
// well-known mutually prime set tuned at 44.1 kHz, scaled to the sample rate;
// the second channel's lengths are offset a little so that a stereo pair
// decorrelates. y = x + mix * tail.
class RoomReverb {
public:
    void prepare(double sampleRate, int channelIndex); // allocates the lines
    void reset();
    void setTargets(float size, float damping, float mix);
    void settle() {
        feedback_.jumpTo(feedback_.target());
        damping_.jumpTo(damping_.target());
        mix_.jumpTo(mix_.target());
    }
    bool isIdle() const { return mix_.value() == 0.0f && mix_.isSettled(); }
    float process(float x);

private:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;

    struct Line {
        std::vector<float> data;
        int index = 0;
    };

    Line combs_[kCombs];
    float combFilterState_[kCombs] = {};
    Line allPasses_[kAllPasses];
    OnePoleSmoother feedback_, damping_, mix_;
};

} // namespace headset::manipulator
