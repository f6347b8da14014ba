#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <wx/gauge.h>
#include <wx/spinbutt.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/LocalSettings.h"
#include "host/CProgressBox.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "platform/Sound.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WindowPlacement.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectShell.h"
#include "project/dialogs/CCalcProgress_dlg.h"
#include "project/dialogs/CCalcProgress_dlg3.h"
#include "project/dialogs/CThreadSettingsDlg.h"
#include "project/dialogs/ProjectDialogs.h"
#include "support/RecordingView.h"
#include "support/TestProjectShell.h"
#include "vars/SettingsTree.h"
#include "support/ProcessorCount.h"

using namespace m4tr::test;
using namespace platform::gui;

namespace
{
class RecordingSound final : public platform::ISoundSink
{
  public:
    RecordingSound() { platform::SetSoundSink(this); }
    ~RecordingSound() override { platform::SetSoundSink(nullptr); }
    bool PlaySoundFile(const std::string&) override { return true; }
    bool MessageBeep(unsigned kind) override
    {
        Beeps.push_back(kind);
        return true;
    }
    bool SystemSuspend() override { return true; }
    std::vector<unsigned> Beeps;
};

// A calculation that runs until the test lets it end.
class RunningCalc
{
  public:
    explicit RunningCalc(CMapGroup& group) : m_Group(group)
    {
        s_Instance = this;
        // The project's windows: the view below and the progress window the
        // program made, if any.
        m_Shell.View = &m_View;
        m_Shell.Progress = ProjectDialogs_GetProgressWindow();
        InstallProjectShell(&m_Shell);
        CCalcThread::UnregisterStep(kCode);
        EXPECT_TRUE(CCalcThread::RegisterStep(kCode, &Step));
        EXPECT_TRUE(m_Group.Calc().Begin(kCode));
        std::unique_lock<std::mutex> lock(m_Mutex);
        // A watchdog, so that a calculation that never starts fails the
        // test instead of hanging it.
        EXPECT_TRUE(m_Cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_Started; }));
    }
    ~RunningCalc()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Release = true;
        }
        m_Cv.notify_all();
        m_Group.Calc().Join();
        CCalcThread::UnregisterStep(kCode);
        InstallProjectShell(nullptr);
        s_Instance = nullptr;
    }

  private:
    static constexpr int32_t kCode = CALC_MASKGEN;
    static bool Step(CMapGroup&, CVarList*)
    {
        RunningCalc* self = s_Instance;
        std::unique_lock<std::mutex> lock(self->m_Mutex);
        self->m_Started = true;
        self->m_Cv.notify_all();
        self->m_Cv.wait(lock, [&] { return self->m_Release; });
        return true;
    }
    static inline RunningCalc* s_Instance = nullptr;
    CMapGroup& m_Group;
    m4tr::test::RecordingView m_View;
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_Started = false;
    bool m_Release = false;
    m4tr::test::TestProjectShell m_Shell;
};

class ProgressWindow : public DialogTest
{
  protected:
    void Ticks(CCalcProgress_dlg3& win, int n)
    {
        for (int i = 0; i < n; ++i)
            win.OnTimer();
    }
};
} // namespace

TEST(CalcProgressTimeText, RoundsAsTheUserReadsIt)
{
    struct Case
    {
        int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {90, "1:30s"},
        {65, "1:05s"},
        {9 * 60, "10 minutes"},
        {2 * 60 + 10, "2 minutes"},
        {57 * 60, "1 hour"},
        {3600 + 57 * 60, "2 hours"},
        {3600 + 6 * 60, "1 hour, 10 min."},
        {3600 + 3 * 60, "1 hour"},
        {2 * 3600 + 30 * 60, "2 hours, 30 min."},
        {4 * 3600, "4 hours"},
        {42, "42s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCalcProgress_dlg3::FormatTimeRemaining(c.seconds), std::string("Time remaining: ") + c.text)
            << c.seconds;
    EXPECT_EQ(CCalcProgress_dlg3::FormatTimeRemaining(0), "Time remaining: Indeterminate");
}

TEST_F(ProgressWindow, CancelAsksReallyAndASecondPressWithinThreeSecondsAborts)
{
    ScopedProject project;
    RecordingSound sound;
    RunningCalc calc(project.Group());
    CCalcProgress_dlg3 win;
    win.SetShowFlags(true, true);
    win.SetWanted(true);
    win.ShowDlg();
    ASSERT_TRUE(win.IsShown());
    wxDialog* wnd = win.GetWindow();
    EXPECT_EQ(win.GetTimerInterval(), 100);

    Click(wnd, platform::IDCANCEL);
    EXPECT_EQ(TextOf(wnd, platform::IDCANCEL), "Really?");
    EXPECT_EQ(sound.Beeps, (std::vector<unsigned>{platform::BEEP_ICONQUESTION}));
    EXPECT_FALSE(project.Group().Calc().IsAborted());
    // Three seconds of ticks: still armed; one more and it disarms.
    Ticks(win, 30);
    EXPECT_TRUE(win.IsCancelArmed());
    Ticks(win, 1);
    EXPECT_FALSE(win.IsCancelArmed());
    EXPECT_EQ(TextOf(wnd, platform::IDCANCEL), "Cancel");

    Click(wnd, platform::IDCANCEL); // only re-arms
    EXPECT_FALSE(project.Group().Calc().IsAborted());
    Ticks(win, 10);
    Click(wnd, platform::IDCANCEL); // within three seconds: aborts
    EXPECT_TRUE(project.Group().Calc().IsAborted());
    EXPECT_FALSE(win.IsShown());
    EXPECT_FALSE(wnd->IsShown());
}

// A "Really?" belongs to the calculation it was pressed in: whether the window
// closed with that calculation or stayed up into the next one, the next one
// starts with a plain Cancel that only arms.
TEST_F(ProgressWindow, ASecondCalculationStartsWithItsOwnCancel)
{
    for (const bool closedBetween : {true, false})
    {
        SCOPED_TRACE(closedBetween ? "window closed between" : "window stayed up");
        ScopedProject project;
        RecordingSound sound;
        CCalcProgress_dlg3 win;
        wxDialog* wnd = nullptr;
        {
            RunningCalc first(project.Group());
            win.SetShowFlags(true, true);
            win.SetWanted(true);
            win.ShowDlg();
            wnd = win.GetWindow();
            ASSERT_NE(wnd, nullptr);
            Click(wnd, platform::IDCANCEL);
            ASSERT_EQ(TextOf(wnd, platform::IDCANCEL), "Really?");
        }
        if (closedBetween)
        {
            Ticks(win, 1); // the calculation ended: the window closes itself
            ASSERT_FALSE(win.IsShown());
        }
        RunningCalc second(project.Group());
        // As the project starts a calculation: the window is reset, then shown.
        win.ResetProgress();
        win.ShowDlg();
        ASSERT_TRUE(win.IsShown());
        EXPECT_FALSE(win.IsCancelArmed());
        EXPECT_EQ(TextOf(wnd, platform::IDCANCEL), "Cancel");
        Click(wnd, platform::IDCANCEL);
        EXPECT_FALSE(project.Group().Calc().IsAborted()) << "the first press only asks";
        EXPECT_EQ(TextOf(wnd, platform::IDCANCEL), "Really?");
        Click(wnd, platform::IDCANCEL);
        EXPECT_TRUE(project.Group().Calc().IsAborted());
    }
}

// Cancel sits at the bottom right of the window, a margin from its edges, in
// every phase: bar alone, with the time line, stage list, progress grid.
TEST_F(ProgressWindow, CancelKeepsOnePlaceInEveryPhase)
{
    ScopedProject project;
    CMapGroup& group = project.Group();
    RunningCalc calc(group);
    group.Calc().AddStage("Height field");
    group.Calc().AddStage("Water");
    CMapWrap* grid = group.Calc().ProgMapInit2(64, 64, MAPTYPE_BYTE, false);
    ASSERT_NE(grid, nullptr);
    CCalcProgress_dlg3 win;
    win.SetTitle("Calculating heightfield");
    win.ShowDlg();
    wxDialog* wnd = win.GetWindow();
    ASSERT_NE(wnd, nullptr);
    // A window manager places the window in its own time: the phases begin
    // once the window stands where the toolkit takes it to be, and its first
    // placement (which a change of size would end) is over.
    const auto settled = [wnd]
    {
        wxRect framed;
        return FramedScreenRect(wnd, framed) && framed == wnd->GetRect();
    };
    EXPECT_TRUE(WaitUntil(settled, 10000));
    StopPlacing(wnd);
    EXPECT_TRUE(WaitUntil(settled, 10000));
    struct Phase
    {
        const char* name;
        bool bar, time;
        int mode;
    };
    const Phase phases[] = {
        {"bar", false, false, CCalcProgress_dlg3::MODE_BAR},   {"bar_time", true, true, CCalcProgress_dlg3::MODE_BAR},
        {"list", true, false, CCalcProgress_dlg3::MODE_LIST},  {"list_time", true, true, CCalcProgress_dlg3::MODE_LIST},
        {"grid", true, false, CCalcProgress_dlg3::MODE_GRID},  {"grid_time", true, true, CCalcProgress_dlg3::MODE_GRID},
        {"bar_again", true, false, CCalcProgress_dlg3::MODE_BAR},
    };
    // The button's gap to the client area's right and bottom edges, and its
    // size; and its place on the screen, which no change of mode moves.
    std::vector<int> first;
    std::optional<wxRect> firstOnScreen;
    for (const Phase& phase : phases)
    {
        SCOPED_TRACE(phase.name);
        win.SetShowFlags(phase.bar, phase.time);
        win.SetDisplayMode(phase.mode);
        Ticks(win, 8); // past the grid's delay
        PumpEvents();
        ASSERT_EQ(win.GetDisplayMode(), phase.mode);
        const wxSize client = wnd->GetClientSize();
        const wxRect cancel = GetDlgItem(wnd, platform::IDCANCEL)->GetRect();
        const std::vector<int> place{client.x - cancel.GetRight(), client.y - cancel.GetBottom(), cancel.width,
                                     cancel.height};
        if (first.empty())
            first = place;
        EXPECT_EQ(place, first);
        if (!firstOnScreen)
            firstOnScreen = GetDlgItem(wnd, platform::IDCANCEL)->GetScreenRect();
        EXPECT_TRUE(WaitUntil([&] { return settled() && GetDlgItem(wnd, platform::IDCANCEL)->GetScreenRect() == *firstOnScreen; },
                              5000))
            << "window " << wnd->GetRect().x << "," << wnd->GetRect().y << " " << wnd->GetSize().x << "x"
            << wnd->GetSize().y << ", Cancel at " << GetDlgItem(wnd, platform::IDCANCEL)->GetScreenRect().x << ","
            << GetDlgItem(wnd, platform::IDCANCEL)->GetScreenRect().y << ", first at " << firstOnScreen->x << ","
            << firstOnScreen->y;
        EXPECT_GT(cancel.x, 0);
        EXPECT_GT(cancel.y, 0);
        if (phase.time)
        {
            const wxRect time = GetDlgItem(wnd, CCalcProgress_dlg3::IDC_TIME)->GetRect();
            EXPECT_LT(time.GetRight(), cancel.x) << "the time line ends left of Cancel";
            EXPECT_EQ(time.y, cancel.y);
        }
        SaveSnapshot(wnd, std::string("CCalcProgress_dlg3_cancel_") + phase.name);
    }
    win.CloseProgress();
}

// Each showing starts with its own figures: neither the last calculation's
// time line and bar nor progress left over from a finished stage.
TEST_F(ProgressWindow, ASecondCalculationsWindowStartsClean)
{
    ScopedProject project;
    CMapGroup& group = project.Group();
    CCalcProgress_dlg3 win;
    win.SetShowFlags(true, true);
    {
        RunningCalc first(group);
        ASSERT_TRUE(group.Calc().SetProgress(0, 1000));
        win.ShowDlg();
        Ticks(win, 1);
        ASSERT_TRUE(group.Calc().SetProgress(990, 1000));
        Ticks(win, 10);
        ASSERT_EQ(win.GetTimeText(), "Time remaining: 1s");
        SaveSnapshot(win.GetWindow(), "CCalcProgress_dlg3_first_run");
    }
    Ticks(win, 1);
    ASSERT_FALSE(win.IsShown());

    RunningCalc second(group);
    win.ResetProgress();
    win.ShowDlg();
    ASSERT_TRUE(win.IsShown());
    PumpEvents();
    EXPECT_EQ(TextOf(win.GetWindow(), CCalcProgress_dlg3::IDC_TIME), "");
    auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(win.GetWindow(), CCalcProgress_dlg3::IDC_BAR));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetValue(), 0);
    SaveSnapshot(win.GetWindow(), "CCalcProgress_dlg3_second_run");

    // A new stage whose progress still reads as the last one's end: the
    // estimate waits for this stage's own progress.
    ASSERT_TRUE(group.Calc().SetProgress(990, 1000));
    win.ResetProgress();
    Ticks(win, 1);
    ASSERT_TRUE(group.Calc().SetProgress(0, 1000));
    Ticks(win, 10);
    EXPECT_EQ(win.GetTimeText(), "Time remaining: Indeterminate");
    ASSERT_TRUE(group.Calc().SetProgress(100, 1000));
    Ticks(win, 10);
    EXPECT_NE(win.GetTimeText(), "Time remaining: 1s");
    EXPECT_NE(win.GetTimeText(), "Time remaining: Indeterminate");
    win.CloseProgress();
}

TEST_F(ProgressWindow, TimeLineShowsTheEstimateAndTheWindowClosesWithTheCalculation)
{
    ScopedProject project;
    CMapGroup& group = project.Group();
    CCalcProgress_dlg3 win;
    {
        RunningCalc calc(group);
        ASSERT_TRUE(group.Calc().SetProgress(0, 1000));
        win.SetShowFlags(true, true);
        win.ShowDlg();
        ASSERT_TRUE(win.IsShown());
        Ticks(win, 1); // the reset: the first sample only starts the estimate
        ASSERT_TRUE(group.Calc().SetProgress(100, 1000));
        Ticks(win, 4); // half a second: 100 per second, 900 to go
        EXPECT_EQ(win.GetTimeText(), "Time remaining: 10s");
        EXPECT_EQ(TextOf(win.GetWindow(), CCalcProgress_dlg3::IDC_TIME), "Time remaining: 10s");
        auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(win.GetWindow(), CCalcProgress_dlg3::IDC_BAR));
        EXPECT_EQ(bar->GetValue(), 10);
        Ticks(win, 5); // no progress for a while: the estimate grows
        EXPECT_EQ(win.GetTimeText(), "Time remaining: 14s");
    }
    Ticks(win, 1); // the calculation ended: the window closes itself
    EXPECT_FALSE(win.IsShown());

    // Without a calculation the window is not wanted and stays hidden.
    win.SetWanted(true);
    win.ShowDlg();
    EXPECT_FALSE(win.IsShown());
    EXPECT_FALSE(win.IsWanted());
}

TEST_F(ProgressWindow, StaysHiddenWhileTheMainWindowIsMinimised)
{
    ScopedProject project;
    CMapGroup& group = project.Group();
    CCalcProgress_dlg3 win;
    bool minimised = true;
    m4tr::test::TestProjectShell shell;
    shell.Minimised = [&minimised] { return minimised; };
    RunningCalc calc(group);
    InstallProjectShell(&shell);
    win.ShowDlg();
    EXPECT_FALSE(win.IsShown());
    minimised = false;
    win.ShowDlg();
    EXPECT_TRUE(win.IsShown());
}

TEST_F(ProgressWindow, StageListAndProgressGrid)
{
    ScopedProject project;
    CMapGroup& group = project.Group();
    RunningCalc calc(group);
    group.Calc().AddStage("Height field");
    group.Calc().AddStage("Water");
    group.Calc().AdvanceStage();
    CCalcProgress_dlg3 win;
    win.SetShowFlags(true, false);
    win.SetDisplayMode(CCalcProgress_dlg3::MODE_LIST);
    win.ShowDlg();
    Ticks(win, 1);
    EXPECT_EQ(win.GetDisplayMode(), CCalcProgress_dlg3::MODE_LIST);
    auto* stages = dynamic_cast<wxListBox*>(GetDlgItem(win.GetWindow(), CCalcProgress_dlg3::IDC_STAGES));
    ASSERT_EQ(stages->GetCount(), 2u);
    EXPECT_EQ(stages->GetString(0), "1: Height field");
    EXPECT_EQ(stages->GetSelection(), 1); // the first stage not done

    struct Case
    {
        int nx, ny, cellsX, cellsY, scale;
    };
    for (const Case& c : {Case{256, 256, 128, 128, 2}, Case{100, 50, 100, 50, 2}})
    {
        ASSERT_NE(group.Calc().ProgMapInit2(c.nx, c.ny, MAPTYPE_BYTE, false), nullptr);
        win.SetDisplayMode(CCalcProgress_dlg3::MODE_GRID);
        Ticks(win, 6); // the grid waits half a second after showing
        EXPECT_EQ(win.GetDisplayMode(), CCalcProgress_dlg3::MODE_GRID);
        EXPECT_EQ(win.GetGridCellsX(), c.cellsX) << c.nx;
        EXPECT_EQ(win.GetGridCellsY(), c.cellsY) << c.nx;
        EXPECT_EQ(win.GetGridScale(), c.scale) << c.nx;
    }
    // A double click goes back to the stage list.
    win.OnLButtonDblClk();
    EXPECT_EQ(win.GetDisplayMode(), CCalcProgress_dlg3::MODE_LIST);
    win.CloseProgress();
}

// The window opens over the main window, wholly on the screen, and stays
// there through a regeneration's stages, its changes of size keeping
// Cancel where it was. The main window sits against the screen's bottom
// right corner, where centring on it and growing would take the window off
// the screen. Pictures: dialog-images/placement_progress_*.png.
TEST_F(ProgressWindow, StaysWhollyOnTheScreenThroughEveryStage)
{
    const wxRect area = ScreenWorkArea(nullptr);
    auto* main = new wxFrame(nullptr, wxID_ANY, "M4TR", wxDefaultPosition, wxSize(1024, 768));
    wxTheApp->SetTopWindow(main);
    ASSERT_TRUE(ShowInTheCorner(main, wxSize(1024, 768)));
    wxRect framed;
    ASSERT_TRUE(FramedScreenRect(main, framed));
    {
        ScopedProject project;
        CMapGroup& group = project.Group();
        RunningCalc calc(group);
        const char* const stages[] = {"Heightfield", "Water flood", "Attributes", "Normals", "Light map",
                                      "Texture",     "Alpha maps",  "Saving mip-maps"};
        for (const char* stage : stages)
            group.Calc().AddStage(stage);
        // Not this test's own window: the program's, made hidden at start-up
        // as a child of the main window.
        CCalcProgress_dlg3 win;
        win.SetTitle("Regenerating project");
        win.SetShowFlags(true, true);
        win.SetDisplayMode(CCalcProgress_dlg3::MODE_LIST);
        win.ShowDlg();
        wxDialog* wnd = win.GetWindow();
        ASSERT_NE(wnd, nullptr);
        ASSERT_EQ(wnd->GetParent(), main);
        wxRect shown;
        EXPECT_TRUE(WaitUntil(
            [&] { return FramedScreenRect(wnd, shown) && area.Contains(shown) && shown.Intersects(framed); }, 10000))
            << "the window at " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
        const wxRect owner = framed;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                return FramedScreenRect(wnd, shown) &&
                       std::abs(shown.x + shown.width / 2 - (owner.x + owner.width / 2)) <= 2 &&
                       std::abs(shown.y + shown.height / 2 - (owner.y + owner.height / 2)) <= 2;
            },
            10000))
            << "not centred over the main window: " << shown.x << "," << shown.y;
        // The window is its user's once the window manager has shown it.
        RunEventLoopFor(1500);
        SaveScreenSnapshot(std::filesystem::path(M4TR_BINARY_DIR) / "dialog-images", "placement_progress_first");
        SaveSnapshot(wnd, "CCalcProgress_dlg3_stage_list");
        wxRect cancel = GetDlgItem(wnd, platform::IDCANCEL)->GetScreenRect();
        for (size_t i = 1; i < std::size(stages); ++i)
        {
            SCOPED_TRACE(stages[i]);
            group.Calc().AdvanceStage();
            // The last stage has no list of its own to show: the bar alone.
            if (i + 1 == std::size(stages))
            {
                win.SetShowFlags(true, false);
                win.SetDisplayMode(CCalcProgress_dlg3::MODE_BAR);
            }
            Ticks(win, 2);
            PumpEvents();
            wxRect now;
            EXPECT_TRUE(WaitUntil(
                [&]
                {
                    return FramedScreenRect(wnd, now) && area.Contains(now) &&
                           GetDlgItem(wnd, platform::IDCANCEL)->GetScreenRect() == cancel;
                },
                5000))
                << "the window at " << now.x << "," << now.y << " " << now.width << "x" << now.height
                << ", Cancel at " << GetDlgItem(wnd, platform::IDCANCEL)->GetScreenRect().x << ","
                << GetDlgItem(wnd, platform::IDCANCEL)->GetScreenRect().y << ", was at " << cancel.x << ","
                << cancel.y;
            cancel = GetDlgItem(wnd, platform::IDCANCEL)->GetScreenRect();
        }
        EXPECT_EQ(win.GetDisplayMode(), CCalcProgress_dlg3::MODE_BAR);
        SaveScreenSnapshot(std::filesystem::path(M4TR_BINARY_DIR) / "dialog-images", "placement_progress_last");
        SaveSnapshot(wnd, "CCalcProgress_dlg3_last_stage");
        win.CloseProgress();
    }
    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
    PumpEvents();
}

// The bar says how far the calculation is, as the view's percentage does,
// also while the time it will take cannot be told.
TEST_F(ProgressWindow, BarShowsTheProgressWhileTheTimeIsIndeterminate)
{
    ScopedProject project;
    CMapGroup& group = project.Group();
    RunningCalc calc(group);
    CCalcProgress_dlg3 win;
    win.SetShowFlags(true, true);
    win.ShowDlg();
    ASSERT_TRUE(group.Calc().SetProgress(906, 1000));
    // Progress that does not move leaves the estimate open.
    Ticks(win, 12);
    EXPECT_EQ(win.GetTimeText(), "Time remaining: Indeterminate");
    auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(win.GetWindow(), CCalcProgress_dlg3::IDC_BAR));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(win.IsBarMoving());
    EXPECT_EQ(bar->GetRange(), 100);
    EXPECT_EQ(bar->GetValue(), 90);
    SaveSnapshot(win.GetWindow(), "CCalcProgress_dlg3_indeterminate");
    // Without a maximum the bar can only say that something goes on.
    ASSERT_TRUE(group.Calc().SetProgress(0, 0));
    Ticks(win, 1);
    EXPECT_TRUE(win.IsBarMoving());
    win.CloseProgress();
}

TEST_F(ProgressWindow, GridMapThatCannotBeDrawnIsReportedOnceAndLeftAlone)
{
    ScopedProject project;
    CMapGroup& group = project.Group();
    RunningCalc calc(group);
    // The project makes only maps that can be drawn; a plug-in may still
    // leave another kind under the grid map's name.
    CVar* pVar = nullptr;
    void* pData = nullptr;
    ASSERT_TRUE(group.WorkList().GetOrCreateItem(VarID_map, "ProgressGridMap", &pVar));
    ASSERT_TRUE(pVar->GetData2(VarID_map, &pData));
    auto* grid = static_cast<CMapWrap*>(pData);
    ASSERT_TRUE(grid->InitMap2(32, 32, MAPTYPE_WORD, 1.0f, false, MAPALLOC_RAM, 0));
    CCalcProgress_dlg3 win;
    win.SetShowFlags(true, false);
    win.SetDisplayMode(CCalcProgress_dlg3::MODE_GRID);
    win.ShowDlg();
    EXPECT_EQ(win.GetDisplayMode(), CCalcProgress_dlg3::MODE_GRID);
    // Past the grid's delay, and many ticks more: without stages the window
    // falls back to the bar, and does not go back to the grid to fail again.
    Ticks(win, 30);
    EXPECT_EQ(win.GetDisplayMode(), CCalcProgress_dlg3::MODE_BAR);
    EXPECT_FALSE(grid->GetBusyFlag());
    int unsupported = 0, failed = 0;
    for (const std::string& text : Env->LogView.Texts())
    {
        unsupported += text.find("CCalcProgress_dlg3::DrawGrid error:\r\n - Unsupported prog map type (code = 2)") !=
                       std::string::npos;
        failed += text.find("CCalcProgress_dlg3::DrawGrid error:\r\n - GetPixel failed") != std::string::npos;
    }
    EXPECT_EQ(unsupported, 1);
    EXPECT_EQ(failed, 1);
    win.CloseProgress();
}

TEST_F(ProgressWindow, ProjectCallsFromTheCalculationThreadReachTheWindow)
{
    ScopedProject project;
    CMapGroup& group = project.Group();
    ProjectDialogs_Create();
    CCalcProgress_dlg3* win = ProjectDialogs_GetProgressWindow();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(static_cast<void*>(ProjectDialogs_GetProgressWindow()), static_cast<void*>(win));
    {
        RunningCalc calc(group);
        std::thread worker([&] { group.Calc().StartProgress("Texture map", true, true); });
        worker.join();
        EXPECT_FALSE(win->IsShown()); // handed over, not done on the worker
        EXPECT_TRUE(WaitUntil([&] { return win->IsShown(); }));
        EXPECT_EQ(win->GetWindow()->GetTitle(), "Texture map");
    }
    ProjectDialogs_Destroy();
    EXPECT_EQ(ProjectDialogs_GetProgressWindow(), nullptr);
}

// --- Progress box ---------------------------------------------------------------------

namespace
{
// The progress box's clock in this test: it stands still unless moved.
std::uint32_t g_BoxTime = 1000;
std::uint32_t BoxClock()
{
    return g_BoxTime;
}
} // namespace

TEST_F(DialogTest, ProgressBoxCaptionDecimalsFollowTheMaximum)
{
    auto* box = new CCalcProgress_dlg();
    box->Clock = &BoxClock;
    ASSERT_TRUE(box->ShowProgress(CCalcProgress_dlg::STYLE_PERCENT | CCalcProgress_dlg::STYLE_CANCEL));
    struct Case
    {
        int64_t max, pos;
        const char* caption;
    };
    for (const Case& c : {Case{150, 75, "Loading - 50%"}, Case{500, 125, "Loading - 25.0%"},
                          Case{2000, 1000, "Loading - 50.00%"}})
    {
        box->SetText("Loading"); // the next position shows at once
        box->SetRange(c.max);
        EXPECT_TRUE(box->SetPos(c.pos));
        EXPECT_EQ(box->GetTitle().utf8_string(), c.caption);
    }
    auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(box, CCalcProgress_dlg::IDC_BAR));
    EXPECT_EQ(bar->GetValue(), 50);
    // A position within 200 ms of the last update changes neither bar nor
    // caption; a later one does.
    g_BoxTime += 200;
    EXPECT_TRUE(box->SetPos(1500));
    EXPECT_EQ(box->GetTitle().utf8_string(), "Loading - 50.00%");
    EXPECT_EQ(bar->GetValue(), 50);
    g_BoxTime += 1;
    EXPECT_TRUE(box->SetPos(1500));
    EXPECT_EQ(box->GetTitle().utf8_string(), "Loading - 75.00%");
    EXPECT_EQ(bar->GetValue(), 75);

    Click(box, CCalcProgress_dlg::IDC_CANCEL);
    EXPECT_TRUE(box->IsCancelled());
    EXPECT_FALSE(box->UpdateProgress());
    box->Destroy();
}

TEST_F(DialogTest, ProgressBoxVariableUsesTheWindowAndItsCancel)
{
    struct Shell : CHostShellDefaults
    {
        std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox& box) override
        {
            return MakeProgressBoxWindow(box);
        }
    } shell;
    InstallHostShell(&shell);
    {
        CProgressBox box;
        ASSERT_TRUE(box.SetTitle("Saving"));
        ASSERT_TRUE(box.ShowWnd(CProgressBox::PBF_CANCEL));
        EXPECT_TRUE(box.SetProgress(1, 4));
        wxDialog* wnd = TopModalDialog(); // the box is not modal
        EXPECT_EQ(wnd, nullptr);
        CCalcProgress_dlg* shown = nullptr;
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CCalcProgress_dlg*>(top); dlg && dlg->IsVisible())
                shown = dlg;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetTitle(), "Saving");
        Click(shown, CCalcProgress_dlg::IDC_CANCEL);
        EXPECT_TRUE(box.IsCancelled());
        EXPECT_FALSE(box.SetProgress(2, 4));
    }
    InstallHostShell(nullptr);
    PumpEvents(2);
}

// --- Multithreading settings -------------------------------------------------------------

namespace
{
using Threads = CThreadSettingsDlg;

class ThreadSettings : public DialogTest
{
  protected:
    // 4 processors, whatever the machine has.
    m4tr::test::ProcessorCount Processors{4};
    static int Count() { return ReadAppInt("Local.Calc.ThreadManager.MaxThreadCount"); }
    static void Spin(wxWindow* d, bool up)
    {
        wxWindow* spin = GetDlgItem(d, Threads::IDC_SPIN);
        wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetId());
        event.SetEventObject(spin);
        spin->GetEventHandler()->ProcessEvent(event);
    }
};
} // namespace

TEST_F(ThreadSettings, DisabledMultithreadingShowsOneAndStoresOne)
{
    WriteAppBool("Local.Calc.ThreadManager.EnableMultithreading", false);
    Threads dlg;
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(TextOf(&d, Threads::IDC_CORECOUNT), "1");
            for (int id : {Threads::IDC_CORECOUNT, Threads::IDC_OVERRIDE, Threads::IDC_SPIN})
                EXPECT_FALSE(IsEnabled(&d, id)) << id;
            Click(&d, platform::IDOK);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(Count(), 1);
    uint8_t autoDetect = 0;
    EXPECT_TRUE(GetAppValue("Local.Calc.ThreadManager.AutoDetectCoreCount", VarID_bool, &autoDetect));
    EXPECT_EQ(autoDetect, 1);
}

TEST_F(ThreadSettings, ManualCountAboveTheProcessorsNeedsConfirmation)
{
    WriteAppBool("Local.Calc.ThreadManager.EnableMultithreading", true);
    Threads dlg;
    Boxes().QueueAnswer(platform::IDCANCEL);
    Boxes().QueueAnswer(platform::IDOK);
    ModalDriver driver;
    driver.Then(
        [](wxDialog& d)
        {
            EXPECT_EQ(TextOf(&d, Threads::IDC_CORECOUNT), "4"); // detected
            EXPECT_FALSE(IsEnabled(&d, Threads::IDC_CORECOUNT));
            SetCheck(&d, Threads::IDC_OVERRIDE, true);
            EXPECT_TRUE(IsEnabled(&d, Threads::IDC_CORECOUNT));
            TypeText(&d, Threads::IDC_CORECOUNT, "6");
            Click(&d, platform::IDOK); // Cancel: stays
            EXPECT_TRUE(d.IsModal());
            Click(&d, platform::IDOK); // OK: accepted
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    ASSERT_EQ(Boxes().Count(), 2u);
    EXPECT_EQ(Boxes().Boxes()[0].Text,
              "You have set the core count to 6, but your system only has 4 physical core(s). This setting may "
              "decrease calculation speed.\r\n\r\nAre you sure you want to use this setting?");
    EXPECT_EQ(Count(), 6);
    uint8_t autoDetect = 1;
    EXPECT_TRUE(GetAppValue("Local.Calc.ThreadManager.AutoDetectCoreCount", VarID_bool, &autoDetect));
    EXPECT_EQ(autoDetect, 0);
}

TEST_F(ThreadSettings, SpinStaysWithinOneAndTheProcessorCountAndBadCountsAreRefused)
{
    WriteAppBool("Local.Calc.ThreadManager.EnableMultithreading", true);
    WriteAppBool("Local.Calc.ThreadManager.AutoDetectCoreCount", false);
    const int two = 2;
    ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &two));
    RecordingSound sound;
    Threads dlg;
    ModalDriver driver;
    driver.Then(
        [&](wxDialog& d)
        {
            EXPECT_EQ(TextOf(&d, Threads::IDC_CORECOUNT), "2");
            Spin(&d, true);
            Spin(&d, true);
            EXPECT_TRUE(sound.Beeps.empty());
            Spin(&d, true); // at the processor count
            EXPECT_EQ(TextOf(&d, Threads::IDC_CORECOUNT), "4");
            EXPECT_EQ(sound.Beeps, (std::vector<unsigned>{platform::BEEP_ICONWARNING}));
            for (int i = 0; i < 4; ++i)
                Spin(&d, false);
            EXPECT_EQ(TextOf(&d, Threads::IDC_CORECOUNT), "1");
            EXPECT_EQ(sound.Beeps.size(), 2u);

            TypeText(&d, Threads::IDC_CORECOUNT, "0");
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsModal());
            TypeText(&d, Threads::IDC_CORECOUNT, "three");
            Click(&d, platform::IDOK);
            EXPECT_TRUE(d.IsModal());
            Click(&d, platform::IDCANCEL);
        });
    EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    const std::vector<std::string> texts = Boxes().Texts();
    EXPECT_EQ(texts, (std::vector<std::string>{"Error: core count must be positive", "Please enter an integer."}));
    EXPECT_EQ(Count(), 2); // Cancel wrote nothing
}
