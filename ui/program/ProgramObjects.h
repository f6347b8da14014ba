#pragma once
// The program's long-lived windows: the main frame, its view and document,
// a plug-in window embedded over the view, and the monitor windows. Each is
// entered by the object itself or by start-up, and cleared when it goes.
class CMainFrame;
class CM4TRView;
class CM4TRDoc;
class CMemoryViewDlg;
class CRamChart_dlg;
class CCpuThrottle_dlg;

struct CProgramObjects
{
    void* ChildWnd = nullptr; // a plug-in window embedded over the view
    CMainFrame* MainFrame = nullptr;
    CM4TRView* View = nullptr;
    CM4TRDoc* Document = nullptr;
    CMemoryViewDlg* MemoryViewDlg = nullptr;
    CRamChart_dlg* RamChartDlg = nullptr;
    CCpuThrottle_dlg* CpuThrottleDlg = nullptr;
};

CProgramObjects& ProgramObjects();

// The view, false while there is none.
[[nodiscard]] bool GetView(CM4TRView** ppView);
