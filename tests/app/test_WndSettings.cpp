/*
 * Checks window settings, which are kept in a settings tree under a path made of window class,
 * resolution and item name. A value missing at one resolution is derived from the one stored for
 * 96 DPI and then kept, so the order of calls within a test matters. Refusals are checked by
 * return value and reported text. The last test covers standard fonts, which are described in the
 * same tree and handed out as shared objects.
 */
#include <gtest/gtest.h>

#include <string>

#include "SettingsTestEnv.h"
#include "app/CFont.h"
#include "app/WndSettings.h"

using m4tr::test::SettingsTest;

namespace
{
// Adds nothing to its base; TEST_F uses the fixture's name as the suite name, so this class makes
// the tests appear under WndSettings.
class WndSettings : public SettingsTest
{
};
} // namespace

TEST_F(WndSettings, NewResolutionIsScaledFromTheValueAt96Dpi)
{
    const int at96 = 200;
    ASSERT_TRUE(SetWndSetting(WNDCLASS_DIALOGS, 96, "MaskPick.cx", VarID_int, &at96));
    EXPECT_TRUE(Tree().ItemExistsA("Display.Windows.Dialogs.96DPI.MaskPick.cx"));

    int value = 100;
    // 200 * 120 / 96 = 250. The 100 passed in is overwritten because a value for 96 DPI exists.
    ASSERT_TRUE(GetWndSetting(WNDCLASS_DIALOGS, 120, "MaskPick.cx", VarID_int, &value, true, true));
    EXPECT_EQ(value, 250);
    // Stored: later calls return it without scaling again.
    value = 100;
    ASSERT_TRUE(GetWndSetting(WNDCLASS_DIALOGS, 120, "MaskPick.cx", VarID_int, &value, true, true));
    EXPECT_EQ(value, 250);

    // Floats keep the fraction, bytes are truncated.
    const float f96 = 10.0f;
    ASSERT_TRUE(SetWndSetting(WNDCLASS_COMMON, 96, "F", VarID_float, &f96));
    float f = 0;
    // 10 * 144 / 96 = 15.
    ASSERT_TRUE(GetWndSetting(WNDCLASS_COMMON, 144, "F", VarID_float, &f, true, true));
    EXPECT_FLOAT_EQ(f, 15.0f);
    const uint8_t b96 = 7;
    ASSERT_TRUE(SetWndSetting(WNDCLASS_COMMON, 96, "B", VarID_byte, &b96));
    uint8_t b = 0;
    // 7 * 120 / 96 = 8.75, which is cut to 8 rather than rounded to 9.
    ASSERT_TRUE(GetWndSetting(WNDCLASS_COMMON, 120, "B", VarID_byte, &b, true, true));
    EXPECT_EQ(b, 8);
}

TEST_F(WndSettings, MissingValueAt96DpiKeepsTheCallersDefault)
{
    int value = 100;
    // With nothing at 96 DPI to scale from, the call returns false and reports it, but the
    // caller's 100 is stored all the same. The second call passes 0 and gets 100 back, this time
    // successfully.
    EXPECT_FALSE(GetWndSetting(WNDCLASS_DIALOGS, 120, "MaskPick.cy", VarID_int, &value, true, true));
    EXPECT_TRUE(Reported("CM4TRApp::GetWndSetting error:\r\n - cannot interpolate from 96DPI (4)"));
    value = 0;
    ASSERT_TRUE(GetWndSetting(WNDCLASS_DIALOGS, 120, "MaskPick.cy", VarID_int, &value, true, true));
    EXPECT_EQ(value, 100);
}

TEST_F(WndSettings, PathsTypesAndRefusals)
{
    int value = 12;
    // A resolution of -1 selects the DLU branch and 0 leaves the resolution level out of the path.
    // In both cases a missing item is created from the caller's value and the call succeeds, with
    // no value at 96 DPI needed.
    ASSERT_TRUE(GetWndSetting(WNDCLASS_DIALOGS, -1, "StdDlg.Margin", VarID_int, &value, true, true));
    EXPECT_TRUE(Tree().ItemExistsA("Display.Windows.Dialogs.DLU.StdDlg.Margin"));
    ASSERT_TRUE(GetWndSetting(WNDCLASS_WIZARDS, 0, "Wthru.Wnd.cx", VarID_int, &value, true, true));
    EXPECT_TRUE(Tree().ItemExistsA("Display.Windows.Wizards.Wthru.Wnd.cx"));

    value = 1;
    // With both trailing flags false, a missing item just returns false: the variable keeps its
    // value and nothing is logged.
    EXPECT_FALSE(GetWndSetting(WNDCLASS_COMMON, 96, "Missing", VarID_int, &value, false, false));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Log.LogView.Texts().empty());

    const float f = 1.5f;
    ASSERT_TRUE(SetWndSetting(WNDCLASS_COMMON, 96, "AsFloat", VarID_float, &f));
    // The stored type must match the requested one; a float is not converted to an int.
    EXPECT_FALSE(GetWndSetting(WNDCLASS_COMMON, 96, "AsFloat", VarID_int, &value, true, false));
    EXPECT_TRUE(Reported("CM4TRApp::GetWndSetting error:\r\n - incorrect type"));

    // Window class numbers outside the known range, here 3 and -1, are refused by reading and
    // writing alike.
    EXPECT_FALSE(GetWndSetting(3, 96, "X", VarID_int, &value, true, false));
    EXPECT_TRUE(Reported("CM4TRApp::GetWndSetting error:\r\n - invalid window class"));
    EXPECT_FALSE(SetWndSetting(-1, 96, "X", VarID_int, &value));
    EXPECT_TRUE(Reported("CM4TRApp::SetWndSetting error:\r\n - invalid window class"));

    const std::string text = "x";
    ASSERT_TRUE(SetWndSetting(WNDCLASS_COMMON, 96, "Text", VarID_string, &text));
    std::string out = "y";
    // The text does exist at 96 DPI, but a string cannot be scaled, so the report carries (5)
    // instead of the (4) given for a missing value.
    EXPECT_FALSE(GetWndSetting(WNDCLASS_COMMON, 120, "Text", VarID_string, &out, true, true));
    EXPECT_TRUE(Reported("CM4TRApp::GetWndSetting error:\r\n - cannot interpolate from 96DPI (5)"));
}

TEST_F(WndSettings, StandardFontIsDescribedMadeOnceAndShared)
{
    // A null name yields no font, yet the StdFont description is expected in the tree afterwards.
    EXPECT_EQ(GetStdFont(nullptr), nullptr);
    for (const char* item : {"UseSystemFont", "FontFamily", "Height", "Width", "Italic", "Weight"})
        EXPECT_TRUE(Tree().ItemExistsA(("Display.Windows.Common.Fonts.StdFont." + std::string(item)).c_str()))
            << item;
    std::string family;
    ASSERT_TRUE(
        Tree().GetItemValueA("Display.Windows.Common.Fonts.StdFont.FontFamily", VarID_string, &family));
    EXPECT_EQ(family, "Times New Roman");

    const uint8_t no = 0;
    // Set before the first request for Title, because the font is made once and later requests
    // return that same object. The boolean item is written from a single byte.
    ASSERT_TRUE(Tree().SetItemValueA("Display.Windows.Common.Fonts.Title.UseSystemFont", VarID_bool, &no));
    CFont* a = GetStdFont("Title");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->HasFont());
    EXPECT_EQ(a->Height, 15);
    EXPECT_EQ(a->Weight, 400);
    EXPECT_EQ(a->FaceName, "Times New Roman");
    // The same pointer comes back, so callers share one font object and must not treat it as their
    // own copy.
    EXPECT_EQ(GetStdFont("Title"), a);
}
