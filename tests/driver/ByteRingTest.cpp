// The byte FIFO behind every ring: whole appends, exact takes, wrap-around.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/ByteRing.h"

using namespace headset;

namespace {

// With a capacity of 10, appending 1..7 and taking five leaves 6 and 7 at offsets 5–6. The second
// append of seven fills offsets 7–9 and then wraps to 0–3. That gives a fill of 2 + 7 = 9, read
// back in the order 6, 7, 1..7.
TEST(ByteRing, KeepsOrderAcrossTheWrap) {
    driver::ByteRing ring(10);
    std::vector<uint8_t> in(7), out(7);
    std::iota(in.begin(), in.end(), 1);
    ASSERT_TRUE(ring.append(in.data(), 7));
    ASSERT_TRUE(ring.take(out.data(), 5));
    ASSERT_TRUE(ring.append(in.data(), 7)); // wraps
    EXPECT_EQ(ring.fill(), 9u);
    std::vector<uint8_t> all(9);
    EXPECT_EQ(ring.takeUpTo(all.data(), 100), 9u);
    EXPECT_EQ(all, (std::vector<uint8_t>{6, 7, 1, 2, 3, 4, 5, 6, 7}));
}

// With a capacity of 8, a 9-byte append is refused as a whole. appendWithin accepts four bytes
// under a limit of 5, but refuses two more because the fill would reach 6. Taking five of four
// fails. The SIZE_MAX call must be refused too, where fill plus length overflows size_t.
TEST(ByteRing, RefusesWholeAppendsAndShortTakes) {
    driver::ByteRing ring(8);
    std::vector<uint8_t> b(9, 1);
    EXPECT_FALSE(ring.append(b.data(), 9));
    EXPECT_TRUE(ring.appendWithin(b.data(), 4, 5));
    EXPECT_FALSE(ring.appendWithin(b.data(), 2, 5));
    EXPECT_FALSE(ring.take(b.data(), 5));
    EXPECT_EQ(ring.fill(), 4u);
    EXPECT_FALSE(ring.appendWithin(b.data(), SIZE_MAX, SIZE_MAX));
    ring.clear();
    EXPECT_EQ(ring.fill(), 0u);
}

} // namespace
