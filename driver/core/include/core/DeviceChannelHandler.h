#pragma once
// IOCTL_DEVICE_CHANNEL: raw control transfers to the headset, the routing matrix, and the interrupt pipes this driver never configures.
#include "kernel/IoRequest.h"

namespace headset::driver {

class DeviceContext;

protocol::NtStatus handleDeviceChannelRequest(DeviceContext& device, kernel::IoRequest& request);

} // namespace headset::driver
