#pragma once

#include "components/ComponentPlugins.h"
#include "components/ComponentSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "processorbasics/NoProgramsNoMidi.h"

namespace headset::wrappers {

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
//
// Preparing: the component is prepared for the processor's rate and block
// size unless it already runs at that rate for blocks at least as long (it
// is shared, and may be playing elsewhere while a new graph is set up).
//
// Latency: the processor reports the component's latency, taken when it is
// prepared and followed afterwards (a hosted plug-in may learn its own
// latency only after preparation, through the message thread), so that a
// graph holding it compensates parallel paths and reports the delay.
class ComponentForwarder : public processorbasics::NoProgramsNoMidi<juce::AudioProcessor>,
                           private juce::AudioProcessorListener {
public:
    ComponentForwarder(const BusesProperties& buses, components::ComponentPlugins& holder,
                       components::ComponentSlot slot, juce::String name);
    ~ComponentForwarder() override;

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

    // The buses of the de-noisers (mono) and of the voice changer (stereo),
    // named "Input" and "Output", both active.
    static BusesProperties monoBuses();
    static BusesProperties stereoBuses();

private:
    // Listens to the slot's current instance (once) and takes its latency.
    void followComponent(juce::AudioPluginInstance& instance);
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor* processor,
                               const juce::AudioProcessorListener::ChangeDetails& details) override;

    components::ComponentPlugins& holder;
    const components::ComponentSlot slot;
    const juce::String name;
    // The instance listened to, message thread only. It may have been
    // deleted since (the holder released the slot): it is only compared with
    // the slot's current instance, never dereferenced on its own.
    juce::AudioPluginInstance* followed = nullptr;
};

} // namespace headset::wrappers
