/*
 * Applies a new sample rate to the headset and records it. changeSampleRate checks the rate and
 * holds controlMutex while it stores the rate in currentRate, in the persisted settings and in the
 * record. If the link runs at a different rate, it retunes the link and closes it. On devices with
 * separate streaming interfaces it then stops the engines, sends the rate to each present
 * streaming endpoint, restarts the engines and swaps the main filter. The engines are stopped
 * before the rate request is sent.
 */
#include "core/SampleRate.h"

#include "core/DeviceContext.h"
#include "core/Driver.h"

namespace headset::driver {

namespace usb = headset::kernel::usb;

namespace {
constexpr uint32_t kRateRequestTimeoutMs = 1000;
}

// Sends one class SET_CUR sampling-frequency request to each endpoint marked present. The rate
// goes as three little-endian bytes, so 48000 (0x00BB80) becomes {0x80, 0xBB, 0x00}. The result of
// each request is not checked.
void sendSampleRate(DeviceContext& device, int32_t rate) {
    const StreamingPipes& pipes = device.pipes();
    const struct {
        bool present;
        uint8_t address;
    } endpoints[] = {{pipes.outPresent, pipes.outAddress}, {pipes.inPresent, pipes.inAddress}};
    for (const auto& ep : endpoints) {
        if (!ep.present) continue;
        uint8_t data[3] = {static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8),
                           static_cast<uint8_t>(rate >> 16)};
        kernel::UsbSetupPacket setup;
        setup.requestType = usb::kTypeClass | usb::kRecipientEndpoint;
        setup.request = usb::kAudioSetCur;
        setup.value = static_cast<uint16_t>(usb::kSamplingFrequencyControl << 8);
        setup.index = ep.address;
        setup.length = sizeof data;
        device.requests().control(setup, data, kRateRequestTimeoutMs);
    }
}

bool changeSampleRate(DeviceContext& device, int64_t requested) {
    if (!isValidRate(requested)) return false;
    const int32_t rate = static_cast<int32_t>(requested);
    std::lock_guard<std::mutex> guard(device.controlMutex);
    // Asking for the current rate again returns false before anything is written, so repeated
    // requests cost nothing.
    if (rate == device.currentRate.load()) return false;

    device.currentRate = rate;
    device.driver().settings().writeRate(rate);
    device.record[Setting::Rate] = rate;

    // The link is closed only when its own rate differs, so a link already at this rate keeps
    // running.
    if (device.link.rate() != rate) {
        device.link.setRate(rate);
        device.link.closeLink();
    }
    // A single-interface device has no streaming pipes to tell, so the call ends here with the
    // rate stored.
    if (device.singleInterface()) return true;

    device.streaming.stopEngines();
    sendSampleRate(device, rate);
    device.streaming.startEngines();
    device.streaming.replaceMainFilter(rate);
    return true;
}

} // namespace headset::driver
