#pragma once
// Virtual 7.1 for the headphone playback: stereo in, the upmix engine spreads
// it over eight speakers, and SurroundFoldDown folds them back to stereo in
// place. Channels beyond the first two are left alone; a mono buffer passes
// unchanged. No editor, no state, no parameters: the gains live in
// SurroundGainState.
//
// The engine is prepared for 48 kHz in the constructor and keeps those design
// values whatever rate the device runs at; prepareToPlay changes nothing.
#include <juce_audio_processors/juce_audio_processors.h>

#include "processorbasics/NoProgramsNoMidi.h"
#include "upmix/UpmixEngine.h"

namespace headset::surround {

class SurroundPlugin : public processorbasics::NoProgramsNoMidi<juce::AudioProcessor> {
public:
    static constexpr uint32_t kEngineRate = 48000;
    static constexpr int kSpeakerBufferLength = 512;

    SurroundPlugin();

    const juce::String getName() const override { return "Surround"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    const upmix::UpmixEngine& engine() const { return engine_; }

private:
    upmix::UpmixEngine engine_;         // audio thread only after construction
    juce::AudioBuffer<float> speakers_; // 8 x 512, the engine's output channels
};

} // namespace headset::surround
