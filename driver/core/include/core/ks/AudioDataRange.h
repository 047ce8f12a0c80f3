#pragma once
// One data range of a pin: the format GUIDs and, for PCM ranges, the limits
// of channels, sample size and rate. Analog ranges (bridge pins) have only
// the 64-byte header; their limits stay 0.
#include <cstddef>
#include <cstdint>

#include "core/ks/KsTypes.h"

namespace headset::driver::ks {

struct AudioDataRange {
    Guid majorFormat;
    Guid subFormat;
    Guid specifier;
    uint32_t formatSize = 0; // dataformat::kHeaderBytes or audiorange::kBytes
    uint32_t maximumChannels = 0;
    uint32_t minimumBitsPerSample = 0;
    uint32_t maximumBitsPerSample = 0;
    uint32_t minimumSampleFrequency = 0;
    uint32_t maximumSampleFrequency = 0;

    constexpr bool operator==(const AudioDataRange&) const = default;
    constexpr bool hasAudioLimits() const { return formatSize >= audiorange::kBytes; }

    // Writes formatSize bytes (the layout of KSDATARANGE or
    // KSDATARANGE_AUDIO); false and nothing written when `size` is shorter.
    bool writeTo(uint8_t* out, size_t size) const;
};

// A PCM range for one fixed rate: what the streaming pins accept.
constexpr AudioDataRange pcmRange(const Guid& specifier, uint32_t channels, uint32_t bits, uint32_t rate) {
    return AudioDataRange{kFormatTypeAudio, kFormatSubtypePcm, specifier, audiorange::kBytes, channels, bits, bits,
                          rate, rate};
}

// The range of a bridge pin: analog audio at the edge of the filter.
constexpr AudioDataRange analogRange() {
    return AudioDataRange{kFormatTypeAudio, kFormatSubtypeAnalog, kFormatSpecifierNone,
                          static_cast<uint32_t>(dataformat::kHeaderBytes)};
}

} // namespace headset::driver::ks
