/*
 * Instantiates the four de-noise processors here, once, matching the extern declarations that keep
 * other files from compiling them.
 */
#include "wrappers/DenoisePlugin.h"

namespace headset::wrappers {

template class DenoisePlugin<components::ComponentSlot::denoise1>;
template class DenoisePlugin<components::ComponentSlot::denoise2>;
template class DenoisePlugin<components::ComponentSlot::denoise3>;
template class DenoisePlugin<components::ComponentSlot::denoise4>;

} // namespace headset::wrappers
