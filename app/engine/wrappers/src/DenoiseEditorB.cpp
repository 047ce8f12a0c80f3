/*
 * Only passes the B processor on to the shared de-noise editor.
 */
#include "wrappers/DenoiseEditorB.h"

#include "wrappers/DenoisePluginB.h"

namespace wrappers {

DenoiseEditorB::DenoiseEditorB(DenoisePluginB& p) : DenoiseEditor(p) {}

} // namespace wrappers
