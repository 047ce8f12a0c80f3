/*
 * Only passes the A processor on to the shared de-noise editor.
 */
#include "wrappers/DenoiseEditorA.h"

#include "wrappers/DenoisePluginA.h"

namespace wrappers {

DenoiseEditorA::DenoiseEditorA(DenoisePluginA& p) : DenoiseEditor(p) {}

} // namespace wrappers
