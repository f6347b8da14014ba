// Tests may name anything: they are not product code.
#include <gtest/gtest.h>
void maps_SetClampForTests(int);
CMapGroup* MapGroupOrNull();
std::function<void()> BeforeBlockHook;
TEST(Clock, FollowsItsSource)
{
    SetClockSource([] { return 5L; });
    EXPECT_EQ(ClockMs(), 5);
    maps_SetTileBudget(1);
}
