/*
 * Checks the binary save format of a voice state from the outside: exact round trips for odd
 * values and for every preset, name truncation, older data with fewer values, and refusal of
 * damaged input. The helpers depend on the layout the tests assume. Magic starts at byte 0, the
 * version is at byte 4 and the value count at bytes 6 and 7. Four-byte little-endian floats follow
 * from byte 8, then a name length byte and the name bytes. The last four bytes hold a
 * little-endian CRC-32 over everything before them.
 */
#include "ParameterTable.h"
#include "PresetTable.h"
#include "VoiceStateCodec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace headset::manipulator {
namespace {

using Blob = std::vector<std::uint8_t>;

// Compares bytes rather than using ==, so a value decoded as -0.0 for 0.0, or with a different NaN
// payload, still counts as a change.
bool sameBits(const VoiceSettings& a, const VoiceSettings& b) {
    return std::memcmp(&a, &b, sizeof(VoiceSettings)) == 0;
}

// Recomputes the checksum so that a deliberately malformed field reaches the
// check that should refuse it.
Blob resealed(Blob blob) {
    // The checksum covers every byte before the last four and is written back least significant
    // byte first.
    const std::size_t at = blob.size() - 4;
    const std::uint32_t crc = VoiceStateCodec::crc32(std::span<const std::uint8_t>(blob).first(at));
    for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return blob;
}

void putFloat(Blob& blob, int parameter, float value) {
    // Overwrites the value with that index in place: values start at byte 8 and take four bytes
    // each, so index 3 occupies bytes 20 to 23.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) blob[8 + 4 * parameter + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Mixes multi-byte UTF-8 characters with ASCII; the first character takes three bytes, which the
// broken and truncated UTF-8 damages rely on.
constexpr char kOddName[] = "男变女 edited";
constexpr std::size_t kOddNameBytes = sizeof(kOddName) - 1;

// Index of the name length byte in an encoded oddState().
std::size_t nameLengthAt(const Blob& b) {
    // The name sits between the length byte and the four checksum bytes, so the length byte comes
    // just before the name's first byte.
    return b.size() - 4 - kOddNameBytes - 1;
}

VoiceState oddState() {
    VoiceState state;
    state.settings.pitchSemitones = -7.123456789f;
    state.settings.formantSemitones = 0.1f;
    state.settings.highPassHz = 333.333f;
    state.settings.compRatio = 19.999998f;
    state.settings.echoFeedback = 0.9f;
    state.settings.outputGainDb = -23.99f;
    state.presetName = kOddName;
    return state;
}

TEST(VoiceStateCodec, RoundTripIsExact) {
    std::vector<VoiceState> states = {oddState(), VoiceState{}};
    // Every preset in the table, plus the default state, must survive the format as well as the
    // odd state.
    for (const Preset& p : PresetTable::all()) states.push_back({p.settings, std::string(p.name)});
    for (const VoiceState& original : states) {
        SCOPED_TRACE(original.presetName);
        const Blob blob = VoiceStateCodec::encode(original);
        VoiceState decoded;
        // Seeded with a stale name so the test shows that decode overwrites it.
        decoded.presetName = "stale";
        ASSERT_EQ(VoiceStateCodec::decode(blob, decoded), "");
        EXPECT_TRUE(sameBits(decoded.settings, original.settings));
        EXPECT_EQ(decoded.presetName, original.presetName);
        // Re-encoding the decoded state must reproduce the same bytes.
        EXPECT_EQ(VoiceStateCodec::encode(decoded), blob);
    }
}

TEST(VoiceStateCodec, LongNameIsCutAtACharacterBoundary) {
    VoiceState state;
    // Thirty three-byte characters make 90 bytes; the decoded name is expected at 63 bytes,
    // exactly 21 whole characters.
    for (int i = 0; i < 30; ++i) state.presetName += "声"; // 3 bytes each
    VoiceState decoded;
    ASSERT_EQ(VoiceStateCodec::decode(VoiceStateCodec::encode(state), decoded), "");
    EXPECT_EQ(decoded.presetName.size(), 63u);
    EXPECT_EQ(decoded.presetName, state.presetName.substr(0, 63));
}

// A state written before the last parameters existed loads with their defaults.
TEST(VoiceStateCodec, OlderStateWithFewerValuesTakesDefaults) {
    VoiceState state = oddState();
    Blob blob = VoiceStateCodec::encode(state);
    const int count = ParameterTable::count();
    // Lowers the count by one and removes the last value's four bytes (with N values, bytes
    // 8+4(N-1) up to 8+4N); the test expects that last value to be outputGainDb.
    blob[6] = static_cast<std::uint8_t>(count - 1);
    blob.erase(blob.begin() + 8 + 4 * (count - 1), blob.begin() + 8 + 4 * count);
    VoiceState decoded;
    ASSERT_EQ(VoiceStateCodec::decode(resealed(blob), decoded), "");
    EXPECT_EQ(decoded.settings.outputGainDb, VoiceSettings{}.outputGainDb);
    EXPECT_EQ(decoded.settings.pitchSemitones, state.settings.pitchSemitones);
}

struct Damage {
    const char* what;
    Blob (*apply)(Blob);
};

// Each entry injects one kind of fault into a good encoding. All but the last reseal, so only the
// targeted check can refuse them, while the checksum entry flips a bit of the checksum itself.
const Damage kDamages[] = {
    {"empty", [](Blob) { return Blob{}; }},
    {"bad magic", [](Blob b) { b[0] = 'X'; return resealed(b); }},
    {"newer version", [](Blob b) { b[4] = 2; return resealed(b); }},
    {"zero values", [](Blob b) { b[6] = 0; b[7] = 0; return resealed(b); }},
    {"more values than known", [](Blob b) { b[6] = static_cast<std::uint8_t>(ParameterTable::count() + 1); return resealed(b); }},
    {"NaN value", [](Blob b) { putFloat(b, 0, std::numeric_limits<float>::quiet_NaN()); return resealed(b); }},
    {"infinite value", [](Blob b) { putFloat(b, 3, std::numeric_limits<float>::infinity()); return resealed(b); }},
    {"value out of range", [](Blob b) { putFloat(b, 15, 0.95f); return resealed(b); }},
    {"name length past the end", [](Blob b) { b[nameLengthAt(b)] = 40; return resealed(b); }},
    {"control character in name", [](Blob b) { b[b.size() - 5] = '\n'; return resealed(b); }},
    {"broken UTF-8 in name", [](Blob b) { b[nameLengthAt(b) + 1] = 0xFF; return resealed(b); }},
    {"truncated UTF-8 sequence", [](Blob b) { b[nameLengthAt(b) + 3] = 'x'; return resealed(b); }},
    {"trailing byte", [](Blob b) { b.insert(b.end() - 4, 0); return resealed(b); }},
    {"checksum", [](Blob b) { b.back() ^= 1; return b; }},
};

// Every kind of damage is refused with a reason and leaves the target as it was.
TEST(VoiceStateCodec, DamagedInputIsRefusedWithoutChange) {
    const Blob good = VoiceStateCodec::encode(oddState());
    // Confirms the length byte is where nameLengthAt looks, so the name damages hit the name and
    // not a neighbouring field.
    ASSERT_EQ(good[nameLengthAt(good)], kOddNameBytes);
    VoiceState target;
    target.presetName = "untouched";
    target.settings.reverbMix = 0.25f;
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        // A fresh copy each time, so a decode that wrote part of the target before failing would
        // show in the checks below.
        VoiceState copy = target;
        EXPECT_NE(VoiceStateCodec::decode(d.apply(good), copy), "");
        EXPECT_EQ(copy.presetName, "untouched");
        EXPECT_TRUE(sameBits(copy.settings, target.settings));
    }
}

// Any single flipped bit and any truncation is caught.
TEST(VoiceStateCodec, EveryBitFlipAndTruncationIsRefused) {
    const Blob good = VoiceStateCodec::encode(oddState());
    VoiceState out;
    for (std::size_t byte = 0; byte < good.size(); ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            Blob b = good;
            // Flips reach every field, the checksum bytes included, and each one must be refused.
            b[byte] ^= static_cast<std::uint8_t>(1u << bit);
            EXPECT_NE(VoiceStateCodec::decode(b, out), "") << byte << ":" << bit;
        }
    // Every prefix shorter than the full data, down to empty, must also be refused.
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_NE(VoiceStateCodec::decode(std::span(good).first(length), out), "") << length;
}

TEST(VoiceStateCodec, Crc32MatchesTheStandardCheckValue) {
    const std::string text = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for the ASCII digits 1 to 9.
    EXPECT_EQ(VoiceStateCodec::crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
              0xCBF43926u);
}

} // namespace
} // namespace headset::manipulator
