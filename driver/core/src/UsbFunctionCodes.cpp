/*
 * Turns a protocol request-function code into a USB bmRequestType byte. The byte is built from a
 * vendor or class type, a device, interface, endpoint or other recipient, and the direction bit
 * for device-to-host transfers.
 */
#include "core/UsbFunctionCodes.h"

#include "kernel/UsbDevice.h"
#include "protocol/ControlCodes.h"

namespace headset::driver {

namespace {

using protocol::UsbRequestFunction;
namespace usb = headset::kernel::usb;

struct FunctionMapping {
    UsbRequestFunction function;
    uint8_t typeAndRecipient;
};

constexpr FunctionMapping kFunctions[] = {
    {UsbRequestFunction::VendorDevice, usb::kTypeVendor | usb::kRecipientDevice},
    {UsbRequestFunction::VendorInterface, usb::kTypeVendor | usb::kRecipientInterface},
    {UsbRequestFunction::VendorEndpoint, usb::kTypeVendor | usb::kRecipientEndpoint},
    {UsbRequestFunction::VendorOther, usb::kTypeVendor | usb::kRecipientOther},
    {UsbRequestFunction::ClassDevice, usb::kTypeClass | usb::kRecipientDevice},
    {UsbRequestFunction::ClassInterface, usb::kTypeClass | usb::kRecipientInterface},
    {UsbRequestFunction::ClassEndpoint, usb::kTypeClass | usb::kRecipientEndpoint},
    {UsbRequestFunction::ClassOther, usb::kTypeClass | usb::kRecipientOther},
};

} // namespace

// A linear search over the eight mappings. An unknown code returns false and leaves requestType
// unchanged. There is no mapping for standard requests.
bool requestTypeForFunction(uint8_t function, bool deviceToHost, uint8_t& requestType) {
    for (const auto& f : kFunctions) {
        if (static_cast<uint8_t>(f.function) != function) continue;
        // The direction bit is added on top of type and recipient, for example class-interface
        // with deviceToHost set gives a device-to-host class request to an interface.
        requestType = static_cast<uint8_t>(f.typeAndRecipient | (deviceToHost ? usb::kDirectionIn : 0));
        return true;
    }
    return false;
}

} // namespace headset::driver
