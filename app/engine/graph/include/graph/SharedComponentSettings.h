#pragma once
// Settings an effect gives to the component instances behind its built-in
// nodes ("另类变声", the de-noisers). Those instances are shared: the nodes
// of every effect forward to the same one, so the instance the new effect
// will play is the one the playing effect runs right now. Their settings
// are therefore gathered while the new effect is set up (the state decoded,
// nothing written) and written in one short step between two audio blocks,
// right before the new effect's rendering takes over.
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace headset::graph {

class SharedComponentSettings {
public:
    // Whether a node's processor forwards to a shared component instance.
    static bool forwardsToComponent(juce::AudioProcessor& nodeProcessor);

    // Keeps the FILTER's STATE (decoded) and PARAMETERS for the node. The
    // filter must outlive apply().
    void add(juce::AudioProcessor& nodeProcessor, const juce::XmlElement& filter);

    // Writes every kept setting to its component, in the order added, under
    // `audioCallbackLock` when one is given: the audio thread is then
    // between two blocks for as long as the writes take (a state restore and
    // a few parameter stores per node).
    void apply(const juce::CriticalSection* audioCallbackLock);

private:
    struct Entry {
        juce::AudioProcessor* processor;
        juce::MemoryBlock state;            // empty: none stored
        const juce::XmlElement* parameters; // nullptr: none stored
    };
    std::vector<Entry> entries;
};

} // namespace headset::graph
