#pragma once

#include "wrappers/ComponentForwarder.h"

namespace headset::wrappers {

// "另类变声": stereo in, stereo out, forwards to the voice-changer component.
// Its editor is the component's own.
class MpPlugin final : public ComponentForwarder {
public:
    explicit MpPlugin(components::ComponentPlugins& holder = components::ComponentPlugins::instance());

    // The component's own editor, or nullptr while the slot is empty.
    juce::AudioProcessorEditor* createEditor() override;
};

} // namespace headset::wrappers
