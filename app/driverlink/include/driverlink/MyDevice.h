#pragma once
// The device client as the user interface sees it. Results: open and isOpen
// are plain truth values; the request operations answer -1 when no handle is
// held (nothing was sent) and -2 when the driver failed the request, and
// succeed with 0 (deviceRequest, rawControlTransfer) or 1 (controlRequest).
#include <cstdint>

namespace headset::driverlink {

class MyDevice {
public:
    virtual ~MyDevice() = default;
    virtual bool open() = 0;
    // Nonzero when a held handle was closed, 0 when there was none.
    virtual int close() = 0;
    virtual bool isOpen() = 0;
    // IOCTL_DEVICE_CHANNEL with the caller's buffers.
    virtual int deviceRequest(const void* request, uint32_t requestSize, void* response, uint32_t responseSize) = 0;
    // IOCTL_CONTROL with the caller's buffers.
    virtual int controlRequest(const void* request, uint32_t requestSize, void* response, uint32_t responseSize) = 0;
    // A CHANNEL_RAW_CONTROL transfer. `data` is at least 256 bytes: its first
    // 64 bytes are the host-to-device data stage, and the whole buffer
    // receives the response (a device-to-host transfer's bytes from byte 0).
    // Only the low byte of `direction` counts; nonzero is device-to-host.
    virtual int rawControlTransfer(uint32_t function, uint32_t request, uint32_t value, uint32_t index,
                                   uint32_t length, uint8_t* data, uint32_t direction) = 0;
};

} // namespace headset::driverlink
