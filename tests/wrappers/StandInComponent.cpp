#include "StandInComponent.h"

#include <algorithm>

namespace headset::wrappers_test {

namespace {

struct StandInEditor final : juce::AudioProcessorEditor {
    explicit StandInEditor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) { setSize(100, 50); }
};

} // namespace

// Parameters are numbered 0 to numParameters-1, so a count of 7 leaves index 7 absent.
StandInComponent::StandInComponent(std::string n, std::vector<std::string>& l, int numParameters)
    : StandInInstance(juce::String(n)), label(std::move(n)), log(l) {
    for (int i = 0; i < numParameters; ++i)
        addHostedParameter(std::make_unique<testsupport::StandInParameter>(i));
}

void StandInComponent::prepareToPlay(double rate, int block) {
    // The rate is truncated to int, so 48000.0 is logged as "48000".
    log.push_back(label + " prepare " + std::to_string(int(rate)) + " " + std::to_string(block));
}

void StandInComponent::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    log.push_back(label + " process " + std::to_string(buffer.getNumChannels()) + " " +
                  std::to_string(buffer.getNumSamples()));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.getWritePointer(ch)[i] += offset;
}

juce::AudioProcessorEditor* StandInComponent::createEditor() {
    return new StandInEditor(*this);
}

std::unique_ptr<components::ComponentPlugins> makeHolder(std::vector<std::string>& log,
                                                         std::vector<components::ComponentSlot> missing,
                                                         int numParameters) {
    auto factory = [&log, missing, numParameters](components::ComponentSlot slot, const juce::PluginDescription&,
                                                  double, int) -> std::unique_ptr<juce::AudioPluginInstance> {
        // Indexed by indexOf(slot), so this table's order must match the slot order that indexOf
        // gives.
        static const char* const names[] = {"voice", "eq", "dn1", "dn2", "dn3", "dn4"};
        if (std::find(missing.begin(), missing.end(), slot) != missing.end())
            return nullptr;
        return std::make_unique<StandInComponent>(names[components::indexOf(slot)], log, numParameters);
    };
    auto holder = std::make_unique<components::ComponentPlugins>(factory);
    holder->loadComponentPlugins(juce::File("/nowhere"));
    log.clear();
    return holder;
}

StandInComponent& standIn(components::ComponentPlugins& holder, components::ComponentSlot slot) {
    // A reference dynamic_cast throws std::bad_cast if the slot holds something other than a
    // StandInComponent.
    return dynamic_cast<StandInComponent&>(*holder.get(slot));
}

} // namespace headset::wrappers_test
