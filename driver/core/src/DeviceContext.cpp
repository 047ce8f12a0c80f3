/*
 * Builds the per-device state and tears it down in order: first it leaves the driver's shutdown
 * list, then it stops the engines, then it closes the link.
 */
#include "core/DeviceContext.h"

#include "core/Driver.h"

namespace headset::driver {

DeviceContext::DeviceContext(Driver& driver, kernel::UsbDevice& usb, DeviceProperties properties)
    : streaming(*this), driver_(driver), usb_(usb), requests_(usb), properties_(std::move(properties)) {}

DeviceContext::~DeviceContext() {
    driver_.unregisterShutdown(*this);
    streaming.stopEngines();
    link.closeLink();
}

} // namespace headset::driver
