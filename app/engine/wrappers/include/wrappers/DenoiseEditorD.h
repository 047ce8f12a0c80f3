#pragma once

#include "wrappers/DenoiseEditor.h"

namespace wrappers {

class DenoisePluginD;

// The editor of a "降噪D" node: threshold and strength of de-noise component 4.
class DenoiseEditorD final : public DenoiseEditor {
public:
    explicit DenoiseEditorD(DenoisePluginD& processor);
};

} // namespace wrappers
