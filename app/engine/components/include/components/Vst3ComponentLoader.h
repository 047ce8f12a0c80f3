#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

namespace headset::components {

class Vst3Module;

// Makes component instances from their hand-built descriptions, hosting the
// VST3 bundles with a hosting of our own (Vst3ComponentInstance): the
// framework's VST3 hosting keeps a 60 Hz timer running per instance, which
// would wake the application about 250 times a second with six components
// loaded and nothing changing. Ours does no work between blocks unless a
// parameter, state or latency changes.
//
// A bundle is opened once and shared by the instances made from it (the
// four de-noisers); it is left when the last of them is deleted. The class
// made is the bundle's first audio effect class; the description's other
// fields stay as given. A missing or unloadable bundle gives no instance,
// and its error text is dropped (lastError() keeps it for tests and logs).
//
// Message thread only.
class Vst3ComponentLoader {
public:
    Vst3ComponentLoader();
    ~Vst3ComponentLoader();

    // The instance with its rate and block size set (not yet prepared).
    std::unique_ptr<juce::AudioPluginInstance> create(const juce::PluginDescription& description,
                                                      double sampleRate, int blockSize);

    const juce::String& lastError() const { return error; }

private:
    std::shared_ptr<Vst3Module> moduleFor(const juce::File& bundle);

    std::map<juce::String, std::weak_ptr<Vst3Module>> modules; // by bundle path
    juce::String error;
};

} // namespace headset::components
