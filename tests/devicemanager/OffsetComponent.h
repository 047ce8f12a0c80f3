#pragma once
// A component instance for the manager's tests: adds `offset` to every
// sample it processes (so a pass through it shows), counts its passes and
// remembers the last rate and block size it was prepared with. Processing
// neither allocates nor locks.
#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "StandInInstance.h"
#include "components/ComponentPlugins.h"

namespace headset::devicemanager_test {

class OffsetComponent final : public testsupport::StandInInstance {
public:
    explicit OffsetComponent(juce::String name) : StandInInstance(std::move(name)) {}

    void prepareToPlay(double rate, int block) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;

    std::atomic<float> offset{1.0f};
    std::atomic<int> passes{0}, prepares{0};
    std::atomic<double> preparedRate{0};
    std::atomic<int> preparedBlock{0}, lastChannels{0};
};

// A holder with offset components in the EQ and de-noise 4 slots (the ones
// the manager drives), except those listed as missing.
std::unique_ptr<components::ComponentPlugins> makeOffsetHolder(std::vector<components::ComponentSlot> missing = {});

OffsetComponent* offsetComponent(components::ComponentPlugins& holder, components::ComponentSlot slot);

} // namespace headset::devicemanager_test
