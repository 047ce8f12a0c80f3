#pragma once

#include "wrappers/ComponentForwarder.h"

namespace wrappers {

// "降噪B": mono in, mono out, forwards to de-noise component 2.
class DenoisePluginB final : public ComponentForwarder {
public:
    explicit DenoisePluginB(components::ComponentPlugins& holder = components::ComponentPlugins::instance());

    juce::AudioProcessorEditor* createEditor() override; // a DenoiseEditorB
};

} // namespace wrappers
