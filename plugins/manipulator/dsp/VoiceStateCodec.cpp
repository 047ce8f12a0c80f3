/*
 * Serialises a VoiceState into the little-endian layout described in the header and parses it
 * back. encode() sizes the buffer exactly, writes it through Writer and appends a CRC-32 of
 * everything before it. decode() checks size, magic, version, count, name length, total length and
 * checksum before reading any value. It then checks each value against its table range and the
 * name for clean UTF-8, and replaces the caller's state only at the end.
 */
#include "VoiceStateCodec.h"

#include "ParameterTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

namespace headset::manipulator {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'M', 'N', 'P', 'V'};
constexpr std::size_t kHeaderBytes = 8;

// Builds the byte table for the reflected CRC-32 polynomial, one entry per byte value, each made
// by eight shift-and-xor steps.
std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

// Writes little-endian fields into a buffer sized in advance.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    // Writer does no bounds checks: every write relies on encode() having sized the vector to the
    // exact total.
    void bytes(const void* data, std::size_t count) {
        std::memcpy(out_.data() + at_, data, count);
        at_ += count;
    }
    void u8(std::uint8_t v) { out_[at_++] = v; }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) u8(static_cast<std::uint8_t>(v >> shift));
    }
    std::size_t position() const { return at_; }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t at_ = 0;
};

std::uint16_t getU16(const std::uint8_t* p) {
    // Little-endian: the bytes 0x34 0x12 read as 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t getU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is malformed
// (bad lead byte, missing continuation, overlong form, surrogate, > U+10FFFF).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        n = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4;
        cp = lead & 0x07;
    } else
        return 0;
    // A sequence that would run past the end of the string counts as malformed.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // These are the smallest code points each length may encode. For example, C0 80 decodes to 0,
    // below the two-byte minimum 0x80, and is rejected as overlong.
    static const std::uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool isCleanName(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = utf8SequenceLength(name, i);
        if (n == 0) return false;
        // Single bytes below 0x20, and 0x7F, are control characters and make the name unclean; an
        // empty name is clean.
        if (n == 1 && (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7F)) return false;
        i += n;
    }
    return true;
}

// Longest prefix of `name` of at most `limit` bytes that ends on a character
// boundary.
std::string_view cutAtCharacter(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

} // namespace

std::uint32_t VoiceStateCodec::crc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = makeCrcTable();
    // Reflected CRC-32: start with all bits set, fold in each byte through the table, and invert
    // the result at the end.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes)
        c = table[(c ^ byte) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> VoiceStateCodec::encode(const VoiceState& state) {
    const int count = ParameterTable::count();
    const std::string_view name = cutAtCharacter(state.presetName, kMaxNameBytes);
    // The exact size is 8 header bytes, 4 per value, 1 length byte, the name, and 4 checksum
    // bytes.
    std::vector<std::uint8_t> out(kHeaderBytes + 4 * static_cast<std::size_t>(count) + 1 + name.size() + 4);
    Writer w(out);
    w.bytes(kMagic.data(), kMagic.size());
    w.u16(kVersion);
    w.u16(static_cast<std::uint16_t>(count));
    for (int i = 0; i < count; ++i)
        w.u32(std::bit_cast<std::uint32_t>(ParameterTable::get(state.settings, i)));
    w.u8(static_cast<std::uint8_t>(name.size()));
    w.bytes(name.data(), name.size());
    // The checksum covers every byte written so far, which is all but its own four.
    w.u32(crc32(std::span<const std::uint8_t>(out).first(w.position())));
    return out;
}

std::string VoiceStateCodec::decode(std::span<const std::uint8_t> blob, VoiceState& out) {
    // The smallest possible blob is 17 bytes: the header, one value, a zero length byte and the
    // checksum.
    if (blob.size() < kHeaderBytes + 4 + 1 + 4)
        return "voice state too short";
    if (!std::equal(kMagic.begin(), kMagic.end(), blob.begin()))
        return "not a voice state (bad magic)";
    const std::uint16_t version = getU16(blob.data() + 4);
    if (version != kVersion)
        return "unsupported voice state version " + std::to_string(version);
    const std::size_t count = getU16(blob.data() + 6);
    if (count == 0 || count > static_cast<std::size_t>(ParameterTable::count()))
        return "voice state holds " + std::to_string(count) + " values, expected 1 to " +
               std::to_string(ParameterTable::count());
    // For example, with 1 value the name length sits at byte 12, and a 5-byte name makes the blob
    // 12 + 1 + 5 + 4 = 22 bytes long.
    const std::size_t nameAt = kHeaderBytes + 4 * count;
    if (blob.size() < nameAt + 1 + 4)
        return "voice state truncated";
    const std::size_t nameBytes = blob[nameAt];
    if (nameBytes > kMaxNameBytes)
        return "voice state preset name too long";
    if (blob.size() != nameAt + 1 + nameBytes + 4)
        return "voice state has the wrong size";
    const std::size_t crcAt = blob.size() - 4;
    if (getU32(blob.data() + crcAt) != crc32(blob.first(crcAt)))
        return "voice state checksum mismatch";

    // The state is built locally and moved into out only when every check passes; fields beyond
    // count keep their VoiceSettings defaults.
    VoiceState state;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::bit_cast<float>(getU32(blob.data() + kHeaderBytes + 4 * i));
        const ParameterInfo& info = ParameterTable::all()[i];
        if (!std::isfinite(v) || v < info.minimum || v > info.maximum)
            return "voice state value of \"" + std::string(info.id) + "\" out of range";
        // Each table entry points at its VoiceSettings field, so the i-th stored value lands in
        // the field of the i-th parameter.
        state.settings.*(info.field) = v;
    }
    state.presetName.assign(reinterpret_cast<const char*>(blob.data() + nameAt + 1), nameBytes);
    if (!isCleanName(state.presetName))
        return "voice state preset name is not clean UTF-8";
    out = std::move(state);
    return {};
}

} // namespace headset::manipulator
