#pragma once

#include "wrappers/DenoiseEditor.h"

namespace wrappers {

class DenoisePluginA;

// The editor of a "降噪A" node: threshold and strength of de-noise component 1.
class DenoiseEditorA final : public DenoiseEditor {
public:
    explicit DenoiseEditorA(DenoisePluginA& processor);
};

} // namespace wrappers
