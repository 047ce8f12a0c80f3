/*
 * Encodes and decodes the equaliser's 72-byte saved state. encode writes the magic, version, band
 * count and the raw bits of each float, then a checksum over all preceding bytes. decode checks
 * size, magic, version, band count, checksum and value range in that order and returns the first
 * failure. It writes the caller's values only once every check has passed. describe turns each
 * error into the message that restoreState returns.
 */
#include "EqState.h"

#include <bit>
#include <cstring>

namespace headset::eq2 {

namespace {

constexpr std::uint8_t kMagic[4] = {'E', 'Q', '2', 'S'};
constexpr std::size_t kValuesOffset = 8;
constexpr std::size_t kChecksumOffset = kValuesOffset + 4 * kNumBands;
// 8 header bytes plus 15 four-byte values give 68, and the 4-byte checksum makes 72.
static_assert(kChecksumOffset + 4 == EqState::kSize);

// Bitwise CRC: each byte is XORed into the low end, then shifted out one bit at a time.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putLe(std::uint8_t* out, std::uint32_t v, int bytes) {
    // Low byte first: 15 written in 2 bytes becomes 0x0F, 0x00.
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getLe(const std::uint8_t* in, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return v;
}

} // namespace

std::vector<std::uint8_t> EqState::encode(const Values& values) {
    std::vector<std::uint8_t> out(kSize);
    std::memcpy(out.data(), kMagic, 4);
    putLe(&out[4], kVersion, 2);
    putLe(&out[6], static_cast<std::uint32_t>(kNumBands), 2);
    for (std::size_t b = 0; b < kNumBands; ++b)
        putLe(&out[kValuesOffset + 4 * b], std::bit_cast<std::uint32_t>(values[b]), 4);
    // Written last, because it covers every byte before offset 68.
    putLe(&out[kChecksumOffset], crc32(out.data(), kChecksumOffset), 4);
    return out;
}

EqState::Error EqState::decode(const void* data, std::size_t size, Values& values) {
    // The size check comes first so that every later read stays within the 72 bytes.
    if (data == nullptr || size != kSize)
        return Error::wrongSize;
    const auto* in = static_cast<const std::uint8_t*>(data);
    if (std::memcmp(in, kMagic, 4) != 0)
        return Error::wrongMagic;
    if (getLe(&in[4], 2) != kVersion)
        return Error::unsupportedVersion;
    if (getLe(&in[6], 2) != kNumBands)
        return Error::wrongBandCount;
    if (getLe(&in[kChecksumOffset], 4) != crc32(in, kChecksumOffset))
        return Error::checksumMismatch;

    // Decoding into a local copy keeps the caller's values untouched if a later value fails.
    Values decoded{};
    for (std::size_t b = 0; b < kNumBands; ++b) {
        decoded[b] = std::bit_cast<float>(getLe(&in[kValuesOffset + 4 * b], 4));
        // Every comparison with NaN is false, so NaN is refused, as is any infinity.
        if (!(decoded[b] >= 0.0f && decoded[b] <= 1.0f)) // also catches NaN
            return Error::valueOutOfRange;
    }
    values = decoded;
    return Error::none;
}

const char* EqState::describe(Error error) {
    switch (error) {
        case Error::none: return "";
        case Error::wrongSize: return "EQ2 state refused: wrong size";
        case Error::wrongMagic: return "EQ2 state refused: not an EQ2 state";
        case Error::unsupportedVersion: return "EQ2 state refused: unsupported version";
        case Error::wrongBandCount: return "EQ2 state refused: wrong band count";
        case Error::checksumMismatch: return "EQ2 state refused: checksum mismatch";
        case Error::valueOutOfRange: return "EQ2 state refused: value out of range";
    }
    return "EQ2 state refused";
}

} // namespace headset::eq2
