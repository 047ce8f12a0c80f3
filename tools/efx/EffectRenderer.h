#pragma once
// Runs an effect file offline, as the application plays it: the graph of a
// PluginGraph with the application's formats (the defaults and the built-in
// one over the component plug-ins), fed with the microphone on graph input
// 0 (input 1 silent) in blocks of 240 samples, the block the headset link
// delivers. The output is graph outputs 0 and 1, what the system records.
#include "components/ComponentPlugins.h"
#include "graph/GraphFileKey.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace headset::efx {

class EffectRenderer {
public:
    static constexpr int kBlockSize = 240;

    // pluginDataFolder: where "vst" lies. components: the loaded holder.
    EffectRenderer(const juce::File& pluginDataFolder, graph::GraphFileKey key,
                   components::ComponentPlugins& components);

    // Empty text on success. `microphone` is one channel; `output` gets two
    // channels of the same length. `latencySamples` is the graph's reported
    // latency (its output is not shifted back).
    juce::String render(const juce::File& effect, const juce::AudioBuffer<float>& microphone, double sampleRate,
                        juce::AudioBuffer<float>& output, int& latencySamples);

private:
    juce::File applicationFolder;
    graph::GraphFileKey key;
    components::ComponentPlugins& components;
};

} // namespace headset::efx
