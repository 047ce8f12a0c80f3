#pragma once
// Everything the driver keeps per headset, created at device add and freed
// with the device. Ownership of each field is noted beside it.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/DeviceProperties.h"
#include "core/DeviceStreaming.h"
#include "core/LinkService.h"
#include "core/MixerSettings.h"
#include "core/SettingsRecord.h"
#include "core/UsbRequestSender.h"
#include "kernel/SpinLock.h"
#include "kernel/UsbDevice.h"
#include "protocol/RoutingMatrix.h"

namespace headset::driver {

class Driver;

// The isochronous pipes found at start; absent pipes stay absent and nothing
// is ever sent on them.
struct StreamingPipes {
    bool inPresent = false;
    uint8_t inAddress = 0;
    uint16_t inMaxPacket = 0;
    bool outPresent = false;
    uint8_t outAddress = 0;
    uint16_t outMaxPacket = 0;
};

class DeviceContext {
public:
    DeviceContext(Driver& driver, kernel::UsbDevice& usb, DeviceProperties properties);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    Driver& driver() { return driver_; }
    kernel::UsbDevice& usb() { return usb_; }
    UsbRequestSender& requests() { return requests_; }
    const DeviceProperties& properties() const { return properties_; }

    // USB identity and pipes: written by the start sequence (passive level,
    // serialised by plug and play), read by everything after it.
    uint16_t vendorId() const { return vendorId_; }
    uint16_t productId() const { return productId_; }
    bool singleInterface() const { return singleInterface_; }
    const StreamingPipes& pipes() const { return pipes_; }
    void setIdentity(uint16_t vendorId, uint16_t productId) { vendorId_ = vendorId, productId_ = productId; }
    void setSingleInterface(bool single) { singleInterface_ = single; }
    StreamingPipes& mutablePipes() { return pipes_; }

    // Live stream configuration; single aligned words.
    std::atomic<int32_t> currentRate{44100};
    std::atomic<int32_t> usbBuffer{4};
    std::atomic<int32_t> asioBuffer{32};
    std::atomic<bool> stopped{false};

    MixerSettings mixer;   // live volumes and switches
    SettingsRecord record; // as loaded at start; plug and play serialises access
    LinkService link;
    DeviceStreaming streaming;

    // The routing matrix; its lock is held only for a copy in or out.
    kernel::SpinLock matrixLock;
    protocol::RoutingMatrix matrix;

    // Serialises stream reconfiguration (rate change, stop/start from control
    // requests) at passive level; stands for the device's control mutex.
    std::mutex controlMutex;

    bool shutdownRegistered = false;

private:
    Driver& driver_;
    kernel::UsbDevice& usb_;
    UsbRequestSender requests_;
    DeviceProperties properties_;
    uint16_t vendorId_ = 0;
    uint16_t productId_ = 0;
    bool singleInterface_ = false;
    StreamingPipes pipes_;
};

} // namespace headset::driver
