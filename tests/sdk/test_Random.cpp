// The plug-ins' seedable generator.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sdk/qelRandom.h"

namespace
{
// Draws n values in order from the caller's own generator and leaves it advanced by n, so a second
// call continues the sequence instead of repeating it.
std::vector<int> Draws(CqRandom& random, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(random.Next15());
    return out;
}
} // namespace

TEST(CqRandom, SameSeedGivesSameSequenceAndSeedsDiffer)
{
    for (const uint64_t seed : {uint64_t(0), uint64_t(1), uint64_t(0xdeadbeefcafeULL)})
    {
        CqRandom a(seed), b(seed);
        EXPECT_EQ(Draws(a, 100), Draws(b, 100)) << seed;
    }
    CqRandom zero(0), one(1);
    EXPECT_NE(Draws(zero, 20), Draws(one, 20));
    // Seeding again starts the sequence over.
    CqRandom again(7);
    const std::vector<int> first = Draws(again, 10);
    again.Seed(7);
    EXPECT_EQ(Draws(again, 10), first);
}

TEST(CqRandom, InstancesDoNotDisturbEachOther)
{
    CqRandom lone(42);
    const std::vector<int> expected = Draws(lone, 50);
    CqRandom a(42), other(42);
    std::vector<int> got;
    for (int i = 0; i < 50; ++i)
    {
        // The second generator has the same seed but moves two steps for each step of the first,
        // so state shared between instances would put the first out of step with the expected
        // values.
        got.push_back(a.Next15());
        (void)other.Next15();
        (void)other.Next15();
    }
    EXPECT_EQ(got, expected);
}

TEST(CqRandom, SeedZeroSpansTheFifteenBitRangeWithBothParities)
{
    CqRandom random(0);
    std::set<int> values;
    int odd = 0, low = 0, high = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const int v = random.Next15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CqRandom::kMax15);
        values.insert(v);
        odd += v & 1;
        // Each end band holds 1024 of the 32768 fifteen-bit values, or 1/32, so about 625 of 20000
        // draws should land in each.
        low += v < 1024;
        high += v > 31743;
    }
    EXPECT_GT(values.size(), 10000u);
    EXPECT_NEAR(odd, 10000, 500);
    EXPECT_GT(low, 300);
    EXPECT_GT(high, 300);
}
