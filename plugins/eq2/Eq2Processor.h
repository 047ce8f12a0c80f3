#pragma once

#include "GraphicEq.h"

#include "ComponentPluginProcessor.h"

#include <array>

namespace headset::eq2 {

// The EQ2 component plug-in: the graphic equaliser behind fifteen parameters.
// Parameter i (0-based, in this order and no other) is the gain of band i,
// normalised so that gain in dB = value * 48 - 24. Parameter 15 is the host's
// bypass: every band glides to 0 dB (the sections are then skipped, an exact
// bypass) and back, so switching never clicks. The bypass is not part of the
// state (the host keeps its own bypass switch).
class Eq2Processor final : public plugins::ComponentPluginProcessor {
public:
    Eq2Processor();

    const juce::String getName() const override { return "EQ2"; }

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // setStateInformation with its verdict: an empty text when the state was
    // applied, otherwise why it was refused (nothing is changed then).
    juce::String restoreState(const void* data, int sizeInBytes);

    juce::AudioParameterFloat& band(std::size_t index) { return *bands[index]; }

private:
    void pushChangedBandsToEq();

    eq2::GraphicEq eq;
    std::array<juce::AudioParameterFloat*, eq2::kNumBands> bands{};
    std::array<float, eq2::kNumBands> pushedDb{}; // audio thread only: gains last handed to the equaliser

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Eq2Processor)
};

} // namespace headset::eq2
