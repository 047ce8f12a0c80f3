#pragma once
// IOCTL_CONTROL: settings, switches, volumes and state queries. Every sub-command succeeds whether or not its value was accepted; only short buffers and a failed vendor read are refused.
#include "kernel/IoRequest.h"

namespace headset::driver {

class DeviceContext;

protocol::NtStatus handleControlRequest(DeviceContext& device, kernel::IoRequest& request);

} // namespace headset::driver
