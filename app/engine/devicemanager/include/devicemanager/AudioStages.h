#pragma once
// The two fixed stages around the application's audio callbacks, and the
// buffers they work in.
//
// Microphone stage (device input 0): copied into the one-channel mic
// buffer, de-noised in place when switched on, and handed to the callbacks
// as channel 0 of the graph input buffer, whose other channels stay silent.
// Playback stage (device inputs 2-3, the system's playback): copied into
// the stereo playback buffer, through the EQ component and the surround
// processor in place, and written over device outputs 2-3.
//
// Both stages need a device with at least four inputs and four outputs.
// Buffers start at 512 samples and only grow. Each device start sizes them
// for the device's block and input count (reserve, off the audio thread),
// so the audio thread never allocates; a block longer than the device
// announced still grows them there rather than fail. The processors are
// always prepared for blocks of 512, whatever the device's block is.
//
// Threads: the run* functions on the audio thread under the manager's
// callback lock; prepare under the same lock; switches from anywhere.
#include <juce_audio_processors/juce_audio_processors.h>

#include "components/ComponentPlugins.h"
#include "devicemanager/AudioStageSwitches.h"

namespace headset::devicemanager {

class AudioStages {
public:
    static constexpr int kPreparedBlockSize = 512;
    static constexpr int kGraphInputChannels = 4;

    AudioStages(const AudioStageSwitches& switches, juce::AudioProcessor& micDenoiser,
                juce::AudioProcessor& surroundProcessor, components::ComponentPlugins& components);

    // Makes room in every buffer for blocks of numSamples from a device with
    // numIn inputs. Allocates only when that is longer or wider than any
    // before; called at each device start, under the callback lock.
    void reserve(int numIn, int numSamples);

    // Makes room for numIn channel pointers of numSamples in the graph input
    // buffer (new space silent). Allocates only when the block is longer or
    // wider than any before (or reserved).
    void reserveGraphInput(int numIn, int numSamples);
    // The input channels every callback gets: at least max(4, numIn) pointers.
    const float* const* graphInputs() const { return graphInputBuffer.getArrayOfReadPointers(); }

    void runMicStage(const float* const* deviceInputs, int numIn, int numOut, int numSamples) noexcept;
    void runPlaybackStage(const float* const* deviceInputs, int numIn, float* const* deviceOutputs, int numOut,
                          int numSamples) noexcept;

    // The EQ component, the surround processor and the de-noiser, for a device rate.
    void prepare(double sampleRate);

    const juce::AudioBuffer<float>& graphInput() const { return graphInputBuffer; }
    const juce::AudioBuffer<float>& microphone() const { return micBuffer; }
    const juce::AudioBuffer<float>& playback() const { return playbackBuffer; }

private:
    static bool hasStageChannels(int numIn, int numOut) { return numIn > 3 && numOut > 3; }

    const AudioStageSwitches& switches;
    juce::AudioProcessor& micDenoiser;
    juce::AudioProcessor& surroundProcessor;
    components::ComponentPlugins& components;

    // Audio thread only (and prepare, under the same lock).
    juce::AudioBuffer<float> playbackBuffer{2, kPreparedBlockSize};
    juce::AudioBuffer<float> graphInputBuffer{kGraphInputChannels, kPreparedBlockSize};
    juce::AudioBuffer<float> micBuffer{1, kPreparedBlockSize};
    juce::MidiBuffer emptyMidi; // handed to every processBlock; never filled
};

} // namespace headset::devicemanager
