#pragma once
// Synchronous USB requests on top of the asynchronous device interface:
// submit, wait for the completion at most the time-out, and on time-out
// cancel and wait until the request has really completed. Only below
// dispatch level; a caller at dispatch level gets STATUS_ACCESS_DENIED.
#include <cstdint>

#include "kernel/UsbDevice.h"

namespace headset::driver {

class UsbRequestSender {
public:
    explicit UsbRequestSender(kernel::UsbDevice& device) : device_(device) {}

    // timeoutMs 0 = wait as long as it takes.
    protocol::NtStatus control(kernel::UsbControlTransfer& transfer, uint32_t timeoutMs);
    // Convenience for a class or vendor request with a data stage in `data`.
    protocol::NtStatus control(const kernel::UsbSetupPacket& setup, uint8_t* data, uint32_t timeoutMs,
                               uint32_t* actualLength = nullptr);
    protocol::NtStatus getDescriptor(uint8_t type, uint8_t index, uint8_t* out, uint16_t length,
                                     uint32_t* actualLength);

    kernel::UsbDevice& device() { return device_; }

private:
    kernel::UsbDevice& device_;
};

} // namespace headset::driver
