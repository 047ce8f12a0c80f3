#pragma once

#include "VoiceChanger.h"

#include "ComponentPluginProcessor.h"

#include <atomic>

namespace headset::manipulator {

// The "Manipulator" component plug-in: the voice changer behind one host
// parameter per setting (ParameterTable order), its factory voices as
// programs, and its versioned state blob as the plug-in state.
//
// The voice changer holds the exact values; the host parameters mirror them.
// A host or editor change reaches the voice changer through the parameter
// listener (an atomic store, safe from any thread); a restored state or a
// program change sets the voice changer first and then moves the host
// parameters, so the saved values stay bit-exact.
//
// After the table's parameters comes the host's bypass (the voice glides to
// neutral, keeping the latency); it is not part of the state.
//
// The host's clock (time in samples) tells when the voice changer was not
// played for a while: a block that does not start where the last one ended
// means the host ran without it in between (another effect, a restarted
// device), so what its delay, echo and reverb still hold is an old voice and
// is cleared before the block. A host whose clock never moves (none, or
// always zero) gets no clearing.
class ManipulatorProcessor final : public plugins::ComponentPluginProcessor, private juce::AudioProcessorParameter::Listener {
public:
    ManipulatorProcessor();
    ~ManipulatorProcessor() override;

    const juce::String getName() const override { return "Manipulator"; }

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 3.0; } // longest reverb / echo tail

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    // setStateInformation with its verdict: empty when applied, otherwise the
    // reason it was refused (nothing changed then).
    juce::String restoreState(const void* data, int sizeInBytes);

private:
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    // Moves the host parameters to the voice changer's values.
    void mirrorParameters();
    // True when this block does not follow the last one on the host's clock.
    // Audio thread; reads the play head, allocates nothing.
    bool resumesAfterPause(int numSamples);

    VoiceChanger changer_;
    std::atomic<bool> mirroring_{false}; // message thread sets; listener reads
    // The last block on the host's clock (audio thread only).
    bool heardClock_ = false;
    juce::int64 lastBlockStart_ = 0;
    juce::int64 lastBlockEnd_ = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ManipulatorProcessor)
};

} // namespace headset::manipulator
