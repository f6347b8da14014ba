/*
 * Checks a list of floats that is written by index and lengthens itself as needed. A write past
 * the current count raises the count, and a write past the capacity enlarges the memory in steps
 * up to a fixed maximum. Writes and reads out of range simply return false, while bad setup
 * arguments are also reported, which is why the tests compare the recorded errors.
 */
#include <gtest/gtest.h>

#include "support/ErrorRecorder.h"
#include "vars/CListWrap.h"

using m4tr::test::ErrorRecorder;

TEST(CListWrap, FixedListAcceptsOnlyItsLength)
{
    ErrorRecorder errors;
    CListWrap list;
    ASSERT_TRUE(list.InitFixedList(10, 20));
    EXPECT_EQ(list.nItems(), 1); // item 0 exists from the start
    // Writing the last index raises the count straight from 1 to 10, although the items between
    // were not written.
    EXPECT_TRUE(list.SetFloatValue(9, 3.0f));
    EXPECT_FALSE(list.SetFloatValue(10, 1.0f));
    EXPECT_FALSE(list.SetFloatValue(-1, 1.0f));
    EXPECT_EQ(list.nItems(), 10);
    EXPECT_EQ(list.GetCapacity(), 10);
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CListWrap, ListGrowsByItsStepUpToItsMaximum)
{
    ErrorRecorder errors;
    CListWrap list;
    // Starts with room for 10 items, grows by 10 and stops at 25. Index 12 brings the capacity to
    // 20; index 22 would bring it to 30, which is cut to 25; index 25 is refused. The count
    // follows the highest index written, 22 + 1 = 23.
    ASSERT_TRUE(list.InitList(10, 25, 10, 20));
    EXPECT_TRUE(list.SetFloatValue(3, 7.5f));
    EXPECT_TRUE(list.SetFloatValue(12, -2.0f));
    EXPECT_EQ(list.GetCapacity(), 20);
    EXPECT_TRUE(list.SetFloatValue(22, 1.0f));
    EXPECT_EQ(list.GetCapacity(), 25);
    EXPECT_FALSE(list.SetFloatValue(25, 1.0f));
    EXPECT_EQ(list.nItems(), 23);

    float v = 0.0f;
    EXPECT_TRUE(list.GetValue(3, &v)); // values survive the growth
    EXPECT_EQ(v, 7.5f);
    EXPECT_TRUE(list.GetValue(15, &v)); // unwritten items read 0
    EXPECT_EQ(v, 0.0f);
    // Reads are limited by the count of 23, not by the capacity of 25.
    EXPECT_FALSE(list.GetValue(23, &v));
    float lo = 0, hi = 0;
    EXPECT_TRUE(list.GetMinMax(lo, hi));
    EXPECT_EQ(lo, -2.0f);
    EXPECT_EQ(hi, 7.5f);
    EXPECT_EQ(errors.Count(), 0u);
}

TEST(CListWrap, InitRefusesBadArgumentsAndASecondInit)
{
    ErrorRecorder errors;
    CListWrap list;
    // Each refused call has a single bad argument, so each of the first three reports can be
    // traced to its cause.
    EXPECT_FALSE(list.InitList(0, 5, 1, 20));
    EXPECT_FALSE(list.InitList(5, 0, 1, 20));
    EXPECT_FALSE(list.InitList(5, 5, 1, 7));
    ASSERT_TRUE(list.InitList(5, 5, 1, 20));
    EXPECT_FALSE(list.InitList(5, 5, 1, 20));
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"CListWrap::InitList error:\r\n - InitLength must be non-zero",
                                                        "CListWrap::InitList error:\r\n - MaxLength must be non-zero",
                                                        "CListWrap::InitList error:\r\n - Unknown map type",
                                                        "CMapList::InitList error:\r\n - List already initialised"}));
    // After FreeList the object is back in its uninitialised state: access fails, and InitList is
    // accepted again with the arguments refused a moment ago.
    EXPECT_TRUE(list.FreeList());
    EXPECT_FALSE(list.IsInit());
    EXPECT_EQ(list.nItems(), 0);
    float v = 0;
    EXPECT_FALSE(list.SetValue(0, &v));
    EXPECT_TRUE(list.InitList(5, 5, 1, 20));
}
