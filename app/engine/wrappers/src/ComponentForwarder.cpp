#include "wrappers/ComponentForwarder.h"

namespace headset::wrappers {

ComponentForwarder::ComponentForwarder(const BusesProperties& buses, components::ComponentPlugins& h,
                                       components::ComponentSlot s, juce::String n)
    : NoProgramsNoMidi(buses), holder(h), slot(s), name(std::move(n)) {
}

ComponentForwarder::~ComponentForwarder() {
    // An instance still in the slot is alive; one that left it was deleted
    // with its listener list.
    if (followed != nullptr && followed == component())
        followed->removeListener(this);
}

void ComponentForwarder::followComponent(juce::AudioPluginInstance& instance) {
    if (followed != &instance) {
        if (followed != nullptr && followed == component())
            followed->removeListener(this);
        instance.addListener(this);
        followed = &instance;
    }
    setLatencySamples(instance.getLatencySamples());
}

void ComponentForwarder::audioProcessorChanged(juce::AudioProcessor* processor,
                                               const juce::AudioProcessorListener::ChangeDetails& details) {
    if (details.latencyChanged && processor != nullptr && processor == component())
        setLatencySamples(processor->getLatencySamples());
}

juce::AudioProcessor::BusesProperties ComponentForwarder::monoBuses() {
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::mono(), true)
        .withOutput("Output", juce::AudioChannelSet::mono(), true);
}

juce::AudioProcessor::BusesProperties ComponentForwarder::stereoBuses() {
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

void ComponentForwarder::prepareToPlay(double sampleRate, int blockSize) {
    auto* c = component();
    if (c == nullptr) {
        setLatencySamples(0);
        return;
    }
    // A component already running at this rate for blocks at least this
    // long is left as it is: it may be playing right now (in the effect a
    // switch replaces, or in the device manager's stages), and activating it
    // again would interrupt it mid-stream.
    if (c->getSampleRate() == sampleRate && c->getBlockSize() >= blockSize) {
        followComponent(*c);
        return;
    }
    const bool newRate = c->getSampleRate() > 0 && c->getSampleRate() != sampleRate;
    c->prepareToPlay(sampleRate, blockSize);
    if (newRate) {
        // A component works out its latency for a new rate while it is
        // being activated; a VST3 host reads the latency just before that
        // and hears the new value only later, through the message thread.
        // Activated once more, the host reads the value the component now
        // has, so the graph compensates from the first block, offline too.
        // (A component never prepared before has no rate to change from.)
        c->releaseResources();
        c->prepareToPlay(sampleRate, blockSize);
    }
    followComponent(*c);
}

void ComponentForwarder::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
    // Held for the block: the holder deletes no instance while it is in use.
    if (auto c = holder.use(slot)) {
        // The component reads the graph's clock for this block only (it sees
        // when it was not played for a while); the play head lives no longer
        // than the block, and other users of the instance bring none.
        c->setPlayHead(getPlayHead());
        c->processBlock(buffer, midi);
        c->setPlayHead(nullptr);
    }
}

void ComponentForwarder::getStateInformation(juce::MemoryBlock& destination) {
    if (auto* c = component())
        c->getStateInformation(destination);
}

void ComponentForwarder::setStateInformation(const void* data, int sizeInBytes) {
    if (auto* c = component())
        c->setStateInformation(data, sizeInBytes);
}

} // namespace headset::wrappers
