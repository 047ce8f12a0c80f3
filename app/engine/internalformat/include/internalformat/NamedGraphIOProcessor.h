#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace headset::internalformat {

// The graph's own I/O processor under the names the application and its
// effect files use: the audio input node is "麦克风声音", the audio output
// node "输出到播放或录音". The MIDI node types keep the library's names.
//
// In a graph the input node has as many outputs as the graph has inputs, and
// the output node as many inputs as the graph has outputs; its description
// says so (the library's own description swaps the graph's two counts).
class NamedGraphIOProcessor final : public juce::AudioProcessorGraph::AudioGraphIOProcessor {
public:
    using AudioGraphIOProcessor::AudioGraphIOProcessor;

    const juce::String getName() const override;
    void fillInPluginDescription(juce::PluginDescription& description) const override;

    static juce::String inputName();
    static juce::String outputName();
};

} // namespace headset::internalformat
