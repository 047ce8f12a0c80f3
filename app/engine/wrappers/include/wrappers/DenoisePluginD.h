#pragma once

#include "wrappers/ComponentForwarder.h"

namespace wrappers {

// "降噪D": mono in, mono out, forwards to de-noise component 4.
class DenoisePluginD final : public ComponentForwarder {
public:
    explicit DenoisePluginD(components::ComponentPlugins& holder = components::ComponentPlugins::instance());

    juce::AudioProcessorEditor* createEditor() override; // a DenoiseEditorD
};

} // namespace wrappers
