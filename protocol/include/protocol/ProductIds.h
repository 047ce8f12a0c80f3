#pragma once
// USB identity of the maker's headsets. Both deliverables use these values:
// the driver to pick model behaviour, the application to pick the equaliser
// preset file.
#include <cstdint>

namespace headset::protocol {

constexpr uint16_t kMakerVendorId = 0x3A7E;

constexpr uint16_t kProductK1 = 0x4B01;
constexpr uint16_t kProductK2 = 0x4B02;
constexpr uint16_t kProductK2b = 0x4B12;
constexpr uint16_t kProductK2c = 0x4B22;
constexpr uint16_t kProductK3 = 0x4B03;
constexpr uint16_t kProductK4 = 0x4B04;

// Models with a hardware volume unit (feature unit 2) and their range in
// 1/256 dB steps, as the USB Audio Class volume control counts.
struct HardwareVolumeRange {
    int32_t minimum;
    int32_t maximum;
};
constexpr HardwareVolumeRange kK2VolumeRange{-7264, -241};
constexpr HardwareVolumeRange kK2bVolumeRange{-7264, -3584};

} // namespace headset::protocol
