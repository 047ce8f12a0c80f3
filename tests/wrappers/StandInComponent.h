#pragma once

#include "StandInInstance.h"
#include "components/ComponentPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace headset::wrappers_test {

// A component instance that logs what it is asked to do: "prepare <rate>
// <block>", "process <channels> <samples>". Processing adds `offset` to every
// sample, so a pass through it is visible. State is one byte string. It has
// `numParameters` parameters, each starting at 0.5.
class StandInComponent final : public testsupport::StandInInstance {
public:
    StandInComponent(std::string name, std::vector<std::string>& log, int numParameters = 8);

    void prepareToPlay(double rate, int block) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void getStateInformation(juce::MemoryBlock& block) override { block.replaceAll(state.data(), state.size()); }
    void setStateInformation(const void* data, int size) override {
        state.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }

    float offset = 1.0f;
    std::string state;

private:
    std::string label; // as it appears in the log
    std::vector<std::string>& log;
};

// A holder whose slots are stand-ins named after the slot ("voice", "eq",
// "dn1" .. "dn4"), except the slots listed as missing.
std::unique_ptr<components::ComponentPlugins> makeHolder(std::vector<std::string>& log,
                                                         std::vector<components::ComponentSlot> missing = {},
                                                         int numParameters = 8);

StandInComponent& standIn(components::ComponentPlugins& holder, components::ComponentSlot slot);

} // namespace headset::wrappers_test
