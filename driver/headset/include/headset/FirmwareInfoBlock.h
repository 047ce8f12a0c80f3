#pragma once
// The headset's firmware information block, read with a vendor request:
//
//   bmRequestType 0xC0 (device-to-host, vendor, device), bRequest 0x3F,
//   wValue 0, wIndex 0, wLength 1..64 → the first wLength bytes of the block.
//   Any other wValue or wIndex stalls.
//
// Block layout (64 bytes, little-endian, unused bytes zero):
//   0   4  magic "HSFW"
//   4   2  block layout version (1)
//   6   2  USB vendor id
//   8   2  USB product id
//   10  2  firmware version, BCD major.minor (the device descriptor's bcdDevice)
//   12  1  microphone channels (1 or 2; 0 without audio streaming)
//   13  1  interface count
//   14  1  flags: bit 0 = hardware volume unit
//   15  1  number of sample rates listed at 16
//   16 12  up to three supported sample rates, 32-bit Hz
//   28 20  serial number, ASCII, NUL padded
//   48 16  model key ("k2b"), ASCII, NUL padded
#include <array>
#include <cstdint>

#include "headset/HeadsetModel.h"

namespace headset::softheadset {

namespace vendor {
constexpr uint8_t kRequestType = 0xC0;
constexpr uint8_t kReadInfoBlock = 0x3F;
constexpr uint16_t kInfoBlockLength = 64;
constexpr uint16_t kInfoBlockVersion = 1;
constexpr uint8_t kFlagVolumeUnit = 0x01;
} // namespace vendor

class FirmwareInfoBlock {
public:
    static std::array<uint8_t, vendor::kInfoBlockLength> build(const HeadsetModel& model);
};

} // namespace headset::softheadset
