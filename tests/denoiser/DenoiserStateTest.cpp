/*
 * Checks that saved state round-trips and that any damaged blob is refused without touching the
 * parameters. The blob layout the damage cases rely on is: magic from byte 0, version at byte 4,
 * count at byte 6, 4-byte floats from byte 8, and a 4-byte CRC at the end. resealed recomputes
 * that CRC so a range check can be tested on its own.
 */
#include "DenoiserStateCodec.h"
#include "SpeechDenoiser.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>

namespace headset::denoiser {
namespace {

TEST(DenoiserState, RoundTripRestoresEveryParameter) {
    SpeechDenoiser source;
    for (int i = 0; i < kParameterCount; ++i)
        source.parameters().set(i, 0.05f + 0.1f * static_cast<float>(i));
    const auto blob = source.saveState();
    ASSERT_EQ(blob.size(), DenoiserStateCodec::kBlobSize);

    SpeechDenoiser target;
    ASSERT_TRUE(target.loadState(blob.data(), blob.size()));
    for (int i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(target.parameters().get(i), source.parameters().get(i)) << i;
}

// Rewrites the trailing CRC so that only the damage under test is wrong.
void resealed(std::vector<std::uint8_t>& blob) {
    DenoiserStateCodec::Values values{};
    // Takes the values as they now stand, including the damage, and re-encodes them only to obtain
    // a matching CRC.
    std::memcpy(values.data(), blob.data() + 8, sizeof values);
    const auto fresh = DenoiserStateCodec::encode(values);
    // Only the final four bytes are copied back, so any damage to the header survives.
    std::memcpy(blob.data() + blob.size() - 4, fresh.data() + fresh.size() - 4, 4);
}

struct Damage {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> apply;
};

TEST(DenoiserState, DamagedBlobsAreRefusedWithoutChangingAnything) {
    // Overwrites value `index` and then reseals, so the CRC is valid and only the value's range or
    // finiteness can make the load fail.
    auto putFloat = [](std::vector<std::uint8_t>& b, size_t index, float v) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        std::memcpy(b.data() + 8 + 4 * index, &bits, 4);
        resealed(b);
    };
    // Every length, header and CRC case is applied without resealing, so a CRC mismatch may also
    // reject it.
    const Damage cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"truncated", [](auto& b) { b.pop_back(); }},
        {"extended", [](auto& b) { b.push_back(0); }},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }},
        {"wrong version", [](auto& b) { b[4] = 2; }},
        {"wrong count", [](auto& b) { b[6] = 9; }},
        {"flipped value bit", [](auto& b) { b[12] ^= 0x01; }},
        {"bad crc", [](auto& b) { b.back() ^= 0xff; }},
        {"value above one", [&](auto& b) { putFloat(b, 3, 1.5f); }},
        {"negative value", [&](auto& b) { putFloat(b, 6, -0.1f); }},
        {"NaN value", [&](auto& b) { putFloat(b, 7, std::numeric_limits<float>::quiet_NaN()); }},
    };

    SpeechDenoiser source;
    source.parameters().set(kStrength, 0.9f);
    const auto good = source.saveState();

    for (const Damage& damage : cases) {
        SpeechDenoiser target;
        // The target starts with values that differ from the blob's, so an accidental partial load
        // would show.
        target.parameters().set(kStrength, 0.2f);
        target.parameters().set(kThreshold, 0.3f);
        auto blob = good;
        damage.apply(blob);
        EXPECT_FALSE(target.loadState(blob.data(), blob.size())) << damage.what;
        EXPECT_EQ(target.parameters().get(kStrength), 0.2f) << damage.what;
        EXPECT_EQ(target.parameters().get(kThreshold), 0.3f) << damage.what;
    }

    SpeechDenoiser target;
    // A null pointer with a plausible size must also be refused.
    EXPECT_FALSE(target.loadState(nullptr, good.size()));
}

} // namespace
} // namespace headset::denoiser
