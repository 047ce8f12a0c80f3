#pragma once
// The USB device as the driver sees it through its bus driver: control
// transfers on endpoint 0, configuration and interface selection, pipe reset
// and isochronous transfers. A software headset, a libusb device or the
// Windows USB stack can stand behind it.
//
// Transfers are asynchronous and complete exactly once through their
// completion callback, which may run before submit returns (immediate
// failure, or a backend that answers at once) or later on the backend's
// clock thread at dispatch level. A cancelled transfer completes with
// STATUS_CANCELLED; after surprise removal every transfer completes with
// STATUS_DEVICE_NOT_CONNECTED. Transfer objects belong to the caller and must
// stay alive until their completion has run.
#include <cstdint>

#include "protocol/NtStatus.h"

namespace headset::kernel {

using protocol::NtStatus;

// Standard USB setup packet (bmRequestType, bRequest, wValue, wIndex, wLength).
struct UsbSetupPacket {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

namespace usb {
// bmRequestType bits.
constexpr uint8_t kDirectionIn = 0x80;
constexpr uint8_t kTypeStandard = 0x00;
constexpr uint8_t kTypeClass = 0x20;
constexpr uint8_t kTypeVendor = 0x40;
constexpr uint8_t kRecipientDevice = 0x00;
constexpr uint8_t kRecipientInterface = 0x01;
constexpr uint8_t kRecipientEndpoint = 0x02;
constexpr uint8_t kRecipientOther = 0x03;
// Standard requests and descriptor types.
constexpr uint8_t kGetDescriptor = 0x06;
constexpr uint8_t kDescriptorDevice = 0x01;
constexpr uint8_t kDescriptorConfiguration = 0x02;
constexpr uint8_t kDescriptorInterface = 0x04;
constexpr uint8_t kDescriptorEndpoint = 0x05;
constexpr uint8_t kDescriptorClassInterface = 0x24;
constexpr uint8_t kDescriptorClassEndpoint = 0x25;
// USB Audio Class 1.0 requests and control selectors.
constexpr uint8_t kAudioSetCur = 0x01;
constexpr uint8_t kAudioGetCur = 0x81;
constexpr uint8_t kAudioGetMin = 0x82;
constexpr uint8_t kAudioGetMax = 0x83;
constexpr uint8_t kAudioGetRes = 0x84;
constexpr uint8_t kSamplingFrequencyControl = 0x01; // endpoint control, wValue high byte
constexpr uint8_t kVolumeControl = 0x02;            // feature unit control, wValue high byte
constexpr uint8_t kEndpointAddressIn = 0x80;
} // namespace usb

enum class UsbEndpointType : uint8_t { Control = 0,
                                       Isochronous = 1,
                                       Bulk = 2,
                                       Interrupt = 3 };

struct UsbPipeInfo {
    uint8_t endpointAddress = 0; // bit 7 set = IN
    UsbEndpointType type = UsbEndpointType::Control;
    uint16_t maximumPacketSize = 0;
    uint8_t interval = 0;
};

constexpr uint32_t kMaxPipesPerInterface = 4;

struct UsbInterfaceSelection {
    uint8_t interfaceNumber = 0;
    uint8_t alternateSetting = 0;
    uint32_t pipeCount = 0;
    UsbPipeInfo pipes[kMaxPipesPerInterface]{};
};

struct UsbControlTransfer {
    UsbSetupPacket setup{};
    uint8_t* data = nullptr; // setup.length bytes (in or out by bit 7 of requestType)
    NtStatus status = NtStatus::Pending;
    uint32_t actualLength = 0; // bytes moved in the data stage
    void (*completion)(UsbControlTransfer&, void* context) = nullptr;
    void* context = nullptr;
    uintptr_t backendState[2]{}; // owned by the backend while in flight
};

// Up to ten packets per request; a packet is one 1 ms frame at full speed.
constexpr uint32_t kMaxIsochronousPackets = 10;

struct UsbIsochronousPacket {
    uint32_t offset = 0; // into the transfer buffer
    uint32_t length = 0; // OUT: bytes to send; IN: bytes received (set by the backend)
    NtStatus status = NtStatus::Success;
};

struct UsbIsochronousTransfer {
    uint8_t endpointAddress = 0; // IN when bit 7 is set
    bool shortTransferOk = true;
    uint8_t* buffer = nullptr;
    uint32_t bufferLength = 0;
    uint32_t transferLength = 0; // IN: set by the backend to the bytes received
    uint32_t packetCount = 0;
    UsbIsochronousPacket packets[kMaxIsochronousPackets]{};
    NtStatus status = NtStatus::Pending;
    uint32_t startFrame = 0; // set by the backend: first frame used
    void (*completion)(UsbIsochronousTransfer&, void* context) = nullptr;
    void* context = nullptr;
    uintptr_t backendState[2]{};
};

class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    virtual NtStatus submitControl(UsbControlTransfer& transfer) = 0;
    virtual void cancelControl(UsbControlTransfer& transfer) = 0;

    // Selects configuration `configurationValue` with the listed interfaces
    // (all in alternate setting 0 afterwards); 0 unconfigures the device.
    virtual NtStatus selectConfiguration(uint8_t configurationValue, const uint8_t* interfaceNumbers,
                                         uint32_t interfaceCount) = 0;
    virtual NtStatus selectInterface(uint8_t interfaceNumber, uint8_t alternateSetting,
                                     UsbInterfaceSelection& out) = 0;
    virtual NtStatus resetPipe(uint8_t endpointAddress) = 0;

    // The transfer's packets are scheduled in consecutive frames after every
    // transfer already queued on the same endpoint ("as soon as possible").
    virtual NtStatus submitIsochronous(UsbIsochronousTransfer& transfer) = 0;
    virtual void cancelIsochronous(UsbIsochronousTransfer& transfer) = 0;

    virtual uint32_t currentFrameNumber() = 0;
};

} // namespace headset::kernel
