#pragma once
// A component instance for the manager's tests: adds `offset` to every
// sample it processes (so a pass through it shows), counts its passes and
// remembers the last rate and block size it was prepared with. Processing
// neither allocates nor locks.
#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "components/ComponentPlugins.h"

namespace devicemanager_test {

class OffsetComponent final : public juce::AudioPluginInstance {
public:
    explicit OffsetComponent(juce::String name);

    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = name; }
    const juce::String getName() const override { return name; }
    void prepareToPlay(double rate, int block) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    std::atomic<float> offset{1.0f};
    std::atomic<int> passes{0}, prepares{0};
    std::atomic<double> preparedRate{0};
    std::atomic<int> preparedBlock{0}, lastChannels{0};

private:
    const juce::String name;
};

// A holder with offset components in the EQ and de-noise 4 slots (the ones
// the manager drives), except those listed as missing.
std::unique_ptr<components::ComponentPlugins> makeOffsetHolder(std::vector<components::ComponentSlot> missing = {});

OffsetComponent* offsetComponent(components::ComponentPlugins& holder, components::ComponentSlot slot);

} // namespace devicemanager_test
