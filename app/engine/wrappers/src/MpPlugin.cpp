/*
 * Builds the voice-changer forwarder on stereo buses and hands out the slot component's own
 * editor, or none while the slot is empty.
 */
#include "wrappers/MpPlugin.h"

#include "wrappers/WrapperTexts.h"

namespace headset::wrappers {

MpPlugin::MpPlugin(components::ComponentPlugins& holder)
    : ComponentForwarder(stereoBuses(), holder, components::ComponentSlot::voiceChanger, voiceChangerName()) {
}

juce::AudioProcessorEditor* MpPlugin::createEditor() {
    auto* c = component();
    return c != nullptr ? c->createEditor() : nullptr;
}

} // namespace headset::wrappers
