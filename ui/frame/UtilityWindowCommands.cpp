// The main window's commands of the utility windows: the memory view, the
// RAM chart and the CPU throttle. The figures both monitors read come from
// the program's own system monitor, which is always there, so the commands
// open their windows directly.
#include "base/Log.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/UtilityWindows.h"
#include "ui/program/ProgramObjects.h"

namespace
{
// Shows a hidden utility window and hides a shown one; nothing before
// start-up made its object.
template <class Window> void ToggleShown(Window* window)
{
    if (!window)
        return;
    if (window->IsShown())
        window->HideWnd();
    else
        window->ShowWnd();
}
} // namespace

void OnOptionsExplorememory(CMainFrame&)
{
    ToggleShown(ProgramObjects().MemoryViewDlg);
}

void OnOptionsRamchart(CMainFrame&)
{
    WriteLogStr("OnOptionsRamchart (CMainFrame)");
    ToggleShown(ProgramObjects().RamChartDlg);
}

void OnOptionsThrottleCpu(CMainFrame&)
{
    WriteLogStr("OnOptionsThrottleCpu (CMainFrame)");
    ToggleShown(ProgramObjects().CpuThrottleDlg);
}

void CMainFrame::EnsureRamChartShown()
{
    CRamChart_dlg* chart = ProgramObjects().RamChartDlg;
    if (chart && !chart->IsShown())
        OnOptionsRamchart(*this);
}
