/*
 * Builds the wrapper and keeps it in step with its inner processor. The constructor copies bus
 * counts, layout and latency and only then starts listening; the destructor stops listening before
 * the member destroys the inner processor, and both preparing and a latency notification refresh
 * the latency the wrapper reports.
 */
#include "internalformat/InternalPlugin.h"

namespace headset::internalformat {

InternalPlugin::InternalPlugin(std::unique_ptr<juce::AudioProcessor> innerProcessor) : inner(std::move(innerProcessor)) {
    jassert(inner != nullptr);
    for (const bool isInput : {true, false}) {
        // Counts are matched first, since setBusesLayout needs a layout with the same number of
        // buses as the wrapper has.
        while (getBusCount(isInput) < inner->getBusCount(isInput))
            addBus(isInput);
        while (getBusCount(isInput) > inner->getBusCount(isInput))
            removeBus(isInput);
    }
    setBusesLayout(inner->getBusesLayout());
    setLatencySamples(inner->getLatencySamples());
    inner->addListener(this);
}

InternalPlugin::~InternalPlugin() {
    inner->removeListener(this);
}

void InternalPlugin::audioProcessorChanged(juce::AudioProcessor*,
                                           const juce::AudioProcessorListener::ChangeDetails& details) {
    // Only latency is copied: an inner latency going from 0 to 480 samples makes the wrapper
    // report 480, which is what the graph reads.
    if (details.latencyChanged)
        setLatencySamples(inner->getLatencySamples());
}

void InternalPlugin::fillInPluginDescription(juce::PluginDescription& description) const {
    const auto name = inner->getName();
    const bool hasInputs = inner->getTotalNumInputChannels() > 0;
    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = "Internal";
    description.category = hasInputs ? "Effect" : (inner->acceptsMidi() ? "Synth" : "Generator");
    description.manufacturerName = "JUCE";
    description.version = "1.0.0";
    // The identifier and the unique id come from the name, so renaming the inner processor changes
    // both.
    description.fileOrIdentifier = name;
    description.uniqueId = description.deprecatedUid = name.hashCode();
    description.isInstrument = !hasInputs && inner->acceptsMidi();
    description.numInputChannels = inner->getTotalNumInputChannels();
    description.numOutputChannels = inner->getTotalNumOutputChannels();
}

void InternalPlugin::prepareToPlay(double sampleRate, int blockSize) {
    inner->setRateAndBufferSizeDetails(sampleRate, blockSize);
    inner->prepareToPlay(sampleRate, blockSize);
    // Read after preparing, because a processor may set its latency in prepareToPlay.
    setLatencySamples(inner->getLatencySamples());
}

bool InternalPlugin::isBusesLayoutSupported(const BusesLayout& layout) const {
    return layout.inputBuses.size() == inner->getBusCount(true) &&
           layout.outputBuses.size() == inner->getBusCount(false) && inner->checkBusesLayoutSupported(layout);
}

} // namespace headset::internalformat
