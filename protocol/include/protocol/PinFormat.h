#pragma once
// The data format a client and a streaming pin agree on: a KSDATAFORMAT
// header followed by WAVEFORMATEX or WAVEFORMATEXTENSIBLE, little-endian
// with natural alignment as the x64 Windows kernel lays them out (every
// offset below is a byte offset). PinOpen carries one, and its completion
// carries the pin's own (see PinWire.h); the driver's format negotiation
// reads and writes the same layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Guid.h"
#include "protocol/WireBuffer.h"

namespace headset::protocol::pinformat {

// KSDATARANGE / KSDATAFORMAT: the 64-byte header of every range and format.
namespace dataformat {
inline constexpr size_t kFormatSize = 0;   // u32, bytes of the whole range or format
inline constexpr size_t kFlags = 4;        // u32
inline constexpr size_t kSampleSize = 8;   // u32
inline constexpr size_t kReserved = 12;    // u32
inline constexpr size_t kMajorFormat = 16; // Guid
inline constexpr size_t kSubFormat = 32;   // Guid
inline constexpr size_t kSpecifier = 48;   // Guid
inline constexpr size_t kHeaderBytes = 64;
} // namespace dataformat

// KSDATAFORMAT followed by WAVEFORMATEXTENSIBLE.
namespace waveformat {
inline constexpr size_t kFormatTag = 64;          // u16
inline constexpr size_t kChannels = 66;           // u16
inline constexpr size_t kSamplesPerSec = 68;      // u32
inline constexpr size_t kAvgBytesPerSec = 72;     // u32
inline constexpr size_t kBlockAlign = 76;         // u16
inline constexpr size_t kBitsPerSample = 78;      // u16
inline constexpr size_t kExtraSize = 80;          // u16, bytes after the WAVEFORMATEX part
inline constexpr size_t kValidBitsPerSample = 82; // u16
inline constexpr size_t kChannelMask = 84;        // u32
inline constexpr size_t kSubFormat = 88;          // Guid
inline constexpr size_t kBytes = 104;
inline constexpr size_t kWaveFormatExBytes = dataformat::kHeaderBytes + 18; // a plain WAVEFORMATEX

inline constexpr uint16_t kTagPcm = 0x0001;
inline constexpr uint16_t kTagExtensible = 0xFFFE;
inline constexpr uint16_t kExtensibleExtraSize = 22;
inline constexpr uint32_t kSpeakerFrontLeft = 0x1;
inline constexpr uint32_t kSpeakerFrontRight = 0x2;
} // namespace waveformat

inline constexpr Guid kFormatTypeAudio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid kFormatSubtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid kFormatSpecifierWaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

struct AudioFormat {
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint32_t sampleRate = 0;
    constexpr bool operator==(const AudioFormat&) const = default;
};

// Accepts an audio PCM format: WAVEFORMATEXTENSIBLE with the PCM sub-format
// (104 bytes) or a plain PCM WAVEFORMATEX (at least 82 bytes), with a
// FormatSize that fits the buffer. False, and `out` untouched, otherwise.
inline bool parseAudioFormat(const uint8_t* format, size_t size, AudioFormat& out) {
    WireReader r(format, size);
    uint32_t formatSize = 0;
    if (!r.u32(dataformat::kFormatSize, formatSize) || formatSize < waveformat::kWaveFormatExBytes ||
        formatSize > size)
        return false;
    Guid major, sub;
    Guid::readFrom(format + dataformat::kMajorFormat, size - dataformat::kMajorFormat, major);
    Guid::readFrom(format + dataformat::kSubFormat, size - dataformat::kSubFormat, sub);
    if (major != kFormatTypeAudio || sub != kFormatSubtypePcm) return false;
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0, extra = 0;
    uint32_t rate = 0;
    r.u16(waveformat::kFormatTag, tag);
    r.u16(waveformat::kChannels, channels);
    r.u32(waveformat::kSamplesPerSec, rate);
    r.u16(waveformat::kBlockAlign, blockAlign);
    r.u16(waveformat::kBitsPerSample, bits);
    r.u16(waveformat::kExtraSize, extra);
    if (tag == waveformat::kTagExtensible) {
        if (formatSize < waveformat::kBytes || extra < waveformat::kExtensibleExtraSize) return false;
        Guid extensibleSub;
        Guid::readFrom(format + waveformat::kSubFormat, size - waveformat::kSubFormat, extensibleSub);
        if (extensibleSub != kFormatSubtypePcm) return false;
    } else if (tag != waveformat::kTagPcm) {
        return false;
    }
    if (channels == 0 || bits == 0 || bits % 8 != 0 || rate == 0 || blockAlign != channels * bits / 8) return false;
    out = AudioFormat{channels, bits, rate};
    return true;
}

// The format a client offers a pin: KSDATAFORMAT + WAVEFORMATEXTENSIBLE, PCM.
inline std::vector<uint8_t> makePcmFormat(uint32_t channels, uint32_t bitsPerSample, uint32_t sampleRate) {
    std::vector<uint8_t> f(waveformat::kBytes, 0);
    WireWriter w(f.data(), f.size());
    const uint32_t blockAlign = channels * (bitsPerSample / 8);
    w.u32(dataformat::kFormatSize, static_cast<uint32_t>(f.size()));
    w.u32(dataformat::kSampleSize, blockAlign);
    kFormatTypeAudio.writeTo(f.data() + dataformat::kMajorFormat, Guid::kBytes);
    kFormatSubtypePcm.writeTo(f.data() + dataformat::kSubFormat, Guid::kBytes);
    kFormatSpecifierWaveFormatEx.writeTo(f.data() + dataformat::kSpecifier, Guid::kBytes);
    w.u16(waveformat::kFormatTag, waveformat::kTagExtensible);
    w.u16(waveformat::kChannels, static_cast<uint16_t>(channels));
    w.u32(waveformat::kSamplesPerSec, sampleRate);
    w.u32(waveformat::kAvgBytesPerSec, sampleRate * blockAlign);
    w.u16(waveformat::kBlockAlign, static_cast<uint16_t>(blockAlign));
    w.u16(waveformat::kBitsPerSample, static_cast<uint16_t>(bitsPerSample));
    w.u16(waveformat::kExtraSize, waveformat::kExtensibleExtraSize);
    w.u16(waveformat::kValidBitsPerSample, static_cast<uint16_t>(bitsPerSample));
    w.u32(waveformat::kChannelMask,
          channels == 2 ? waveformat::kSpeakerFrontLeft | waveformat::kSpeakerFrontRight : 0);
    kFormatSubtypePcm.writeTo(f.data() + waveformat::kSubFormat, Guid::kBytes);
    return f;
}

// "48000 Hz, 2 channels, 16-bit PCM"; "an unreadable format" when it does not parse.
inline std::string describeFormat(const std::vector<uint8_t>& format) {
    AudioFormat a;
    if (!parseAudioFormat(format.data(), format.size(), a)) return "an unreadable format";
    return std::to_string(a.sampleRate) + " Hz, " + std::to_string(a.channels) + " channels, " +
           std::to_string(a.bitsPerSample) + "-bit PCM";
}

} // namespace headset::protocol::pinformat
