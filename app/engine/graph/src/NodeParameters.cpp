/*
 * Reads and writes node parameter values as PARAMETERS/PARAMETER XML with name and value
 * attributes, the value held as text. Both directions go through owner, which unwraps the built-in
 * plug-in wrapper and a component forwarder to reach the processor whose parameters are used.
 * describe writes each parameter's current text, and apply reads those values back by name.
 */
#include "graph/NodeParameters.h"

#include "internalformat/InternalPlugin.h"
#include "wrappers/ComponentForwarder.h"

#include <cmath>

namespace headset::graph {

namespace {

// Names are truncated to this length both when written and when matched, so the two agree.
constexpr int kNameLength = 256;

} // namespace

juce::AudioProcessor* NodeParameters::owner(juce::AudioProcessor& nodeProcessor) {
    juce::AudioProcessor* processor = &nodeProcessor;
    if (auto* internal = dynamic_cast<internalformat::InternalPlugin*>(processor))
        processor = &internal->getInner();
    if (auto* forwarder = dynamic_cast<wrappers::ComponentForwarder*>(processor))
        return forwarder->component();
    return processor;
}

int NodeParameters::apply(juce::AudioProcessor& nodeProcessor, const juce::XmlElement& parameters) {
    auto* processor = owner(nodeProcessor);
    if (processor == nullptr)
        return 0;
    int found = 0;
    for (auto* parameter : processor->getParameters()) {
        const auto name = parameter->getName(kNameLength);
        // A parameter missing from the list is reset to its default value, not left as it is.
        float value = parameter->getDefaultValue();
        for (auto* listed : parameters.getChildWithTagNameIterator("PARAMETER")) {
            // The first PARAMETER with a matching name wins, and later entries with the same name
            // are ignored.
            if (listed->getStringAttribute("name") == name) {
                value = parameter->getValueForText(listed->getStringAttribute("value"));
                ++found;
                break;
            }
        }
        // A non-finite value from the text conversion is dropped, leaving the parameter unchanged;
        // other values are clamped to the normalised 0..1 range.
        if (std::isfinite(value))
            parameter->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, value));
    }
    // Counts the parameters that found a listed entry; listed entries that match no parameter are
    // not counted.
    return found;
}

std::unique_ptr<juce::XmlElement> NodeParameters::describe(juce::AudioProcessor& nodeProcessor) {
    auto element = std::make_unique<juce::XmlElement>("PARAMETERS");
    if (auto* processor = owner(nodeProcessor)) {
        for (auto* parameter : processor->getParameters()) {
            auto* listed = element->createNewChildElement("PARAMETER");
            listed->setAttribute("name", parameter->getName(kNameLength));
            listed->setAttribute("value", parameter->getCurrentValueAsText());
        }
    }
    return element;
}

} // namespace headset::graph
