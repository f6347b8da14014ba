/*
 * Runs the window of the 2D map view and joins the project, the host and the calculation thread to
 * the screen buffer, the painter and the mouse tools. Requests to show a map or redraw a region
 * are queued, and the timer drives the ticker that works on that queue. RedrawMap prepares the
 * buffer, and OnPaint then stretches it to the window or shows a message instead. Other threads
 * come in through the Seams object; repaints and layout they cause are passed on with CallAfter.
 * The shown map's name and the pause text are shared under m_NameLock, and maps are looked up by
 * name at each use.
 */
#include "ui/view/M4TRView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <type_traits>
#include <wx/thread.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "base/Log.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "host/ChildWindows.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/PerfMon.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "project/calllist/HostFnSeams.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/thread/CCalcThread.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/CViewImageOverlay_dlg.h"
#include "ui/view/Palettes.h"
#include "ui/view/ViewGuard.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"

namespace
{
// Read by the project from any thread; cleared before the view goes away.
std::atomic<IHostMapView*> g_Published{nullptr};

} // namespace

// Null until a view's constructor has published its seams and again once that view's destructor
// has withdrawn them. The caller does not own the object, has to test for null, and must not keep
// the pointer beyond the view's life.
IHostMapView* View_GetPublished()
{
    return g_Published.load();
}

// The view behind the project's and the host's seams. Calls may come from
// the calculation thread and from plug-ins: those that only queue or store
// run at once, window work goes to the user-interface thread.
class CM4TRView::Seams final : public IHostMapView, public IProjectViewStatus
{
  public:
    explicit Seams(CM4TRView& view) : m_View(view) {}

    bool ShowMap(const std::string& mapName, bool baseZoom, bool openEditor) override
    {
        return m_View.ShowMap(mapName, baseZoom, openEditor);
    }
    bool OnToolsEditActive(const std::string& mapName) override
    {
        // On the user-interface thread the result is that of the command itself. On another thread
        // true only says that the map was found and the opening was queued; a tool that then fails
        // to open is not seen by the caller.
        if (wxIsMainThread())
            return m_View.m_Commands.OnToolsEditActive(mapName);
        // A script's thread: a map the project lacks is refused at once, the
        // tool opens on the view's own thread.
        CMapWrap* map = nullptr;
        if (mapName.empty() || !GetMap(mapName.c_str(), &map) || !map)
            return false;
        // The name is captured by value, because the caller's string may be gone by the time the
        // queued call runs.
        m_View.CallAfter([this, mapName] { m_View.m_Commands.OnToolsEditActive(mapName); });
        return true;
    }
    void Refresh(bool rebuildBuffer) override
    {
        // Queued even when called on the user-interface thread, so the redraw has not yet happened
        // when this returns.
        m_View.CallAfter([this, rebuildBuffer] { m_View.RedrawMap(rebuildBuffer); });
    }
    bool RedrawBufferThreadProc() override
    {
        return Guarded("CM4TRView::RedrawBufferThreadProc", [&] { return m_View.m_Buffer.RedrawBufferThreadProc(); });
    }
    void SetWaterMixFlags(bool mixSalinity, bool mixWaterTable) override
    {
        m_View.m_Colours.ShowWaterTableSalinity.store(mixSalinity);
        m_View.m_Colours.ShowWaterTableInWM.store(mixWaterTable);
    }
    int GetDisplayType() override { return m_View.GetDisplayType(); }
    void FlagMapRedrawRegion(int x1, int y1, int x2, int y2, bool showProgress) override
    {
        m_View.FlagMapRedrawRegion(x1, y1, x2, y2, showProgress);
    }
    void ReleaseProjectMaps() override { m_View.ReleaseProjectMaps(); }

    // IProjectViewStatus
    void DrawScrText(const std::string& text) override { m_View.SetScrText(text); }
    void SetPaused(bool paused) override { m_View.SetDrawDisabled(paused); }

    // IHostMapView
    bool RefreshMap(const std::string& mapName) override { return m_View.RefreshMap(mapName); }
    void SetDrawDisabled(bool disabled) override { m_View.SetDrawDisabled(disabled); }
    void SetBatchFlag(bool batch) override { m_View.SetBatchFlag(batch); }
    bool GetActiveMapName(std::string& name) override { return m_View.GetActiveMapName(name); }
    int GetMouseMode() override { return m_View.GetMouseMode(); }
    bool SetMouseMode(int mode) override { return m_View.SetMouseMode(mode); }
    int GetBrushRadius() override { return m_View.GetBrushRadius(); }
    bool SetBrushRadius(int radius) override { return m_View.SetBrushRadius(radius); }
    bool SetBrushRadiusEx(int radius, bool reflect) override { return m_View.SetBrushRadiusEx(radius, reflect); }
    bool GetSelAreaMapName(std::string& name) override { return m_View.GetSelAreaMapName(name); }
    rect32 GetSelArea() override { return m_View.GetSelArea(); }
    bool SetSelArea2(const std::string& mapName, int x1, int y1, int x2, int y2) override
    {
        return m_View.SetSelArea2(mapName, x1, y1, x2, y2);
    }
    bool SetSchemeDM(const std::string& name) override
    {
        if (!m_View.m_Colours.SetSchemeDM(name))
            return false;
        Refresh(true);
        return true;
    }
    bool HasCurrentScheme(bool dm) override
    {
        return dm ? m_View.m_Colours.GetSchemeDM() != nullptr : m_View.m_Colours.GetSchemeHF() != nullptr;
    }
    // Compares addresses, not contents: a second scheme with equal values is not the current one.
    // A variable without data is refused first, so a null scheme in the view is never matched by a
    // null variable.
    bool IsCurrentScheme(bool dm, const CVar& scheme) override
    {
        void* data = nullptr;
        if (!scheme.GetData(&data) || !data)
            return false;
        return dm ? data == static_cast<void*>(m_View.m_Colours.GetSchemeDM())
                  : data == static_cast<void*>(m_View.m_Colours.GetSchemeHF());
    }
    bool ResetScheme(bool dm) override
    {
        return dm ? m_View.m_Colours.ResetSchemeDM() : m_View.m_Colours.ResetSchemeHF();
    }
    bool LoadImageDrape(const std::string& name, int nameMode, float transparency, bool bgndKey,
                        const colour& bgndColour, bool foreKey, const colour& foreColour, bool blink,
                        int blinkPeriodMs) override
    {
        DrapeSettings settings;
        settings.Mix = DrapeMix{transparency, bgndKey, bgndColour.ToCOLORREF(), foreKey, foreColour.ToCOLORREF()};
        settings.Blink = blink;
        settings.BlinkPeriodMs = blinkPeriodMs;
        return m_View.LoadImageDrape(name, nameMode, settings);
    }
    // Off the user-interface thread the clearing is only queued, so the drape may still be shown
    // when this returns.
    void ClearImageDrape(bool redraw) override
    {
        if (wxIsMainThread())
            m_View.ClearImageDrape(redraw);
        else
            m_View.CallAfter([this, redraw] { m_View.ClearImageDrape(redraw); });
    }
    bool IsImageDrapeShown() override { return m_View.IsImageDrapeShown(); }
    bool SetChildWnd(void* window, unsigned flags) override { return m_View.SetChildWnd(window, flags); }
    // The cast to wxWindow comes before the one to void*, so the pointer holds the address of the
    // wxWindow base. A receiver may cast it back to wxWindow and to no other type.
    void* GetHWND() override { return static_cast<wxWindow*>(&m_View); }

  private:
    CM4TRView& m_View;
};

CM4TRView::CM4TRView(CMainFrame* frame)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN),
      m_Frame(frame), m_Seams(std::make_unique<Seams>(*this)), m_Buffer(*this),
      m_Ticker(m_Requests, m_Buffer.Flags, *this), m_MouseTool(*this), m_Painter(*this), m_Commands(*this),
      m_PaintTools(*this), m_FloodTools(*this), m_Timer(this, TIMER_TICK),
      m_SizingTimer(this, TIMER_SIZING), m_UpdateTimer(this, TIMER_UPDATECHECK)
{
    // wxAutoBufferedPaintDC in OnPaint requires this background style; it also stops the system
    // from erasing the window before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    ProgramObjects().View = this;
    Bind(wxEVT_TIMER, &CM4TRView::OnTimer, this);
    Bind(wxEVT_PAINT, &CM4TRView::OnPaint, this);
    Bind(wxEVT_SIZE, &CM4TRView::OnSize, this);
    m_MouseTool.Bind();
    m_Commands.Bind();
    m_PaintTools.Bind();
    m_FloodTools.Bind();
    UpdateDrawRect();
    m_MouseTool.IntiStatusBar();
    // Published only after the members are built, the handlers bound and the drawing rectangle
    // set, so that another thread cannot reach the seams of a half-built view.
    g_Published.store(m_Seams.get());
    m_Timer.Start(kTimerPeriodMs);
    m_UpdateTimer.Start(1000);
}

IHostMapView& CM4TRView::GetSeams()
{
    return *m_Seams;
}

CM4TRView::~CM4TRView()
{
    IHostMapView* self = m_Seams.get();
    // Withdraws the pointer only if it is still this view's own; if another view has published its
    // seams since, they stay. A failed exchange overwrites its first argument, hence the local
    // copy.
    g_Published.compare_exchange_strong(self, nullptr);
    m_Timer.Stop();
    m_SizingTimer.Stop();
    m_UpdateTimer.Stop();
    // A calculation that started while the view existed may still hold it
    // (the render job, the map shown at its end): it ends before the view.
    if (CMapGroup* group = MapGroupOrNull(); group && group->Calc().IsBusy())
    {
        group->Calc().Abort();
        group->Calc().Join();
    }
    if (ProgramObjects().View == this)
        ProgramObjects().View = nullptr;
    if (m_ChildWnd)
        ProgramObjects().ChildWnd = nullptr;
}

void CM4TRView::LoadSettingsFromApp()
{
    try
    {
        CVar* pVar = nullptr;
        if (!SettingsTree().GetItemA("Local.UI.View", &pVar) || !pVar || !pVar->GetList())
            return;
        const CVarList& list = *pVar->GetList();
        const struct
        {
            const char* Name;
            bool* Flag;
        } flags[] = {{"Flags.ShowMapTitle", &ShowMapTitle},
                     {"Flags.ShowScalebar", &ShowScalebar},
                     {"Flags.ShowMosaicTiles", &ShowMosaicTiles},
                     {"Flags.DM.ShowPixelEdges", &ShowPixelEdges}};
        for (const auto& f : flags)
        {
            bool value = false;
            // A flag is overwritten only when its setting exists and is a bool. A missing setting
            // or one of another type leaves the member at the value it had.
            if (list.GetItemTypeA(f.Name) == VarID_bool && list.GetItemValueA(f.Name, VarID_bool, &value))
                *f.Flag = value;
        }
    }
    catch (const std::exception&)
    {
        // The box is shown and the exception then goes on to the caller, so code that calls this
        // at start-up must be ready for it.
        platform::MessageBox("CM4TRView::LoadSettingsFromApp exception", platform::MB_ICONERROR);
        throw;
    }
}

bool CM4TRView::ShowMap(const std::string& mapName, bool baseZoom, bool openEditor)
{
    return Guarded("CM4TRView::ShowMap", [&] {
        WriteLogStr("ShowMap('" + mapName + "')");
        CMapGroup* group = MapGroupOrNull();
        CMapWrap* map = nullptr;
        if (!group || mapName.empty() || !GetMap(mapName.c_str(), &map) || !map)
            return false;
        std::string palette;
        const std::string key = "MapViewOptions." + mapName + ".IndexedPalette";
        // The type is tested before the value is read, so an absent option, or one that is not a
        // string, falls back to the Monochrome palette.
        if (group->Settings().List().GetItemTypeA(key.c_str()) != VarID_string ||
            !group->Settings().Get(key.c_str(), VarID_string, &palette))
            palette = "Monochrome";
        if (!View_SetPalette(m_Colours, palette))
            return ReportFailure("CM4TRView::ShowMap", "cannot set palette");
        // True means that the map exists, its palette is set and the request is queued. The shown
        // name changes later, in TakeQueuedMap, so GetShownMapName may still give the previous map
        // right after this call.
        m_Requests.ShowMap(mapName, baseZoom, openEditor);
        return true;
    });
}

bool CM4TRView::RefreshMap(const std::string& mapName)
{
    return Guarded("CM4TRView::RefreshMap", [&] {
        WriteLogStr("CM4TRView::RefreshMap");
        // Base zoom is asked for only when the name differs from the shown one, letter case aside.
        // Refreshing the map already on screen therefore does not ask for the whole map again, and
        // the user's zoom is left alone.
        return ShowMap(mapName, !EqualNoCase(mapName, GetShownMapName()), false);
    });
}

void CM4TRView::FlagMapRedrawRegion(int x1, int y1, int x2, int y2, bool showProgress)
{
    WriteLogStr("FlagMapRedrawRegion");
    m_Requests.FlagRegion(ViewRegion{x1, y1, x2, y2, showProgress});
}

void CM4TRView::ReleaseProjectMaps()
{
    // The regions queued by the project's calculations and the picture of
    // its maps go; the shown name stays, so that a project read again shows
    // the same map once it is there.
    m_Requests.Clear();
    // With these flags down, MapDisplayIsOK answers false until a new picture has been rendered
    // and painted.
    m_Buffer.Flags.BufferReady.store(false);
    m_Buffer.Flags.BufferComplete.store(false);
    RepaintNow();
}

void CM4TRView::RedrawMap(bool rebuildBuffer)
{
    Guarded("CM4TRView::RedrawMap", [&] {
        // A child window covers the whole view, so there is nothing to render; SetChildWnd redraws
        // when the window is taken away.
        if (m_ChildWnd)
            return;
        // The stored setting wins over the member when it is a bool. Otherwise the member's value
        // is written to the settings, so that the entry exists from then on.
        bool halftone = HalftoneFlag;
        if (SettingsTree().GetItemTypeA("Local.View.HalftoneFlag") == VarID_bool &&
            GetAppValue("Local.View.HalftoneFlag", VarID_bool, &halftone))
            HalftoneFlag = halftone;
        else
            SetAppValue("Local.View.HalftoneFlag", VarID_bool, &halftone);
        // Stored before the test below, so a rebuild that is refused now is not lost: OnDraw finds
        // the flag and prepares the buffer once redrawing is allowed.
        m_Buffer.Flags.RebuildPending.store(rebuildBuffer);
        if (MapRedrawAllowed())
        {
            // The tab strip of a map just shown settles first: had it come
            // after the render, the map's room would change and the map
            // be rendered again.
            if (ShowTabs && m_Painter.UpdateTabList())
                UpdateLayout();
            // A map whose size changed since it was shown is shown whole.
            CMapWrap* map = GetShownMap();
            if (map && (map->GetWidth() != m_Buffer.Geom.MapW || map->GetHeight() != m_Buffer.Geom.MapH))
            {
                m_Buffer.Geom.MapW = map->GetWidth();
                m_Buffer.Geom.MapH = map->GetHeight();
                m_Buffer.BaseZoom();
            }
            m_Buffer.SetMipFactor(1);
            m_Buffer.PrepareBuffer(rebuildBuffer);
        }
        RepaintNow();
    });
}

void CM4TRView::RedrawPixel(int x, int y)
{
    RedrawMapRect(x, y, x, y);
}

void CM4TRView::RedrawMapRect(int x1, int y1, int x2, int y2)
{
    if (!MapRedrawAllowed())
        return;
    // The buffer has to change before the window is repainted, because the repaint only stretches
    // what the buffer holds. The corners may come in any order for the repaint, which sorts them
    // itself.
    RedrawBufferRegion(ViewRegion{x1, y1, x2, y2, false});
    RepaintMapArea(MapRect32{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
}

void CM4TRView::RepaintMapArea(const MapRect32& area)
{
    if (!wxIsMainThread())
    {
        CallAfter([this, area] { RepaintMapArea(area); });
        return;
    }
    // While repaints are held, areas grow into one enclosing rectangle: (10, 10)-(20, 20) joined
    // with (50, 5)-(60, 12) becomes (10, 5)-(60, 20). It may cover cells that nobody asked for,
    // which costs time but leaves nothing out.
    if (m_RepaintHold > 0)
    {
        if (!m_HeldRepaintArea)
            m_HeldRepaintArea = area;
        else
        {
            MapRect32& held = *m_HeldRepaintArea;
            held = MapRect32{std::min(held.x1, area.x1), std::min(held.y1, area.y1), std::max(held.x2, area.x2),
                             std::max(held.y2, area.y2)};
        }
        return;
    }
    const CViewGeometry& g = m_Buffer.Geom;
    int left = 0, right = 0, top = 0, bottom = 0;
    // The area's corners are inclusive, so x2 + 1 and y2 + 1 give the far edges of the last cell.
    // Without the 1, a single changed pixel would have no width or height on the screen.
    g.GetScrXEx(left, area.x1, false);
    g.GetScrXEx(right, area.x2 + 1, false);
    g.GetScrYEx(bottom, area.y1, false);
    g.GetScrYEx(top, area.y2 + 1, false);
    // The smoothed stretch mixes each screen pixel from the buffer cells
    // around it: a changed cell reaches a cell's width beyond its own.
    const int margin = 2 + static_cast<int>(std::ceil(g.Zoom * static_cast<float>(std::max(m_Buffer.GetStep(), 1))));
    // At zoom 3.5 with a buffer step of 1 the margin is 2 + 4 = 6 screen pixels on each side. The
    // corners are sorted first, so the rectangle is right whichever way an axis runs on the
    // screen.
    const wxRect rect(wxPoint(std::min(left, right) - margin, std::min(top, bottom) - margin),
                      wxPoint(std::max(left, right) + margin, std::max(top, bottom) + margin));
    wxWindow::RefreshRect(rect, false);
    // Carries out the paint before returning instead of leaving it to the event loop.
    Update();
}

void CM4TRView::ReleaseRepaints()
{
    // Holds nest: after two holds the first release only counts down and the second one repaints.
    // A release without a hold does nothing, so the count cannot go below zero.
    if (m_RepaintHold <= 0 || --m_RepaintHold > 0)
        return;
    // The held state is copied and reset before painting, because the repaint runs at once and may
    // come back into this object. A full repaint takes precedence, since it covers any held area.
    const bool all = m_HeldRepaintAll;
    const std::optional<MapRect32> area = m_HeldRepaintArea;
    m_HeldRepaintAll = false;
    m_HeldRepaintArea.reset();
    if (all)
        RepaintNow();
    else if (area)
        RepaintMapArea(*area);
}

// Queues the first map in the project's list that is named, initialised, flagged ready and not
// busy, shown whole. True means that a request was queued, not that the map is on the screen. When
// ShowMap refuses the candidate, its false is returned and no further map is tried.
bool CM4TRView::ChooseAnotherMap()
{
    return Guarded("CM4TRView::ChooseAnotherMap", [&] {
        CMapGroup* group = MapGroupOrNull();
        if (m_Paused.load() || !group || !group->IsInit() || group->Calc().IsBusy())
            return false;
        m_Buffer.Flags.RebuildPending.store(true);
        CVarList* maps = nullptr;
        if (!GetMapList(&maps) || !maps)
            return false;
        for (int i = 0; i < maps->nItems(); ++i)
        {
            std::string name;
            void* data = nullptr;
            // The item's type is checked before its data is cast to a map below; the list may hold
            // other kinds of variables.
            if (maps->GetItemTypeI(i) != VarID_map || !maps->GetItemDataI(i, VarID_map, &data) || !data)
                continue;
            maps->GetItemNameI(i, name);
            const auto* map = static_cast<const CMapWrap*>(data);
            if (name.empty() || !map->IsInitialised() || !map->GetMapFlag(MAPFLAG_READY) || IsMapBusy(name.c_str()))
                continue;
            // The shown name stays until the request is taken: a command run
            // in between still finds the map it was shown (the request itself
            // forces the redraw).
            return ShowMap(name, true, false);
        }
        return false;
    });
}

bool CM4TRView::MapRedrawAllowed()
{
    return Guarded("CM4TRView::MapRedrawAllowed", [&] {
        // A project being freed (or none) has nothing to draw.
        CMapGroup* group = MapGroupOrNull();
        if (!group || !group->IsInit() || group->Calc().IsBusy() || m_Paused.load() || m_ChildWnd)
            return false;
        // The return above keeps this lookup from running while a calculation is busy and may be
        // changing the map list.
        const std::string name = GetShownMapName();
        CMapWrap* map = nullptr;
        return !name.empty() && GetMap(name.c_str(), &map) && map && map->IsInitialised() &&
               map->GetMapFlag(MAPFLAG_READY) && !IsMapBusy(name.c_str());
    });
}

// An empty name does not count as gone, since nothing has been shown yet. The map list is walked
// here, so the caller first makes sure that no calculation is running, as OnDraw does.
bool CM4TRView::ShownMapGone()
{
    const std::string name = GetShownMapName();
    CMapWrap* map = nullptr;
    return !name.empty() && !(GetMap(name.c_str(), &map) && map && map->IsInitialised());
}

// A finished buffer alone is not enough: BufferComplete is raised at the end of OnDraw, so the
// answer turns true only after the picture has also been painted.
bool CM4TRView::MapDisplayIsOK()
{
    return Guarded("CM4TRView::MapDisplayIsOK", [&] {
        CMapWrap* map = GetShownMap();
        return map && map->IsInitialised() && !m_Buffer.Flags.RebuildPending.load() &&
               m_Buffer.Flags.BufferReady.load() && m_Buffer.Flags.BufferComplete.load() && !m_ChildWnd;
    });
}

void CM4TRView::UpdateLayout()
{
    UpdateDrawRect();
    // A map shown whole stays whole when the tab strip comes or goes.
    if (m_Buffer.Geom.BaseZoomFlag)
        m_Buffer.BaseZoom();
    else
        m_Buffer.Geom.CalcZoom();
}

void CM4TRView::RecalcLayout()
{
    UpdateLayout();
    RedrawMap(false);
}

bool CM4TRView::SetChildWnd(void* window, unsigned flags)
{
    if (window)
    {
        // Only a window of a loaded plug-in, made inside the view, is laid
        // over it; the handle is compared, never followed, before that.
        if (!HOST_IsChildWndRegistered(window))
            return ReportFailure("CM4TRView::SetChildWnd", "the window was not registered by a loaded plug-in");
        wxWindow* child = nullptr;
        for (wxWindow* w : GetChildren())
            if (static_cast<void*>(w) == window)
                child = w;
        if (!child)
            return ReportFailure("CM4TRView::SetChildWnd", "the window is not a child of the view");
        // Set before the layout is worked out: with a child present UpdateDrawRect gives the tab
        // strip no room and RedrawMap returns at once.
        m_ChildWnd = child;
        m_ChildFlags = flags;
        ProgramObjects().ChildWnd = window;
        child->SetSize(GetClientSize());
        child->Show();
        RecalcLayout();
        return true;
    }
    // Has to be null before RecalcLayout, or the tab strip would not get its room back and the map
    // would not be redrawn. The window itself is neither hidden nor destroyed here; that remains
    // its owner's task.
    m_ChildWnd = nullptr;
    m_ChildFlags = flags;
    ProgramObjects().ChildWnd = nullptr;
    RecalcLayout();
    return true;
}

std::string CM4TRView::GetShownMapName()
{
    // The name is copied out under the lock, since TakeQueuedMap may replace it while another
    // thread asks through the seams.
    std::lock_guard<std::mutex> lock(m_NameLock);
    return m_MapName;
}

bool CM4TRView::GetActiveMapName(std::string& name)
{
    name = GetShownMapName();
    return !name.empty();
}

bool CM4TRView::IsActiveMap(const std::string& name)
{
    const std::string shown = GetShownMapName();
    return !shown.empty() && shown == name;
}

int CM4TRView::GetMapWidth()
{
    CMapWrap* map = GetShownMap();
    return map ? map->GetWidth() : 0;
}

int CM4TRView::GetMapHeight()
{
    CMapWrap* map = GetShownMap();
    return map ? map->GetHeight() : 0;
}

void CM4TRView::SetDrawDisabled(bool disabled)
{
    // Resuming clears the text, so the next pause starts with the plain "[ Paused ]" unless a new
    // text is set.
    if (!disabled)
    {
        std::lock_guard<std::mutex> lock(m_NameLock);
        m_ScrText.clear();
    }
    m_Paused.store(disabled);
}

void CM4TRView::SetScrText(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(m_NameLock);
        m_ScrText = text;
    }
    // The lock is released before the repaint is queued. The text is seen only while the view is
    // paused and no calculation is busy, because MessageText tests for a calculation first.
    CallAfter([this] { RepaintNow(); });
}

// The map belongs to the project and is looked up at each call, so do not keep the pointer across
// a calculation or a change of project. It may be present but not initialised; callers that read
// its cells must test for that.
CMapWrap* CM4TRView::GetShownMap()
{
    const std::string name = GetShownMapName();
    CMapWrap* map = nullptr;
    if (name.empty() || !GetMap(name.c_str(), &map))
        return nullptr;
    return map;
}

bool CM4TRView::GetPixelColour(int x, int y, CMapWrap* map, uint32_t& colour, CVarList* aux)
{
    return m_Colours.GetPixelColour(x, y, map, colour, aux);
}

bool CM4TRView::GetRowColours(int x0, int y, int step, int mip, int count, CMapWrap* map, uint32_t* out,
                              CVarList* aux)
{
    return m_Colours.GetRowColours(x0, y, step, mip, count, map, out, aux);
}

void CM4TRView::BeginColouring(int step, int mipFactor)
{
    m_Colours.BufferStep.store(step);
    m_Colours.MipFactor.store(mipFactor);
}

void CM4TRView::OnRenderFinished()
{
    // Calculation thread: the repaint is the user-interface thread's; a
    // view destroyed before then takes the pending call with it.
    CallAfter([this] { RedrawMap(false); });
}

bool CM4TRView::HasProject()
{
    CMapGroup* group = MapGroupOrNull();
    return group && group->IsInit();
}

bool CM4TRView::IsProjectBusy()
{
    CMapGroup* group = MapGroupOrNull();
    return group && group->Calc().IsBusy();
}

bool CM4TRView::RunDueFinalisation()
{
    CMapGroup* group = MapGroupOrNull();
    // A calculation that failed ends in its one box before anything else.
    if (group && group->Calc().ShowFailure())
        return true;
    // A deferred finalisation stays pending for a later call. False tells the caller that there
    // was nothing to do, while true means that a failure was shown or a finalisation was run.
    if (!group || !group->Finalisation().IsPending() || group->Finalisation().IsDeferred())
        return false;
    group->Finalisation().Run();
    return true;
}

bool CM4TRView::TakeQueuedMap(const std::string& name, bool& changed)
{
    CMapGroup* group = MapGroupOrNull();
    CMapWrap* map = nullptr;
    // ShowMap checked the map when the request was queued, but it may have gone since. On this
    // return the shown name stays as it was and changed is not written.
    if (!group || name.empty() || !GetMap(name.c_str(), &map) || !map)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_NameLock);
        // Compared before the name is overwritten. A name that differs only in letter case counts
        // as the same map, so the mip factor is left alone.
        changed = !EqualNoCase(name, m_MapName);
        m_MapName = name;
    }
    if (changed)
        m_Buffer.SetMipFactor(1);
    m_Colours.DisplayType.store(ViewDisplayType(name, map->GetMapType(), m_Colours.DisplayType.load()));
    // Recording the size here keeps RedrawMap from taking the new map for one that was resized,
    // which would force it back to base zoom.
    m_Buffer.Geom.MapW = map->GetWidth();
    m_Buffer.Geom.MapH = map->GetHeight();
    // Emptied first, so a map without an IndexNames option does not keep the value names of the
    // map shown before it.
    m_IndexNames.DeleteAll();
    void* names = nullptr;
    const std::string key = "MapViewOptions." + name + ".IndexNames";
    if (group->Settings().List().GetItemTypeA(key.c_str()) == VarID_varlist &&
        group->Settings().List().GetItemDataA(key.c_str(), VarID_varlist, &names) && names)
        m_IndexNames.CopyList(static_cast<CVarList*>(names)); // unnamed items, which a merge by name refuses
    // The index brush window follows the shown map's value names.
    if (m_PaintTools.IndexBrush_IsShown())
    {
        if (m_IndexNames.nItems() > 0)
            m_PaintTools.IndexBrush_Update();
        else
            m_PaintTools.HideTool(ViewToolWindow::IndexBrush);
    }
    return true;
}

void CM4TRView::RedrawBufferRegion(const ViewRegion& region)
{
    Guarded("CM4TRView::RedrawBufferRegion", [&] {
        m_Buffer.RedrawBufferRegion(region.x1, region.y1, region.x2, region.y2, region.ShowProgress);
    });
}

void CM4TRView::BaseZoom()
{
    UpdateDrawRect();
    m_Buffer.BaseZoom();
}

void CM4TRView::OpenEditor(const std::string& name)
{
    (void)m_Commands.OnToolsEditActive(name); // a tool it cannot open is reported there
}

void CM4TRView::RepaintNow()
{
    // The window may be painted only from the user-interface thread, so a call from elsewhere is
    // queued and returns before anything is painted.
    if (!wxIsMainThread())
    {
        CallAfter([this] { RepaintNow(); });
        return;
    }
    if (m_RepaintHold > 0)
    {
        m_HeldRepaintAll = true;
        return;
    }
    wxWindow::Refresh(true);
    Update();
}

void CM4TRView::OnTimer(wxTimerEvent& event)
{
    OnTimerId(event.GetId());
}

void CM4TRView::OnTimerId(int id)
{
    // Work done here may open a modal box, whose event loop goes on delivering timer events. The
    // flag drops those ticks instead of letting them run inside the one still in progress.
    if (ProgramState().ShuttingDown.load() || m_InTimer)
        return;
    m_InTimer = true;
    try
    {
        if (m_Frame)
            m_Frame->ApplyPendingTitle();
        ProgramWindows().FrameServices().FlushLogWindow();
        if (CMapGroup* group = MapGroupOrNull())
            group->Compactor.TestAndRunCompactor();
        switch (id)
        {
        case TIMER_SIZING:
            // Ends the resizing state, so the repaint below shows the map again instead of the
            // size text.
            m_SizingTimer.Stop();
            m_Sizing = false;
            RepaintNow();
            break;
        case TIMER_UPDATECHECK:
            // Until start-up is complete the timer keeps firing.
            if (ProgramState().InitComplete.load())
            {
                m_UpdateTimer.Stop();
                if (ProgramWindows().FrameServices().AutoCheckForUpdates())
                    ProgramWindows().FrameServices().ShowUpdateAlert();
                ProgramWindows().FrameServices().UpdateAlertMenuText();
            }
            break;
        case TIMER_TICK:
            Tick();
            break;
        default:
            break;
        }
    }
    catch (const std::exception&)
    {
        ReportError("CM4TRView::OnTimer exception");
    }
    m_InTimer = false;
}

void CM4TRView::Tick()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // When the local time cannot be had the minute is taken as -1, which differs from any real
    // one; the log line is then written once, not at every tick.
    const bool haveTime = localtime_r(&now, &local) != nullptr;
    const int minute = haveTime ? local.tm_min : -1;
    if (minute != m_LastMinute)
    {
        m_LastMinute = minute;
        CMapGroup* group = MapGroupOrNull();
        // Memory figures are asked for only when the monitor is ready and are logged as 0
        // otherwise; a compactor state of -2 stands for no project group.
        const bool figures = perfmon_IsReady();
        WriteLogStr(ViewTimeLine(haveTime ? local.tm_hour : 0, haveTime ? local.tm_min : 0, figures,
                                 group ? group->Compactor.GetCompactorState() : -2,
                                 figures ? static_cast<int>(perfmon_GetMemoryLoad()) : 0,
                                 figures ? static_cast<int>(perfmon_GetProcMemoryLoad()) : 0));
    }
    m_Ticker.Tick(platform::GetTickCount(), m_Paused.load() || m_Batch.load());
    m_Painter.TabsTimer();
    // The map list is not looked at while a calculation may be changing it.
    if (m_Drape.IsShown() && !IsProjectBusy() && m_Drape.DropIfStale())
        RepaintNow();
    // The clock is given the timer's nominal period, not the time that has passed, so late or
    // dropped ticks make the blink slower.
    if (m_Drape.Tick(kTimerPeriodMs))
        RepaintNow();
}

void CM4TRView::UpdateDrawRect()
{
    const wxSize size = GetClientSize();
    // The strip takes room only when tabs are on and no child window covers the view. With a strip
    // 24 pixels high in an 800 x 600 window, the drawing rectangle is {0, 24, 800, 600}, given as
    // edges and not as a size.
    const int top = m_Painter.TabStrip().Height(ShowTabs && !m_ChildWnd);
    m_Buffer.Geom.DrawRect = ScrRect32{0, top, size.GetWidth(), size.GetHeight()};
}

void CM4TRView::OnSize(wxSizeEvent& event)
{
    event.Skip();
    UpdateDrawRect();
    if (m_Buffer.Geom.BaseZoomFlag)
        m_Buffer.BaseZoom();
    else
        m_Buffer.Geom.CalcZoom();
    // A child window fills the view and is simply resized along with it; no size text or timer is
    // needed, as the map is not painted.
    if (m_ChildWnd)
    {
        m_ChildWnd->SetSize(GetClientSize());
        return;
    }
    // The size shows until the window has kept still for a moment.
    m_Sizing = true;
    // Starting the timer again cancels the earlier wait, so each size event puts off the end of
    // the resizing state. With a map shown the wait is 100 ms, without one 1000 ms.
    m_SizingTimer.StartOnce(GetShownMapName().empty() ? 1000 : 100);
}

bool CM4TRView::WheelZoom(int rotation)
{
    // Only the sign of the rotation counts: 120 and 360 both zoom by one step. The result is false
    // when the zoom did not change, and then nothing is redrawn.
    if (rotation == 0)
        return false;
    const bool changed = rotation > 0 ? m_Buffer.ZoomIn() : m_Buffer.ZoomOut();
    if (changed)
        RedrawMap(false);
    return changed;
}

void CM4TRView::OnPaint(wxPaintEvent&)
{
    // A paint DC has to be made in every paint handler, even when nothing is drawn; on Windows the
    // area would otherwise stay invalid and paint events would keep coming.
    wxAutoBufferedPaintDC dc(this);
    const wxRect box = GetUpdateRegion().GetBox();
    const wxSize client = GetClientSize();
    // A paint of part of the window (a brush's dabs) stretches only that
    // part of the buffer.
    if (!box.IsEmpty() && (box.width < client.x || box.height < client.y))
        m_PaintArea = ScrRect32{box.x, box.y, box.x + box.width, box.y + box.height};
    Guarded("CM4TRView::OnDraw", [&] { OnDraw(dc); });
    // An empty m_PaintArea stands for the whole window, so it is reset here to keep a later full
    // paint from being cut to this part.
    m_PaintArea.reset();
}

void CM4TRView::OnDraw(wxDC& dc)
{
    m_LastPaintTick.store(platform::GetTickCount());
    if (m_ChildWnd)
        return;
    UpdateDrawRect();
    ScreenBufferFlags& flags = m_Buffer.Flags;
    // Raised first and lowered only at the very end, so each early return below leaves the screen
    // marked as stale.
    flags.ScreenStale.store(true);
    flags.RepaintPending.store(false);
    CMapGroup* group = MapGroupOrNull();
    // The tabs lie outside the drawing rectangle: a paint inside it leaves
    // them as they are.
    const ScrRect32& draw = m_Buffer.Geom.DrawRect;
    const bool tabsPainted = !m_PaintArea || m_PaintArea->left < draw.left || m_PaintArea->top < draw.top ||
                             m_PaintArea->right > draw.right || m_PaintArea->bottom > draw.bottom;
    if (ShowTabs && m_Painter.TabStrip().Count > 0 && tabsPainted)
        m_Painter.DrawTabs(dc);
    if (m_Sizing)
    {
        // While the window is being resized only its size is written, for example "800 × 600":
        // that of the map on the screen when it may be drawn, otherwise that of the view.
        m_Buffer.ClearWindow(dc, true);
        const bool allowed = MapRedrawAllowed();
        const ScrRect32& r = allowed ? m_Buffer.Geom.MapScrRect : m_Buffer.Geom.ScrRect;
        m_Painter.DrawScrText(dc, FormatStr("%d \xC3\x97 %d", r.right - r.left, r.bottom - r.top));
        if (allowed)
            m_Painter.DrawZoomCrosses(&dc);
        return;
    }
    // A busy calculation thread calls for a message only when it is not rendering the view's own
    // buffer. With RenderRunning set, the picture already published stays on the screen.
    bool message = !group || !group->IsInit() || (group->Calc().IsBusy() && !flags.RenderRunning.load()) || m_Paused.load();
    // A shown map that has gone (a regeneration that replaced it failed or
    // was cancelled) leaves no old picture behind with nothing under it. The
    // map list is not walked while a calculation may be changing it.
    const bool shownGone = !message && !group->Calc().IsBusy() && ShownMapGone();
    if (!group || !group->IsInit() || (flags.RebuildPending.load() && !MapRedrawAllowed()) || shownGone)
    {
        message = true;
        flags.BufferReady.store(false);
        flags.BufferComplete.store(false);
    }
    if (message && CalculationWaitsForUser(group))
    {
        // The calculation has stopped for a box it handed to this thread:
        // the last picture stays under the box (what the box asks is often
        // about that map) instead of a blank "Calculating ...". Only the
        // buffer is painted; the overlays would read maps the calculation
        // may be in the middle of changing.
        PaintPicture(dc);
        return;
    }
    if (message)
    {
        // When another map could be queued, nothing is painted now; taking that request brings its
        // own redraw.
        if (!MapRedrawAllowed() && ChooseAnotherMap())
            return;
        m_Buffer.ClearWindow(dc, true);
        m_Painter.DrawScrText(dc, MessageText(group));
        return;
    }
    // A pending rebuild that is not allowed was turned into a message above, so a rebuild that
    // gets here may be prepared.
    if (flags.RebuildPending.load())
        m_Buffer.PrepareBuffer(true);
    // A map shown while its first render still runs (or waits for the
    // calculation that showed it to end): the render's end paints it.
    if (!m_Buffer.HasPublished())
    {
        m_Buffer.ClearWindow(dc, true);
        return;
    }
    if (GetDisplayType() == DISPLAY_DM)
    {
        // The buffer is drawn again only when the zoom crosses 20, in either direction: going from
        // 19 to 20 does so once, going on from 20 to 25 does not.
        const bool zoomedIn = m_Buffer.Geom.Zoom >= 20.0f;
        if (zoomedIn != m_Colours.DMZoomedIn.load())
        {
            m_Colours.DMZoomedIn.store(zoomedIn);
            m_Buffer.DrawToScreenBuffer();
        }
    }
    PaintPicture(dc);
    m_Painter.DrawOverlays(dc);
    flags.BufferComplete.store(true);
    flags.ScreenStale.store(false);
}

// Works from the buffer and the shown name and looks up no map, which lets OnDraw use it while a
// calculation has stopped in the middle of its work. Keep map reads out of it; they belong in the
// overlays.
void CM4TRView::PaintPicture(wxDC& dc)
{
    m_Buffer.ClearWindow(dc, false);
    m_Buffer.PaintBufferToScr(dc, HalftoneFlag, m_PaintArea ? &*m_PaintArea : nullptr);
    if (ShowMapTitle)
    {
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(wxString::FromUTF8(GetShownMapName()), 8, m_Buffer.Geom.DrawRect.top + 8);
    }
}

// A published picture is required, because otherwise there would be nothing to leave under the
// box. The null test comes first, so OnDraw may pass a missing group.
bool CM4TRView::CalculationWaitsForUser(CMapGroup* group) const
{
    return group && group->IsInit() && group->Calc().IsBusy() && !m_Paused.load() &&
           platform::HandedBoxesWaiting() > 0 && m_Buffer.HasPublished();
}

// The order of the tests decides the text: a calculation hides the pause message, and the group is
// used only after the test for null.
std::string CM4TRView::MessageText(CMapGroup* group)
{
    if (!ProgramState().InitComplete.load())
        return "Initialising, please wait...";
    if (!group || !group->IsInit())
        return "Ready";
    if (group->Calc().IsBusy())
    {
        std::string text = "Calculating ...";
        uint64_t pos = 0;
        uint64_t max = 0;
        group->Calc().GetProgress(pos, max);
        // Also keeps the division from running with a maximum of 0; a calculation that reports no
        // progress, or has reached its end, shows no percentage.
        if (max > pos)
        {
            const double percent = static_cast<double>(pos) * 100.0 / static_cast<double>(max);
            // Longer jobs get more decimals so that the number keeps moving: 50 of 400 shows "
            // 12.5%", while a maximum of 2000 or more gives two decimals and one below 200 none.
            text += FormatStr(max >= 2000 ? " %.2f%%" : (max >= 200 ? " %.1f%%" : " %.0f%%"), percent);
        }
        return text;
    }
    if (m_Paused.load())
    {
        std::lock_guard<std::mutex> lock(m_NameLock);
        return m_ScrText.empty() ? "[ Paused ]" : m_ScrText;
    }
    return "No map to display";
}

bool CM4TRView::LoadImageDrape(const std::string& name, int nameMode, const DrapeSettings& settings)
{
    // The drape's state is locked, so a script's thread builds it too; the
    // window work is the user-interface thread's.
    return Guarded("CM4TRView::LoadImageDrape", [&] {
        const bool shown = m_Drape.Load(name, nameMode, settings,
                                        [this](int x, int y, CMapWrap* map, uint32_t& colour) {
                                            return m_Colours.GetPixelColour(x, y, map, colour, nullptr);
                                        });
        // Off the user-interface thread the result is returned before the queued redraw has run. A
        // shown drape needs the buffer rebuilt; a failed load gets only a repaint, after the
        // earlier drape was cleared.
        if (!wxIsMainThread())
            CallAfter([this, shown] {
                if (shown)
                    RedrawMap(true);
                else
                    RepaintNow();
            });
        else if (shown)
            RedrawMap(true);
        else
            RepaintNow();
        return shown;
    });
}

bool CM4TRView::ClearImageDrape(bool redraw)
{
    const bool cleared = m_Drape.Clear();
    if (redraw)
        RepaintNow();
    return cleared;
}

void CM4TRView::OnViewImageOverlay()
{
    WriteLogStr("OnViewImageOverlay (CM4TRView)");
    CViewImageOverlay_dlg dlg(this);
    // The dialog starts from the settings in use, so confirming it without changes to them keeps
    // the same look.
    const DrapeSettings current = m_Drape.Settings();
    dlg.Transparency = current.Mix.Transparency;
    dlg.DrapeKey = current.Mix.BgndKey;
    dlg.DrapeKeyColour = current.Mix.BgndColour;
    dlg.MapKey = current.Mix.ForeKey;
    dlg.MapKeyColour = current.Mix.ForeColour;
    dlg.Blink = current.Blink;
    dlg.BlinkDelayMs = current.BlinkPeriodMs;
    if (dlg.DoModal() != platform::IDOK)
    {
        // Leaving the dialog without OK removes the drape that was shown; it does not keep the
        // earlier one.
        ClearImageDrape(true);
        return;
    }
    DrapeSettings settings;
    settings.Mix = DrapeMix{dlg.Transparency, dlg.DrapeKey, dlg.DrapeKeyColour, dlg.MapKey, dlg.MapKeyColour};
    settings.Blink = dlg.Blink;
    settings.BlinkPeriodMs = dlg.BlinkDelayMs;
    // SrcMode is passed on as nameMode, so the name chosen here must match it: the map's name for
    // 0, the file's name otherwise.
    LoadImageDrape(dlg.SrcMode == 0 ? dlg.MapName : dlg.FileName, dlg.SrcMode, settings);
}

void View_LoadSettingsFromApp()
{
    CM4TRView* view = nullptr;
    // Without a view this does nothing. An exception from the view's own loading is passed on to
    // the caller.
    if (GetView(&view) && view)
        view->LoadSettingsFromApp();
}
