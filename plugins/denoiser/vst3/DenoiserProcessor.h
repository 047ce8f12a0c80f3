#pragma once

#include "SpeechDenoiser.h"

#include "ComponentPluginProcessor.h"

namespace headset::denoiser {

// The "RX 6 Voice De-noise" component plug-in. Parameters, in this order:
// 0 bypass, 1 noise tracking, 2 smoothing, 3 output gain, 4 mix, 5 freeze
// noise profile, 6 threshold, 7 strength (all normalised 0..1); parameter 0
// is the host's bypass. Processes one or two channels in place with a
// constant latency of 8 ms, reported to the host at every prepare.
class DenoiserProcessor final : public plugins::ComponentPluginProcessor {
public:
    DenoiserProcessor();

    const juce::String getName() const override { return "RX 6 Voice De-noise"; }

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation(juce::MemoryBlock& destData) override;
    // A damaged or foreign state is refused and changes nothing.
    void setStateInformation(const void* data, int sizeInBytes) override;

private:
    SpeechDenoiser denoiser_;
    bool active_ = false; // prepared at a supported rate; written only in prepareToPlay

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DenoiserProcessor)
};

} // namespace headset::denoiser
