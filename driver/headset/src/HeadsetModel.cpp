#include "headset/HeadsetModel.h"

#include "protocol/ProductIds.h"

namespace headset::softheadset {

namespace {

using protocol::kMakerVendorId;

// Vendor ids of the devices that are not the maker's: a headset of another
// brand (the driver must treat it as "any other device") and a single-interface
// device without audio streaming. Both values are private to this simulator.
constexpr uint16_t kOtherVendorId = 0x5E11;
constexpr uint16_t kOtherHeadsetProductId = 0x0A01;
constexpr uint16_t kSingleInterfaceProductId = 0x0F01;

// A mono microphone carries 48 frames of 2 bytes per frame at 48 kHz (96 bytes),
// so 96 kHz does not fit in its packet. Stereo endpoints carry up to 96 frames
// of 4 bytes (384 bytes). The headphone endpoint of a mono-microphone model is
// sized for 48 kHz stereo plus the 45-frame packets of 44.1 kHz: 192 bytes.
constexpr VolumeUnitRange kNoVolume{0, 0, 0};

const HeadsetModel kModels[] = {
    // key    manufacturer        product                      serial
    {"k1", "Maker Audio", "K1 Gaming Headset", "K1-0000-0001", kMakerVendorId, protocol::kProductK1, 0x0104, 3, 1, 96, 192, {44100, 48000, 0}, 2, false, kNoVolume},
    {"k2", "Maker Audio", "K2 Gaming Headset", "K2-0000-0001", kMakerVendorId, protocol::kProductK2, 0x0210, 3, 2, 384, 384, {44100, 48000, 96000}, 3, true, {static_cast<int16_t>(protocol::kK2VolumeRange.minimum), static_cast<int16_t>(protocol::kK2VolumeRange.maximum), 1}},
    {"k2b", "Maker Audio", "K2b Gaming Headset", "K2B-0000-0001", kMakerVendorId, protocol::kProductK2b, 0x0211, 3, 2, 384, 384, {44100, 48000, 96000}, 3, true, {static_cast<int16_t>(protocol::kK2bVolumeRange.minimum), static_cast<int16_t>(protocol::kK2bVolumeRange.maximum), 1}},
    {"k2c", "Maker Audio", "K2c Gaming Headset", "K2C-0000-0001", kMakerVendorId, protocol::kProductK2c, 0x0212, 3, 1, 96, 192, {44100, 48000, 0}, 2, false, kNoVolume},
    {"k3", "Maker Audio", "K3 Gaming Headset", "K3-0000-0001", kMakerVendorId, protocol::kProductK3, 0x0300, 3, 2, 384, 384, {44100, 48000, 96000}, 3, false, kNoVolume},
    {"k4", "Maker Audio", "K4 Wireless Headset", "K4-0000-0001", kMakerVendorId, protocol::kProductK4, 0x0401, 3, 2, 384, 384, {44100, 48000, 96000}, 3, false, kNoVolume},
    {"other", "Other Vendor", "USB Stereo Headset", "OV-0000-0001", kOtherVendorId, kOtherHeadsetProductId, 0x0100, 3, 2, 192, 192, {44100, 48000, 0}, 2, false, kNoVolume},
    {"single", "Other Vendor", "USB Control Dongle", "OV-0000-0002", kOtherVendorId, kSingleInterfaceProductId, 0x0100, 1, 0, 0, 0, {0, 0, 0}, 0, false, kNoVolume},
};

} // namespace

bool HeadsetModel::supportsRate(uint32_t rate) const {
    for (uint32_t r : supportedRates()) {
        if (r == rate) return true;
    }
    return false;
}

std::span<const HeadsetModel> allHeadsetModels() { return kModels; }

const HeadsetModel* findHeadsetModel(std::string_view key) {
    for (const HeadsetModel& m : kModels) {
        if (key == m.key) return &m;
    }
    return nullptr;
}

} // namespace headset::softheadset
