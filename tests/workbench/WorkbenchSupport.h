#pragma once
// Shared by the workbench tests: stand-in components (the voice changer's
// adds `offset` to every sample), an application folder with effects packed
// under a test key, a zero-crossing frequency estimate.
#include "StandInInstance.h"
#include "components/ComponentPlugins.h"
#include "graph/GraphFileKey.h"

#include <memory>
#include <vector>

namespace headset::workbench_test {

class OffsetComponent final : public testsupport::StandInInstance {
public:
    explicit OffsetComponent(juce::String name) : StandInInstance(std::move(name)) {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::add(buffer.getWritePointer(c), offset, buffer.getNumSamples());
    }
    using juce::AudioPluginInstance::processBlock;
    float offset = 0.25f;
};

std::unique_ptr<components::ComponentPlugins> makeOffsetHolder();

// Writes the effect `name` ("变声/x") as a packed file in folder/effect.
void writeEffect(const juce::File& applicationFolder, const graph::GraphFileKey& key, const juce::String& name,
                 const juce::String& plainDocument);

// The plain voice (microphone to outputs 0 and 1) and the voice changer
// between them.
juce::String passThroughDocument();
juce::String voiceChangerDocument();

// The fundamental frequency of a steady tone (60 Hz to 1 kHz): the median,
// over frames of 4096 samples, of the period found by autocorrelation. A
// click or a short gap in a recording moves one frame's estimate at most,
// where it would add zero crossings to a count over the whole stretch.
double tonePitch(const std::vector<float>& samples, double sampleRate);

} // namespace headset::workbench_test
