/*
 * Only passes the C processor on to the shared de-noise editor.
 */
#include "wrappers/DenoiseEditorC.h"

#include "wrappers/DenoisePluginC.h"

namespace wrappers {

DenoiseEditorC::DenoiseEditorC(DenoisePluginC& p) : DenoiseEditor(p) {}

} // namespace wrappers
