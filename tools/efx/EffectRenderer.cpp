/*
 * Plays an effect file offline. Each render builds a fresh PluginGraph over the default formats
 * plus the built-in one, prepares it for two inputs and two outputs at kBlockSize, then runs the
 * microphone through it block by block and copies each processed block into the output.
 */
#include "EffectRenderer.h"

#include "graph/PluginGraph.h"
#include "internalformat/InternalPluginFormat.h"

namespace headset::efx {

EffectRenderer::EffectRenderer(const juce::File& folder, graph::GraphFileKey k, components::ComponentPlugins& c)
    : applicationFolder(folder), key(std::move(k)), components(c) {
}

juce::String EffectRenderer::render(const juce::File& effect, const juce::AudioBuffer<float>& microphone,
                                    double sampleRate, juce::AudioBuffer<float>& output, int& latencySamples) {
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    // The format manager takes ownership of the added format.
    formats.addFormat(new internalformat::InternalPluginFormat(components));
    graph::PluginGraph document(formats, applicationFolder, key, nullptr);
    const auto loaded = document.loadDocument(effect);
    if (loaded.failed())
        return loaded.getErrorMessage();

    auto& g = document.graph;
    // The channel layout is set before prepareToPlay, and the latency is read only once the graph
    // is prepared for this rate and block size.
    g.setPlayConfigDetails(2, 2, sampleRate, kBlockSize);
    g.prepareToPlay(sampleRate, kBlockSize);
    latencySamples = g.getLatencySamples();

    const int length = microphone.getNumSamples();
    output.setSize(2, length);
    output.clear();
    juce::AudioBuffer<float> block(2, kBlockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += kBlockSize) {
        // The last block may be short: 1000 samples run as 240, 240, 240, 240, 40.
        const int n = juce::jmin(kBlockSize, length - start);
        block.setSize(2, n, false, false, true);
        // Clearing leaves input 1 silent and removes the previous block's output before the
        // microphone fills channel 0.
        block.clear();
        block.copyFrom(0, 0, microphone, 0, start, n);
        g.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom(c, start, block, c, 0, n);
    }
    g.releaseResources();
    return {};
}

} // namespace headset::efx
