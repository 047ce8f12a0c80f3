/*
 * Provides a processor that adds its offset to every sample of every channel and counts its
 * prepares and passes. Helpers build a component holder whose factory creates such processors only
 * for the EQ and de-noise 4 slots, and look them up again by slot.
 */
#include "OffsetComponent.h"

#include <algorithm>

namespace headset::devicemanager_test {

void OffsetComponent::prepareToPlay(double rate, int block) {
    preparedRate = rate;
    preparedBlock = block;
    ++prepares;
}

void OffsetComponent::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    const float add = offset.load();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch) {
        float* samples = buffer.getWritePointer(ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i) samples[i] += add;
    }
    lastChannels = buffer.getNumChannels();
    ++passes;
}

std::unique_ptr<components::ComponentPlugins> makeOffsetHolder(std::vector<components::ComponentSlot> missing) {
    // Any other slot, or a driven slot listed in missing, makes the factory return nullptr. The EQ
    // instance is named "eq" and the de-noise 4 one "dn4".
    auto factory = [missing](components::ComponentSlot slot, const juce::PluginDescription&, double,
                             int) -> std::unique_ptr<juce::AudioPluginInstance> {
        const bool driven = slot == components::ComponentSlot::eq || slot == components::ComponentSlot::denoise4;
        if (!driven || std::find(missing.begin(), missing.end(), slot) != missing.end()) return nullptr;
        return std::make_unique<OffsetComponent>(slot == components::ComponentSlot::eq ? "eq" : "dn4");
    };
    auto holder = std::make_unique<components::ComponentPlugins>(factory);
    holder->loadComponentPlugins(juce::File("/nowhere"));
    return holder;
}

OffsetComponent* offsetComponent(components::ComponentPlugins& holder, components::ComponentSlot slot) {
    // dynamic_cast yields nullptr when the slot's instance is not an OffsetComponent.
    return dynamic_cast<OffsetComponent*>(holder.get(slot));
}

} // namespace headset::devicemanager_test
