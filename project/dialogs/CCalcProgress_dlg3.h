#pragma once
// The calculation progress window: one per program, created hidden at
// start-up and shown while a calculation wants it. It shows a bar, the
// calculation's stage list or its progress grid, the estimated time
// remaining and a Cancel button that aborts after a confirmation. It never
// reads the calculation directly: its timer polls the project's progress
// state on the user-interface thread.
//
// The project talks to it through ICalcProgressWindow from any thread;
// those calls are handed to the user-interface thread and never wait. The
// other operations belong to the user-interface thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <wx/bitmap.h>

#include "project/model/ProjectShell.h"

class wxDialog;
class wxTimer;
class wxTimerEvent;
class wxPaintEvent;
class wxCommandEvent;

class CCalcProgress_dlg3 final : public ICalcProgressWindow
{
  public:
    enum : int
    {
        IDC_TIME = 1186,
        IDC_BAR = 1192,
        IDC_STAGES = 1207,
        TIMER_ID = 34893957,
    };
    enum : int
    {
        MODE_BAR = 1,
        MODE_GRID = 2,
        MODE_LIST = 3,
    };

    CCalcProgress_dlg3();
    ~CCalcProgress_dlg3() override;
    CCalcProgress_dlg3(const CCalcProgress_dlg3&) = delete;
    CCalcProgress_dlg3& operator=(const CCalcProgress_dlg3&) = delete;

    // ICalcProgressWindow: any thread.
    void ShowDlg() override;
    void ResetProgress() override;
    void SetTitle(const std::string& title) override;
    void SetShowFlags(bool showBar, bool showTime) override;
    void SetGridPalette(int palette) override;
    void SetDisplayMode(int mode) override;
    void SetWanted(bool wanted) override;
    bool IsShown() override { return m_Shown.load(); }
    void RequestClose() override;

    // User-interface thread.
    void CreateHidden();
    void CloseProgress();
    void ChooseDisplayMode();
    void FillStageList();
    void SelectOpenStage();
    void UpdateProgressBar();
    void UpdateTimeRemaining();
    void DrawGrid();
    // Sizes the window for its mode and places the controls; a change of size
    // keeps Cancel where it is on the screen unless the window's new size
    // comes from the toolkit or the user (keepCorner false).
    void LayoutControls(bool keepCorner = true);
    void CentreOnMainWnd();
    void StartTimer();
    void ClearRateSamples();
    // One timer tick; the Cancel button and closing the window; a double
    // click on the window.
    void OnTimer();
    void OnCancel();
    void OnLButtonDblClk();

    // "Time remaining: ..." for an estimate in seconds; 0 or less gives the
    // indeterminate text.
    static std::string FormatTimeRemaining(int64_t seconds);

    // State for the program and the tests.
    wxDialog* GetWindow() const { return m_pWnd; }
    int GetDisplayMode() const { return m_DisplayMode; }
    bool IsWanted() const { return m_Wanted; }
    bool IsCancelArmed() const { return m_ConfirmCountdown >= 0; }
    // The bar moves to and fro, not telling how far the calculation is.
    bool IsBarMoving() const { return m_MarqueeOn; }
    const std::string& GetTimeText() const { return m_TimeText; }
    int GetTimerInterval() const { return m_TimerInterval; }
    // The size of the last drawn grid in cells and its scale factor.
    int GetGridCellsX() const { return m_GridW; }
    int GetGridCellsY() const { return m_GridH; }
    int GetGridScale() const { return m_GridScale; }

  private:
    template <class F> void OnUiThread(F&& work);
    void ComputeMetrics();
    int BottomHeight() const;
    // The width the time line needs for its longest text.
    int TimeLineWidth() const;
    // Places the controls in the window's client area as it is now.
    void PlaceControls();
    // The project's count of started calculations, -1 without a project.
    int64_t CurrentCalculation() const;
    void DisarmCancel();
    // Disarms a confirmation made during another calculation.
    void ForgetOtherConfirmation();
    void PaintGrid();
    void SetWindowText(const std::string& text);

    wxDialog* m_pWnd = nullptr;
    std::unique_ptr<wxTimer> m_pTimer;
    std::shared_ptr<bool> m_Alive; // pending hand-overs check it
    std::string m_Title;
    std::string m_TimeText;
    bool m_Created = false;
    std::atomic<bool> m_Shown{false}; // read from any thread through IsShown
    bool m_Wanted = false;
    bool m_CloseRequest = false;
    bool m_ResetRequest = false;
    bool m_TitleChanged = false;
    bool m_LayoutChanged = false;
    bool m_CentreOnce = true;
    bool m_DrawGrid = true;
    bool m_GridFailed = false; // the grid map could not be drawn; not tried again in this showing
    bool m_MarqueeOn = false;
    bool m_ShowBar = false;
    bool m_ShowTime = false;
    int m_DisplayMode = MODE_BAR;
    int m_GridPalette = 0;
    int m_ConfirmCountdown = -1;
    int64_t m_ArmedFor = -1; // the calculation the confirmation was made in
    int m_TimerInterval = 100;
    int m_EstimateClock = 0;
    int m_DotsClock = 0;
    int m_Dots = 0;
    int m_GridDelay = 0;
    bool m_FirstSample = true;
    int64_t m_LastPos = 0;
    std::deque<int64_t> m_RateSamples;
    bool m_HaveMetrics = false;
    int m_ButtonCx = 0, m_ButtonCy = 0, m_MarginX = 0, m_MarginY = 0, m_BarHeight = 0;
    wxBitmap m_GridBitmap;
    int m_GridW = 0, m_GridH = 0, m_GridScale = 0;
};
