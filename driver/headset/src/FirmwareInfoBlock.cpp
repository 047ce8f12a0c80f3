/*
 * Packs a headset model's identity, stream shape and names into a fixed-length little-endian block
 * that starts with a four-byte tag and the format version. The block starts zeroed, so unused rate
 * slots and text padding read as zero.
 */
#include "headset/FirmwareInfoBlock.h"

#include <algorithm>
#include <cstring>

namespace headset::softheadset {

namespace {
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
void putText(uint8_t* p, size_t room, const char* text) {
    // Because the block is zero-filled, copying at most room - 1 bytes leaves a terminating zero.
    // For example, a 25-character serial keeps 19 bytes in its 20-byte field.
    const size_t n = std::min(std::strlen(text), room - 1); // always NUL terminated
    std::memcpy(p, text, n);
}
} // namespace

std::array<uint8_t, vendor::kInfoBlockLength> FirmwareInfoBlock::build(const HeadsetModel& m) {
    std::array<uint8_t, vendor::kInfoBlockLength> b{};
    std::memcpy(b.data(), "HSFW", 4);
    put16(&b[4], vendor::kInfoBlockVersion);
    put16(&b[6], m.vendorId);
    put16(&b[8], m.productId);
    put16(&b[10], m.firmwareVersion);
    b[12] = m.microphoneChannels;
    b[13] = m.interfaceCount;
    b[14] = m.hasVolumeUnit ? vendor::kFlagVolumeUnit : 0;
    b[15] = m.rateCount;
    // The three rate slots end at offset 28, where the serial starts, and the kMaxModelRates bound
    // stops a larger rateCount from overwriting it.
    for (uint32_t i = 0; i < m.rateCount && i < kMaxModelRates; ++i) put32(&b[16 + 4 * i], m.rates[i]);
    putText(&b[28], 20, m.serialNumber);
    putText(&b[48], 16, m.key);
    return b;
}

} // namespace headset::softheadset
