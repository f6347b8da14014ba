// The renderer's rules without a window: render flags, the graphics memory
// chooser, the driver version check, the OpenGL error drain, the viewport
// angle, the window's place at a first show, the HUD's lines and the pause
// count across threads.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CPauseState.h"
#include "TessaronRules.h"

using namespace tessaron;

// The table is applied from the low flags up, each overwriting the one before: 0x04 sets
// wireframe, 0x08 polygon, 0x10 textured. So 0x0C ends as polygon and 0x1C as textured. For the
// HUD 0x20 shows and 0x40 hides, so 0x60 hides. Flags that belong to neither group, such as 0x03,
// change nothing.
TEST(TessaronRules, RenderFlagsApplyInTableOrderSoTheLastModeAndHideWin)
{
    struct Case
    {
        uint32_t Flags;
        int Mode;
        bool Hud;
    };
    const Case cases[] = {
        {0x00, RENDER_POLYGON, true},     {0x04, RENDER_WIREFRAME, true}, {0x0C, RENDER_POLYGON, true},
        {0x18, RENDER_TEXTURED, true},    {0x1C, RENDER_TEXTURED, true},  {0x40, RENDER_POLYGON, false},
        {0x60, RENDER_POLYGON, false},    {0x20, RENDER_POLYGON, true},   {0x03, RENDER_POLYGON, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Flags);
        int mode = RENDER_POLYGON;
        bool hud = true;
        ApplyRenderModeFlags(c.Flags, mode);
        ApplyHudFlags(c.Flags, hud);
        EXPECT_EQ(mode, c.Mode);
        EXPECT_EQ(hud, c.Hud);
    }
    // The loop starts with the HUD shown, where 0x20 makes no difference; starting hidden proves
    // that the flag turns it on.
    bool hidden = false;
    ApplyHudFlags(0x20, hidden);
    EXPECT_TRUE(hidden);
}

// The first option holds 128 MB, so 129 MB moves on to the next. The budget is taken in whole
// megabytes: 1048575 bytes on top of 320 MB still give option 2. Above 1024 MB the last option, 7,
// is chosen.
TEST(TessaronRules, MemoryChooserPreselectsTheSmallestOptionThatHoldsTheBudget)
{
    const std::pair<int64_t, int> cases[] = {
        {0, 0},
        {100LL * 1048576, 0},
        {128LL * 1048576, 0},
        {129LL * 1048576, 1},
        {300LL * 1048576, 2},
        {320LL * 1048576 + 1048575, 2},
        {512LL * 1048576, 3},
        {1024LL * 1048576, 6},
        {1025LL * 1048576, 7},
        {INT32_MAX, 7},
    };
    for (const auto& [bytes, option] : cases)
        EXPECT_EQ(VramOptionForBytes(bytes), option) << bytes;
}

TEST(TessaronRules, MemoryChoiceWritesTotalAndTheSinglePrecisionShares)
{
    // In exact arithmetic the shares would be 375809638.4 and 180388626.4. Floats of these sizes
    // are 32 and 16 apart, which gives the whole numbers below; working in double would change
    // them.
    const VramBudget b512 = VramBudgetForMegabytes(512);
    EXPECT_EQ(b512.Total, 536870912);
    EXPECT_EQ(b512.MaxUsed, 375809632);
    EXPECT_EQ(b512.MinUsed, 180388624);
    EXPECT_EQ(VramOptionMegabytes(3), 512);
    // The options are 0 to 7, and an index past them gives 0 megabytes.
    EXPECT_EQ(VramOptionMegabytes(8), 0);

    // 2048 MB overflows the signed total: it is clamped with the same
    // proportions and still reads back as the last option.
    const VramBudget big = VramBudgetForMegabytes(VramOptionMegabytes(7));
    // A plain conversion of 2147483648 to a signed 32-bit value would come out negative, and the
    // shares with it, hence the checks that both are positive.
    EXPECT_EQ(big.Total, INT32_MAX);
    EXPECT_GT(big.MaxUsed, 0);
    EXPECT_GT(big.MinUsed, 0);
    EXPECT_NEAR(static_cast<double>(big.MaxUsed) / big.Total, 0.7, 1e-6);
    EXPECT_NEAR(static_cast<double>(big.MinUsed) / big.Total, 0.336, 1e-6);
    EXPECT_EQ(VramOptionForBytes(big.Total), 7);
}

// The text must begin with major.minor; what follows is ignored. "3" has no minor part and "OpenGL
// ES 3.2" does not begin with a number, so both are refused although their numbers are high
// enough. Null is a real input too: glGetString returns it when it fails.
TEST(TessaronRules, DriverVersionMustParseAsAtLeastTwoPointZero)
{
    const std::pair<const char*, bool> cases[] = {
        {"1.5", false},
        {"1.5.0 - Build 7", false},
        {"2.0", true},
        {"2.1 Mesa 23.2.1", true},
        {"4.5 (Compatibility Profile) Mesa 23.2.1-1ubuntu3", true},
        {"3", false},
        {"OpenGL ES 3.2", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(GlVersionAtLeast(text, 2, 0), ok) << (text ? text : "(null)");
    // The minor number counts as well when the major numbers are equal.
    EXPECT_TRUE(GlVersionAtLeast("2.1", 2, 1));
    EXPECT_FALSE(GlVersionAtLeast("2.0", 2, 1));
    EXPECT_EQ(GlTooOldText("1.5", "card", "maker"),
              "OpenGL 2.0 is not supported on your system. Please update your graphics drivers.\r\n\r\n"
              "Your driver information:\r\n - OpenGL version: 1.5\r\n - Card/chipset: card\r\n - Vendor: maker");
}

TEST(TessaronRules, ExtensionsAreWholeWordsOfTheList)
{
    // The longer name stands before the one it begins with, so the search must go on after a
    // partial match and not give up at the first.
    const char* list = "GL_ARB_multitexture GL_EXT_texture_env_combine_extra GL_EXT_texture_env_combine";
    EXPECT_TRUE(HasExtension(list, "GL_ARB_multitexture"));
    EXPECT_TRUE(HasExtension(list, "GL_EXT_texture_env_combine"));
    EXPECT_FALSE(HasExtension("GL_EXT_texture_env_combine_extra", "GL_EXT_texture_env_combine"));
    EXPECT_FALSE(HasExtension("GL_ARB_multitexture2", "GL_ARB_multitexture"));
    EXPECT_FALSE(HasExtension(nullptr, "GL_ARB_multitexture"));
    EXPECT_EQ(ExtensionLines("a b c"), "a\r\nb\r\nc");
}

// Forty errors are waiting, but the drain stops after sixteen reads and adds the limit message as
// report seventeen. The cap keeps an error state that never clears from holding the loop forever.
TEST(TessaronRules, ErrorDrainStopsAfterSixteenReportsWithTheLimitMessage)
{
    int pending = 40;
    int reads = 0;
    std::vector<std::string> reports;
    const bool clean = DrainGlErrors(
        [&]() -> uint32_t
        {
            ++reads;
            return pending-- > 0 ? 0x0502 : 0;
        },
        [&](const std::string& text) { reports.push_back(text); });
    EXPECT_FALSE(clean);
    // The count is asserted first because reports[16] is read below.
    ASSERT_EQ(reports.size(), 17u);
    EXPECT_EQ(reports[0], "GL_INVALID_OPERATION");
    EXPECT_EQ(reports[16], "OpenGL error count exceeds limit");
    EXPECT_EQ(reads, 16);

    // Each code has its name; a clean state reports nothing.
    const std::vector<uint32_t> codes = {0x0500, 0x0501, 0x0503, 0x0504, 0x0505, 0x9999};
    size_t next = 0;
    reports.clear();
    // After the last code the reader gives 0, which ends the drain before the limit, so no limit
    // message is added.
    EXPECT_FALSE(DrainGlErrors([&]() -> uint32_t { return next < codes.size() ? codes[next++] : 0; },
                               [&](const std::string& text) { reports.push_back(text); }));
    EXPECT_EQ(reports, (std::vector<std::string>{"GL_INVALID_ENUM", "GL_INVALID_VALUE", "GL_STACK_OVERFLOW",
                                                 "GL_STACK_UNDERFLOW", "GL_OUT_OF_MEMORY",
                                                 "unknown OpenGL error code"}));
    // The reporter fails the test if it is called at all.
    EXPECT_TRUE(DrainGlErrors([] { return 0u; }, [&](const std::string&) { ADD_FAILURE(); }));
}

// Both ends are outside the range: 0 and 90 themselves are replaced.
TEST(TessaronRules, ViewportAngleOutsideZeroToNinetyBecomesFortyFive)
{
    EXPECT_EQ(SaneViewportAngle(0.0f), 45.0f);
    EXPECT_EQ(SaneViewportAngle(-10.0f), 45.0f);
    EXPECT_EQ(SaneViewportAngle(90.0f), 45.0f);
    EXPECT_EQ(SaneViewportAngle(60.0f), 60.0f);
}

TEST(TessaronRules, AFirstShowTakesThreeQuartersOfTheMainWindowCentredAndStaysOnTheScreen)
{
    const ScreenRect screen{0, 0, 1920, 1080};
    struct Case
    {
        const char* What;
        ScreenRect Over, Expected;
    };
    // First row: three quarters of 1600 by 900 is 1200 by 675, and half of the 400 left over added
    // to 100 gives x 300. Fourth row: 600 is widened to the least width of 634, centring puts x at
    // 1783, and as the right edge would pass 1920, x becomes 1920 - 634 = 1286.
    const Case cases[] = {
        {"over a main window", {100, 80, 1600, 900}, {300, 192, 1200, 675}},
        {"over the screen alone", screen, {240, 135, 1440, 810}},
        // Never smaller than the toolbar needs, even over a small main window.
        {"over a small main window", {500, 400, 400, 200}, {383, 316, kLeastWindowW, kLeastWindowH}},
        // A main window hanging off the screen's edge: moved back onto it.
        {"over a main window off the bottom right", {1700, 900, 800, 600}, {1286, 630, 634, 450}},
        {"over a main window off the top left", {-600, -500, 800, 600}, {0, 0, 634, 450}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstShowRect(c.Over, screen), c.Expected) << c.What;
    // A screen smaller than the least size: the window is the screen.
    EXPECT_EQ(FirstShowRect({0, 0, 500, 300}, {0, 0, 500, 300}), (ScreenRect{0, 0, 500, 300}));
}

TEST(TessaronRules, HudLinesEndAtLineBreaksAndEmptyLinesAreDropped)
{
    // Each '\r' and each '\n' ends a line by itself. A "\r\n" pair thus makes an empty line
    // between its two characters, and dropping empty lines is what makes the pair count as one
    // break.
    EXPECT_EQ(SplitHudLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitHudLines("one\n\ntwo\rthree"), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(SplitHudLines("").empty());
    EXPECT_TRUE(SplitHudLines("\r\n\r\n").empty());
}

TEST(TessaronPause, PausesNestAndAnUnmatchedResumeStaysAtZero)
{
    CPauseState p;
    EXPECT_EQ(p.Pause(), CPauseState::Result::Done);
    EXPECT_EQ(p.Pause(), CPauseState::Result::Done);
    EXPECT_EQ(p.Resume(), CPauseState::Result::Done);
    EXPECT_TRUE(p.IsPaused());
    EXPECT_EQ(p.Resume(), CPauseState::Result::Done);
    EXPECT_FALSE(p.IsPaused());
    // The unmatched resume is told to the caller by its result, and the count stays at zero.
    EXPECT_EQ(p.Resume(), CPauseState::Result::Unmatched);
    EXPECT_EQ(p.Count(), 0);
    // The next pause still counts from zero.
    EXPECT_EQ(p.Pause(), CPauseState::Result::Done);
    EXPECT_EQ(p.Count(), 1);
}

TEST(TessaronPause, APauseFromAnotherThreadWaitsForTheFrameAndTakesEffectAtItsEnd)
{
    CPauseState p;
    ASSERT_TRUE(p.BeginFrame());
    // The pause has to come from a second thread: on the thread that is drawing, Pause returns at
    // once instead of waiting.
    std::thread calc([&] { EXPECT_EQ(p.Pause(), CPauseState::Result::Done); });
    // The frame is still being drawn: the pause is a request until it ends.
    while (p.StopRequests() == 0)
        std::this_thread::yield();
    // Checked after the request has been seen, so false means that the pause is waiting for the
    // frame and not that the thread has yet to ask.
    EXPECT_FALSE(p.IsPaused());
    p.EndFrame();
    // The thread is joined before the count is read, so its Pause has returned by then.
    calc.join();
    EXPECT_EQ(p.Count(), 1);
    EXPECT_FALSE(p.IsDrawing());
}

TEST(TessaronPause, APauseThatTheFrameDoesNotServeInTimeFailsAndLeavesNoRequest)
{
    CPauseState p;
    // The frame is opened on a thread that then ends, so the pause below comes from a thread that
    // is not drawing and has to wait. With a wait of zero it times out at once.
    std::thread drawer([&] { ASSERT_TRUE(p.BeginFrame()); });
    drawer.join();
    EXPECT_EQ(p.Pause(std::chrono::milliseconds(0)), CPauseState::Result::TimedOut);
    p.EndFrame();
    // The request was withdrawn at the timeout; had it stayed, the end of the frame would have
    // turned it into a pause that nobody would resume.
    EXPECT_EQ(p.Count(), 0);
}

TEST(TessaronPause, APauseAskedForInsideTheFrameIsTakenAtItsEnd)
{
    CPauseState p;
    ASSERT_TRUE(p.BeginFrame());
    // Frames do not nest: a second one is refused while the first is open.
    EXPECT_FALSE(p.BeginFrame());
    // Waiting here would never end, because this same thread has to finish the frame. Pause
    // therefore leaves a request and returns Done with the count still at 0. RequestStop adds a
    // second request, and EndFrame turns both into pauses, which makes 2.
    EXPECT_EQ(p.Pause(), CPauseState::Result::Done);
    p.RequestStop();
    EXPECT_EQ(p.Count(), 0);
    p.EndFrame();
    EXPECT_EQ(p.Count(), 2);
}
