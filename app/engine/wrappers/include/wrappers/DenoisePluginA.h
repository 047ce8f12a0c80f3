#pragma once

#include "wrappers/ComponentForwarder.h"

namespace wrappers {

// "降噪A": mono in, mono out, forwards to de-noise component 1.
class DenoisePluginA final : public ComponentForwarder {
public:
    explicit DenoisePluginA(components::ComponentPlugins& holder = components::ComponentPlugins::instance());

    juce::AudioProcessorEditor* createEditor() override; // a DenoiseEditorA
};

} // namespace wrappers
