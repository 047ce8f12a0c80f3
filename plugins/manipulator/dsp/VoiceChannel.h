#pragma once

#include "Compressor.h"
#include "EchoDelay.h"
#include "GrainPitchShifter.h"
#include "OnePoleSmoother.h"
#include "RingModulator.h"
#include "RoomReverb.h"
#include "Saturator.h"
#include "ToneShaper.h"
#include "VoiceSettings.h"

namespace headset::manipulator {

// The effect chain of one audio channel, in signal order: pitch/formant
// shifter, saturation, band-limit and shelves, ring modulator, compressor,
// the band-limit again, echo, reverb, output gain. Saturation comes before
// the band limit so that a telephone or radio voice loses the harmonics it
// adds above its band; the compressor sees the coloured voice and levels it
// before echo and reverb, and its fast gain changes (and the ring
// modulator's sidebands) are band-limited once more after it.
class VoiceChannel {
public:
    void prepare(double sampleRate, int channelIndex); // allocates
    // Clears the audio history and lands every glide on the current targets,
    // so that the sound starts directly at the settings.
    void reset();
    void setTargets(const VoiceSettings& settings);
    void process(float* samples, int count);
    int latencySamples() const { return shifter_.latencySamples(); }

private:
    GrainPitchShifter shifter_;
    Saturator saturator_;
    ToneShaper tone_;
    RingModulator ring_;
    Compressor compressor_;
    EchoDelay echo_;
    RoomReverb reverb_;
    OnePoleSmoother outputGain_;
    bool reverbHasTail_ = false;
    int toneCountdown_ = 0; // samples left before the next coefficient update
};

} // namespace headset::manipulator
