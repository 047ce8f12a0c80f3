/*
 * Renames the graph's audio input and output nodes and sets the channel counts in their
 * description from the node's own buses; other I/O types keep the library's name.
 */
#include "internalformat/NamedGraphIOProcessor.h"

namespace headset::internalformat {

juce::String NamedGraphIOProcessor::inputName() {
    return juce::String::fromUTF8("麦克风声音");
}

juce::String NamedGraphIOProcessor::outputName() {
    return juce::String::fromUTF8("输出到播放或录音");
}

const juce::String NamedGraphIOProcessor::getName() const {
    switch (getType()) {
        case audioInputNode:
            return inputName();
        case audioOutputNode:
            return outputName();
        default:
            return AudioGraphIOProcessor::getName();
    }
}

void NamedGraphIOProcessor::fillInPluginDescription(juce::PluginDescription& description) const {
    // The library's values are kept except the two channel counts overwritten below.
    AudioGraphIOProcessor::fillInPluginDescription(description);
    // The node's own buses follow the graph once it belongs to one.
    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
}

} // namespace headset::internalformat
