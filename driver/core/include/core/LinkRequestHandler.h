#pragma once
// IOCTL_ASIO_LINK: the application's audio link (open, close, read, write, watch, start, stop). LINK_WATCH is parked and returns STATUS_PENDING; it completes only when cancelled.
#include "kernel/IoRequest.h"

namespace headset::driver {

class DeviceContext;

protocol::NtStatus handleLinkRequest(DeviceContext& device, kernel::IoRequest& request);

} // namespace headset::driver
