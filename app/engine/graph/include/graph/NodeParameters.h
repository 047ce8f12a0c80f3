#pragma once
// The readable form of a node's settings, which the effect sources of the
// repository use instead of an opaque "STATE":
//
//   <PARAMETERS><PARAMETER name="Pitch" value="5"/>...</PARAMETERS>
//
// Each value is the parameter's own text form (its unit, not 0..1), read by
// the parameter itself. The element describes the whole setting: every
// parameter it does not list goes to its default. For the built-in voice
// changer and de-noisers, the parameters are those of the component
// instance they stand for.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace headset::graph {

class NodeParameters {
public:
    // The processor whose parameters are the node's: the component behind a
    // built-in wrapper, else the processor itself; nullptr when a wrapper's
    // component is missing.
    static juce::AudioProcessor* owner(juce::AudioProcessor& nodeProcessor);

    // Number of listed parameters that were found and set.
    static int apply(juce::AudioProcessor& nodeProcessor, const juce::XmlElement& parameters);

    // The element for the processor's current values.
    static std::unique_ptr<juce::XmlElement> describe(juce::AudioProcessor& nodeProcessor);
};

} // namespace headset::graph
