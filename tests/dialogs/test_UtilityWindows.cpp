// The utility windows from their menu items on a real main window: the
// memory view's tree of the settings, the RAM chart's samples, list and key,
// and the CPU throttle's control of the project's sleep time.
#include <string>
#include <wx/listctrl.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include "DialogTestSupport.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/ProgramState.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/PerfMon.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "project/model/CMapGroup.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/UtilityWindows.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;

namespace
{
// A main window with the three utility window objects, as start-up makes
// them.
class UtwTest : public DialogTest
{
  protected:
    // The frame is created on the heap because wxWidgets deletes it itself. The three window
    // objects are members, and the program only gets their addresses.
    void SetUp() override
    {
        DialogTest::SetUp();
        ProgramState().InitComplete = true;
        Frame = new CMainFrame;
        ProgramObjects().MainFrame = Frame;
        ProgramObjects().MemoryViewDlg = &MemoryView;
        ProgramObjects().RamChartDlg = &RamChart;
        ProgramObjects().CpuThrottleDlg = &Throttle;
    }
    // The program's pointers are cleared before the frame is destroyed, so late events find none
    // of these objects. Pumping then carries out the delayed deletion while the window objects
    // still exist.
    void TearDown() override
    {
        ProgramObjects().MemoryViewDlg = nullptr;
        ProgramObjects().RamChartDlg = nullptr;
        ProgramObjects().CpuThrottleDlg = nullptr;
        ProgramObjects().MainFrame = nullptr;
        Frame->Destroy();
        PumpEvents();
        ProgramState().InitComplete = false;
        DialogTest::TearDown();
    }
    // Menu states are normally brought up to date when a menu opens. UpdateUI runs the same
    // handlers at once for each menu, so the answer reflects the program's state now.
    bool Checked(int command)
    {
        wxMenuBar* bar = Frame->GetMenuBar();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            bar->GetMenu(i)->UpdateUI(Frame);
        return bar->IsChecked(MenuIdFromCommand(command));
    }
    bool Enabled(int command)
    {
        // Called only because it refreshes the menus; its result is not needed.
        Checked(command);
        return Frame->GetMenuBar()->IsEnabled(MenuIdFromCommand(command));
    }
    // All reported texts joined together. An empty string means that nothing was reported during
    // the test.
    std::string ErrorTexts() const
    {
        std::string all;
        for (const std::string& text : Env->LogView.Texts())
            all += text;
        return all;
    }

    CMainFrame* Frame = nullptr;
    CMemoryViewDlg MemoryView{nullptr};
    CRamChart_dlg RamChart{nullptr};
    CCpuThrottle_dlg Throttle{nullptr};
};

// Gives the name followed by the type in brackets, the way the tree labels a list. For a plain
// value the caller adds an equals sign and the value.
std::string UtwLabel(const std::string& name, VarID id)
{
    return name + " (" + VARFAC_TypeName(id) + ")";
}

// The texts of an item's children, in order.
std::vector<std::string> UtwChildren(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    std::vector<std::string> texts;
    // The cookie holds the position between the two calls, so the same variable must be passed to
    // both. An item without children gives an invalid first child and thus an empty result.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
         child = tree->GetNextChild(item, cookie))
        texts.push_back(tree->GetItemText(child).utf8_string());
    return texts;
}
} // namespace

TEST_F(UtwTest, MemoryViewShowsNestedListsUnnamedValuesAndTheProjectMaps)
{
    const int five = 5;
    // One call makes the whole chain: Top, Inner and Deep come into being as lists on the way to
    // x.
    ASSERT_TRUE(SettingsTree().SetItemValueA("Top.Inner.Deep.x", VarID_int, &five));
    CVar* pEmpty = nullptr;
    ASSERT_TRUE(SettingsTree().CreateEx(VarID_varlist, "Top.Empty", &pEmpty));
    CVarList* pInner = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemDataA("Top.Inner", VarID_varlist, reinterpret_cast<void**>(&pInner)));
    const int seven = 7;
    // A value without a name can only be added to the list directly, as a path needs a name. The
    // tree must show it by its type alone, with no name in front.
    ASSERT_TRUE(pInner->Add(new CVar(VarID_int, &seven)));
    ScopedProject project;
    ASSERT_TRUE(project.Group().InitMapList());
    // Together with the untouched AM and the WM set up below, this gives the three cases: neither
    // saved nor initialised, saved only, and initialised only.
    ASSERT_TRUE(SetMapFlag("HF", MAPFLAG_SAVED, true)); // saved, not initialised
    CMapWrap* pWM = nullptr;
    ASSERT_TRUE(GetMap("WM", &pWM));
    ASSERT_TRUE(pWM->InitMap(16, 8, MAPTYPE_WM));

    EXPECT_TRUE(Enabled(32922));
    EXPECT_FALSE(Checked(32922));
    ASSERT_TRUE(Frame->RunCommand(32922));
    ASSERT_TRUE(MemoryView.IsShown());
    EXPECT_TRUE(Checked(32922));
    wxTreeCtrl* tree = MemoryView.GetTree();
    ASSERT_NE(tree, nullptr);

    const wxTreeItemId deep = FindTreeItem(tree, UtwLabel("Deep", VarID_varlist));
    EXPECT_EQ(UtwChildren(tree, deep), (std::vector<std::string>{UtwLabel("x", VarID_int) + " = 5"}));
    const wxTreeItemId inner = FindTreeItem(tree, UtwLabel("Inner", VarID_varlist));
    EXPECT_EQ(UtwChildren(tree, inner),
              (std::vector<std::string>{UtwLabel("Deep", VarID_varlist),
                                        "(" + VARFAC_TypeName(VarID_int) + ") = 7"}));
    EXPECT_TRUE(UtwChildren(tree, FindTreeItem(tree, UtwLabel("Empty", VarID_varlist))).empty());

    // The project: its maps, then its settings and climates.
    const wxTreeItemId maps = FindTreeItem(tree, "Maps");
    const auto mapItems = UtwChildren(tree, maps);
    EXPECT_NE(std::find(mapItems.begin(), mapItems.end(), "AM (not initialised)"), mapItems.end());
    // A saved map gets an item with details even with no data in memory, hence the size 0 x 0. AM,
    // which has neither, is a single line with the remark in its label.
    EXPECT_EQ(UtwChildren(tree, FindTreeItem(tree, "HF"))[0], "Size: 0 x 0 (not initialised)");
    EXPECT_EQ(UtwChildren(tree, FindTreeItem(tree, "WM")),
              (std::vector<std::string>{"Size: 16 x 8", "File name: NULL (not saved)",
                                        UtwLabel("Settings", VarID_varlist)}));
    // The project's own item is reached as the parent of Maps. Its first child is Maps itself, so
    // the other two are checked by index.
    const auto projectItems = UtwChildren(tree, tree->GetItemParent(maps));
    ASSERT_EQ(projectItems.size(), 3u);
    EXPECT_EQ(projectItems[1], UtwLabel("Settings", VarID_varlist));
    EXPECT_EQ(projectItems[2], UtwLabel("ClimateList", VarID_varlist));
    tree->Expand(FindTreeItem(tree, UtwLabel("Top", VarID_varlist)));
    tree->Expand(inner);
    tree->Expand(deep);
    tree->Expand(tree->GetItemParent(maps));
    tree->Expand(maps);
    EXPECT_FALSE(SaveSnapshot(MemoryView.GetWindow(), "CMemoryViewDlg").empty());

    // A double click edits a plain value and relabels its item.
    {
        // The driver must be waiting before the double click is handled, since the handler blocks
        // until the edit dialog has closed.
        ModalDriver driver;
        driver.Then(
            [](wxDialog& d)
            {
                TypeText(&d, CTextEdit_dlg::IDC_TEXT, "12");
                Click(&d, platform::IDOK);
            });
        // The handler takes no position and works on the selected item, so the item has to be
        // selected first.
        SelectTreeItem(tree, FindTreeItem(tree, UtwLabel("x", VarID_int) + " = 5"));
        MemoryView.OnNMDblclkMemoryTree();
        EXPECT_TRUE(driver.Done());
    }
    int x = 0;
    ASSERT_TRUE(SettingsTree().GetItemValueA("Top.Inner.Deep.x", VarID_int, &x));
    EXPECT_EQ(x, 12);
    // After the edit the label has no type in it any more: x = 12, where the tree first showed the
    // type in brackets.
    EXPECT_TRUE(HasTreeItem(tree, "x = 12"));

    // Exit hides the window and unchecks the item; a refresh while hidden
    // leaves the tree as it was.
    Click(MemoryView.GetWindow(), CMemoryViewDlg::IDC_EXIT);
    EXPECT_FALSE(MemoryView.IsShown());
    EXPECT_FALSE(Checked(32922));
    ASSERT_TRUE(SettingsTree().SetItemValueA("Later", VarID_int, &five));
    MemoryView.Refresh();
    EXPECT_FALSE(HasTreeItem(tree, UtwLabel("Later", VarID_int) + " = 5"));
    ASSERT_TRUE(Frame->RunCommand(32922));
    // The same tree pointer proves that the window was kept. The new value appears because showing
    // the window fills the tree again.
    EXPECT_EQ(MemoryView.GetTree(), tree) << "the window is only hidden, never made twice";
    EXPECT_TRUE(HasTreeItem(tree, UtwLabel("Later", VarID_int) + " = 5"));
    EXPECT_EQ(ErrorTexts(), "");
}

TEST_F(UtwTest, RamChartSamplesListsFiguresAndRunsTheCompactorOnLowerCaseC)
{
    ScopedProject project;
    ASSERT_TRUE(project.Group().InitMapList());
    // The source below reads this variable by reference, so the test can change the memory in use
    // between two samples.
    int64_t ram = 0;
    // Replaces the real measurements by fixed ones, which makes each figure in the list
    // predictable. It is set before the window opens, so the first sample already uses it.
    RamChart.SetFigureSource(
        [&ram]
        {
            CRamFigures f;
            f.RamMaps = ram;
            f.WorkingSet = 3 * 1048576;
            f.AvailPhys = 2 * 1048576;
            f.TotalPhys = 8 * 1048576;
            f.ProcLoad = 12;
            f.SysLoad = 34;
            return f;
        });
    const int refresh = 100000; // the test takes the samples itself
    ASSERT_TRUE(SetAppValue("Display.Windows.Dialogs.RamChart.RefreshTime", VarID_int, &refresh));

    EXPECT_TRUE(Enabled(32938));
    ASSERT_TRUE(Frame->RunCommand(32938));
    ASSERT_TRUE(RamChart.IsShown());
    EXPECT_TRUE(Checked(32938));
    EXPECT_EQ(RamChart.GetRefreshPeriod(), refresh);
    EXPECT_NE(Env->ReadLog().find("OnOptionsRamchart (CMainFrame)"), std::string::npos);

    RamChart.OnTimer();
    wxListCtrl* list = RamChart.GetPropertyList();
    ASSERT_NE(list, nullptr);
    // Twelve rows, with the name in column 0 and the figure in column 1. The tests address the
    // rows by number, so their order matters.
    ASSERT_EQ(list->GetItemCount(), 12);
    const auto value = [list](int row) { return list->GetItemText(row, 1).utf8_string(); };
    EXPECT_EQ(list->GetItemText(3, 0).utf8_string(), "Maps (RAM)");
    // A size of zero is shown as a dash, while the share two rows below still reads 0.0%.
    EXPECT_EQ(value(3), "-") << "no map in memory";
    EXPECT_EQ(value(5), "0.0%");
    EXPECT_EQ(value(0), "12%");
    // Sizes are divided by 1048576, so the working set of 3 x 1048576 bytes reads 3.0MB.
    EXPECT_EQ(value(6), "3.0MB");

    // Squeezed below 100 by 100 pixels the window keeps its last layout.
    wxWindow* chartPane = platform::gui::GetDlgItem(RamChart.GetWindow(), CRamChart_dlg::IDC_CHART);
    ASSERT_NE(chartPane, nullptr);
    // The sizes are taken before the window is squeezed, to compare with afterwards. The later
    // growth to 700 by 400 must change the pane, which shows that the layout still works.
    const wxSize listSize = list->GetSize();
    const wxSize paneSize = chartPane->GetSize();
    RamChart.GetWindow()->SetSize(90, 90);
    PumpEvents();
    EXPECT_EQ(list->GetSize(), listSize);
    EXPECT_EQ(chartPane->GetSize(), paneSize);
    RamChart.GetWindow()->SetSize(700, 400);
    PumpEvents();
    EXPECT_NE(chartPane->GetSize(), paneSize);

    ram = 6 * 1048576; // a jump above the working set
    for (int i = 0; i < 40; ++i)
        RamChart.OnTimer();
    EXPECT_EQ(value(3), "6.0MB");
    // The scale leaves a tenth of headroom above the highest value drawn: 6291456 x 1.1 is
    // 6920601.6, cut to 6920601.
    EXPECT_EQ(RamChart.Data().Scale(), static_cast<int64_t>(6 * 1048576 * 1.1));
    // One sample from the first tick plus the forty of the loop.
    EXPECT_EQ(RamChart.Data().SampleCount(), 41);
    // The chart was drawn: the newest samples reach the right edge in colour.
    ASSERT_TRUE(RamChart.GetFrame().IsOk());
    const wxImage frame = RamChart.GetFrame().ConvertToImage();
    // Counts strongly yellow pixels, with red and green high and blue low, in the last 20 columns
    // only. More than five are asked for, so a few stray pixels are not enough.
    int coloured = 0;
    for (int y = 0; y < frame.GetHeight(); ++y)
        for (int x = frame.GetWidth() - 20; x < frame.GetWidth(); ++x)
            coloured += frame.GetRed(x, y) > 200 && frame.GetGreen(x, y) > 200 && frame.GetBlue(x, y) < 50;
    EXPECT_GT(coloured, 5) << "the yellow line of the maps in RAM";
    EXPECT_FALSE(SaveSnapshot(RamChart.GetWindow(), "CRamChart_dlg").empty());

    // "c" runs the compactor, "C" does not.
    const auto compactorRuns = [this]
    {
        const std::string log = Env->ReadLog();
        int n = 0;
        // Counts the log lines that a run of the compactor leaves. The search restarts one
        // character after each hit, otherwise it would find the same line for ever.
        for (auto at = log.find("CMapGroup::RunCompactor ("); at != std::string::npos;
             at = log.find("CMapGroup::RunCompactor (", at + 1))
            ++n;
        return n;
    };
    // The log may already hold runs from before, so only the difference is tested.
    const int before = compactorRuns();
    RamChart.OnChar('C');
    EXPECT_EQ(compactorRuns(), before);
    RamChart.OnChar('c');
    EXPECT_EQ(compactorRuns(), before + 1);

    // The item hides it; showing again starts an empty history with the
    // scale kept.
    ASSERT_TRUE(Frame->RunCommand(32938));
    EXPECT_FALSE(RamChart.IsShown());
    EXPECT_FALSE(Checked(32938));
    ASSERT_TRUE(Frame->RunCommand(32938));
    // Opening the window empties the history but not the scale, which stays at the value reached
    // with 6 MB.
    EXPECT_EQ(RamChart.Data().SampleCount(), 0);
    EXPECT_EQ(RamChart.Data().Scale(), static_cast<int64_t>(6 * 1048576 * 1.1));
    RamChart.HideWnd();

    // Memory running short opens it through the main window.
    Frame->EnsureRamChartShown();
    EXPECT_TRUE(RamChart.IsShown());
    RamChart.HideWnd();
    EXPECT_EQ(ErrorTexts(), "");
}

TEST_F(UtwTest, ThrottleWritesTheProjectsSleepTimeAndStopRestoresIt)
{
    // Without a project the window does not open.
    ASSERT_TRUE(Frame->RunCommand(32943));
    EXPECT_FALSE(Throttle.IsShown());
    EXPECT_NE(ErrorTexts().find("CCpuThrottle_dlg::ShowWnd error:\r\n - could not retrieve group handle"),
              std::string::npos);

    ScopedProject project;
    CMapGroup& group = project.Group();
    int load = 100;
    bool busy = true;
    // Load and busy state come from two local variables, so the test decides what each tick reads.
    Throttle.SetLoadSource([&load] { return load; });
    Throttle.SetBusySource([&busy] { return busy; });
    ASSERT_TRUE(Frame->RunCommand(32943));
    ASSERT_TRUE(Throttle.IsShown());
    EXPECT_TRUE(Checked(32943));
    wxDialog* wnd = Throttle.GetWindow();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(
        static_cast<wxSlider*>(platform::gui::GetDlgItem(wnd, CCpuThrottle_dlg::IDC_SLIDER))->GetValue(), 0)
        << "Set 100 puts the slider at the top";

    // At Set 100 nothing is throttled.
    for (int i = 0; i < 10; ++i)
        Throttle.OnTimer();
    EXPECT_EQ(group.ThrottleSleep.load(), 0);
    EXPECT_EQ(group.ThrottleStep.load(), 1);
    EXPECT_EQ(platform::gui::GetDlgItemText(wnd, CCpuThrottle_dlg::IDC_CPU), "100");

    // The slider let go at 50 sets 50 %; full load then raises the delay at
    // every tenth tick.
    Throttle.OnSliderReleased(50);
    EXPECT_EQ(platform::gui::GetDlgItemText(wnd, CCpuThrottle_dlg::IDC_SET), "50");
    // Nineteen ticks are one full average of ten and nine readings of the next. The first average,
    // 100 against the target of 50, raises the delay to 4, and the twentieth tick takes it on to
    // 10.
    for (int i = 0; i < 19; ++i)
        Throttle.OnTimer();
    EXPECT_EQ(group.ThrottleSleep.load(), 4) << "nine readings do not make an average";
    Throttle.OnTimer();
    EXPECT_EQ(group.ThrottleSleep.load(), 10);
    EXPECT_EQ(platform::gui::GetDlgItemText(wnd, CCpuThrottle_dlg::IDC_DELAY), "10");
    EXPECT_EQ(platform::gui::GetDlgItemText(wnd, CCpuThrottle_dlg::IDC_PERIOD), "1");

    // A failed reading counts as 0 and is logged.
    load = -1;
    for (int i = 0; i < 10; ++i)
        Throttle.OnTimer();
    EXPECT_EQ(group.ThrottleSleep.load(), 0);
    EXPECT_NE(Env->ReadLog().find("CCpuThrottle_dlg::OnTimer error:\r\n - cannot get CPU from QelPerfMon."),
              std::string::npos);

    // Stop switches throttling off at once and destroys the window; the
    // target is kept for the next opening.
    load = 100;
    // Three full averages at full load, enough to have a delay that Stop can take away.
    for (int i = 0; i < 30; ++i)
        Throttle.OnTimer();
    EXPECT_GT(group.ThrottleSleep.load(), 0);
    // (The window's own timer runs while the picture is taken.)
    EXPECT_FALSE(SaveSnapshot(wnd, "CCpuThrottle_dlg").empty());
    Click(wnd, CCpuThrottle_dlg::IDC_STOP);
    EXPECT_FALSE(Throttle.IsShown());
    // The window itself is gone, not just hidden, so wnd must not be used from here on. The next
    // opening makes a new one.
    EXPECT_EQ(Throttle.GetWindow(), nullptr);
    EXPECT_EQ(group.ThrottleSleep.load(), 0);
    EXPECT_EQ(group.ThrottleStep.load(), 1);
    EXPECT_FALSE(Checked(32943));
    // Lets the old window be deleted before the new one is made.
    PumpEvents();
    ASSERT_TRUE(Frame->RunCommand(32943));
    ASSERT_NE(Throttle.GetWindow(), nullptr);
    EXPECT_EQ(platform::gui::GetDlgItemText(Throttle.GetWindow(), CCpuThrottle_dlg::IDC_SET), "50");
    // Closed while the project and the variables read by the two sources still exist.
    Throttle.HideWnd();
}

TEST_F(UtwTest, UtilityItemsWaitForStartUpAndTheProjectShellReadsTheMinimisedFlag)
{
    // The flag is switched off after SetUp turned it on, to return to the state before start-up is
    // complete. Both items must be disabled then, although the frame and the window objects
    // already exist.
    ProgramState().InitComplete = false;
    EXPECT_FALSE(Enabled(32938));
    EXPECT_FALSE(Enabled(32943));
    ProgramState().InitComplete = true;
    EXPECT_TRUE(Enabled(32938));

    ScopedProject project;
    // The shell is used directly and need not be installed, as it finds the frame by way of the
    // program's objects.
    CProgramProjectShell shell;
    EXPECT_FALSE(shell.IsMainWindowMinimised());
    // The argument tells the frame that it is minimised. The handler is called directly, so the
    // test does not depend on a window manager really minimising the window.
    Frame->HandleActivate(true);
    EXPECT_TRUE(shell.IsMainWindowMinimised());
    Frame->HandleActivate(false);
    EXPECT_FALSE(shell.IsMainWindowMinimised());
}
