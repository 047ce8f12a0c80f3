/*
 * Checks the byte layouts that the request builders produce by reading them back through
 * WireReader at byte or 32-bit word offsets. The control codes and the link write limit are
 * compared against fixed constants. The fixed-size control, link-open, raw-control and
 * routing-matrix buffers are decoded field by field. The status helpers' split between success and
 * error is also covered.
 */
#include <gtest/gtest.h>

#include "protocol/ControlCodes.h"
#include "protocol/NtStatus.h"
#include "protocol/RequestLayouts.h"

using namespace headset::protocol;

TEST(RequestLayouts, ControlCodesHaveTheAgreedValues) {
    EXPECT_EQ(IOCTL_ASIO_LINK, 0x2214CBu);
    EXPECT_EQ(IOCTL_DEVICE_CHANNEL, 0x2214CFu);
    EXPECT_EQ(IOCTL_CONTROL, 0x2214D3u);
    EXPECT_EQ(kLinkWriteMaxBytes, 46068u);
}

TEST(RequestLayouts, ControlRequestIsTheApplications128ByteForm) {
    // Words are read as 32-bit little-endian values, so wordOr(n, 0) reads bytes 4n to 4n+3 and
    // returns 0 only if those bytes fall outside the buffer.
    auto b = makeSet(SetCommand::SET_VOLUME, 5, 120);
    ASSERT_EQ(b.size(), 128u);
    WireReader r(b.data(), b.size());
    EXPECT_EQ(r.wordOr(0, 0), 23u);
    EXPECT_EQ(r.wordOr(1, 0), uint32_t('9'));
    EXPECT_EQ(r.wordOr(2, 0), 5u);
    EXPECT_EQ(r.wordOr(3, 0), 120u);
}

TEST(RequestLayouts, LinkOpenCarriesA64BitHandleAtByte8) {
    // The upper half of this handle is all ones, so reading it back fails if only 32 bits are
    // stored or if the value is sign-mangled.
    auto b = makeLinkOpen(0xFFFFFFFF80000010ull);
    WireReader r(b.data(), b.size());
    uint64_t h = 0;
    // The handle is a 64-bit value at bytes 8 to 15, after the leading word 1 at bytes 0 to 3.
    ASSERT_TRUE(r.u64(8, h));
    EXPECT_EQ(h, 0xFFFFFFFF80000010ull);
    EXPECT_EQ(r.wordOr(0, 0), 1u);
}

TEST(RequestLayouts, RawControlFieldsSitAtTheirOffsets) {
    RawControlTransfer t;
    t.function = 0x1C;
    t.request = 0x81;
    t.value = 0x0100;
    t.index = 0x0082;
    t.length = 3;
    t.deviceToHost = true;
    t.data[0] = 0x5A;
    auto b = makeRawControl(t);
    ASSERT_EQ(b.size(), 256u);
    EXPECT_EQ(b[4], 0x1C);
    EXPECT_EQ(b[8], 0x81);
    // value 0x0100 is stored little-endian at byte 12, so the low byte 0x00 comes first and 0x01
    // follows at byte 13.
    EXPECT_EQ(b[12], 0x00);
    EXPECT_EQ(b[13], 0x01);
    EXPECT_EQ(b[16], 0x82);
    EXPECT_EQ(b[20], 3);
    // The deviceToHost flag is stored as 1 at byte 24, and the data bytes start at byte 32.
    EXPECT_EQ(b[24], 1);
    EXPECT_EQ(b[32], 0x5A);
}

TEST(RequestLayouts, MatrixEncodesRowMajor) {
    RoutingMatrix m;
    m.at(12, 6) = 1;
    auto b = makeSetMatrix(m);
    // 1300 bytes is 325 words: one leading word plus 18 × 18 matrix cells.
    ASSERT_EQ(b.size(), 1300u);
    WireReader r(b.data(), b.size());
    // Row-major with 18 columns puts cell (12, 6) at word 1 + 18·12 + 6 = 223, which is byte 892.
    EXPECT_EQ(r.wordOr(1 + 18 * 12 + 6, 0), 1u);
    RoutingMatrix back;
    // Decoding starts at byte 4, after the leading word, and must give back the same matrix.
    ASSERT_TRUE(back.decode(r, 4));
    EXPECT_EQ(back, m);
}

TEST(RequestLayouts, StatusSeverity) {
    EXPECT_TRUE(isSuccess(NtStatus::Success));
    // Pending counts as success. BufferOverflow is not success, and this test does not check
    // whether it is an error.
    EXPECT_TRUE(isSuccess(NtStatus::Pending));
    EXPECT_FALSE(isSuccess(NtStatus::BufferOverflow));
    EXPECT_FALSE(isSuccess(NtStatus::Unsuccessful));
    EXPECT_TRUE(isError(NtStatus::Cancelled));
}
