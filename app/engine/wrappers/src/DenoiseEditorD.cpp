/*
 * Only passes the D processor on to the shared de-noise editor.
 */
#include "wrappers/DenoiseEditorD.h"

#include "wrappers/DenoisePluginD.h"

namespace wrappers {

DenoiseEditorD::DenoiseEditorD(DenoisePluginD& p) : DenoiseEditor(p) {}

} // namespace wrappers
