/*
 * Checks that equal seeds replay equal sequences and that range keeps to its ends: integers leave
 * out the upper one, floats may reach it.
 */
#include <gtest/gtest.h>

#include "platform/world/random.h"

namespace tg {
namespace {

TEST(RandomSource, SameSeedReplaysTheSameSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const int x = a.range(0, 1000);
        EXPECT_EQ(x, b.range(0, 1000));
        differs |= x != c.range(0, 1000);
    }
    EXPECT_TRUE(differs);
}

TEST(RandomSource, RangesHonourTheirEnds) {
    Random r(7);
    bool saw_lo = false, saw_hi_minus_one = false;
    // Only six integers are possible, -3 to 2, so 10000 draws practically must hit both ends.
    for (int i = 0; i < 10000; ++i) {
        const int v = r.range(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 3);
        saw_lo |= v == -3;
        saw_hi_minus_one |= v == 2;
        const float f = r.range(1.5f, 2.5f);
        ASSERT_GE(f, 1.5f);
        ASSERT_LE(f, 2.5f);
    }
    EXPECT_TRUE(saw_lo && saw_hi_minus_one);
    EXPECT_EQ(r.range(5, 5), 5);  // empty range
    // Reversed ends also yield the first argument.
    EXPECT_EQ(r.range(5, 2), 5);
}

}  // namespace
}  // namespace tg
