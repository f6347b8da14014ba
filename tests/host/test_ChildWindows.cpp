// The windows plug-ins offer to lay over the map view: only a registered
// window counts, another plug-in cannot take it over, and a plug-in's
// windows go when it is unloaded.
#include <gtest/gtest.h>

#include "host/ChildWindows.h"
#include "support/ErrorRecorder.h"

TEST(ChildWindows, OnlyRegisteredWindowsOfTheirOwnPluginCount)
{
    m4tr::test::ErrorRecorder errors;
    int a = 0, b = 0, c = 0;
    EXPECT_FALSE(HOST_IsChildWndRegistered(&a));
    ASSERT_TRUE(HOST_RegisterChildWnd(&a, "Painter"));
    ASSERT_TRUE(HOST_RegisterChildWnd(&b, "Painter"));
    ASSERT_TRUE(HOST_RegisterChildWnd(&c, "Viewer"));
    EXPECT_TRUE(HOST_RegisterChildWnd(&a, "Painter")) << "again by its owner";
    EXPECT_EQ(errors.Count(), 0u);

    EXPECT_FALSE(HOST_RegisterChildWnd(&a, "Viewer"));
    EXPECT_TRUE(errors.Saw("HOST_RegisterChildWnd error:\r\n - the window belongs to plug-in 'Painter'"))
        << ::testing::PrintToString(errors.Texts());
    EXPECT_FALSE(HOST_RegisterChildWnd(nullptr, "Viewer"));
    EXPECT_FALSE(HOST_RegisterChildWnd(&b, ""));
    EXPECT_FALSE(HOST_IsChildWndRegistered(nullptr));

    HOST_ForgetChildWnds("Painter");
    EXPECT_FALSE(HOST_IsChildWndRegistered(&a));
    EXPECT_FALSE(HOST_IsChildWndRegistered(&b));
    EXPECT_TRUE(HOST_IsChildWndRegistered(&c));
    EXPECT_TRUE(HOST_UnregisterChildWnd(&c));
    EXPECT_FALSE(HOST_UnregisterChildWnd(&c));
    EXPECT_FALSE(HOST_IsChildWndRegistered(&c));
}
