// The main window's commands of the utility windows: the memory view, the
// RAM chart and the CPU throttle. The figures both monitors read come from
// the program's own system monitor, which is always there, so the commands
// open their windows directly.
#include "base/Log.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/UtilityWindows.h"
#include "ui/program/ProgramObjects.h"

void OnOptionsExplorememory(CMainFrame&)
{
    CMemoryViewDlg* view = ProgramObjects().MemoryViewDlg;
    if (!view)
        return;
    if (view->IsShown())
        view->HideWnd();
    else
        view->ShowWnd();
}

void OnOptionsRamchart(CMainFrame&)
{
    WriteLogStr("OnOptionsRamchart (CMainFrame)");
    CRamChart_dlg* chart = ProgramObjects().RamChartDlg;
    if (!chart)
        return;
    if (chart->IsShown())
        chart->HideWnd();
    else
        chart->ShowWnd();
}

void OnOptionsThrottleCpu(CMainFrame&)
{
    WriteLogStr("OnOptionsThrottleCpu (CMainFrame)");
    CCpuThrottle_dlg* throttle = ProgramObjects().CpuThrottleDlg;
    if (!throttle)
        return;
    if (throttle->IsShown())
        throttle->HideWnd();
    else
        throttle->ShowWnd();
}

void CMainFrame::EnsureRamChartShown()
{
    CRamChart_dlg* chart = ProgramObjects().RamChartDlg;
    if (chart && !chart->IsShown())
        OnOptionsRamchart(*this);
}
