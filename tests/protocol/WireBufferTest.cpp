/*
 * Checks that WireReader and WireWriter read and write little-endian integers of 8, 16, 32 and 64
 * bits at byte offsets. Each access is first checked with a bounds test that cannot wrap around. A
 * failed access returns false and leaves its output variable unchanged.
 */
#include <gtest/gtest.h>

#include <array>

#include "protocol/WireBuffer.h"

using namespace headset;

using protocol::WireReader;
using protocol::WireWriter;

TEST(WireBuffer, ReadsLittleEndianWordsAndRefusesToLeaveTheBuffer) {
    const std::array<uint8_t, 6> bytes{0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
    WireReader r(bytes.data(), bytes.size());
    uint32_t w = 0;
    // The bytes 78 56 34 12 are read low byte first, giving 0x12345678.
    EXPECT_TRUE(r.word(0, w));
    EXPECT_EQ(w, 0x12345678u);
    uint16_t h = 0;
    EXPECT_TRUE(r.u16(4, h));
    EXPECT_EQ(h, 0xBBAAu);
    // A word that would straddle the end is not read, and the output is untouched.
    w = 7;
    // Offset 1 would need bytes 1 to 4, and the 6-byte buffer has only bytes 0 to 5 past offset 1
    // up to index 5, so the word read fails; the guard is offset + width ≤ size.
    EXPECT_FALSE(r.word(1, w));
    EXPECT_EQ(w, 7u);
    EXPECT_FALSE(r.u16(5, h));
    EXPECT_EQ(r.wordOr(1, 99), 99u);
}

TEST(WireBuffer, OffsetArithmeticCannotWrapAround) {
    std::array<uint8_t, 8> bytes{};
    WireReader r(bytes.data(), bytes.size());
    // has(offset, count) is true only when the whole range lies inside the buffer. Here offset +
    // count would wrap past SIZE_MAX to a small number, so the test must compare without adding.
    EXPECT_FALSE(r.has(SIZE_MAX, 2));
    EXPECT_FALSE(r.has(4, SIZE_MAX));
    EXPECT_FALSE(r.has(9, 0));
    // A zero-length range ending exactly at the end, offset 8 in an 8-byte buffer, is allowed.
    // Offset 9 is not.
    EXPECT_TRUE(r.has(8, 0));
    uint8_t out[4];
    EXPECT_FALSE(r.bytes(6, out, SIZE_MAX - 2));
}

TEST(WireBuffer, NullBufferHasNoRoom) {
    // A null pointer gives size 0 whatever length is passed, so every read or write fails.
    WireReader r(nullptr, 100);
    EXPECT_EQ(r.size(), 0u);
    WireWriter w(nullptr, 100);
    EXPECT_FALSE(w.word(0, 1));
}

TEST(WireBuffer, WriterRoundTripsEveryWidth) {
    std::array<uint8_t, 16> bytes{};
    WireWriter w(bytes.data(), bytes.size());
    EXPECT_TRUE(w.u8(0, 0x11));
    EXPECT_TRUE(w.u16(2, 0x2233));
    EXPECT_TRUE(w.u32(4, 0x44556677));
    EXPECT_TRUE(w.u64(8, 0x8899AABBCCDDEEFFull));
    // Offset 9 needs bytes 9 to 16, one byte past the 16-byte buffer.
    EXPECT_FALSE(w.u64(9, 1));
    WireReader r(bytes.data(), bytes.size());
    uint8_t a;
    uint16_t b;
    uint32_t c;
    uint64_t d;
    ASSERT_TRUE(r.u8(0, a) && r.u16(2, b) && r.u32(4, c) && r.u64(8, d));
    EXPECT_EQ(a, 0x11);
    EXPECT_EQ(b, 0x2233);
    EXPECT_EQ(c, 0x44556677u);
    EXPECT_EQ(d, 0x8899AABBCCDDEEFFull);
}
