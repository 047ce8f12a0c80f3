#pragma once
// Reads the driver's mixer state (switches and levels) through the device
// client: nothing when no handle is held, the request fails or the answer
// does not decode.
#include <optional>

#include "driverlink/MyDevice.h"
#include "protocol/RequestLayouts.h"

namespace headset::driverlink {

std::optional<protocol::MixerState> readMixerState(MyDevice& device);

} // namespace headset::driverlink
