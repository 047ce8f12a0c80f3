#pragma once

#include "VoiceSettings.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace headset::manipulator {

// What an effect file keeps of the voice changer: every setting and the name
// of the preset they came from (empty or edited freely by the user).
struct VoiceState {
    VoiceSettings settings;
    std::string presetName;
};

// Versioned binary form of VoiceState, little-endian:
//
//   0   4  magic "MNPV"
//   4   2  format version (1)
//   6   2  value count N (1..parameter count; older writers may store fewer,
//          the missing trailing values take their defaults)
//   8  4N  values as IEEE-754 single precision bit patterns, parameter order
//   .   1  preset name length L (0..kMaxNameBytes)
//   .   L  preset name, UTF-8
//   .   4  CRC-32 (IEEE 802.3) of every byte before it
//
// Floats are stored as bit patterns so that a round trip is exact. decode()
// refuses anything that is not exactly such a blob: wrong size, magic,
// version or checksum, a value outside its range or not finite, a name that is
// not UTF-8 or holds control characters.
class VoiceStateCodec {
public:
    static constexpr std::uint16_t kVersion = 1;
    static constexpr std::size_t kMaxNameBytes = 63;

    // A name longer than kMaxNameBytes is cut at a character boundary.
    static std::vector<std::uint8_t> encode(const VoiceState& state);

    // Empty text on success, with `out` replaced; otherwise the reason, and
    // `out` is left untouched.
    static std::string decode(std::span<const std::uint8_t> blob, VoiceState& out);

    static std::uint32_t crc32(std::span<const std::uint8_t> bytes);
};

} // namespace headset::manipulator
