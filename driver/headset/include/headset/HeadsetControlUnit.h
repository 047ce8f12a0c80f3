#pragma once
// The headset's endpoint-0 function: answers control requests from the
// model's descriptors and keeps the state they set.
//
// Answered (anything else stalls: STATUS_UNSUCCESSFUL, nothing transferred):
//   GET_DESCRIPTOR            device (18 bytes), configuration 0, strings 0..3;
//                             the answer is cut to wLength
//   SET_CUR / GET_CUR         sampling frequency of an iso endpoint: class
//                             request to the endpoint, wValue 0x0100, wIndex =
//                             endpoint address, 3 bytes little-endian Hz; a
//                             rate the model does not list stalls
//   SET_CUR / GET_CUR / GET_MIN / GET_MAX / GET_RES
//                             volume of feature unit 2 (models with one):
//                             class request to interface 0, wValue 0x0201 or
//                             0x0202 (channel 1 or 2), wIndex 0x0200, 2 bytes
//                             signed 1/256 dB; SET_CUR clamps to the range
//                             (the class's "silence" value 0x8000 becomes the
//                             minimum)
//   vendor info block         see FirmwareInfoBlock.h
// Not thread safe: the owner serialises calls.
#include <array>
#include <cstdint>
#include <vector>

#include "headset/FirmwareInfoBlock.h"
#include "headset/HeadsetDescriptors.h"
#include "headset/HeadsetModel.h"
#include "kernel/UsbDevice.h"

namespace headset::softheadset {

class HeadsetControlUnit {
public:
    explicit HeadsetControlUnit(const HeadsetModel& model);

    // `data` holds setup.length bytes (may be null when the length is 0).
    // Returns Success with the bytes moved in `actualLength`, or Unsuccessful
    // (a stall) with actualLength 0.
    kernel::NtStatus handle(const kernel::UsbSetupPacket& setup, uint8_t* data, uint32_t& actualLength);

    const HeadsetModel& model() const { return model_; }
    const std::array<uint8_t, descriptor::kDeviceLength>& deviceDescriptor() const { return device_; }
    const std::vector<uint8_t>& configurationDescriptor() const { return configuration_; }

    // Current sampling frequency of an iso endpoint (0 for an unknown address).
    uint32_t rate(uint8_t endpointAddress) const;
    // Current volume of channel 1 or 2 in 1/256 dB.
    int16_t volume(uint8_t channel) const;

private:
    kernel::NtStatus getDescriptor(const kernel::UsbSetupPacket& setup, uint8_t* data, uint32_t& actualLength);
    kernel::NtStatus samplingFrequency(const kernel::UsbSetupPacket& setup, uint8_t* data, uint32_t& actualLength);
    kernel::NtStatus volumeControl(const kernel::UsbSetupPacket& setup, uint8_t* data, uint32_t& actualLength);
    kernel::NtStatus vendorRequest(const kernel::UsbSetupPacket& setup, uint8_t* data, uint32_t& actualLength);

    const HeadsetModel& model_;
    const std::array<uint8_t, descriptor::kDeviceLength> device_;
    const std::vector<uint8_t> configuration_;
    const std::array<uint8_t, vendor::kInfoBlockLength> infoBlock_;
    uint32_t headphoneRate_ = layout::kPowerOnRate;
    uint32_t microphoneRate_ = layout::kPowerOnRate;
    int16_t volume_[2]{};
};

} // namespace headset::softheadset
