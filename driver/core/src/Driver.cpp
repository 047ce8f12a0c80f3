/*
 * Takes a device through its start, stop, removal and power events, and routes its device-control
 * requests. startDevice loads saved settings, sends the rate, aligns the link, creates filters and
 * engines, and registers the device for shutdown. Stopping, removal and shutdown save the mixer
 * state and stop streaming. deviceControl sends the three private codes to their handlers and
 * every other code to classDispatch_.
 */
#include "core/Driver.h"

#include <algorithm>

#include "core/ControlRequestHandler.h"
#include "core/DeviceChannelHandler.h"
#include "core/DeviceContext.h"
#include "core/DisplayNameWriter.h"
#include "core/LinkRequestHandler.h"
#include "core/ModelTraits.h"
#include "core/SampleRate.h"
#include "core/StartSequence.h"
#include "protocol/ControlCodes.h"

namespace headset::driver {

using protocol::NtStatus;

namespace {

// The default class dispatch rejects any other control code.
NtStatus noClassDispatch(DeviceContext&, kernel::IoRequest&) { return NtStatus::InvalidDeviceRequest; }

void saveSettings(DeviceContext& device) {
    device.mixer.copyToRecord(device.record);
    device.driver().settings().save(device.record);
}

void stopStreaming(DeviceContext& device) {
    device.stopped = true;
    device.streaming.stopEngines();
}

std::string clipPath(std::string_view path) {
    // The path is kept in a fixed 2000-byte buffer with its terminator.
    return std::string(path.substr(0, Driver::kRegistryPathBytes - 1));
}

} // namespace

Driver::Driver(kernel::RegistryHive& hive, std::string_view registryPath)
    : hive_(hive), registryPath_(clipPath(registryPath)), settings_(hive, registryPath_), classDispatch_(noClassDispatch) {}

Driver::~Driver() = default;

std::unique_ptr<DeviceContext> Driver::addDevice(kernel::UsbDevice& usb, DeviceProperties properties) {
    return std::make_unique<DeviceContext>(*this, usb, std::move(properties));
}

NtStatus Driver::startDevice(DeviceContext& device) {
    configureUsb(device);

    writeDisplayName(hive_, device.properties(), modelTraits(device.vendorId(), device.productId()).displayName);

    // The record is loaded before the mixer and the device's rate and buffer values are set,
    // because all of them are read from it.
    device.record = settings_.load();
    const SettingsRecord& r = device.record;
    device.mixer.applyFromRecord(r);
    device.currentRate = r[Setting::Rate];
    device.usbBuffer = r[Setting::UsbBuf];
    device.asioBuffer = r[Setting::AsioBuf];

    if (!device.singleInterface()) {
        sendSampleRate(device, device.currentRate);
        // The link is closed only when its rate or ASIO buffer differs; the USB level is passed on
        // without closing it.
        if (device.link.rate() != device.currentRate) {
            device.link.setRate(device.currentRate);
            device.link.closeLink();
        }
        if (device.link.asioBuffer() != device.asioBuffer) {
            device.link.setAsioBuffer(device.asioBuffer);
            device.link.closeLink();
        }
        device.link.setUsbBufferLevel(device.usbBuffer);
        device.streaming.createMainFilter(device.currentRate);
    }
    // The control filter and the engines are created even for single-interface devices, but only
    // other devices get the main filter and started engines.
    device.streaming.createControlFilter();
    device.streaming.createEngines();
    if (!device.singleInterface()) device.streaming.startEngines();

    std::lock_guard<std::mutex> guard(shutdownLock_);
    // shutdownRegistered keeps a restarted device from being listed twice.
    if (!device.shutdownRegistered) {
        shutdownList_.push_back(&device);
        device.shutdownRegistered = true;
    }
    return NtStatus::Success;
}

void Driver::stopDevice(DeviceContext& device) {
    saveSettings(device);
    stopStreaming(device);
}

void Driver::removeDevice(DeviceContext& device) {
    stopDevice(device);
    device.streaming.disableFilters();
}

void Driver::surpriseRemoval(DeviceContext& device) {
    stopDevice(device);
    device.streaming.disableFilters();
}

void Driver::queryCapabilities(DeviceCapabilities& caps) { caps.surpriseRemovalOk = true; }

void Driver::setPower(DeviceContext& device, PowerState state) {
    if (device.singleInterface()) return;
    // Returning to D0 resends the current rate before restarting the engines; any other state
    // stops them.
    if (state == PowerState::D0) {
        sendSampleRate(device, device.currentRate);
        device.streaming.startEngines();
    } else {
        device.streaming.stopEngines();
    }
}

NtStatus Driver::deviceControl(DeviceContext& device, kernel::IoRequest& request) {
    NtStatus status;
    switch (request.controlCode()) {
        case protocol::IOCTL_ASIO_LINK:
            status = device.singleInterface() ? NtStatus::Unsuccessful : handleLinkRequest(device, request);
            break;
        case protocol::IOCTL_DEVICE_CHANNEL: status = handleDeviceChannelRequest(device, request); break;
        case protocol::IOCTL_CONTROL: status = handleControlRequest(device, request); break;
        default: status = classDispatch_(device, request); break;
    }
    // A pending request is not completed here; any other status completes the request.
    if (status != NtStatus::Pending) request.complete(status);
    return status;
}

void Driver::shutdown() {
    // The list is copied under the lock, and the devices are saved and stopped outside it.
    std::vector<DeviceContext*> devices;
    {
        std::lock_guard<std::mutex> guard(shutdownLock_);
        devices = shutdownList_;
    }
    for (DeviceContext* d : devices) {
        saveSettings(*d);
        stopStreaming(*d);
    }
}

void Driver::unregisterShutdown(DeviceContext& device) {
    std::lock_guard<std::mutex> guard(shutdownLock_);
    shutdownList_.erase(std::remove(shutdownList_.begin(), shutdownList_.end(), &device), shutdownList_.end());
    device.shutdownRegistered = false;
}

} // namespace headset::driver
