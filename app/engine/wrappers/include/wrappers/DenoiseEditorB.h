#pragma once

#include "wrappers/DenoiseEditor.h"

namespace wrappers {

class DenoisePluginB;

// The editor of a "降噪B" node: threshold and strength of de-noise component 2.
class DenoiseEditorB final : public DenoiseEditor {
public:
    explicit DenoiseEditorB(DenoisePluginB& processor);
};

} // namespace wrappers
