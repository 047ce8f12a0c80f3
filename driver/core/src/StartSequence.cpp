/*
 * Brings up the USB side of a device at start. It first reads the vendor and product ids from the
 * device descriptor. It then reads the configuration descriptor in two passes: a nine-byte header
 * for the total length, then the whole thing. The configuration is summarised and selected. With
 * fewer than two interfaces, the device is marked single-interface and interface 0, alternate 0,
 * is selected. Otherwise alternate 1 of interfaces 1 and 2 is selected, and their endpoints are
 * recorded in the pipes that sendSampleRate later addresses.
 */
#include "core/StartSequence.h"

#include <vector>

#include "core/ConfigurationDescriptor.h"
#include "core/DeviceContext.h"
#include "kernel/ExecutionLevel.h"
#include "kernel/KernelLog.h"

namespace headset::driver {

using protocol::NtStatus;
namespace usb = headset::kernel::usb;

namespace {

constexpr uint8_t kPlaybackInterface = 1;
constexpr uint8_t kCaptureInterface = 2;
constexpr uint8_t kStreamingAlternate = 1;

void readIdentity(DeviceContext& device) {
    // A standard USB device descriptor is 18 bytes; its vendor id is at bytes 8–9 and its product
    // id at bytes 10–11, both little-endian.
    uint8_t descriptor[18] = {};
    uint32_t got = 0;
    // A failed read, a short read or a wrong type byte only logs a warning; the identity then
    // stays unset and start-up continues.
    if (device.requests().getDescriptor(usb::kDescriptorDevice, 0, descriptor, sizeof descriptor, &got) !=
            NtStatus::Success ||
        got < sizeof descriptor || descriptor[1] != usb::kDescriptorDevice) {
        kernel::kernelLog(kernel::LogLevel::Warning, "device descriptor could not be read");
        return;
    }
    device.setIdentity(static_cast<uint16_t>(descriptor[8] | (descriptor[9] << 8)),
                       static_cast<uint16_t>(descriptor[10] | (descriptor[11] << 8)));
}

ConfigurationSummary readAndSelectConfiguration(DeviceContext& device) {
    uint8_t head[9] = {};
    uint32_t got = 0;
    if (device.requests().getDescriptor(usb::kDescriptorConfiguration, 0, head, sizeof head, &got) !=
            NtStatus::Success ||
        got < sizeof head)
        return {};
    // Bytes 2–3 of the header hold the total length of the configuration with all its interface
    // and endpoint descriptors.
    const uint16_t total = static_cast<uint16_t>(head[2] | (head[3] << 8));
    // A total shorter than the header itself is rejected before the buffer is allocated.
    if (total < sizeof head) return {};
    std::vector<uint8_t> full(total);
    if (device.requests().getDescriptor(usb::kDescriptorConfiguration, 0, full.data(), total, &got) !=
        NtStatus::Success)
        return {};
    // Only the bytes actually returned are summarised, which may be fewer than the total asked
    // for.
    ConfigurationSummary summary = summariseConfiguration(full.data(), got);
    // With no interfaces found, nothing is selected; configureUsb then falls back to
    // single-interface mode.
    if (summary.interfaceNumbers.empty()) return summary;
    // A failed selection is only logged; the summary is still returned and used.
    if (device.usb().selectConfiguration(summary.configurationValue, summary.interfaceNumbers.data(),
                                         static_cast<uint32_t>(summary.interfaceNumbers.size())) !=
        NtStatus::Success)
        kernel::kernelLog(kernel::LogLevel::Warning, "configuration %u could not be selected",
                          summary.configurationValue);
    return summary;
}

void takePipes(DeviceContext& device, const kernel::UsbInterfaceSelection& selection) {
    StreamingPipes& pipes = device.mutablePipes();
    // Bounded both by the reported count and by the fixed pipe array. A second pipe of the same
    // direction overwrites the first.
    for (uint32_t i = 0; i < selection.pipeCount && i < kernel::kMaxPipesPerInterface; ++i) {
        const auto& pipe = selection.pipes[i];
        if (pipe.endpointAddress & usb::kEndpointAddressIn) {
            pipes.inPresent = true;
            pipes.inAddress = pipe.endpointAddress;
            pipes.inMaxPacket = pipe.maximumPacketSize;
        } else {
            pipes.outPresent = true;
            pipes.outAddress = pipe.endpointAddress;
            pipes.outMaxPacket = pipe.maximumPacketSize;
        }
        // Pipe reset is a blocking request: only at passive or APC level.
        if (kernel::currentExecutionLevel() <= kernel::ExecutionLevel::Apc)
            device.usb().resetPipe(pipe.endpointAddress);
    }
}

} // namespace

void configureUsb(DeviceContext& device) {
    readIdentity(device);
    const ConfigurationSummary summary = readAndSelectConfiguration(device);

    kernel::UsbInterfaceSelection selection;
    // This also covers a failed configuration read, since an empty summary has zero interfaces. In
    // single-interface mode, changeSampleRate sends no endpoint requests.
    if (summary.interfaceNumbers.size() < 2) {
        device.setSingleInterface(true);
        device.usb().selectInterface(0, 0, selection);
        return;
    }
    for (uint8_t interface : {kPlaybackInterface, kCaptureInterface}) {
        // Cleared before each selection so that a failed select for interface 2 cannot carry over
        // the pipes of interface 1.
        selection = kernel::UsbInterfaceSelection{};
        if (device.usb().selectInterface(interface, kStreamingAlternate, selection) == NtStatus::Success)
            takePipes(device, selection);
        else
            kernel::kernelLog(kernel::LogLevel::Warning, "streaming interface %u could not be selected", interface);
    }
}

} // namespace headset::driver
