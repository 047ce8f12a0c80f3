#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

namespace headset::components {

// Makes component instances from their hand-built descriptions through
// JUCE's VST3 format. A VST3 bundle names its classes by class id, so before
// the first instance of a bundle the loader asks the format what the bundle
// holds and takes the class id and name of its (only) effect; the other
// fields stay as described. A missing or unloadable bundle gives no
// instance, and the format's error text is dropped.
class Vst3ComponentLoader {
public:
    std::unique_ptr<juce::AudioPluginInstance> create(const juce::PluginDescription& description,
                                                      double sampleRate, int blockSize);

private:
    bool resolveClass(juce::PluginDescription& description);

    juce::VST3PluginFormat format;
    std::map<juce::String, juce::PluginDescription> resolvedByFile; // message thread only
};

} // namespace headset::components
