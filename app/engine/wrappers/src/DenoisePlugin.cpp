#include "wrappers/DenoisePlugin.h"

namespace wrappers {

template class DenoisePlugin<components::ComponentSlot::denoise1>;
template class DenoisePlugin<components::ComponentSlot::denoise2>;
template class DenoisePlugin<components::ComponentSlot::denoise3>;
template class DenoisePlugin<components::ComponentSlot::denoise4>;

} // namespace wrappers
