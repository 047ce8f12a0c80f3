#pragma once

#include "BandLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace headset::eq2 {

// The equaliser's saved state: the fifteen normalised slider values (0..1).
//
// Layout, little-endian, 72 bytes:
//   0  "EQ2S"                 magic
//   4  uint16 version         1
//   6  uint16 band count      15
//   8  float32[15]            normalised slider values, band 0 first
//   68 uint32                 CRC-32 (IEEE) of bytes 0..67
//
// A state that fails any check is refused as a whole; decode then leaves its
// output untouched.
class EqState {
public:
    using Values = std::array<float, kNumBands>;

    static constexpr std::uint16_t kVersion = 1;
    static constexpr std::size_t kSize = 72;

    enum class Error {
        none,
        wrongSize,
        wrongMagic,
        unsupportedVersion,
        wrongBandCount,
        checksumMismatch,
        valueOutOfRange, // NaN, infinite, or outside 0..1
    };

    static std::vector<std::uint8_t> encode(const Values& values);
    static Error decode(const void* data, std::size_t size, Values& values);
    static const char* describe(Error error);
};

} // namespace headset::eq2
