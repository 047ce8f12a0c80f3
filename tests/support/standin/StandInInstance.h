#pragma once
// The quiet answers every stand-in plug-in instance of the tests gives: a
// name, no MIDI, no tail, no editor, one program, no state. A stand-in
// derives from it and overrides what its test looks at (processing,
// preparing, state, an editor); StandInParameter gives it parameters.
#include <juce_audio_processors/juce_audio_processors.h>

#include "processorbasics/NoProgramsNoMidi.h"

namespace headset::testsupport {

// A plain parameter "p<i>", 0..1, starting at 0.5.
struct StandInParameter final : juce::AudioPluginInstance::HostedParameter {
    explicit StandInParameter(int i) : id("p" + juce::String(i)) {}
    juce::String getParameterID() const override { return id; }
    float getValue() const override { return value; }
    void setValue(float v) override { value = v; }
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName(int) const override { return id; }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String& text) const override { return text.getFloatValue(); }

    juce::String id;
    float value = 0.5f;
};

class StandInInstance : public processorbasics::NoProgramsNoMidi<juce::AudioPluginInstance> {
public:
    // Stereo in and out unless the stand-in asks for other buses.
    explicit StandInInstance(juce::String instanceName, const BusesProperties& buses = stereoInAndOut())
        : NoProgramsNoMidi(buses), name(std::move(instanceName)) {}

    static BusesProperties stereoInAndOut() {
        return BusesProperties()
            .withInput("Input", juce::AudioChannelSet::stereo(), true)
            .withOutput("Output", juce::AudioChannelSet::stereo(), true);
    }

    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = name; }
    const juce::String getName() const override { return name; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlock;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

protected:
    const juce::String name;
};

} // namespace headset::testsupport
