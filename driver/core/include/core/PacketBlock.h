#pragma once
// One block of headphone audio on its way to the playback engine: stereo
// 16-bit frames and the sizes of the isochronous packets that carry them
// (the sizes of the capture packets the block was mixed from).
#include <cstdint>

namespace headset::driver {

struct PacketBlock {
    static constexpr uint32_t kCapacityBytes = 23040;
    static constexpr uint32_t kMaxPackets = 128;

    uint8_t data[kCapacityBytes];
    uint32_t byteCount = 0;
    uint32_t packetSizes[kMaxPackets];
    uint32_t packetCount = 0;
};

} // namespace headset::driver
