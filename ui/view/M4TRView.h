#pragma once
// The map view inside the main window: it shows one map of the open project
// from its screen buffer. Other threads never draw into it; they queue
// display requests (ShowMap, FlagMapRedrawRegion) that the 50 ms timer works
// on the user-interface thread while no calculation runs. The project and
// the plug-ins reach it through the seam object it publishes (GetSeams).
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <wx/timer.h>
#include <wx/window.h>

#include "base/ValueTypes.h"
#include "ui/view/CViewMouseTool.h"
#include "ui/view/CViewOverlayPainter.h"
#include "ui/view/ImageDrape.h"
#include "ui/view/PixelColours.h"
#include "ui/view/ScreenBuffer.h"
#include "ui/view/ViewCommands.h"
#include "ui/view/ViewFloodTools.h"
#include "ui/view/ViewPaintTools.h"
#include "ui/view/ViewOverlays.h"
#include "ui/view/ViewRequests.h"
#include "vars/CVarList.h"

class CMainFrame;
class CMapGroup;
class IHostMapView;
class wxDC;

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
    // The view's pointer tools and what it draws over the map; they live as
    // long as the view.
    CViewMouseTool& MouseTool() { return m_MouseTool; }
    CViewOverlayPainter& Painter() { return m_Painter; }
    CViewCommands& Commands() { return m_Commands; }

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
    // The project frees its maps: the queued requests and the picture go.
    void ReleaseProjectMaps();

    // --- User-interface thread ---------------------------------------------------
    void RedrawMap(bool rebuildBuffer) override;
    bool ChooseAnotherMap() override;
    // Colours the one map pixel into the buffer and repaints it (after a
    // brush stroke); nothing while the map may not be redrawn.
    void RedrawPixel(int x, int y);
    // Colours a map rectangle into the buffer and repaints the part of the
    // window that shows it at once (after a tool window painted it), or at
    // the end of the held repaints; nothing while the map may not be redrawn.
    void RedrawMapRect(int x1, int y1, int x2, int y2);
    // While repaints are held (the dabs of one mouse event of a stroke), the
    // repaints asked for are gathered and made once, over the area they
    // cover, when the last hold ends: painting the window for every dab
    // would take the stroke far longer than the hand. Holds nest.
    void HoldRepaints() { ++m_RepaintHold; }
    void ReleaseRepaints();
    bool MapRedrawAllowed() override;
    bool MapDisplayIsOK();
    // Whether a map is named as shown but the project no longer holds it
    // initialised.
    bool ShownMapGone();
    // The map's room and zoom after the tab strip came or went, and the map
    // drawn anew.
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
    // A text the project put up for a pause (its maps loading) goes when
    // the pause ends; any later pause shows "[ Paused ]".
    void SetDrawDisabled(bool disabled);
    bool IsDrawDisabled() const { return m_Paused.load(); }
    void SetBatchFlag(bool batch) { m_Batch.store(batch); }
    void SetScrText(const std::string& text);
    // What the view says where it shows no map: starting, ready, the
    // calculation's progress, paused, or that there is none.
    std::string MessageText(CMapGroup* group);

    // --- The mouse tool's part that the frame, the seams and tests use ----------
    int GetMouseMode() const { return m_MouseTool.GetMouseMode(); }
    bool SetMouseMode(int mode) { return m_MouseTool.SetMouseMode(mode); }
    int GetBrushRadius() const { return m_MouseTool.GetBrushRadius(); }
    bool SetBrushRadius(int radius) { return m_PaintTools.SetBrushRadiusEx(radius, false); }
    bool SetBrushRadiusEx(int radius, bool reflect) { return m_PaintTools.SetBrushRadiusEx(radius, reflect); }
    CViewPaintTools& PaintTools() { return m_PaintTools; }
    CViewFloodTools& FloodTools() { return m_FloodTools; }
    bool GetSelAreaMapName(std::string& name) { return m_MouseTool.GetSelAreaMapName(name); }
    rect32 GetSelArea() { return m_MouseTool.GetSelArea(); }
    bool SetSelArea(int x0, int y0, int x1, int y1) { return m_MouseTool.SetSelArea(x0, y0, x1, y1); }
    bool SetSelArea2(const std::string& mapName, int x1, int y1, int x2, int y2)
    {
        return m_MouseTool.SetSelArea2(mapName, x1, y1, x2, y2);
    }
    bool ClearSelArea() { return m_MouseTool.ClearSelArea(); }
    void RestoreViewRect() { m_MouseTool.RestoreViewRect(); }
    bool IsLeftButtonHeld() const { return m_MouseTool.IsLeftButtonHeld(); }
    void OnToolbarMouseRuler() { m_MouseTool.OnToolbarMouseRuler(); }
    void OnToolbarSelectArea() { m_MouseTool.OnToolbarSelectArea(); }
    void OnToolbarZoom() { m_MouseTool.OnToolbarZoom(); }

    // --- The painter's part that tests use ---------------------------------------
    CTabStrip& TabStrip() { return m_Painter.TabStrip(); }
    bool CopyViewToClipboard() { return m_Painter.CopyViewToClipboard(); }

    CScreenBuffer& Buffer() { return m_Buffer; }
    CPixelColours& Colours() { return m_Colours; }
    // Paints what the window shows onto dc: the window's own paint, and a
    // picture of it that no other window on the screen can cover.
    void DrawView(wxDC& dc) { OnDraw(dc); }
    // The window's timers call this; tests call it to run one tick.
    void OnTimerId(int id);
    // One mouse-wheel step (positive: in); true when the view changed.
    bool WheelZoom(int rotation);

    // --- Image drape -------------------------------------------------------------
    bool LoadImageDrape(const std::string& name, int nameMode, const DrapeSettings& settings);
    // False only when the lock cannot be had.
    bool ClearImageDrape(bool redraw);
    bool IsImageDrapeShown() const { return m_Drape.IsShown(); }
    CImageDrape& Drape() { return m_Drape; }
    // The drape dialog (menu command 32971).
    void OnViewImageOverlay();

    // Display settings.
    bool ShowTabs = true;
    bool ShowMapTitle = true;
    bool ShowScalebar = true;
    bool ShowMosaicTiles = false;
    bool ShowPixelEdges = true;
    bool HalftoneFlag = false;

  private:
    // The mouse tool and the painter work on the view's buffer, map and
    // window as its own members did.
    friend class CViewMouseTool;
    friend class CViewOverlayPainter;
    friend class CViewCommands;
    friend class CViewPaintTools;
    friend class CViewFloodTools;

    // IScreenBufferHost
    CMapWrap* GetShownMap() override;
    bool GetPixelColour(int x, int y, CMapWrap* map, uint32_t& colour, CVarList* aux) override;
    bool GetRowColours(int x0, int y, int step, int mip, int count, CMapWrap* map, uint32_t* out,
                       CVarList* aux) override;
    void OnRenderFinished() override;
    void BeginColouring(int step, int mipFactor) override;
    CImageDrape* GetImageDrape() override { return &m_Drape; }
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
    void OnDraw(wxDC& dc);
    // The published buffer with the map's title, without the overlays; in a
    // paint of part of the window only that part is stretched.
    void PaintPicture(wxDC& dc);
    // Repaints the window where it shows the map rectangle (a margin for the
    // smoothing of the stretch), or gathers it while repaints are held.
    void RepaintMapArea(const MapRect32& area);
    // A calculation runs and waits for the answer to a box it handed to the
    // user-interface thread, and the buffer holds a picture.
    bool CalculationWaitsForUser(CMapGroup* group) const;
    void Tick();
    void UpdateDrawRect();
    // The map's room below the tab strip and the zoom that fits it.
    void UpdateLayout();

    class Seams;
    friend class Seams;

    CMainFrame* m_Frame;
    std::unique_ptr<Seams> m_Seams;
    CPixelColours m_Colours;
    CScreenBuffer m_Buffer;
    CViewRequestQueue m_Requests;
    CViewTicker m_Ticker;
    CViewMouseTool m_MouseTool;
    CViewOverlayPainter m_Painter;
    CViewCommands m_Commands;
    CViewPaintTools m_PaintTools;
    CViewFloodTools m_FloodTools;
    CImageDrape m_Drape;
    wxTimer m_Timer;       // timer 0, the 50 ms tick
    wxTimer m_SizingTimer; // timer 1
    wxTimer m_UpdateTimer; // timer 6

    std::mutex m_NameLock; // the names are read on the calculation thread too
    std::string m_MapName;
    std::string m_ScrText;
    // The index names of the shown map, for the mouse tool's value text.
    CVarList m_IndexNames;

    std::atomic<bool> m_Paused{false};
    std::atomic<bool> m_Batch{false};
    std::atomic<uint32_t> m_LastPaintTick{0};
    bool m_Sizing = false;
    bool m_InTimer = false;
    // Held repaints: the depth, whether the whole window waits, and the map
    // area that waits.
    int m_RepaintHold = 0;
    bool m_HeldRepaintAll = false;
    std::optional<MapRect32> m_HeldRepaintArea;
    // The part of the window the paint under way redraws; empty outside a
    // paint event (a picture of the view draws all of it).
    std::optional<ScrRect32> m_PaintArea;
    int m_LastMinute = -1;
    wxWindow* m_ChildWnd = nullptr;
    unsigned m_ChildFlags = 0;
};

// The view's LoadSettingsFromApp for the local settings (no view: nothing).
void View_LoadSettingsFromApp();
// The published view of the program, or null while there is none.
IHostMapView* View_GetPublished();
