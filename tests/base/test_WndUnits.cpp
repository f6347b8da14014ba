/*
 * Checks window DPI lookup and the conversion between pixels and dialog units without a real
 * window. FakeMetrics installs itself as the platform's window layer, answers from its public
 * fields and records what it was asked. A test sets those fields, calls the function, then
 * compares the result, the recorded window or text, and the boxes LogEnv collected.
 */
#include <gtest/gtest.h>
#include <string>

#include "base/WndUnits.h"
#include "support/LogEnv.h"

using platform::WindowHandle;

namespace
{
// The address of an array element serves as a distinct, non-null handle. Only the address matters,
// and n must stay within 0 to 3.
WindowHandle Handle(int n)
{
    static char windows[4];
    return reinterpret_cast<WindowHandle>(&windows[n]);
}

// A window layer with one main window whose answers the test chooses.
class FakeMetrics final : public platform::IWindowMetrics
{
  public:
    // Installed for the object's lifetime. Two of them should not overlap, because the destructor
    // sets null rather than restoring an earlier layer.
    FakeMetrics() { platform::SetWindowMetrics(this); }
    ~FakeMetrics() override { platform::SetWindowMetrics(nullptr); }

    WindowHandle GetMainWindow() override { return MainWindow; }
    bool HasNativeWindow(WindowHandle) override { return Native; }
    bool GetDPIX(WindowHandle wnd, int& dpi) override
    {
        // Recorded before the failure check, so a refused request still shows which window was
        // asked for.
        LastWindow = wnd;
        // Zero or less stands for a failed query, and dpi is then left as the caller had it.
        if (Dpi <= 0)
            return false;
        dpi = Dpi;
        return true;
    }
    bool GetTextExtent(WindowHandle wnd, const std::string& text, int& cx, int& cy) override
    {
        LastWindow = wnd;
        LastText = text;
        if (TextCx <= 0)
            return false;
        cx = TextCx;
        cy = TextCy;
        return true;
    }

    WindowHandle MainWindow = Handle(0);
    bool Native = true;
    int Dpi = 120;
    int TextCx = 312; // average character width 6
    int TextCy = 13;
    WindowHandle LastWindow = nullptr;
    std::string LastText;
};

std::string OnlyBoxText(const m4tr::test::LogEnv& env)
{
    const auto boxes = env.Boxes.Boxes();
    // With any number of boxes but one, the count is returned as text, so a failed comparison
    // shows it and boxes[0] is not read from an empty list.
    return boxes.size() == 1 ? boxes[0].Text : "(" + std::to_string(boxes.size()) + " reports)";
}
} // namespace

TEST(GetWndDPI, ReadsTheGivenWindowOrTheMainWindow)
{
    m4tr::test::LogEnv env(false);
    FakeMetrics metrics;
    int dpi = 0;
    ASSERT_TRUE(M4TRfns::GetWndDPI(dpi, Handle(1)));
    EXPECT_EQ(dpi, 120);
    EXPECT_EQ(metrics.LastWindow, Handle(1));
    // Changed so that the second result cannot be the 120 left in dpi by the first call.
    metrics.Dpi = 144;
    ASSERT_TRUE(M4TRfns::GetWndDPI(dpi, nullptr));
    EXPECT_EQ(dpi, 144);
    EXPECT_EQ(metrics.LastWindow, Handle(0));
    EXPECT_EQ(env.Boxes.Count(), 0u);
}

TEST(GetWndDPI, EachFailureIsReportedAndLeaves96)
{
    struct Case
    {
        bool installed;
        bool mainWindow;
        bool native;
        int dpi;
        const char* report;
    };
    // Each row breaks a single condition and keeps the rest good. A missing layer and a missing
    // main window give the same report.
    const Case cases[] = {
        {false, true, true, 120, "M4TRfns::GetWndDPI error:\r\n - invalid CWnd handle"},
        {true, false, true, 120, "M4TRfns::GetWndDPI error:\r\n - invalid CWnd handle"},
        {true, true, false, 120, "M4TRfns::GetWndDPI error:\r\n - CWnd::m_hWnd is NULL"},
        {true, true, true, 0, "M4TRfns::GetWndDPI error:\r\n - CWnd::GetDC returned NULL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.report);
        m4tr::test::LogEnv env(false);
        FakeMetrics metrics;
        // Takes the layer away again while metrics still exists, since its constructor has just
        // installed it.
        if (!c.installed)
            platform::SetWindowMetrics(nullptr);
        metrics.MainWindow = c.mainWindow ? Handle(0) : nullptr;
        metrics.Native = c.native;
        metrics.Dpi = c.dpi;
        // Starts at 0, so the 96 checked below must have been written by the failing call.
        int dpi = 0;
        EXPECT_FALSE(M4TRfns::GetWndDPI(dpi, nullptr));
        EXPECT_EQ(dpi, 96);
        EXPECT_EQ(OnlyBoxText(env), c.report);
    }
}

TEST(GetWndDPI, TheDefaultingFormGoesOnWith96AndNamesItsCaller)
{
    {
        m4tr::test::LogEnv env(false);
        FakeMetrics metrics;
        EXPECT_EQ(M4TRfns::GetWndDPIOrDefault("CTest::Layout"), 120);
        EXPECT_EQ(env.Boxes.Count(), 0u);
    }
    // A fresh environment for the failing half, so its box list holds nothing from the block
    // above.
    m4tr::test::LogEnv env(false);
    FakeMetrics metrics;
    metrics.Dpi = 0;
    EXPECT_EQ(M4TRfns::GetWndDPIOrDefault("CTest::Layout"), 96);
    const auto boxes = env.Boxes.Boxes();
    // The lookup reports its own error first, then the defaulting form adds a warning that begins
    // with the caller's name.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "M4TRfns::GetWndDPI error:\r\n - CWnd::GetDC returned NULL");
    EXPECT_EQ(boxes[1].Text, "CTest::Layout warning:\r\n - cannot get DPI");
}

TEST(DlgUnits, ConversionsUseTheAverageWidthOfTheFiftyTwoLetters)
{
    m4tr::test::LogEnv env(false);
    FakeMetrics metrics;
    int x = 0, y = 0;
    // Average width 312 / 52 = 6, height 13.
    PixelsToDlgUnits(Handle(2), 75, 23, x, y);
    EXPECT_EQ(metrics.LastText, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(metrics.LastWindow, Handle(2));
    EXPECT_EQ(x, 52); // 1 + trunc(4 * 75 / 6 * 1.033) = 1 + trunc(51.65)
    EXPECT_EQ(y, 15); // trunc(8 * 23 / 13) + 1
    DlgUnitsToPixels(Handle(2), 50, 18, x, y);
    EXPECT_EQ(x, 72); // trunc(6 * 50 / 4 / 1.033) = trunc(72.6)
    EXPECT_EQ(y, 29); // trunc(13 * 18 / 8)
    // A null window measures the default dialog font: passed on as null.
    DlgUnitsToPixels(nullptr, 4, 8, x, y);
    EXPECT_EQ(metrics.LastWindow, nullptr);
    // 6 * 4 / 4 / 1.033 is about 5.8, cut to 5; the height is 13 * 8 / 8 = 13.
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 13);
    EXPECT_EQ(env.Boxes.Count(), 0u);
}

TEST(DlgUnits, ConversionsAreNotExactInverses)
{
    struct Case
    {
        float avg;
        int height;
        int dlgX, dlgY;
    };
    // The second row shows both outcomes: 1 by 1 unit becomes 1 by 2 pixels, as 7.25 / 4 / 1.033
    // is cut to 1 and 16 / 8 is 2. Going back, x is 0 + 1 = 1, but y is 8 * 2 / 16 + 1 = 2, one
    // too many.
    const Case cases[] = {{6.0f, 13, 50, 14}, {7.25f, 16, 1, 1}, {5.5f, 11, 200, 300}};
    for (const Case& c : cases)
    {
        int px = 0, py = 0, backX = 0, backY = 0;
        DlgUnitsToPixels(c.avg, c.height, c.dlgX, c.dlgY, px, py);
        PixelsToDlgUnits(c.avg, c.height, px, py, backX, backY);
        // Pixels to dialog units adds one unit each way; truncation may lose one.
        EXPECT_GE(backX, c.dlgX) << c.dlgX;
        EXPECT_LE(backX, c.dlgX + 1) << c.dlgX;
        EXPECT_GE(backY, c.dlgY) << c.dlgY;
        EXPECT_LE(backY, c.dlgY + 1) << c.dlgY;
    }
    int x = -1, y = -1;
    // The unit is added even to nothing, so zero pixels give 1 and not 0.
    PixelsToDlgUnits(6.0f, 13, 0, 0, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
}

TEST(DlgUnits, UnmeasurableFontIsReportedAndGivesZero)
{
    m4tr::test::LogEnv env(false);
    FakeMetrics metrics;
    // A width of 0 makes GetTextExtent return false, as if the font could not be measured.
    metrics.TextCx = 0;
    int x = -1, y = -1;
    PixelsToDlgUnits(Handle(1), 100, 100, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(OnlyBoxText(env), "PixelsToDlgUnits error:\r\n - cannot measure the window font");
    // OnlyBoxText accepts exactly one box, so the first report has to go before the second call.
    env.Boxes.Clear();
    DlgUnitsToPixels(Handle(1), 100, 100, x, y);
    EXPECT_EQ(OnlyBoxText(env), "DlgUnitsToPixels error:\r\n - cannot measure the window font");
}
