/*
 * Collects the state and parameters meant for nodes whose processor forwards to a shared
 * component, then hands them over in one pass. add() runs per node while the old effect may still
 * play those components; apply() runs once, under the audio callback lock when one is given, so
 * every setting lands between two blocks.
 */
#include "graph/SharedComponentSettings.h"

#include "graph/NodeParameters.h"
#include "internalformat/InternalPlugin.h"
#include "wrappers/ComponentForwarder.h"

#include <optional>

namespace headset::graph {

bool SharedComponentSettings::forwardsToComponent(juce::AudioProcessor& nodeProcessor) {
    juce::AudioProcessor* processor = &nodeProcessor;
    // An InternalPlugin wrapper is looked through, so a built-in node counts when its inner
    // processor is a ComponentForwarder.
    if (auto* internal = dynamic_cast<internalformat::InternalPlugin*>(processor))
        processor = &internal->getInner();
    return dynamic_cast<wrappers::ComponentForwarder*>(processor) != nullptr;
}

void SharedComponentSettings::add(juce::AudioProcessor& nodeProcessor, const juce::XmlElement& filter) {
    // The entry keeps a pointer into the filter element, so the document must outlive apply().
    Entry entry{&nodeProcessor, {}, filter.getChildByName("PARAMETERS")};
    if (auto* state = filter.getChildByName("STATE"))
        if (!entry.state.fromBase64Encoding(state->getAllSubText()))
            entry.state.reset();
    if (entry.state.getSize() > 0 || entry.parameters != nullptr)
        entries.push_back(std::move(entry));
}

void SharedComponentSettings::apply(const juce::CriticalSection* audioCallbackLock) {
    if (entries.empty())
        return;
    std::optional<juce::ScopedLock> betweenBlocks;
    if (audioCallbackLock != nullptr)
        betweenBlocks.emplace(*audioCallbackLock);
    for (auto& [processor, state, parameters] : entries) {
        if (state.getSize() > 0)
            processor->setStateInformation(state.getData(), int(state.getSize()));
        if (parameters != nullptr)
            NodeParameters::apply(*processor, *parameters);
    }
}

} // namespace headset::graph
