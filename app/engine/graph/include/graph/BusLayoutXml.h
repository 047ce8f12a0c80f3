#pragma once
// The "LAYOUT" element of a graph node: its buses per direction, each with
// its index and its channel set as speaker-arrangement text ("disabled" for
// a disabled bus).
//
//   <LAYOUT><INPUTS><BUS index="0" layout="L R"/></INPUTS><OUTPUTS>...</OUTPUTS></LAYOUT>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace headset::graph {

class BusLayoutXml {
public:
    // Bus indices beyond this are ignored when restoring: an effect file
    // must not make a plug-in grow without bound.
    static constexpr int kMaxBusIndex = 31;

    static std::unique_ptr<juce::XmlElement> create(const juce::AudioProcessor& processor);

    // For inputs, then outputs: adds buses until every listed index exists
    // (stops for that direction when the processor refuses one), sets each
    // listed bus's layout when its text is not empty, removes the buses
    // past the highest listed index (stops when refused); then applies the
    // resulting layout.
    static void restore(juce::AudioProcessor& processor, const juce::XmlElement& layout);
};

} // namespace headset::graph
