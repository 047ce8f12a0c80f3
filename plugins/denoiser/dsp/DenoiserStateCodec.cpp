/*
 * Writes the normalised parameter values into a fixed 44-byte blob (4 + 2 + 2 + 8 x 4 + 4) and
 * checks such a blob when it is read back. decode() rejects a wrong size before reading any byte.
 * It then checks magic, version, count and the trailing checksum before looking at any value. On
 * any failure it returns nothing rather than a partly filled array.
 */
#include "DenoiserStateCodec.h"

#include <bit>
#include <cmath>

namespace headset::denoiser {

namespace {

constexpr std::uint8_t kMagic[4] = {'H', 'S', 'D', 'N'};

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // In this bitwise reflected CRC, 0u - (crc & 1u) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is XORed in only for a set bit.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The low byte goes first, so the blob is little-endian whatever the host's byte order.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint16_t getU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t getU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

std::vector<std::uint8_t> DenoiserStateCodec::encode(const Values& values) {
    std::vector<std::uint8_t> out;
    out.reserve(kBlobSize);
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    putU16(out, kVersion);
    putU16(out, static_cast<std::uint16_t>(kParameterCount));
    // bit_cast stores the exact float bit pattern, so decode() recovers identical values.
    for (float v : values)
        putU32(out, std::bit_cast<std::uint32_t>(v));
    putU32(out, crc32(out.data(), out.size()));
    return out;
}

std::optional<DenoiserStateCodec::Values> DenoiserStateCodec::decode(const void* data, std::size_t size) {
    if (data == nullptr || size != kBlobSize)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes))
        return std::nullopt;
    if (getU16(bytes + 4) != kVersion || getU16(bytes + 6) != kParameterCount)
        return std::nullopt;
    // The checksum covers the first 40 bytes and is stored in the last 4; any single flipped bit
    // changes it.
    if (getU32(bytes + kBlobSize - 4) != crc32(bytes, kBlobSize - 4))
        return std::nullopt;

    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Values start at byte 8, after magic, version and count.
        const float v = std::bit_cast<float>(getU32(bytes + 8 + 4 * i));
        // A value outside 0..1 rejects the whole blob, even though set() would clamp it.
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            return std::nullopt;
        values[i] = v;
    }
    return values;
}

} // namespace headset::denoiser
