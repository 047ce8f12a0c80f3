#pragma once

#include "components/ComponentPlugins.h"
#include "components/ComponentSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace wrappers {

// A processor that stands for one component instance of ComponentPlugins and
// hands every audio and state call to it. It keeps no audio data: all
// processors of the same slot drive the same instance and the same
// parameters. An empty slot makes every forwarded call do nothing, so audio
// passes through unchanged.
//
// The instance is looked up in the holder at each call (processBlock through
// the holder's use(): no lock, no allocation), so a processor made before
// loadComponentPlugins finds the instances once they are loaded. Deleting a
// processor never deletes the instance.
class ComponentForwarder : public juce::AudioProcessor {
public:
    ComponentForwarder(const BusesProperties& buses, components::ComponentPlugins& holder,
                       components::ComponentSlot slot, juce::String name);

    // The component instance this processor stands for, or nullptr.
    juce::AudioPluginInstance* component() const { return holder.get(slot); }
    components::ComponentPlugins& componentHolder() const { return holder; }
    components::ComponentSlot componentSlot() const { return slot; }

    const juce::String getName() const override { return name; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool hasEditor() const override { return true; }
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    // The buses of the de-noisers (mono) and of the voice changer (stereo),
    // named "Input" and "Output", both active.
    static BusesProperties monoBuses();
    static BusesProperties stereoBuses();

private:
    components::ComponentPlugins& holder;
    const components::ComponentSlot slot;
    const juce::String name;
};

} // namespace wrappers
