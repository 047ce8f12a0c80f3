#include "wrappers/ComponentForwarder.h"

namespace wrappers {

ComponentForwarder::ComponentForwarder(const BusesProperties& buses, components::ComponentPlugins& h,
                                       components::ComponentSlot s, juce::String n)
    : juce::AudioProcessor(buses), holder(h), slot(s), name(std::move(n))
{
}

juce::AudioProcessor::BusesProperties ComponentForwarder::monoBuses()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::mono(), true)
        .withOutput("Output", juce::AudioChannelSet::mono(), true);
}

juce::AudioProcessor::BusesProperties ComponentForwarder::stereoBuses()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

void ComponentForwarder::prepareToPlay(double sampleRate, int blockSize)
{
    if (auto* c = component())
        c->prepareToPlay(sampleRate, blockSize);
}

void ComponentForwarder::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Held for the block: the holder deletes no instance while it is in use.
    if (auto c = holder.use(slot))
        c->processBlock(buffer, midi);
}

void ComponentForwarder::getStateInformation(juce::MemoryBlock& destination)
{
    if (auto* c = component())
        c->getStateInformation(destination);
}

void ComponentForwarder::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto* c = component())
        c->setStateInformation(data, sizeInBytes);
}

} // namespace wrappers
