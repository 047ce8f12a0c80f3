#pragma once

#include "wrappers/ComponentForwarder.h"

namespace wrappers {

// "降噪C": mono in, mono out, forwards to de-noise component 3.
class DenoisePluginC final : public ComponentForwarder {
public:
    explicit DenoisePluginC(components::ComponentPlugins& holder = components::ComponentPlugins::instance());

    juce::AudioProcessorEditor* createEditor() override; // a DenoiseEditorC
};

} // namespace wrappers
