/*
 * Serves IOCTL_CONTROL requests. Input word 0 chooses set or get, word 1 the sub-command, and
 * later words carry the arguments. Set commands change mixer switches and volumes, the rate, and
 * the ASIO and USB buffer sizes; they can also stop streaming, reset the link or do a short vendor
 * read. Get commands fill output words with device state, mixer state or the fixed identity block.
 * A buffer change is stored in the device, its settings record and the persisted settings, then
 * passed to the link.
 */
#include "core/ControlRequestHandler.h"

#include <algorithm>

#include "core/DeviceContext.h"
#include "core/Driver.h"
#include "core/SampleRate.h"
#include "core/UsbFunctionCodes.h"
#include "protocol/ControlCodes.h"

namespace headset::driver {

using protocol::ControlFamily;
using protocol::GetCommand;
using protocol::NtStatus;
using protocol::SetCommand;

namespace {

constexpr uint32_t kVendorReadTimeoutMs = 1000;

// GET_IDENTITY_BLOCK: fixed words naming this driver build.
constexpr uint32_t kIdentityBlock[11] = {
    0x4E434C56, // "VLCN"
    1,          // identity layout version
    1,
    0,
    0,  // driver version 1.0.0
    1,  // control protocol revision
    3,  // private control codes served
    6,  // channels per link frame
    16, // bits per sample
    protocol::kLinkReadMaxBytes,
    protocol::kLinkWriteMaxBytes,
};

// Pairs a set sub-command with the switch setting it writes. handleSet scans this table before its
// switch statement.
struct SwitchCommand {
    SetCommand command;
    Setting setting;
};
constexpr SwitchCommand kSwitchCommands[] = {
    {SetCommand::SET_MONITOR, Setting::SwitchMonitor},
    {SetCommand::SET_DODGE, Setting::SwitchDodge},
    {SetCommand::SET_PROCESS_MUSIC, Setting::SwitchProcessMusic},
    {SetCommand::SET_CLOSE_MIC, Setting::SwitchCloseMic},
    {SetCommand::SET_CLOSE_MUSIC, Setting::SwitchCloseMusic},
    {SetCommand::SET_CLOSE_LIVE, Setting::SwitchCloseLive},
    {SetCommand::SET_CLOSE_INREC, Setting::SwitchCloseInrec},
    {SetCommand::SET_MIC_6DB, Setting::SwitchMic6DB},
    {SetCommand::SET_LR_REVERSE, Setting::SwitchLrReverse},
};

// SET_VOLUME selectors 1..5.
constexpr Setting kVolumeSelectors[] = {Setting::Play12Vol, Setting::Play34Vol, Setting::PlayMainVol,
                                        Setting::RecMainVol, Setting::Rec12Vol};

// GET_MIXER_STATE word order.
constexpr Setting kMixerStateWords[] = {
    Setting::SwitchMonitor,
    Setting::SwitchDodge,
    Setting::Play12Vol,
    Setting::Play34Vol,
    Setting::PlayMainVol,
    Setting::RecMainVol,
    Setting::Rec12Vol,
    Setting::SwitchProcessMusic,
    Setting::SwitchCloseMic,
    Setting::SwitchCloseMusic,
    Setting::SwitchCloseLive,
    Setting::SwitchCloseInrec,
    Setting::SwitchMic6DB,
    Setting::SwitchLrReverse,
};

// Sizes that are invalid or unchanged are ignored. The link is given the new size and closed only
// when its own size differs; a link that already matches stays open.
void setAsioBuffer(DeviceContext& device, int64_t frames) {
    if (!isValidAsioBuffer(frames) || frames == device.asioBuffer.load()) return;
    const int32_t value = static_cast<int32_t>(frames);
    device.asioBuffer = value;
    device.record[Setting::AsioBuf] = value;
    device.driver().settings().writeAsioBuffer(value);
    if (device.link.asioBuffer() != value) {
        device.link.setAsioBuffer(value);
        device.link.closeLink();
    }
}

// Applies the same checks and storage as setAsioBuffer, but the link only learns the new level and
// is never closed here.
void setUsbBuffer(DeviceContext& device, int64_t level) {
    if (!isValidUsbBuffer(level) || level == device.usbBuffer.load()) return;
    const int32_t value = static_cast<int32_t>(level);
    device.usbBuffer = value;
    device.record[Setting::UsbBuf] = value;
    device.driver().settings().writeUsbBuffer(value);
    device.link.setUsbBufferLevel(value);
}

// Builds a control request from the input's function, request, value and index, reads
// kTransferBytes from the device, and returns the first four bytes.
NtStatus vendorRead(DeviceContext& device, kernel::IoRequest& request) {
    const auto in = request.input();
    uint8_t function = 0, bRequest = 0;
    uint16_t wValue = 0, wIndex = 0;
    in.u8(protocol::vendor_read::kFunction, function);
    in.u8(protocol::vendor_read::kRequest, bRequest);
    in.u16(protocol::vendor_read::kValue, wValue);
    in.u16(protocol::vendor_read::kIndex, wIndex);
    kernel::UsbSetupPacket setup;
    auto out = request.output();
    // The four result bytes are zeroed first, so a rejected function code leaves zeros rather than
    // earlier buffer contents.
    out.zero(0, 4);
    if (!requestTypeForFunction(function, true, setup.requestType)) return NtStatus::InvalidParameter;
    setup.request = bRequest;
    setup.value = wValue;
    setup.index = wIndex;
    setup.length = protocol::vendor_read::kTransferBytes;
    uint8_t data[protocol::vendor_read::kTransferBytes] = {};
    uint32_t received = 0;
    const NtStatus status = device.requests().control(setup, data, kVendorReadTimeoutMs, &received);
    // A failed read is reported as such rather than as four stale bytes.
    if (status != NtStatus::Success) return status;
    out.bytes(0, data, 4);
    return NtStatus::Success;
}

// Missing argument words read as 0, so a switch command sent without a value sets that switch to
// 0.
NtStatus handleSet(DeviceContext& device, kernel::IoRequest& request, uint32_t sub) {
    const auto in = request.input();
    const uint32_t arg2 = in.wordOr(2, 0);
    const uint32_t arg3 = in.wordOr(3, 0);
    for (const auto& s : kSwitchCommands)
        if (static_cast<uint32_t>(s.command) == sub) {
            device.mixer.set(s.setting, arg2);
            return NtStatus::Success;
        }
    switch (static_cast<SetCommand>(sub)) {
        case SetCommand::SET_SAMPLE_RATE: changeSampleRate(device, arg2); break;
        case SetCommand::SET_ASIO_BUFFER: setAsioBuffer(device, arg2); break;
        case SetCommand::SET_USB_BUFFER: setUsbBuffer(device, arg2); break;
        // The stopped flag is what GET_DEVICE_STATE reports in word 6.
        case SetCommand::STOP_STREAMING:
            device.stopped = true;
            device.streaming.stopEngines();
            break;
        case SetCommand::RESET_LINK: device.link.closeLink(); break;
        case SetCommand::SET_VOLUME:
            // Selectors are 1-based, so arg2 3 sets PlayMainVol. A selector of 0 or above 5, or a
            // level above kMaxVolumeLevel, is ignored, yet the request still reports success.
            if (arg2 >= 1 && arg2 <= std::size(kVolumeSelectors) && arg3 <= protocol::kMaxVolumeLevel)
                device.mixer.set(kVolumeSelectors[arg2 - 1], arg3);
            break;
        case SetCommand::VENDOR_READ: return vendorRead(device, request);
        default: break; // SET_SPARE_FLAG and unknown sub-commands: no effect
    }
    return NtStatus::Success;
}

NtStatus handleGet(DeviceContext& device, kernel::IoRequest& request, uint32_t sub) {
    auto out = request.output();
    switch (static_cast<GetCommand>(sub)) {
        case GetCommand::GET_DEVICE_STATE: {
            // Words 2 and 8 are always 0.
            const uint32_t words[9] = {
                device.vendorId(),
                device.productId(),
                0,
                static_cast<uint32_t>(device.currentRate.load()),
                static_cast<uint32_t>(device.usbBuffer.load()),
                static_cast<uint32_t>(device.asioBuffer.load()),
                device.stopped.load() ? 1u : 0u,
                static_cast<uint32_t>(device.link.state()),
                0,
            };
            for (size_t i = 0; i < std::size(words); ++i) out.word(i, words[i]);
            break;
        }
        case GetCommand::GET_MIXER_STATE:
            // The order follows kMixerStateWords, not the switch table, so the five volumes sit at
            // words 2 to 6.
            for (size_t i = 0; i < std::size(kMixerStateWords); ++i) out.word(i, device.mixer.get(kMixerStateWords[i]));
            break;
        case GetCommand::GET_IDENTITY_BLOCK:
            for (size_t i = 0; i < std::size(kIdentityBlock); ++i) out.word(i, kIdentityBlock[i]);
            break;
        // An unknown get sub-command succeeds and writes nothing.
        default: break;
    }
    return NtStatus::Success;
}

} // namespace

// Both buffer minimums are checked before any word is read. A family that is neither set nor get
// succeeds with no effect.
NtStatus handleControlRequest(DeviceContext& device, kernel::IoRequest& request) {
    if (request.inputLength() < protocol::kControlMinInput || request.outputLength() < protocol::kControlMinOutput)
        return NtStatus::BufferTooSmall;
    const auto in = request.input();
    const uint32_t family = in.wordOr(0, 0);
    const uint32_t sub = in.wordOr(1, 0);
    if (family == static_cast<uint32_t>(ControlFamily::CONTROL_SET)) return handleSet(device, request, sub);
    if (family == static_cast<uint32_t>(ControlFamily::CONTROL_GET)) return handleGet(device, request, sub);
    return NtStatus::Success;
}

} // namespace headset::driver
