/*
 * Writes and reads the LAYOUT element: create lists every bus of each direction with its index and
 * layout text, and restore hands each direction's BUS children to restoreDirection, which grows,
 * relabels and trims the processor's buses before the whole layout is re-applied.
 */
#include "graph/BusLayoutXml.h"

namespace headset::graph {

namespace {

const char* directionTag(bool isInput) { return isInput ? "INPUTS" : "OUTPUTS"; }

juce::String layoutText(const juce::AudioChannelSet& set) {
    return set.isDisabled() ? juce::String("disabled") : set.getSpeakerArrangementAsString();
}

void restoreDirection(juce::AudioProcessor& processor, const juce::XmlElement& buses, bool isInput) {
    int highest = -1;
    for (auto* bus : buses.getChildWithTagNameIterator("BUS")) {
        const int index = bus->getIntAttribute("index", -1);
        // A missing index reads as -1; indices outside 0..kMaxBusIndex are skipped and do not
        // count toward the highest listed.
        if (index < 0 || index > BusLayoutXml::kMaxBusIndex)
            continue;
        // A refused addBus ends the whole direction: later BUS entries and the trimming are
        // skipped.
        while (processor.getBusCount(isInput) <= index)
            if (!processor.addBus(isInput))
                return;
        const auto text = bus->getStringAttribute("layout");
        if (text.isNotEmpty()) {
            const auto set = text == "disabled" ? juce::AudioChannelSet::disabled()
                                                : juce::AudioChannelSet::fromAbbreviatedString(text);
            // A text other than "disabled" that parses to no channels is unreadable, so the bus
            // keeps its layout.
            if (text == "disabled" || !set.isDisabled())
                if (auto* target = processor.getBus(isInput, index))
                    target->setCurrentLayout(set);
        }
        highest = juce::jmax(highest, index);
    }
    // With no usable BUS listed, the buses are left as they are and none is removed.
    if (highest < 0)
        return;
    // With highest index 1 and four buses, buses are removed from the end until two remain.
    while (processor.getBusCount(isInput) > highest + 1)
        if (!processor.removeBus(isInput))
            break;
}

} // namespace

std::unique_ptr<juce::XmlElement> BusLayoutXml::create(const juce::AudioProcessor& processor) {
    auto layout = std::make_unique<juce::XmlElement>("LAYOUT");
    for (const bool isInput : {true, false}) {
        auto* buses = layout->createNewChildElement(directionTag(isInput));
        for (int i = 0; i < processor.getBusCount(isInput); ++i) {
            auto* bus = buses->createNewChildElement("BUS");
            bus->setAttribute("index", i);
            bus->setAttribute("layout", layoutText(processor.getBus(isInput, i)->getCurrentLayout()));
        }
    }
    return layout;
}

void BusLayoutXml::restore(juce::AudioProcessor& processor, const juce::XmlElement& layout) {
    for (const bool isInput : {true, false})
        if (auto* buses = layout.getChildByName(directionTag(isInput)))
            restoreDirection(processor, *buses, isInput);
    // Passes the layout the bus edits produced back through setBusesLayout, so the processor
    // applies it as one whole.
    processor.setBusesLayout(processor.getBusesLayout());
}

} // namespace headset::graph
