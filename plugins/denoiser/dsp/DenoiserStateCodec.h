#pragma once

#include "DenoiserParameters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace headset::denoiser {

// The saved state: the normalised parameter values, nothing of the signal
// estimates (they re-learn in a fraction of a second).
//
// Layout, little-endian: "HSDN", version (u16) = 1, parameter count (u16),
// count x float32, CRC-32 (IEEE) of all preceding bytes. A blob is accepted
// only if every field checks out and every value is finite and within 0..1.
class DenoiserStateCodec {
public:
    using Values = std::array<float, kParameterCount>;

    static constexpr std::uint16_t kVersion = 1;
    static constexpr std::size_t kBlobSize = 4 + 2 + 2 + 4 * kParameterCount + 4;

    static std::vector<std::uint8_t> encode(const Values& values);
    static std::optional<Values> decode(const void* data, std::size_t size);
};

} // namespace headset::denoiser
