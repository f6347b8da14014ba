#pragma once
// The map view inside the main window: it shows one map of the open project
// from its screen buffer. Other threads never draw into it; they queue
// display requests (ShowMap, FlagMapRedrawRegion) that the 50 ms timer works
// on the user-interface thread while no calculation runs. The project and
// the plug-ins reach it through the seam object it publishes (GetSeams).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "base/ValueTypes.h"
#include "ui/view/PixelColours.h"
#include "ui/view/ScreenBuffer.h"
#include "ui/view/ViewOverlays.h"
#include "ui/view/ViewRequests.h"
#include "vars/CVarList.h"

class CMainFrame;
class CMapGroup;
class IHostMapView;
class wxDC;
class wxFocusEvent;
class wxKeyEvent;
class wxMouseCaptureLostEvent;
class wxMouseEvent;
class wxSetCursorEvent;

// What the view's timers use of the main window's services: the update
// check once after start-up and the event log window. The defaults do
// nothing; the window layer's seam (ProgramWindows) gives the main window's
// while one exists.
class IViewFrameServices
{
  public:
    virtual ~IViewFrameServices() = default;
    // True when an alert should be shown.
    virtual bool AutoCheckForUpdates() { return false; }
    virtual void ShowUpdateAlert() {}
    virtual void UpdateAlertMenuText() {}
    // Shows the event log window when an error asked for it.
    virtual void FlushLogWindow() {}
};

class CM4TRView : public wxWindow, private IScreenBufferHost, private IViewTickTarget
{
  public:
    enum : int
    {
        TIMER_TICK = 0,
        TIMER_SIZING = 1,
        TIMER_UPDATECHECK = 6,
        kTimerPeriodMs = 50,
    };

    explicit CM4TRView(CMainFrame* frame);
    ~CM4TRView() override;

    // The view as the project and the host functions see it; it lives as
    // long as the view.
    IHostMapView& GetSeams();

    // Reads the display flags from "Local.UI.View"; missing items leave the
    // flags as they are.
    void LoadSettingsFromApp();

    // --- Display requests (any thread) ------------------------------------------
    // Queues the map for display; false when the project has no such map or
    // its palette cannot be set.
    bool ShowMap(const std::string& mapName, bool baseZoom, bool openEditor);
    // The shown map again at its zoom, another map whole.
    bool RefreshMap(const std::string& mapName);
    void FlagMapRedrawRegion(int x1, int y1, int x2, int y2, bool showProgress);

    // --- User-interface thread ---------------------------------------------------
    void RedrawMap(bool rebuildBuffer) override;
    bool ChooseAnotherMap() override;
    // Colours the one map pixel into the buffer and repaints (after a brush
    // stroke); nothing while the map may not be redrawn.
    void RedrawPixel(int x, int y);
    bool MapRedrawAllowed() override;
    bool MapDisplayIsOK();
    // Whether a map is named as shown but the project no longer holds it
    // initialised.
    bool ShownMapGone();
    void RecalcLayout();
    // Embeds a window that a loaded plug-in registered with the host, or
    // removes the embedded one (null). Anything else is refused, reported.
    bool SetChildWnd(void* window, unsigned flags);
    void* GetChildWnd() const { return m_ChildWnd; }

    int GetDisplayType() override { return m_Colours.DisplayType.load(); }
    std::string GetShownMapName() override;
    bool GetActiveMapName(std::string& name);
    bool IsActiveMap(const std::string& name);
    int GetMapWidth();
    int GetMapHeight();
    void SetDrawDisabled(bool disabled) { m_Paused.store(disabled); }
    bool IsDrawDisabled() const { return m_Paused.load(); }
    void SetBatchFlag(bool batch) { m_Batch.store(batch); }
    void SetScrText(const std::string& text);

    // --- Mouse modes, ruler, selection and view area (ViewMouse.cpp) ------------
    int GetMouseMode() const { return m_MouseMode.load(); }
    // False for a mode outside 0 to 12, leaving everything as it was.
    bool SetMouseMode(int mode);
    int GetBrushRadius() const { return m_BrushRadius.load(); }
    bool SetBrushRadius(int radius);
    bool GetSelAreaMapName(std::string& name);
    rect32 GetSelArea();
    bool SetSelArea(int x0, int y0, int x1, int y1);
    bool SetSelArea2(const std::string& mapName, int x1, int y1, int x2, int y2);
    bool ClearSelArea();
    void RestoreViewRect();
    void CancelBrushStroke();
    void IntiStatusBar();
    void FormatStatusMouseMode();
    void FormatStatusMouseMove(int x, int y);
    const std::string& ModeText() const { return m_ModeText; }
    const std::string& PositionText() const { return m_PositionText; }
    const std::string& ValueText() const { return m_ValueText; }
    bool IsLeftButtonHeld() const { return LeftButtonHeld; }
    void OnToolbarMouseInfo();
    void OnToolbarMouseRuler();
    void OnToolbarSelectArea();
    void OnToolbarZoom();
    void OnViewBaseZoom();
    // The map coordinates dialog for the view rectangle and the selection.
    void OnViewShowArea();
    void OnEditSelectArea();

    CScreenBuffer& Buffer() { return m_Buffer; }
    CPixelColours& Colours() { return m_Colours; }
    // Paints what the window shows onto dc: the window's own paint, and a
    // picture of it that no other window on the screen can cover.
    void DrawView(wxDC& dc) { OnDraw(dc); }
    // The window's timers call this; tests call it to run one tick.
    void OnTimerId(int id);
    // One mouse-wheel step (positive: in); true when the view changed.
    bool WheelZoom(int rotation);

    // --- Drawn overlays and map tabs (ViewOverlayDraw.cpp) ---------------------
    // GTK does not draw with exclusive-or pens: an inverting figure is drawn
    // plainly and removed by painting the window again without it; calling
    // one of them twice still leaves the window as it was.
    void DrawScrText(const std::string& text);
    void DrawScrText(wxDC& dc, const std::string& text);
    void DrawScalebar(wxDC& dc);
    void DrawZoomCrosses(wxDC* dc = nullptr);
    void DrawMosaicTiles(wxDC& dc);
    void DrawTextOverlays(wxDC& dc);
    void DrawBrushRadius(wxDC* dc = nullptr);
    void ODrawZoomDragRect();
    void DrawRulderDragLine();
    void DrawSelecDragRect();
    void DrawSelectAreaRect(wxDC& dc);
    void PrepareTabList();
    void DrawTabs(wxDC& dc);
    int HitTestTabs(int x, int y) const { return m_Tabs.HitTest(x, y); }
    CTabStrip& TabStrip() { return m_Tabs; }
    // The map area as the window shows it, overlays included.
    bool CopyViewToClipboard();
    bool ShowTabs = true;
    wxPoint LastMousePos{-1, -1};
    wxPoint DragStart{-1, -1}, DragEnd{-1, -1};
    bool BrushOutlineShown = false;
    bool LeftButtonHeld = false;

    bool ShowMapTitle = true;
    bool ShowScalebar = true;
    bool ShowMosaicTiles = false;
    bool ShowPixelEdges = true;
    bool HalftoneFlag = false;

  private:
    // IScreenBufferHost
    CMapWrap* GetShownMap() override;
    bool GetPixelColour(int x, int y, CMapWrap* map, uint32_t& colour, CVarList* aux) override;
    bool GetRowColours(int x0, int y, int step, int mip, int count, CMapWrap* map, uint32_t* out,
                       CVarList* aux) override;
    void OnRenderFinished() override;
    void BeginColouring(int step, int mipFactor) override;
    // IViewTickTarget
    bool HasProject() override;
    bool IsProjectBusy() override;
    bool RunDueFinalisation() override;
    bool TakeQueuedMap(const std::string& name, bool& changed) override;
    void RedrawBufferRegion(const ViewRegion& region) override;
    void BaseZoom() override;
    void OpenEditor(const std::string& name) override;
    void RepaintNow() override;
    uint32_t LastPaintTick() override { return m_LastPaintTick.load(); }

    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    // --- Mouse modes, ruler, selection and view area (ViewMouse.cpp) ------------
    void BindMouse();
    void BindMouseUpdates();
    void OnLButtonDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void ReleaseDrag();
    void PanTo(int x, int y);
    void ZoomRelease();
    void RulerRelease();
    void SelectRelease();
    void ShowViewRect(const MapRect32& rect, bool save);
    void SetPane(int pane, const std::string& text);
    void OnDraw(wxDC& dc);
    std::string MessageText(CMapGroup* group);
    void Tick();
    void UpdateDrawRect();
    // Overlays and tabs (ViewOverlayDraw.cpp).
    void DrawOverlays(wxDC& dc);
    void DrawMapOverlays(wxDC& dc);
    void DrawInvertedFigures(wxDC& dc);
    void RepaintOverlays();
    void TabsTimer();
    // The strip's share of the mouse, ahead of the mouse modes: true when
    // the press or release was the strip's.
    bool TabsLeftDown(int x, int y);
    void TabsMotion(int x, int y);
    bool TabsLeftUp(int x, int y);
    // The drag figure of a zoom, ruler or selection drag (none for other modes).
    void ShowDragFigure(bool show);
    // The zoom crosses and brush outline as the mouse mode wants them.
    void SyncModeFigures();
    // The brush outline follows LastMousePos.
    void MoveBrushOutline();

    class Seams;
    friend class Seams;

    CMainFrame* m_Frame;
    std::unique_ptr<Seams> m_Seams;
    CPixelColours m_Colours;
    CScreenBuffer m_Buffer;
    CViewRequestQueue m_Requests;
    CViewTicker m_Ticker;
    wxTimer m_Timer;       // timer 0, the 50 ms tick
    wxTimer m_SizingTimer; // timer 1
    wxTimer m_UpdateTimer; // timer 6

    std::mutex m_NameLock; // the names are read on the calculation thread too
    std::string m_MapName;
    std::string m_SelMapName;
    std::string m_ScrText;
    rect32 m_SelArea{-1, -1, -1, -1};
    CVarList m_IndexNames;

    std::atomic<bool> m_Paused{false};
    std::atomic<bool> m_Batch{false};
    std::atomic<uint32_t> m_LastPaintTick{0};
    std::atomic<int> m_MouseMode{0};
    std::atomic<int> m_BrushRadius{10};
    // --- Mouse modes, ruler, selection and view area ----------------------------
    bool m_CursorLoaded = false;
    int m_LastMapX = -1, m_LastMapY = -1;
    std::string m_ModeText, m_PositionText, m_ValueText;
    bool m_Sizing = false;
    bool m_InTimer = false;
    int m_LastMinute = -1;
    wxWindow* m_ChildWnd = nullptr;
    unsigned m_ChildFlags = 0;

    // --- Drawn overlays and map tabs ---
    CTabStrip m_Tabs;
    wxBitmap m_TabBitmap;
    bool m_CrossesShown = false;
    bool m_ZoomBandShown = false;
    bool m_RulerShown = false;
    bool m_SelBandShown = false;
    bool m_OverlayRepaint = false; // the paint only adds or removes an inverting figure
};

// The view's LoadSettingsFromApp for the local settings (no view: nothing).
void View_LoadSettingsFromApp();
// The published view of the program, or null while there is none.
IHostMapView* View_GetPublished();
