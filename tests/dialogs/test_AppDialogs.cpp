/*
 * Drives the cache manager, the text prompt, the walk-through guide and the standard font look-up
 * through real controls and settings. For a modal dialog a test queues its message box answers and
 * its ModalDriver steps first, because DoModal returns only after a step has closed the dialog.
 * The guide's pages do not block their caller, so those tests look for the page among the
 * top-level windows, answer it and pump events before they check the result. Stored results are
 * read back from the settings tree, which DialogTest empties before each test.
 */
#include <filesystem>
#include <thread>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/CM4TRApp.h"
#include "app/dialogs/CCacheManagerDlg.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "app/dialogs/StdFont.h"
#include "app/dialogs/Wthru.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/ModalWindows.h"
#include "platform/gui/WindowPlacement.h"
#include "project/CMapGroup.h"
#include "project/ProjectAppShell.h"
#include "vars/SettingsTree.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
using Cache = CCacheManagerDlg;

// The tree is emptied per test, not per dialog: values stored by an accepted RunManual are what
// the next dialog of the same test opens with.
class CacheDialog : public DialogTest
{
  protected:
    // Opens the dialog, switches to manual mode (answering Yes) and types
    // the three numbers, with over-caching ticked or not; then presses OK
    // and reports whether the dialog closed.
    bool RunManual(int tiles, int target, int maximum, bool overcache)
    {
        Cache dlg;
        bool closed = false;
        // Must be queued before DoModal, since the question comes up while the step ticks the box.
        // SetCheck notifies even when the box is ticked already, so a run after an accepted one
        // uses up an answer too.
        Boxes().QueueAnswer(platform::IDYES); // "Using manual cache settings ..."
        ModalDriver driver;
        driver.Then(
            [&](wxDialog& d)
            {
                SetCheck(&d, Cache::IDC_MANUAL, true);
                SetCheck(&d, Cache::IDC_OVERCACHE, overcache);
                // TypeText sets the control's text directly, so it also reaches the fields that
                // unticking over-caching has just disabled.
                TypeText(&d, Cache::IDC_TILECOUNT, std::to_string(tiles));
                TypeText(&d, Cache::IDC_TARGET, std::to_string(target));
                TypeText(&d, Cache::IDC_MAXIMUM, std::to_string(maximum));
                Click(&d, platform::IDOK);
                // An accepted OK has ended the modal state by the time Click returns, although
                // DoModal has not returned yet. A refused one must be cancelled here, or the
                // dialog would stay open with no step left until the driver fails the test.
                if (d.IsModal())
                    Click(&d, platform::IDCANCEL); // refused: give up
                else
                    closed = true;
            });
        dlg.DoModal();
        EXPECT_TRUE(driver.Done());
        return closed;
    }
    // The text of the latest message box, or empty when there was none. The manual-mode question
    // counts as well, so after an accepted run this is not necessarily an error text.
    std::string LastBox() const
    {
        const auto boxes = Env->Boxes.Boxes();
        return boxes.empty() ? std::string() : boxes.back().Text;
    }
};
} // namespace

TEST_F(CacheDialog, OpensInAutomaticModeWithDefaultsAndDisabledFields)
{
    Cache dlg;
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_FALSE(IsDlgButtonChecked(&d, Cache::IDC_MANUAL));
            EXPECT_TRUE(IsDlgButtonChecked(&d, Cache::IDC_OVERCACHE));
            EXPECT_EQ(TextOf(&d, Cache::IDC_TILECOUNT), "16");
            EXPECT_EQ(TextOf(&d, Cache::IDC_TARGET), "70");
            EXPECT_EQ(TextOf(&d, Cache::IDC_MAXIMUM), "75");
            // Automatic mode shows the default numbers but lets none of them be edited, the
            // over-caching box included.
            for (int id : {Cache::IDC_TILECOUNT, Cache::IDC_OVERCACHE, Cache::IDC_TARGET, Cache::IDC_MAXIMUM})
                EXPECT_FALSE(IsEnabled(&d, id)) << id;
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(driver.Done());
}

TEST_F(CacheDialog, ManualModeNeedsAYesAndUntickingRestoresTheDefaults)
{
    Cache dlg;
    // Answers are taken in the order they were queued: No for the first tick, which the dialog
    // must then undo, and Yes for the second.
    Boxes().QueueAnswer(platform::IDNO);
    Boxes().QueueAnswer(platform::IDYES);
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            SetCheck(&d, Cache::IDC_MANUAL, true); // answered No
            EXPECT_FALSE(IsDlgButtonChecked(&d, Cache::IDC_MANUAL));
            EXPECT_FALSE(IsEnabled(&d, Cache::IDC_TILECOUNT));
            SetCheck(&d, Cache::IDC_MANUAL, true); // answered Yes
            EXPECT_TRUE(IsEnabled(&d, Cache::IDC_TILECOUNT));
            EXPECT_TRUE(IsEnabled(&d, Cache::IDC_TARGET));
            TypeText(&d, Cache::IDC_TILECOUNT, "8");
            // The colour follows the typing, before any OK: 8 is below the smallest accepted count
            // of 9, so the field turns red.
            EXPECT_EQ(GetDlgItem(&d, Cache::IDC_TILECOUNT)->GetBackgroundColour(), wxColour(255, 200, 200));
            SetCheck(&d, Cache::IDC_OVERCACHE, false);
            EXPECT_FALSE(IsEnabled(&d, Cache::IDC_TARGET));
            // Changes the field while it is disabled, so the check for 70 below proves that going
            // back to automatic resets it whatever its state.
            TypeText(&d, Cache::IDC_TARGET, "33");
            SetCheck(&d, Cache::IDC_MANUAL, false); // back to automatic: defaults
            EXPECT_EQ(TextOf(&d, Cache::IDC_TILECOUNT), "16");
            EXPECT_EQ(TextOf(&d, Cache::IDC_TARGET), "70");
            EXPECT_EQ(TextOf(&d, Cache::IDC_MAXIMUM), "75");
            EXPECT_TRUE(IsDlgButtonChecked(&d, Cache::IDC_OVERCACHE));
            EXPECT_FALSE(IsEnabled(&d, Cache::IDC_TILECOUNT));
            Click(&d, platform::IDCANCEL);
        });
    dlg.DoModal();
    EXPECT_TRUE(driver.Done());
    // Two ticks gave two questions; unticking the manual box asks nothing.
    ASSERT_EQ(Boxes().Count(), 2u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "Using manual cache settings may cause memory exhaustion and program "
                                       "instability.\r\n\r\nAre you sure you want to continue?");
}

// Each refused run has a single value or pair out of range, so the last box names exactly that
// fault. The limits are tried from both sides, such as 8 and 9 for the tile count.
TEST_F(CacheDialog, OKChecksTheValues)
{
    // Tile count: 8 refused, 9 accepted, also with over-caching off (the
    // count is checked in manual mode whatever the over-caching).
    EXPECT_FALSE(RunManual(8, 70, 75, true));
    EXPECT_EQ(LastBox(), "Invalid default cache tile count (8); must be 9 or larger");
    EXPECT_FALSE(RunManual(8, 70, 75, false));
    EXPECT_EQ(LastBox(), "Invalid default cache tile count (8); must be 9 or larger");
    EXPECT_TRUE(RunManual(9, 70, 75, true));

    EXPECT_FALSE(RunManual(16, 101, 75, true));
    EXPECT_EQ(LastBox(), "Invalid cache target (101%); allowed values = 0...100");
    EXPECT_FALSE(RunManual(16, 70, 101, true));
    EXPECT_EQ(LastBox(), "Invalid cache maximum (101%); allowed values = 0...100");
    EXPECT_FALSE(RunManual(16, 76, 75, true));
    EXPECT_EQ(LastBox(), "Invalid cache target (76%); must be less than cache maximum (75%)");
    // The target may equal the maximum: 76 against 75 was refused above, 75 against 75 passes.
    EXPECT_TRUE(RunManual(16, 75, 75, true));
    EXPECT_TRUE(RunManual(16, 0, 75, true)); // red, but allowed

    // Above 80 asks; No keeps the dialog open, Yes accepts.
    Boxes().Clear();
    // 80 itself is still accepted without a warning; the extra question starts at 81.
    EXPECT_TRUE(RunManual(16, 70, 80, true));
    EXPECT_EQ(Boxes().Count(), 1u); // only the manual-mode question
    // Yes goes to the manual-mode question and No to the warning at the first OK. The Yes for the
    // second OK is queued inside the step, once the refusal has been checked.
    Boxes().QueueAnswer(platform::IDYES);
    Boxes().QueueAnswer(platform::IDNO);
    Cache dlg;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            SetCheck(&d, Cache::IDC_MANUAL, true);
            TypeText(&d, Cache::IDC_MAXIMUM, "81");
            // Yellow rather than red: 81 can still be accepted after a confirmation, while a count
            // of 8 cannot.
            EXPECT_EQ(GetDlgItem(&d, Cache::IDC_MAXIMUM)->GetBackgroundColour(), wxColour(255, 255, 200));
            Click(&d, platform::IDOK); // No
            EXPECT_TRUE(d.IsModal());
            Boxes().QueueAnswer(platform::IDYES);
            Click(&d, platform::IDOK);
            // IsModal turns false as soon as the dialog is ended, so the acceptance can be checked
            // before DoModal returns.
            EXPECT_FALSE(d.IsModal());
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_NE(LastBox().find("It's a Very Bad Idea to use a cache maximum of more than 80%"), std::string::npos);
    EXPECT_EQ(ReadAppInt("Local.MosaicCache.CompactorThreshold"), 81);
}

TEST_F(CacheDialog, CancelWritesNothingAndOKWritesTheSettingsAndTheProject)
{
    ScopedProject project;
    // The dialog reaches the project through the application's shell.
    CProjectAppShell shell;
    InstallAppShell(&shell);
    // Takes the shell out on every way out of the test, a failed ASSERT included. It is declared
    // after shell and so destroyed before it, which keeps the installed pointer from outliving its
    // object.
    struct Uninstall
    {
        ~Uninstall() { InstallAppShell(nullptr); }
    } uninstall;
    CMapGroup& group = project.Group();
    // A marker that is neither the default target of 70 nor a number typed in this test, so
    // finding 1 after Cancel proves that the project was not written.
    group.Compactor.Target.store(1);
    {
        Cache dlg;
        Boxes().QueueAnswer(platform::IDYES);
        ModalDriver driver;
        driver.Then(
            [](wxDialog& d)
            {
                SetCheck(&d, Cache::IDC_MANUAL, true);
                TypeText(&d, Cache::IDC_TARGET, "50");
                Click(&d, platform::IDCANCEL);
            });
        EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    }
    // Checks the parent node, so not a single value below it may have been created by the
    // cancelled dialog.
    EXPECT_FALSE(AppValueExists("Local.MosaicCache"));
    EXPECT_EQ(group.Compactor.Target.load(), 1);

    // An accepted dialog writes twice: to the settings and to the running project's Compactor.
    // With over-caching off, Enabled becomes false, yet the target of 60 and the maximum of 70 are
    // stored all the same.
    EXPECT_TRUE(RunManual(12, 60, 70, false));
    EXPECT_FALSE(GetAppBoolOr("Local.MosaicCache.AutoMode", true));
    EXPECT_EQ(ReadAppInt("Local.MosaicCache.DefaultCacheTileCount"), 12);
    EXPECT_FALSE(GetAppBoolOr("Local.MosaicCache.OvercacheFlag", true));
    EXPECT_EQ(ReadAppInt("Local.MosaicCache.OvercacheTarget"), 60);
    EXPECT_EQ(ReadAppInt("Local.MosaicCache.CompactorThreshold"), 70);
    EXPECT_FALSE(group.Compactor.AutoMode.load());
    EXPECT_FALSE(group.Compactor.Enabled.load());
    EXPECT_EQ(group.Compactor.Target.load(), 60);
    EXPECT_EQ(group.Compactor.Maximum.load(), 70);
}

TEST_F(CacheDialog, StoredSettingsAreShownAtOpening)
{
    // A VarID_bool value is handed over as one byte, hence uint8_t rather than bool.
    const uint8_t off = 0;
    const int tiles = 20, target = 40, maximum = 50;
    ASSERT_TRUE(SetAppValue("Local.MosaicCache.AutoMode", VarID_bool, &off));
    ASSERT_TRUE(SetAppValue("Local.MosaicCache.DefaultCacheTileCount", VarID_int, &tiles));
    ASSERT_TRUE(SetAppValue("Local.MosaicCache.OvercacheTarget", VarID_int, &target));
    ASSERT_TRUE(SetAppValue("Local.MosaicCache.CompactorThreshold", VarID_int, &maximum));
    Cache dlg;
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_TRUE(IsDlgButtonChecked(&d, Cache::IDC_MANUAL));
            EXPECT_EQ(TextOf(&d, Cache::IDC_TILECOUNT), "20");
            EXPECT_EQ(TextOf(&d, Cache::IDC_TARGET), "40");
            EXPECT_EQ(TextOf(&d, Cache::IDC_MAXIMUM), "50");
            // The over-caching flag was not stored above. The target field is enabled
            // nevertheless, so a missing flag reads as on.
            EXPECT_TRUE(IsEnabled(&d, Cache::IDC_TARGET));
            Click(&d, platform::IDCANCEL);
        });
    dlg.DoModal();
    EXPECT_TRUE(driver.Done());
}

// --- Text prompt --------------------------------------------------------------------

TEST_F(DialogTest, TextPromptReturnsTheTypedTextAndKeepsItOnCancel)
{
    CTextEdit_dlg dlg;
    dlg.Caption = "Enter tile size";
    dlg.Text = "256";
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(d.GetTitle(), "Enter tile size");
            EXPECT_EQ(TextOf(&d, CTextEdit_dlg::IDC_TEXT), "256");
            EXPECT_FALSE(GetDlgItem(&d, CTextEdit_dlg::IDC_INFO)->IsShown());
            TypeText(&d, CTextEdit_dlg::IDC_TEXT, "512");
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(dlg.Text, "512");
    EXPECT_GT(dlg.WndCx, 0);

    // The first run used up its step, so the same driver and the same dialog object can serve a
    // second run.
    driver.Then(
        [](wxDialog& d)
        {
            TypeText(&d, CTextEdit_dlg::IDC_TEXT, "1024");
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    // Cancel does not restore the earlier 512. A caller has to look at DoModal's result before it
    // uses Text.
    EXPECT_EQ(dlg.Text, "1024");
}

// --- Walk-through guide -------------------------------------------------------------

namespace
{
class WalkThrough : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // With FirstShow on, the guide begins with a yes-or-no question. It is turned off here so
        // that a topic goes straight to its first page; the first-start test turns it on again.
        WriteAppBool("Local.Wthru.FirstShow", false);
    }
    void TearDown() override
    {
        // A page left open by a failed test goes with its topic.
        if (CTextEdit_dlg* page = Page())
            Click(page, platform::IDCANCEL);
        // Lets the guide finish handling the closed page while the settings still exist; the base
        // class empties the tree next.
        PumpEvents();
        DialogTest::TearDown();
    }
    // Stores the text of page n, counted from 1: SetPage("HF.Size", 2, "two") writes
    // "Wthru.HF.Size.2".
    static void SetPage(const std::string& page, int n, const char* text)
    {
        ASSERT_TRUE(SetString(("Wthru." + page + "." + std::to_string(n)).c_str(), text));
    }
    // The guide's page window while it shows; null when none does.
    static CTextEdit_dlg* Page()
    {
        // The class alone is not enough, as the plain text prompt uses it too, so the title
        // decides. A closed window can stay in this list until the toolkit destroys it, hence the
        // test for being shown.
        for (wxWindow* wnd : wxTopLevelWindows)
            if (auto* page = dynamic_cast<CTextEdit_dlg*>(wnd);
                page && page->IsShown() && page->GetTitle() == "M4TR walk-through guide")
                return page;
        return nullptr;
    }
    static CTextEdit_dlg* WaitForPage()
    {
        // Stays null when the time runs out, so callers must check the result.
        CTextEdit_dlg* page = nullptr;
        (void)WaitUntil([&] { return (page = Page()) != nullptr; }, 10000);
        return page;
    }
    // Answers the page that shows, as its user does: records its text and
    // presses OK or Cancel; the guide takes the answer once the press is
    // handled. False when no page shows.
    static bool Answer(bool ok, std::vector<std::string>* shown = nullptr)
    {
        CTextEdit_dlg* page = WaitForPage();
        if (!page)
            return false;
        // The text is read before the press, because the press closes the page.
        if (shown)
            shown->push_back(TextOf(page, CTextEdit_dlg::IDC_TEXT));
        Click(page, ok ? platform::IDOK : platform::IDCANCEL);
        PumpEvents();
        return true;
    }
};
} // namespace

TEST_F(WalkThrough, FirstStartAsksAndNoSwitchesTheGuideOff)
{
    WriteAppBool("Local.Wthru.FirstShow", true);
    SetPage("Start", 1, "Welcome");
    Boxes().QueueAnswer(platform::IDNO);
    // Id 0 is the topic whose pages lie under "Wthru.Start".
    wthru::ShowWthruThreadProc(0);
    ASSERT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].Text, "This appears to be the first time you have run M4TR.\r\n"
                                       "Would you like to use the interactive walk-through guide?");
    EXPECT_FALSE(GetAppBoolOr("Local.Wthru.Enabled", true));
    EXPECT_FALSE(GetAppBoolOr("Local.Wthru.FirstShow", true));
    EXPECT_EQ(Page(), nullptr);
    // Nothing is shown later either.
    wthru::ShowWthruThreadProc(0);
    // The count is still 1, so the second start brought neither the question nor the page that is
    // stored for this topic.
    EXPECT_EQ(Boxes().Count(), 1u);
    EXPECT_EQ(Page(), nullptr);
}

TEST_F(WalkThrough, TopicShowsItsPagesOnceAndOKMovesOn)
{
    SetPage("HF.Size", 1, "one");
    SetPage("HF.Size", 2, "two");
    SetPage("HF.Size", 3, "three");
    // The start returns with the first page showing.
    wthru::ShowWthruThreadProc(2);
    EXPECT_NE(Page(), nullptr);
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Answer(true, &shown)) << "page " << i + 1;
    EXPECT_EQ(Page(), nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"one", "two", "three"}));
    // The topic's flag is set once its pages have been answered, and it is what keeps the topic
    // from showing again. OK on the last page leaves the guide itself enabled.
    EXPECT_TRUE(GetAppBoolOr("Local.Wthru.PageFlags.HF.Size", false));
    EXPECT_TRUE(GetAppBoolOr("Local.Wthru.Enabled", false));
    // The fourth page was looked for and created empty.
    std::string fourth = "x";
    // The variable starts as "x", so the empty text compared next must have come from the settings
    // tree.
    EXPECT_TRUE(GetString("Wthru.HF.Size.4", fourth, false));
    EXPECT_EQ(fourth, "");

    wthru::ShowWthruThreadProc(2); // shown already: nothing
    EXPECT_EQ(Page(), nullptr);
}

TEST_F(WalkThrough, ClosingAPageSwitchesTheGuideOffAndTheWindowPlaceIsKept)
{
    SetPage("Start", 1, "one");
    SetPage("Start", 2, "two");
    // Neither value is 0, because a stored place of 0, 0 counts as none.
    const int x0 = 40, y0 = 30;
    ASSERT_TRUE(SetAppValue("Local.Wthru.Wnd.x0", VarID_int, &x0));
    ASSERT_TRUE(SetAppValue("Local.Wthru.Wnd.y0", VarID_int, &y0));
    wthru::ShowWthruThreadProc(0);
    CTextEdit_dlg* page = WaitForPage();
    ASSERT_NE(page, nullptr);
    // Where its user left it, framed by the window manager there.
    wxRect framed;
    EXPECT_TRUE(WaitUntil([&] { return FramedScreenRect(page, framed) && framed.GetPosition() == wxPoint(40, 30); },
                          10000))
        << "the page is at " << framed.x << "," << framed.y;
    // Moves the page away from its stored 40, 30, so the 60, 50 read back below can only have been
    // saved when the page closed.
    page->Move(60, 50);
    Click(page, platform::IDCANCEL);
    PumpEvents();
    EXPECT_EQ(Page(), nullptr) << "the second page does not follow a closed one";
    EXPECT_FALSE(GetAppBoolOr("Local.Wthru.Enabled", true));
    EXPECT_EQ(ReadAppInt("Local.Wthru.Wnd.x0"), 60);
    EXPECT_EQ(ReadAppInt("Local.Wthru.Wnd.y0"), 50);

    // Switched off: the next topic shows nothing.
    SetPage("DM.Size", 1, "dm");
    wthru::ShowWthruThreadProc(3);
    // A topic skipped because the guide is off is not marked as shown.
    EXPECT_FALSE(GetAppBoolOr("Local.Wthru.PageFlags.DM.Size", false));
    EXPECT_EQ(Page(), nullptr);
}

TEST_F(WalkThrough, TextureTopicEndsTheGuideAndUnknownIdsAreRefused)
{
    SetPage("TX.FirstShow", 1, "last");
    wthru::ShowWthruThreadProc(18);
    ASSERT_TRUE(Answer(true));
    // After this topic even OK turns the guide off, whereas after the other topics OK leaves it
    // on.
    EXPECT_FALSE(GetAppBoolOr("Local.Wthru.Enabled", true));

    // Turned on again so that the ids below cannot be passed over merely because the guide is off.
    WriteAppBool("Local.Wthru.Enabled", true);
    for (int id : {19, 28, -1})
        wthru::ShowWthruThreadProc(id);
    int reports = 0;
    // Each matching log text adds 1, so three refused ids must give exactly three reports.
    for (const std::string& text : Env->LogView.Texts())
        reports += text.find("ShowWthruThreadProc error:\r\n - unknown WthruID") != std::string::npos;
    EXPECT_EQ(reports, 3);
}

TEST_F(WalkThrough, TopicsStartedFromAnotherThreadShowOneAfterTheOther)
{
    SetPage("HF.FirstShow", 1, "height field");
    SetPage("WM.FirstShow", 1, "water");
    // A calculation thread starts two topics and goes on at once.
    std::thread worker(
        []
        {
            EXPECT_TRUE(wthru::ShowWthru(7));
            EXPECT_TRUE(wthru::ShowWthru(10));
        });
    // While this thread waits here it runs no events and can show no page. The join therefore
    // returns only if both ShowWthru calls came back without waiting for theirs.
    worker.join();
    // Nothing ran on the worker: the topics wait for this thread.
    EXPECT_FALSE(GetAppBoolOr("Local.Wthru.PageFlags.HF.FirstShow", false));
    // One after the other, in the order they were started: the second
    // waits while the first one's page shows.
    std::vector<std::string> shown;
    // Waiting for the page runs the event loop, and that is what lets the queued topics start on
    // this thread.
    ASSERT_TRUE(Answer(true, &shown));
    ASSERT_TRUE(Answer(true, &shown));
    EXPECT_EQ(shown, (std::vector<std::string>{"height field", "water"}));
    EXPECT_EQ(Page(), nullptr);
    EXPECT_TRUE(GetAppBoolOr("Local.Wthru.PageFlags.HF.FirstShow", false));
    EXPECT_TRUE(GetAppBoolOr("Local.Wthru.PageFlags.WM.FirstShow", false));
}

TEST_F(WalkThrough, AuthorModeShowsAgainWithThePageIdAndStoresEdits)
{
    WriteAppBool("Local.Wthru.AuthorMode", true);
    // Marks the topic as shown, which would normally suppress it; author mode has to ignore the
    // flag.
    WriteAppBool("Local.Wthru.PageFlags.Algorithms", true);
    SetPage("Algorithms", 1, "draft");
    wthru::ShowWthruThreadProc(1);
    CTextEdit_dlg* page = WaitForPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(TextOf(page, CTextEdit_dlg::IDC_INFO), "PageID: 'Wthru.Algorithms.1'");
    TypeText(page, CTextEdit_dlg::IDC_TEXT, "final");
    Click(page, platform::IDOK);
    // Handling the press stores the edited text and brings up page 2, which did not exist and so
    // starts empty.
    PumpEvents();
    ASSERT_TRUE(Answer(false)); // the empty page 2: deleted without a question
    EXPECT_EQ(Page(), nullptr);
    EXPECT_EQ(Boxes().Count(), 0u);
    std::string text;
    EXPECT_TRUE(GetString("Wthru.Algorithms.1", text, false));
    EXPECT_EQ(text, "final");
    EXPECT_FALSE(GetString("Wthru.Algorithms.2", text, false));
    // In author mode Cancel drops the empty page but leaves the guide on; outside it, Cancel turns
    // the guide off.
    EXPECT_TRUE(GetAppBoolOr("Local.Wthru.Enabled", false));
}

TEST(GuidePlacement, BesideTheExplainedWindowUnlessTheStoredPlaceLeavesItFree)
{
    const wthru::GuideRect screen{0, 0, 1280, 1024};
    struct Case
    {
        const char* what;
        // An empty rectangle means that there is no window to keep clear of.
        wthru::GuideRect explained;
        int storedX, storedY;
        // Set is false when no place could be chosen; X and Y are then 0.
        wthru::GuidePlace expected;
    };
    // The page is 400 by 220 and keeps a gap of 8. Right of the wizard is 300 + 480 + 8 = 788,
    // left is 700 - 400 - 8 = 292, below is 100 + 400 + 8 = 508 and above is 600 - 220 - 8 = 372.
    // For the low window the top is held at 1024 - 220 = 804, so that the page ends at the
    // screen's lower edge.
    const Case cases[] = {
        // A stored place clear of the window is the user's choice.
        {"stored, clear", {300, 300, 480, 400}, 20, 20, {true, 20, 20}},
        {"stored, no window", {}, 640, 500, {true, 640, 500}},
        // Over the wizard: moved to its right, level with its top.
        {"stored over it", {300, 300, 480, 400}, 500, 400, {true, 788, 300}},
        {"none stored", {300, 300, 480, 400}, 0, 0, {true, 788, 300}},
        // No room to the right: the left; then below; then above.
        {"at the right edge", {700, 300, 480, 400}, 0, 0, {true, 292, 300}},
        {"wide", {100, 100, 1000, 400}, 0, 0, {true, 100, 508}},
        {"wide and low", {100, 600, 1000, 400}, 0, 0, {true, 100, 372}},
        // The top edge moved inside the screen.
        {"low window", {300, 900, 400, 100}, 0, 0, {true, 708, 804}},
        // A window as large as the screen leaves no side: stored, else default.
        {"full screen, stored", {0, 0, 1280, 1024}, 50, 60, {true, 50, 60}},
        {"full screen", {0, 0, 1280, 1024}, 0, 0, {false, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const wthru::GuidePlace got = wthru::PlaceGuide(c.explained, 400, 220, screen, c.storedX, c.storedY);
        EXPECT_EQ(got.Set, c.expected.Set) << c.what;
        EXPECT_EQ(got.X, c.expected.X) << c.what;
        EXPECT_EQ(got.Y, c.expected.Y) << c.what;
    }
}

// A page started while a wizard waits for its user opens beside it and
// leaves the wizard working: a person's clicks, made through the display,
// reach the wizard's Next while the page shows and reach the page while the
// wizard runs. The picture shows both as they stand on the screen.
TEST_F(WalkThrough, PageBesideTheWizardLeavesItsNextWorking)
{
    SetPage("Algorithms", 1, "Choose how the height field is made, then press Next.");
    StartTrackingModalWindows();
    wxDialog wizard(nullptr, wxID_ANY, "Wizard", wxDefaultPosition, wxSize(480, 360));
    // The wizard deletes its child buttons, so this one needs no pointer; next is kept for the
    // clicks.
    new wxButton(&wizard, wxID_BACKWARD, "< Back", wxPoint(280, 290), wxSize(80, 30));
    auto* next = new wxButton(&wizard, wxID_FORWARD, "Next >", wxPoint(370, 290), wxSize(80, 30));
    int nextPresses = 0;
    next->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++nextPresses; });
    wizard.CentreOnScreen();
    // Moves the real pointer to the middle of the control and presses there. Click would send the
    // event straight to the control and pass even if the modal wizard or an overlapping window
    // blocked a person. The event loop runs in between so that the toolkit sees the move before
    // the press.
    const auto click = [](const wxWindow* control)
    {
        const wxRect r = control->GetScreenRect();
        wxUIActionSimulator person;
        person.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        RunEventLoopFor(100);
        person.MouseClick();
        RunEventLoopFor(100);
    };
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            // The start returns at once, the page showing.
            wthru::ShowWthruThreadProc(1);
            CTextEdit_dlg* page = Page();
            // A failure leaves only this step. The driver then ends the wizard, so ShowModal
            // returns and the tracking below is still stopped.
            ASSERT_NE(page, nullptr);
            wxRect pageRect, wizardRect;
            // The window manager places both frames in its own time, so their positions are asked
            // for repeatedly until the page lies clear of the wizard and wholly inside the work
            // area.
            EXPECT_TRUE(WaitUntil(
                [&]
                {
                    return FramedScreenRect(page, pageRect) && FramedScreenRect(&d, wizardRect) &&
                           !pageRect.Intersects(wizardRect) && wxGetClientDisplayRect().Contains(pageRect);
                },
                10000))
                << "page at " << pageRect.x << "," << pageRect.y << ", wizard at " << wizardRect.x << ","
                << wizardRect.y;
            // Taken before the clicks, while both windows are still open.
            SaveScreenSnapshot(std::filesystem::path(M4TR_BINARY_DIR) / "dialog-images", "guide_beside_wizard");
            EXPECT_TRUE(d.IsEnabled());
            click(next);
            EXPECT_TRUE(WaitUntil([&] { return nextPresses == 1; }, 5000)) << "Next did not take the click";
            click(GetDlgItem(page, platform::IDOK));
            EXPECT_TRUE(WaitUntil([&] { return Page() == nullptr; }, 5000)) << "the page did not take the click";
            // Closing the page does not end the wizard, so the step does it; otherwise ShowModal
            // would not return.
            d.EndModal(wxID_OK);
        });
    wizard.ShowModal();
    StopTrackingModalWindows();
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(GetAppBoolOr("Local.Wthru.Enabled", false)) << "OK keeps the guide on";
}

// --- Standard fonts -------------------------------------------------------------------

TEST_F(DialogTest, StandardFontFollowsItsDescription)
{
    wxFont font;
    // False means that the caller should stay with the system font.
    EXPECT_FALSE(GetStdWxFont(nullptr, font)); // a fresh description uses the system font
    const uint8_t no = 0;
    const int height = 18, weight = 700;
    const std::string family = "DejaVu Serif";
    // A fresh description asks for the system font, so this switch is turned off along with
    // setting the details.
    ASSERT_TRUE(SetAppValue("Display.Windows.Common.Fonts.Wthru.UseSystemFont", VarID_bool, &no));
    ASSERT_TRUE(SetAppValue("Display.Windows.Common.Fonts.Wthru.Height", VarID_int, &height));
    ASSERT_TRUE(SetAppValue("Display.Windows.Common.Fonts.Wthru.Weight", VarID_int, &weight));
    ASSERT_TRUE(SetAppValue("Display.Windows.Common.Fonts.Wthru.FontFamily", VarID_string, &family));
    ASSERT_TRUE(GetStdWxFont("Wthru", font));
    // Height counts pixels, not points: 18 comes back as a pixel size of 18, and the weight of 700
    // as bold.
    EXPECT_EQ(font.GetPixelSize().y, 18);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(font.GetFaceName(), "DejaVu Serif");
    // No setting above names this class; it has to follow from the serif face.
    EXPECT_EQ(font.GetFamily(), wxFONTFAMILY_ROMAN);
}
