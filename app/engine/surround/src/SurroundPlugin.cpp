/*
 * Wraps the upmix engine as a stereo-in, stereo-out processor. The constructor resets the shared
 * gains and sets up the engine once, at the fixed design rate. processBlock feeds the left and
 * right channels to the engine in slices and collects eight speaker channels in speakers_.
 * SurroundFoldDown then writes the stereo fold-down back over the same stretch of the host buffer.
 */
#include "surround/SurroundPlugin.h"

#include <algorithm>

#include "surround/SurroundFoldDown.h"
#include "surround/SurroundGainState.h"

namespace headset::surround {

SurroundPlugin::SurroundPlugin()
    : NoProgramsNoMidi(BusesProperties()
                           .withInput("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {
    resetSurroundGains();
    engine_.prepareEngine(kEngineRate);
    engine_.setCrossover(70.0);
    engine_.setLowFrequencyMix(0.8f);
    engine_.setPositionParameters({4.0f, 0.3f, 1.0f});
    // Required after setPositionParameters, because the engine keeps those values unclamped and
    // only this call clamps them and rebuilds the map.
    engine_.rebuildPositionMap();
    speakers_.setSize(kSpeakerChannels, kSpeakerBufferLength);
    speakers_.clear();
}

void SurroundPlugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (buffer.getNumChannels() < 2) return;
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    const int n = buffer.getNumSamples();
    // Slices of at most one hop keep the engine's block queue from overflowing
    // and fit the speaker buffer.
    const int longest = std::min(static_cast<int>(engine_.config().hop), speakers_.getNumSamples());
    // For example, if longest is 420, a 1024-sample block is worked through as slices of 420, 420
    // and 184.
    for (int done = 0; done < n;) {
        const int slice = std::min(longest, n - done);
        float* outputs[kSpeakerChannels];
        // Rebuilt for every slice because processEngine advances the pointers it is given; reusing
        // the array would make the next slice write past the data it just produced.
        for (int c = 0; c < kSpeakerChannels; ++c) outputs[c] = speakers_.getWritePointer(c);
        const auto written = static_cast<int>(
            engine_.processEngine(left + done, right + done, static_cast<uint32_t>(slice), outputs));
        // The engine has consumed the slice, so its samples can be overwritten.
        SurroundFoldDown::apply(speakers_.getArrayOfReadPointers(), left + done, right + done, written);
        done += slice;
    }
}

} // namespace headset::surround
