/*
 * Answers endpoint-0 setup requests for one simulated headset model. The device, configuration and
 * firmware-info bytes are built once in the constructor. Each request is then routed by its type
 * and recipient bits to a descriptor, sampling-frequency, volume or vendor handler. The only state
 * that changes is two stream rates and two volume channels. Every reply is copied out cut to the
 * host's wLength, and any failure leaves actualLength at zero.
 */
#include "headset/HeadsetControlUnit.h"

#include <algorithm>
#include <cstring>

namespace headset::softheadset {

namespace {

using kernel::NtStatus;
namespace usb = headset::kernel::usb;

// The first mask keeps bmRequestType bits 5..6 (standard, class or vendor). The second keeps bits
// 0..4 (device, interface or endpoint).
constexpr uint8_t kTypeMask = 0x60;
constexpr uint8_t kRecipientMask = 0x1F;
constexpr uint8_t kStringDescriptor = 0x03;

// Copies at most wLength bytes. For example, an 18-byte reply asked for with wLength 8 sets
// actualLength to 8 and copies only those 8 bytes. This path always reports Success.
NtStatus copyOut(const uint8_t* source, size_t size, const kernel::UsbSetupPacket& setup, uint8_t* data,
                 uint32_t& actualLength) {
    actualLength = static_cast<uint32_t>(std::min<size_t>(size, setup.length));
    if (actualLength > 0) std::memcpy(data, source, actualLength);
    return NtStatus::Success;
}

} // namespace

HeadsetControlUnit::HeadsetControlUnit(const HeadsetModel& model)
    : model_(model),
      device_(HeadsetDescriptors::device(model)),
      configuration_(HeadsetDescriptors::configuration(model)),
      infoBlock_(FirmwareInfoBlock::build(model)) {
    // Power-on volume: the top of the range.
    volume_[0] = volume_[1] = model.hasVolumeUnit ? model.volume.maximum : 0;
}

// Returns 0 for a model without audio streaming or for an unknown address. samplingFrequency
// relies on this 0 to reject such endpoints.
uint32_t HeadsetControlUnit::rate(uint8_t endpointAddress) const {
    if (!model_.hasAudioStreaming()) return 0;
    if (endpointAddress == layout::kHeadphoneEndpoint) return headphoneRate_;
    if (endpointAddress == layout::kMicrophoneEndpoint) return microphoneRate_;
    return 0;
}

// Channels are 1-based, as in the low byte of wValue. Channel 0 and channels above 2 read as 0.
int16_t HeadsetControlUnit::volume(uint8_t channel) const {
    return channel >= 1 && channel <= 2 ? volume_[channel - 1] : 0;
}

// A combination outside the four routes below stays Unsuccessful.
NtStatus HeadsetControlUnit::handle(const kernel::UsbSetupPacket& setup, uint8_t* data, uint32_t& actualLength) {
    actualLength = 0;
    const uint8_t type = setup.requestType & kTypeMask;
    const uint8_t recipient = setup.requestType & kRecipientMask;
    NtStatus status = NtStatus::Unsuccessful;
    if (type == usb::kTypeStandard && recipient == usb::kRecipientDevice && setup.request == usb::kGetDescriptor) {
        status = getDescriptor(setup, data, actualLength);
    } else if (type == usb::kTypeClass && recipient == usb::kRecipientEndpoint) {
        status = samplingFrequency(setup, data, actualLength);
    } else if (type == usb::kTypeClass && recipient == usb::kRecipientInterface) {
        status = volumeControl(setup, data, actualLength);
    } else if (type == usb::kTypeVendor && recipient == usb::kRecipientDevice) {
        status = vendorRequest(setup, data, actualLength);
    }
    // Enforces the all-or-nothing length for every handler, whatever each one wrote before it
    // failed.
    if (status != NtStatus::Success) actualLength = 0;
    return status;
}

NtStatus HeadsetControlUnit::getDescriptor(const kernel::UsbSetupPacket& setup, uint8_t* data,
                                           uint32_t& actualLength) {
    if ((setup.requestType & usb::kDirectionIn) == 0) return NtStatus::Unsuccessful;
    // wValue holds the descriptor type in its high byte and the index in its low byte.
    const uint8_t type = static_cast<uint8_t>(setup.value >> 8);
    const uint8_t index = static_cast<uint8_t>(setup.value & 0xFF);
    // Only index 0 exists for the device and configuration descriptors, since the device
    // descriptor reports one configuration.
    if (type == usb::kDescriptorDevice && index == 0) return copyOut(device_.data(), device_.size(), setup, data, actualLength);
    if (type == usb::kDescriptorConfiguration && index == 0) {
        return copyOut(configuration_.data(), configuration_.size(), setup, data, actualLength);
    }
    if (type == kStringDescriptor) {
        // String requests carry the language in wIndex: 0 for the language
        // list, US English for the strings themselves.
        if (index != 0 && setup.index != descriptor::kLanguageEnglishUs) return NtStatus::Unsuccessful;
        const std::vector<uint8_t> s = HeadsetDescriptors::string(model_, index);
        // An unknown string index gives an empty vector, which is refused here.
        if (s.empty()) return NtStatus::Unsuccessful;
        return copyOut(s.data(), s.size(), setup, data, actualLength);
    }
    return NtStatus::Unsuccessful;
}

NtStatus HeadsetControlUnit::samplingFrequency(const kernel::UsbSetupPacket& setup, uint8_t* data,
                                               uint32_t& actualLength) {
    // The high byte of wValue must be the sampling-frequency selector and the low byte must be 0.
    // The payload must be exactly 3 bytes, a 24-bit rate.
    if (setup.value != (usb::kSamplingFrequencyControl << 8) || setup.length != 3) return NtStatus::Unsuccessful;
    // The low byte of wIndex is the endpoint address and the high byte must be 0. A rate of 0
    // means the endpoint is unknown or the model does not stream.
    if (rate(static_cast<uint8_t>(setup.index)) == 0 || (setup.index >> 8) != 0) return NtStatus::Unsuccessful;
    // Because rate() accepted the address, any address other than the headphone endpoint is the
    // microphone endpoint.
    uint32_t& current =
        static_cast<uint8_t>(setup.index) == layout::kHeadphoneEndpoint ? headphoneRate_ : microphoneRate_;
    const bool in = (setup.requestType & usb::kDirectionIn) != 0;
    if (!in && setup.request == usb::kAudioSetCur) {
        // The rate is 24-bit little-endian. For example, bytes 0x44 0xAC 0x00 give 44100.
        const uint32_t requested = data[0] | (data[1] << 8) | (data[2] << 16);
        // An unsupported rate is refused and the stored rate stays as it was.
        if (!model_.supportsRate(requested)) return NtStatus::Unsuccessful;
        current = requested;
        actualLength = 3;
        return NtStatus::Success;
    }
    if (in && setup.request == usb::kAudioGetCur) {
        data[0] = static_cast<uint8_t>(current);
        data[1] = static_cast<uint8_t>(current >> 8);
        data[2] = static_cast<uint8_t>(current >> 16);
        actualLength = 3;
        return NtStatus::Success;
    }
    return NtStatus::Unsuccessful;
}

NtStatus HeadsetControlUnit::volumeControl(const kernel::UsbSetupPacket& setup, uint8_t* data,
                                           uint32_t& actualLength) {
    // Volume values are 16-bit, so wLength must be 2.
    if (!model_.hasVolumeUnit || setup.length != 2) return NtStatus::Unsuccessful;
    // wIndex must carry the feature unit id in its high byte and the control interface number in
    // its low byte.
    if (setup.index != ((layout::kVolumeFeatureUnit << 8) | layout::kControlInterface)) return NtStatus::Unsuccessful;
    const uint8_t control = static_cast<uint8_t>(setup.value >> 8);
    const uint8_t channel = static_cast<uint8_t>(setup.value & 0xFF);
    if (control != usb::kVolumeControl || channel < 1 || channel > 2) return NtStatus::Unsuccessful;

    const bool in = (setup.requestType & usb::kDirectionIn) != 0;
    if (!in) {
        if (setup.request != usb::kAudioSetCur) return NtStatus::Unsuccessful;
        // Out-of-range values are clamped rather than refused. A value below the model's minimum
        // stores the minimum.
        const auto requested = static_cast<int16_t>(data[0] | (data[1] << 8));
        volume_[channel - 1] = std::clamp(requested, model_.volume.minimum, model_.volume.maximum);
        actualLength = 2;
        return NtStatus::Success;
    }
    // GET_CUR reads the stored value for the channel. MIN, MAX and RES come from the model and are
    // the same for both channels.
    int16_t answer = 0;
    switch (setup.request) {
        case usb::kAudioGetCur: answer = volume_[channel - 1]; break;
        case usb::kAudioGetMin: answer = model_.volume.minimum; break;
        case usb::kAudioGetMax: answer = model_.volume.maximum; break;
        case usb::kAudioGetRes: answer = model_.volume.resolution; break;
        default: return NtStatus::Unsuccessful;
    }
    // Sent little-endian in two's complement. For example, -256 (0xFF00) goes out as 0x00, 0xFF.
    data[0] = static_cast<uint8_t>(static_cast<uint16_t>(answer) & 0xFF);
    data[1] = static_cast<uint8_t>(static_cast<uint16_t>(answer) >> 8);
    actualLength = 2;
    return NtStatus::Success;
}

NtStatus HeadsetControlUnit::vendorRequest(const kernel::UsbSetupPacket& setup, uint8_t* data,
                                           uint32_t& actualLength) {
    // Only the exact vendor read is accepted: the right request type and request, wValue and
    // wIndex both 0, and a nonzero length.
    if (setup.requestType != vendor::kRequestType || setup.request != vendor::kReadInfoBlock || setup.value != 0 ||
        setup.index != 0 || setup.length == 0) {
        return NtStatus::Unsuccessful;
    }
    return copyOut(infoBlock_.data(), infoBlock_.size(), setup, data, actualLength);
}

} // namespace headset::softheadset
