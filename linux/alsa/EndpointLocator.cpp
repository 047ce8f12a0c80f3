/*
 * Turns a published device into an Endpoint: locate takes the first device in the runtime folder,
 * and describe checks it has streaming and control sockets, then asks the control socket once for
 * the device state, giving up after two seconds. Rate and block size come from that state; each
 * failure returns false with a readable reason.
 */
#include "EndpointLocator.h"

#include <cstdlib>

#include "discovery/DeviceFolders.h"
#include "discovery/HostClient.h"
#include "protocol/ControlCodes.h"
#include "protocol/RequestLayouts.h"

namespace headset::alsaplugin {

namespace {

// USB audio runs 1 ms frames; a block is "usbbuf" of them. At 44.1 kHz a
// frame carries 44 or 45 sample frames, hence the rounding up.
uint32_t blockFrames(uint32_t rate, uint32_t usbBuffer) { return (rate + 999) / 1000 * usbBuffer; }

// A fresh control connection per call; false when no reply arrives within timeoutMs, the status is
// not success, or the state does not decode.
bool deviceState(const std::string& controlSocket, protocol::DeviceState& state, int timeoutMs, std::string& error) {
    discovery::HostClient control;
    if (!control.connect(controlSocket, error)) return false;
    discovery::Completion reply;
    if (!control.deviceControl(protocol::IOCTL_CONTROL, protocol::makeGet(protocol::GetCommand::GET_DEVICE_STATE),
                               protocol::kApplicationRequestBytes, reply, timeoutMs)) {
        error = "the driver host does not answer on " + controlSocket;
        return false;
    }
    if (!protocol::isSuccess(reply.status) ||
        !state.decode(protocol::WireReader(reply.output.data(), reply.output.size()))) {
        error = std::string("the driver refused the device state: ") + protocol::statusName(reply.status);
        return false;
    }
    return true;
}

} // namespace

std::string EndpointLocator::runtimeDir(const std::string& configured) {
    return configured.empty() ? discovery::defaultRuntimeDir() : configured;
}

bool EndpointLocator::locate(const std::string& runtimeDir, Endpoint& out, std::string& error) {
    const auto devices = discovery::driverDevices(runtimeDir);
    if (devices.empty()) {
        error = "no headset: the driver host brimvolta-velorcn publishes none in " +
                discovery::publishRoot(runtimeDir) + " (is it running?)";
        return false;
    }
    // Only the first device is described; any further published devices are ignored.
    return describe(devices.front(), out, error);
}

bool EndpointLocator::describe(const discovery::PublishedDevice& d, Endpoint& out, std::string& error) {
    // Cleared first so nothing from an earlier call remains.
    out = {};
    out.deviceFolder = d.folder;
    out.mainSocket = d.mainSocket();
    out.controlSocket = d.controlSocket();
    if (out.mainSocket.empty() || out.controlSocket.empty()) {
        error = "the device in " + d.folder + " has no streaming interface";
        return false;
    }
    protocol::DeviceState state;
    if (!deviceState(out.controlSocket, state, 2000, error)) return false;
    if (state.sampleRate == 0 || state.usbBuffer == 0) {
        error = "the headset is stopped (no rate or block size)";
        return false;
    }
    out.rate = state.sampleRate;
    // For example, 44100 Hz with a USB buffer of 10 gives (44100 + 999) / 1000 = 45 frames per
    // millisecond, times 10 = 450.
    out.blockFrames = blockFrames(state.sampleRate, state.usbBuffer);
    return true;
}

} // namespace headset::alsaplugin
