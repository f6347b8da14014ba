#pragma once
// The RAM chart: a monitoring window for the memory that maps use. On a
// timer it samples the bytes held by maps in memory and by paged maps, the
// process's working set and the available physical memory, draws the last
// 1024 samples as a scrolling chart with a self-adjusting vertical scale,
// and lists twelve current figures beside it. The key "c" runs the
// project's memory compactor at once. The object lives from start-up to
// shutdown; its window is made when first shown and only hidden when closed.
#include <functional>
#include <memory>

#include <wx/bitmap.h>
#include <wx/timer.h>

#include "ui/frame/UtilityWindowRules.h"

class wxDC;
class wxDialog;
class wxListCtrl;
class wxPanel;
class wxWindow;

class CRamChart_dlg
{
  public:
    enum : int
    {
        IDD = 184,
        IDC_HIDDEN_EDIT = 1195,
        IDC_PROPERTIES = 1260,
        IDC_CHART = 1261,
    };

    // Null parent: the main window at the time the window is made.
    explicit CRamChart_dlg(wxWindow* parent);
    ~CRamChart_dlg();
    CRamChart_dlg(const CRamChart_dlg&) = delete;
    CRamChart_dlg& operator=(const CRamChart_dlg&) = delete;

    void ShowWnd();
    void HideWnd();
    bool IsShown() const { return m_Shown; }
    bool IsCreated() const { return m_Created; }

    // One timer event: a sample, the chart and the property list.
    void OnTimer();
    // A character typed in the window; "c" runs the compactor.
    void OnChar(int code);
    // Draws the chart into its bitmap and puts it on the screen.
    void DrawChart();

    // Where the figures come from; the program reads the map counters and
    // the system monitor. Tests give their own.
    void SetFigureSource(std::function<CRamFigures()> source) { m_Source = std::move(source); }

    const CRamChartData& Data() const { return m_Data; }
    int GetRefreshPeriod() const { return m_RefreshPeriod; }
    wxDialog* GetWindow() const { return m_Wnd; }
    wxListCtrl* GetPropertyList() const { return m_List; }
    // The last frame drawn.
    const wxBitmap& GetFrame() const { return m_Frame; }

  private:
    void Create();
    void LayoutControls();
    void UpdateProperties();
    void RenderFrame(int width, int height);
    void OnSize(int width, int height);

    wxWindow* m_Parent;
    std::shared_ptr<CRamChart_dlg*> m_Self = std::make_shared<CRamChart_dlg*>(this);
    wxDialog* m_Wnd = nullptr;
    wxListCtrl* m_List = nullptr;
    wxPanel* m_Chart = nullptr;
    std::unique_ptr<wxTimer> m_Timer;
    wxBitmap m_Frame;
    bool m_Shown = false;
    bool m_Created = false;
    int m_RefreshPeriod = 200;
    CRamChartData m_Data;
    std::function<CRamFigures()> m_Source;
};

// The figures as the program reads them: the map memory counters and the
// system monitor.
CRamFigures ReadRamFigures();
