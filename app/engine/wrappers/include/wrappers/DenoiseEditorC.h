#pragma once

#include "wrappers/DenoiseEditor.h"

namespace wrappers {

class DenoisePluginC;

// The editor of a "降噪C" node: threshold and strength of de-noise component 3.
class DenoiseEditorC final : public DenoiseEditor {
public:
    explicit DenoiseEditorC(DenoisePluginC& processor);
};

} // namespace wrappers
