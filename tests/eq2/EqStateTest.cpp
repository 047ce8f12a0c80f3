// The saved state: round trip, and refusal of damaged states without
// touching the values already held.
#include "EqState.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using headset::eq2::EqState;

// Band b gets b/14, from 0 to exactly 1, and band 7 is moved off that grid to 34/48, so the round
// trip covers both ends and an uneven value.
EqState::Values sampleValues() {
    EqState::Values v{};
    for (std::size_t b = 0; b < v.size(); ++b)
        v[b] = static_cast<float>(b) / 14.0f;
    v[7] = 34.0f / 48.0f;
    return v;
}

TEST(EqState, RoundTripsEveryValueExactly) {
    const auto values = sampleValues();
    const auto bytes = EqState::encode(values);
    ASSERT_EQ(bytes.size(), EqState::kSize);
    EqState::Values back{};
    ASSERT_EQ(EqState::decode(bytes.data(), bytes.size(), back), EqState::Error::none);
    // Floats are compared exactly, so encode and decode must keep every bit.
    EXPECT_EQ(back, values);
}

// Rewrites the CRC-32 (IEEE) over bytes 0..67, so that a damaged field
// reaches the check behind the checksum.
void resealChecksum(std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    // Bitwise reflected CRC-32 with polynomial 0xEDB88320 and all-ones start; 0u - (crc & 1u) is
    // all ones when the low bit is set and zero otherwise, applying the polynomial without a
    // branch.
    for (std::size_t i = 0; i + 4 < EqState::kSize; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // The result is stored least significant byte first in the last four bytes.
    for (int i = 0; i < 4; ++i)
        bytes[EqState::kSize - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// Band values sit from byte 8 on, four little-endian IEEE bytes each; band 3 occupies bytes 20 to
// 23.
void putFloat(std::vector<std::uint8_t>& bytes, std::size_t band, float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        bytes[8 + 4 * band + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
}

TEST(EqState, DamagedStatesAreRefusedAndChangeNothing) {
    struct Damage {
        const char* name;
        void (*apply)(std::vector<std::uint8_t>&);
        EqState::Error expected;
    };
    // Damages to checked fields reseal the checksum so the field's own check is reached; the magic
    // case leaves it stale yet still yields wrongMagic, so the magic is checked before the
    // checksum.
    const Damage damages[] = {
        {"empty", [](auto& b) { b.clear(); }, EqState::Error::wrongSize},
        {"truncated", [](auto& b) { b.pop_back(); }, EqState::Error::wrongSize},
        {"extended", [](auto& b) { b.push_back(0); }, EqState::Error::wrongSize},
        {"magic", [](auto& b) { b[0] = 'X'; }, EqState::Error::wrongMagic},
        {"version", [](auto& b) { b[4] = 2; resealChecksum(b); }, EqState::Error::unsupportedVersion},
        {"band count", [](auto& b) { b[6] = 14; resealChecksum(b); }, EqState::Error::wrongBandCount},
        {"flipped bit", [](auto& b) { b[20] ^= 0x10; }, EqState::Error::checksumMismatch},
        {"NaN", [](auto& b) { putFloat(b, 3, std::numeric_limits<float>::quiet_NaN()); resealChecksum(b); },
         EqState::Error::valueOutOfRange},
        {"infinity", [](auto& b) { putFloat(b, 0, std::numeric_limits<float>::infinity()); resealChecksum(b); },
         EqState::Error::valueOutOfRange},
        {"above 1", [](auto& b) { putFloat(b, 14, 1.5f); resealChecksum(b); }, EqState::Error::valueOutOfRange},
        {"below 0", [](auto& b) { putFloat(b, 9, -0.01f); resealChecksum(b); }, EqState::Error::valueOutOfRange},
    };
    for (const auto& d : damages) {
        auto bytes = EqState::encode(sampleValues());
        d.apply(bytes);
        EqState::Values held{};
        // Held values start at 0.5 so any partial write by a refused decode would show.
        held.fill(0.5f);
        const auto before = held;
        EXPECT_EQ(EqState::decode(bytes.data(), bytes.size(), held), d.expected) << d.name;
        EXPECT_EQ(held, before) << d.name;
        EXPECT_STRNE(EqState::describe(d.expected), "") << d.name;
    }
    EqState::Values held{};
    // A null pointer with the right size is still refused as wrongSize.
    EXPECT_EQ(EqState::decode(nullptr, EqState::kSize, held), EqState::Error::wrongSize);
}

} // namespace
