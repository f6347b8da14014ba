// The view's pointer tools: mouse modes, the press-move-release gesture
// with its capture, status texts, wheel, digit keys and loss of focus, the
// pan, zoom box and click zoom, the ruler, the selection and the view-area
// and select-area dialogs.
#include "ui/view/CViewMouseTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>
#include <wx/dc.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/thread.h>

#include "app/CLandType.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/derived/AttrLookups.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/frame/ModalExchange.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/CMapCoords_dlg.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "ui/view/ViewToolWindows.h"
#include "ui/view/ViewGuard.h"
#include "vars/CVarList.h"

namespace
{
// The pane numbers must stay consecutive and in this order, because SetPane turns them into status
// fields by subtracting PANE_POSITION. The command numbers are not wx ids: each passes through
// MenuIdFromCommand before it is bound.
enum : int
{
    PANE_POSITION = 101,
    PANE_VALUE = 102,
    PANE_MODE = 103,
    CMD_MOUSE_INFO = 32861,
    CMD_MOUSE_RULER = 32898,
    CMD_SELECT_AREA = 32910,
    CMD_ZOOM = 32859,
    CMD_BASE_ZOOM = 32863,
    CMD_VIEW_AREA = 256,
    CMD_SELECT_AREA_DLG = 257,
};

// The brush modes' tool windows; the flood tool serves modes 10 and 11.
bool WindowBelongsTo(ViewToolWindow w, int mode)
{
    // The switch has no default label, so a window added to the enumeration but not listed here
    // belongs to no mode. SetMouseMode would then hide it in the brush and flood modes once it is
    // in that loop.
    switch (w)
    {
    case ViewToolWindow::DesignBrush: return mode == MOUSE_BRUSH_DM;
    case ViewToolWindow::AttribBrush: return mode == MOUSE_BRUSH_AM;
    case ViewToolWindow::TextureBrush: return mode == MOUSE_BRUSH_TX;
    case ViewToolWindow::ByteBrush: return mode == MOUSE_BRUSH_BYTE;
    case ViewToolWindow::RGBBrush: return mode == MOUSE_BRUSH_RGB;
    case ViewToolWindow::RGBABrush: return mode == MOUSE_BRUSH_RGBA;
    case ViewToolWindow::IndexBrush: return mode == MOUSE_BRUSH_INDEX;
    case ViewToolWindow::Flood: return mode == MOUSE_FLOOD || mode == MOUSE_DELETE_WATER;
    }
    return false;
}

// Turns the cursor number that MouseModeCursor gives for a mode into a stock cursor. Two numbers
// share the cross, and a number not listed gives the arrow, so there is a cursor for whatever
// comes back.
wxStockCursor CursorOf(int mode)
{
    switch (MouseModeCursor(mode))
    {
    case 175: return wxCURSOR_MAGNIFIER;
    case 176: return wxCURSOR_NO_ENTRY;
    case 177: return wxCURSOR_SPRAYCAN;
    case 178: return wxCURSOR_PENCIL;
    case 179: return wxCURSOR_CROSS;
    case 181: return wxCURSOR_CROSS;
    default: return wxCURSOR_ARROW;
    }
}

} // namespace

// The handlers keep a plain pointer to this object, so it must stay alive for as long as the view
// or the frame can send these events.
void CViewMouseTool::Bind()
{
    m_View.Bind(wxEVT_MOUSEWHEEL, &CViewMouseTool::OnMouseWheel, this);
    m_View.Bind(wxEVT_LEFT_DOWN, &CViewMouseTool::OnLButtonDown, this);
    m_View.Bind(wxEVT_MOTION, &CViewMouseTool::OnMouseMove, this);
    m_View.Bind(wxEVT_LEFT_UP, &CViewMouseTool::OnLButtonUp, this);
    m_View.Bind(wxEVT_KEY_DOWN, &CViewMouseTool::OnKeyDown, this);
    m_View.Bind(wxEVT_KILL_FOCUS, &CViewMouseTool::OnKillFocus, this);
    m_View.Bind(wxEVT_SET_CURSOR, &CViewMouseTool::OnSetCursor, this);
    m_View.Bind(wxEVT_MOUSE_CAPTURE_LOST, &CViewMouseTool::OnCaptureLost, this);
    // Without a frame the view still gets its mouse and key handling, but no menu commands and no
    // update handlers.
    if (!m_View.m_Frame)
        return;
    const struct
    {
        int Command;
        void (CViewMouseTool::*Handler)();
    } commands[] = {{CMD_MOUSE_INFO, &CViewMouseTool::OnToolbarMouseInfo},
                    {CMD_MOUSE_RULER, &CViewMouseTool::OnToolbarMouseRuler},
                    {CMD_SELECT_AREA, &CViewMouseTool::OnToolbarSelectArea},
                    {CMD_ZOOM, &CViewMouseTool::OnToolbarZoom},
                    {CMD_BASE_ZOOM, &CViewMouseTool::OnViewBaseZoom},
                    {CMD_VIEW_AREA, &CViewMouseTool::OnViewShowArea},
                    {CMD_SELECT_AREA_DLG, &CViewMouseTool::OnEditSelectArea}};
    for (const auto& c : commands)
    {
        // The lambda holds its own copy of the member pointer, since the table is local and gone
        // by the time a menu command arrives.
        auto handler = c.Handler;
        m_View.m_Frame->Bind(wxEVT_MENU, [this, handler](wxCommandEvent&) { (this->*handler)(); },
                             MenuIdFromCommand(c.Command));
    }
    // The frame binds its catch-all update handler after making the view;
    // these bind later so that they come first.
    m_View.CallAfter([this] { BindMouseUpdates(); });
}

// Runs later from the event queue, posted by Bind. Each lambda copies its table row, because the
// table does not outlive this call.
void CViewMouseTool::BindMouseUpdates()
{
    const struct
    {
        int Command;
        const char* Name;
        int CheckMode; // -1: none, -2: base zoom
        bool Redraw;   // enabled by MapRedrawAllowed, else MapDisplayIsOK
    } updates[] = {{CMD_MOUSE_INFO, "CM4TRView::OnUpdateToolbarMouseInfo", MOUSE_INFO, false},
                   {CMD_MOUSE_RULER, "CM4TRView::OnUpdateToolbarMouseruler", MOUSE_RULER, false},
                   {CMD_SELECT_AREA, "CM4TRView::OnUpdateToolbarSelectarea", MOUSE_SELECT, false},
                   {CMD_ZOOM, "CM4TRView::OnUpdateToolbarZoom", MOUSE_ZOOM, true},
                   {CMD_BASE_ZOOM, "CM4TRView::OnUpdateToolbarBaseZoom", -2, true}};
    for (const auto& u : updates)
        m_View.m_Frame->Bind(
            wxEVT_UPDATE_UI,
            [this, u](wxUpdateUIEvent& event)
            {
                Guarded(u.Name,
                        [&]
                        {
                            event.Enable(u.Redraw ? m_View.MapRedrawAllowed() : m_View.MapDisplayIsOK());
                            // The check mark is worked out from the current mode at each update,
                            // not stored, so the buttons also follow a mode set by a script or by
                            // the tab, cancel and dialog paths.
                            event.Check(u.CheckMode == -2 ? m_View.m_Buffer.Geom.BaseZoomFlag
                                                          : GetMouseMode() == u.CheckMode);
                        });
            },
            MenuIdFromCommand(u.Command));
    // The two dialog commands carry no check mark and need only an initialised shown map. Their
    // handlers test the same condition again before they open the dialog.
    for (int command : {CMD_VIEW_AREA, CMD_SELECT_AREA_DLG})
        m_View.m_Frame->Bind(
            wxEVT_UPDATE_UI,
            [this, command](wxUpdateUIEvent& event)
            {
                Guarded(command == CMD_VIEW_AREA ? "CM4TRView::OnUpdateViewShowArea"
                                                 : "CM4TRView::OnUpdateEditSelctarea",
                        [&]
                        {
                            CMapWrap* map = m_View.GetShownMap();
                            event.Enable(map && map->IsInitialised());
                        });
            },
            MenuIdFromCommand(command));
}

// On the user-interface thread this sets the cursor, the mode, the status text and the painter's
// figures, and then hides the tool windows of other modes. It hides windows but shows none, so
// opening a brush's own window is left to its caller.
bool CViewMouseTool::SetMouseMode(int mode)
{
    try
    {
        if (!IsMouseMode(mode))
            return false;
        if (!wxIsMainThread())
        {
            // A script or plug-in thread: the mode holds at once, the
            // window follows on its own thread.
            m_MouseMode.store(mode);
            m_View.CallAfter([this, mode] { SetMouseMode(mode); });
            // True here means only that the mode was accepted. The cursor, status text and tool
            // windows change when the posted call runs, and that call's own result is dropped.
            return true;
        }
        m_View.SetCursor(wxCursor(CursorOf(mode)));
        // Keeps OnSetCursor from putting the view back into MOUSE_INFO at the first cursor event
        // after a mode has been chosen.
        m_CursorLoaded = true;
        // The mode must be stored before the next call, because FormatStatusMouseMode reads it
        // back through GetMouseMode and would otherwise show the old mode's text.
        m_MouseMode.store(mode);
        FormatStatusMouseMode();
        m_View.m_Painter.SyncModeFigures();
        // The modes up to MOUSE_SELECT leave before the loop, so brush and flood windows that are
        // open stay open while the user inspects, zooms, measures or selects.
        if (mode <= MOUSE_SELECT)
            return true;
        CViewPaintTools& tools = m_View.m_PaintTools;
        // The texture brush hides through the attributes brush's call.
        for (ViewToolWindow w : {ViewToolWindow::DesignBrush, ViewToolWindow::AttribBrush, ViewToolWindow::TextureBrush,
                                 ViewToolWindow::ByteBrush, ViewToolWindow::RGBBrush, ViewToolWindow::RGBABrush,
                                 ViewToolWindow::IndexBrush, ViewToolWindow::Flood})
            if (!WindowBelongsTo(w, mode) && tools.IsToolShown(w))
                tools.HideTool(w);
        return true;
    }
    catch (const std::exception&)
    {
        ReportError("CM4TRView::SetMouseMode exception");
        return false;
    }
}

bool CViewMouseTool::SetBrushRadius(int radius)
{
    // A radius below 1 is reported and the old one stays in force. No upper limit is applied here,
    // so the caller has to bound large values.
    if (radius < 1)
        return ReportFailure("CM4TRView::SetBrushRadius", FormatStr("invalid brush radius %d", radius));
    m_BrushRadius.store(radius);
    return true;
}

// The name is written even when the result is false; it is then empty. An empty map name, not the
// area's coordinates, is what marks that there is no selection.
bool CViewMouseTool::GetSelAreaMapName(std::string& name)
{
    std::lock_guard<std::mutex> lock(m_SelLock);
    name = m_SelMapName;
    return !name.empty();
}

rect32 CViewMouseTool::GetSelArea()
{
    std::lock_guard<std::mutex> lock(m_SelLock);
    return m_SelArea;
}

bool CViewMouseTool::StoreSelection(const rect32& area, const std::string& mapName)
{
    {
        // The area and the name change under one lock so they stay a pair. The block ends before
        // the repaint because the mutex is not recursive: painting that asked for the selection on
        // this thread would otherwise wait for itself.
        std::lock_guard<std::mutex> lock(m_SelLock);
        m_SelArea = area;
        m_SelMapName = mapName;
    }
    m_View.RepaintNow();
    return true;
}

bool CViewMouseTool::ClearSelArea()
{
    return Guarded("CM4TRView::ClearSelArea", [&] { return StoreSelection(rect32{-1, -1, -1, -1}, ""); });
}

bool CViewMouseTool::SetSelArea(int x0, int y0, int x1, int y1)
{
    return Guarded("CM4TRView::SetSelArea",
                   [&]
                   {
                       // All four values must be -1 to clear the selection; a single -1 is kept as
                       // a coordinate.
                       if (x0 == -1 && y0 == -1 && x1 == -1 && y1 == -1)
                           return ClearSelArea();
                       // rect32 takes both x values first and then both y values, so the call (10,
                       // 20, 30, 40) is stored as {10, 30, 20, 40}. The corners are kept in the
                       // order given, and the selection is tied to the map now shown.
                       return StoreSelection(rect32{x0, x1, y0, y1}, m_View.GetShownMapName());
                   });
}

bool CViewMouseTool::SetSelArea2(const std::string& mapName, int x0, int y0, int x1, int y1)
{
    return Guarded("CM4TRView::SetSelArea2",
                   [&]
                   {
                       if (mapName.empty() || (x0 == -1 && y0 == -1 && x1 == -1 && y1 == -1))
                           return ClearSelArea();
                       // The named map need not be the one shown. It is checked before anything is
                       // stored, so an unknown or uninitialised map leaves the earlier selection
                       // in place.
                       const rect32 area = OrderedSelection(x0, y0, x1, y1);
                       CMapWrap* map = nullptr;
                       if (!GetMap(mapName.c_str(), &map) || !map)
                           return ReportFailure("CM4TRView::SetSelArea2", "unknown map name");
                       if (!map->IsInitialised())
                           return ReportFailure("CM4TRView::SetSelArea2", "map is not initialised");
                       return StoreSelection(area, mapName);
                   });
}

// Goes back to the saved view. It changes the geometry and makes no RedrawMap call of its own.
void CViewMouseTool::RestoreViewRect()
{
    CViewGeometry& g = m_View.m_Buffer.Geom;
    // When this flag is set there is no saved rectangle to return to, so the view goes to base
    // zoom instead.
    if (g.SavedBaseZoom)
    {
        m_View.BaseZoom();
        return;
    }
    g.ViewRect = g.SavedViewRect;
    // The zoom is derived from ViewRect and has to be computed again after each direct change to
    // it.
    g.CalcZoom();
    // Makes the restore work once: the first call returns to the saved rectangle, and a second
    // call with no save in between goes to base zoom.
    g.SavedBaseZoom = true;
}

// Saving has to come before ViewRect is overwritten, or the restore would lead back to the new
// view. The zoom box and the area dialog save; the steps of a pan do not, since a pan saves once,
// at its release.
void CViewMouseTool::ShowViewRect(const MapRect32& rect, bool save)
{
    if (save)
        m_View.m_Buffer.Geom.SaveViewRect();
    m_View.m_Buffer.Geom.ViewRect = rect;
    m_View.m_Buffer.Geom.CalcZoom();
    m_View.RedrawMap(false);
}

// The undo record is closed while the brush mode still holds, then the drag ends, and the mode
// changes last.
void CViewMouseTool::CancelBrushStroke()
{
    m_View.m_PaintTools.EndStrokeRecord();
    ReleaseDrag();
    SetMouseMode(MOUSE_INFO);
}

void CViewMouseTool::ReleaseDrag()
{
    LeftButtonHeld = false;
    m_View.m_Painter.ShowDragFigure(false);
    // wxWidgets asserts when a window releases a mouse it has not captured, so the capture is
    // tested first. That also lets this be called when no drag is under way.
    if (m_View.HasCapture())
        m_View.ReleaseMouse();
}

// --- The strip's share of the mouse ------------------------------------------------

bool CViewMouseTool::TabsLeftDown(int x, int y)
{
    const int hit = m_View.m_Painter.TabStrip().HitTest(x, y);
    if (!m_View.ShowTabs || hit == CTabStrip::HIT_NONE)
        return false;
    if (m_View.m_Painter.TabStrip().PressScroll(hit))
        WriteLogStr(hit == CTabStrip::HIT_SCROLL_RIGHT
                        ? "CM4TRView::OnLButtonDown report: - setting tab redraw flag for pan right"
                        : "CM4TRView::OnLButtonDown report: - setting tab redraw flag for pan left");
    // The tab changes at the release, not here. The capture brings that release to the view even
    // if the pointer has left the window by then.
    LeftButtonHeld = true;
    if (!m_View.HasCapture())
        m_View.CaptureMouse();
    return true;
}

void CViewMouseTool::TabsMotion(int x, int y)
{
    const int hit = m_View.ShowTabs ? m_View.m_Painter.TabStrip().HitTest(x, y) : CTabStrip::HIT_NONE;
    // The strip is marked for redrawing only when the pointer crosses from one part to another,
    // not at each motion. With the tabs switched off the hit is HIT_NONE, which clears an old
    // highlight.
    if (hit != m_View.m_Painter.TabStrip().Hovered)
    {
        m_View.m_Painter.TabStrip().Hovered = hit;
        m_View.m_Painter.TabStrip().Redraw = true;
    }
}

bool CViewMouseTool::TabsLeftUp(int x, int y)
{
    const int hit = m_View.ShowTabs ? m_View.m_Painter.TabStrip().HitTest(x, y) : CTabStrip::HIT_NONE;
    if (hit < 0)
        return false;
    // The hold and the capture end before ShowMap, so the new map is not loaded in the middle of a
    // drag.
    if (LeftButtonHeld)
    {
        LeftButtonHeld = false;
        if (m_View.HasCapture())
            m_View.ReleaseMouse();
    }
    // With five tabs, hits 0 to 4 name a tab and a hit of 5 or more switches nothing. The active
    // tab is not shown again.
    if (hit != m_View.m_Painter.TabStrip().Active && hit < static_cast<int>(m_View.m_Painter.TabStrip().Tabs.size()))
        m_View.ShowMap(m_View.m_Painter.TabStrip().Tabs[hit].Name, true, false);
    return true;
}

// --- Status bar ------------------------------------------------------------------

void CViewMouseTool::SetPane(int pane, const std::string& text)
{
    wxStatusBar* bar = m_View.m_Frame ? m_View.m_Frame->GetStatusBar() : nullptr;
    // Panes 101 to 103 are the frame's fields after the message field.
    const int field = pane - PANE_POSITION + 1;
    if (!bar || field >= bar->GetFieldsCount())
        return;
    bar->SetStatusText(wxString::FromUTF8(text), field);
    // Paints the field at once, so the texts keep up with the pointer while motion events keep
    // coming.
    bar->Update();
}

void CViewMouseTool::IntiStatusBar()
{
    try
    {
        if (!m_View.m_Frame || !m_View.m_Frame->GetStatusBar())
            return;
        m_ModeText.clear();
        m_PositionText.clear();
        m_ValueText.clear();
        // The panes are blanked before the mode text is written; the other way round, the mode
        // would be wiped again.
        for (int pane : {PANE_MODE, PANE_VALUE, PANE_POSITION})
            SetPane(pane, "");
        FormatStatusMouseMode();
    }
    catch (const std::exception&)
    {
        ReportError("CM4TRView::IntiStatusBar");
    }
}

void CViewMouseTool::FormatStatusMouseMode()
{
    Guarded("CM4TRView::FormatStatusMouseMode",
            [&]
            {
                if (!m_View.m_Frame || !m_View.m_Frame->GetStatusBar())
                    return;
                m_ModeText = MouseModeText(GetMouseMode());
                SetPane(PANE_MODE, m_ModeText);
            });
}

// With no map to read, or a point that does not convert to map coordinates, the texts stay empty
// and are still written, so the bar does not keep the values of an earlier position.
void CViewMouseTool::FormatStatusMouseMove(int x, int y)
{
    Guarded("CM4TRView::FormatStatusMouseMove",
            [&]
            {
                if (!MapGroupOrNull() || !m_View.m_Frame || !m_View.m_Frame->GetStatusBar())
                    return;
                m_PositionText.clear();
                m_ValueText.clear();
                CMapWrap* map = nullptr;
                if (m_View.MapRedrawAllowed() && (map = m_View.GetShownMap()) != nullptr)
                {
                    const CViewGeometry& g = m_View.m_Buffer.Geom;
                    // While the button is held the texts come from DragStart and DragEnd, not from
                    // x and y. Both ends must convert to map coordinates or both texts stay empty.
                    if (LeftButtonHeld)
                    {
                        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                        if (g.GetMapX(x0, DragStart.x) && g.GetMapY(y0, DragStart.y) &&
                            g.GetMapX(x1, DragEnd.x) && g.GetMapY(y1, DragEnd.y))
                        {
                            m_PositionText = FormatStr("%d, %d to %d, %d", x0, y0, x1, y1);
                            // The ruler needs the map's horizontal scale for its text; the other
                            // modes use the coordinates alone.
                            m_ValueText = GetMouseMode() == MOUSE_RULER
                                              ? RulerDragText(x0, y0, x1, y1, map->GetHorizScale())
                                              : DragSizeText(x0, y0, x1, y1);
                        }
                    }
                    else
                    {
                        int mx = 0, my = 0;
                        if (g.GetMapX(mx, x) && g.GetMapY(my, y))
                        {
                            m_PositionText = FormatStr("X:%d Y:%d", mx, my);
                            // The buffer is zeroed and at least 8 bytes long, so the two-byte
                            // reads below stay inside it even when a pixel has one byte. A pixel
                            // size of 1 gives 8 bytes, and a size of 12 gives 12.
                            std::vector<uint8_t> pixel(std::max(map->GetPixelSize(), 8), 0);
                            if (map->GetPixel(mx, my, pixel.data()))
                            {
                                PixelTextContext ctx;
                                ctx.DisplayType = m_View.GetDisplayType();
                                // Declared outside the branch because the context keeps a pointer
                                // to it, and PixelValueText uses that context after the branch has
                                // ended.
                                std::string indexName;
                                const int type = map->GetMapType();
                                if (type == MAPTYPE_BYTE || type == MAPTYPE_WORD)
                                {
                                    // A word pixel is put together with its low byte first: the
                                    // bytes 0x34 and 0x12 give 0x1234, which is 4660.
                                    const int v =
                                        type == MAPTYPE_BYTE ? pixel[0] : (pixel[0] | (pixel[1] << 8));
                                    if (m_View.m_IndexNames.GetItemTypeI(v) == VarID_string &&
                                        m_View.m_IndexNames.GetItemValueI(v, VarID_string, &indexName))
                                        ctx.IndexName = &indexName;
                                }
                                else if (type == MAPTYPE_AM)
                                {
                                    CLandType* land = nullptr;
                                    uint16_t code = 0;
                                    // Copying the two bytes avoids reading the byte buffer through
                                    // a pointer of another type, with the alignment that would
                                    // need.
                                    std::memcpy(&code, pixel.data(), sizeof code);
                                    CMapGroup* group = MapGroupOrNull();
                                    if (group && calc_AM_GetLandType(*group, code, &land) && land)
                                        ctx.LandTypeName = land->Name;
                                }
                                else if (type == MAPTYPE_WM)
                                {
                                    ctx.ShowHFInWM = m_View.m_Colours.ShowHFInWM.load();
                                    CMapWrap* hf = nullptr;
                                    // The chain stops at the first failure, so HaveHF is true only
                                    // when the setting is on, the HF map was found and its pixel
                                    // was read into ctx.HF.
                                    ctx.HaveHF = ctx.ShowHFInWM && GetMap("HF", &hf) && hf &&
                                                 hf->GetPixel(mx, my, &ctx.HF);
                                }
                                m_ValueText = PixelValueText(type, pixel.data(), ctx);
                            }
                        }
                    }
                }
                SetPane(PANE_VALUE, m_ValueText);
                SetPane(PANE_POSITION, m_PositionText);
            });
}

// --- The gesture -----------------------------------------------------------------

void CViewMouseTool::OnLButtonDown(wxMouseEvent& event)
{
    Guarded("CM4TRView::OnLButtonDown",
            [&]
            {
                const int x = event.GetX(), y = event.GetY();
                if (TabsLeftDown(x, y))
                    return;
                const int mode = GetMouseMode();
                // The modes up to MOUSE_SELECT share this drag, and the brush modes start a
                // stroke. The flood modes do nothing on the press and act at the release.
                if (mode <= MOUSE_SELECT)
                {
                    LeftButtonHeld = true;
                    if (!m_View.HasCapture())
                        m_View.CaptureMouse();
                    // Both ends start at the same point, so a click without motion reaches the
                    // release code as a drag of no length, not with the end of an earlier drag.
                    DragStart = DragEnd = wxPoint(x, y);
                    m_View.m_Painter.ShowDragFigure(true);
                }
                else if (IsBrushMode(mode))
                    m_View.m_PaintTools.StrokeStart(x, y);
            });
    // wxWidgets gives a clicked window the focus in its default handling, and the digit keys need
    // that focus, so the event is passed on.
    event.Skip();
}

void CViewMouseTool::OnMouseMove(wxMouseEvent& event)
{
    Guarded("CM4TRView::OnMouseMove",
            [&]
            {
                const int x = event.GetX(), y = event.GetY();
                LastMousePos.x = x;
                LastMousePos.y = y;
                // Each axis is set on its own, so -1 in one of them means that only that
                // coordinate could not be converted.
                m_LastMapX = m_LastMapY = -1;
                int m = 0;
                if (m_View.m_Buffer.Geom.GetMapX(m, x))
                    m_LastMapX = m;
                if (m_View.m_Buffer.Geom.GetMapY(m, y))
                    m_LastMapY = m;
                TabsMotion(x, y);
                m_View.m_Painter.MoveBrushOutline();
                if (LeftButtonHeld)
                {
                    switch (GetMouseMode())
                    {
                    case MOUSE_INFO:
                        // A pan redraws the map at each motion, while the zoom, ruler and select
                        // drags below move DragEnd and repaint only the overlays.
                        PanTo(x, y);
                        break;
                    case MOUSE_ZOOM:
                    case MOUSE_RULER:
                    case MOUSE_SELECT:
                        DragEnd = wxPoint(x, y);
                        m_View.m_Painter.RepaintOverlays();
                        break;
                    default:
                        m_View.m_PaintTools.StrokeMove(x, y);
                        break;
                    }
                }
                // Comes after the drag has been updated, so the text shows the new DragEnd and not
                // that of the previous motion.
                FormatStatusMouseMove(x, y);
            });
    event.Skip();
}

void CViewMouseTool::PanTo(int x, int y)
{
    if (!m_View.MapRedrawAllowed())
        return;
    DragEnd.x = x;
    DragEnd.y = y;
    MapRect32 rect;
    // When no new rectangle results, DragStart stays put and the offset grows with the next
    // motion, so small movements add up instead of being lost.
    if (!PanRect(m_View.m_Buffer.Geom, x - DragStart.x, y - DragStart.y, rect))
        return;
    ShowViewRect(rect, false);
    // The offset is measured from the last accepted step. A drag from 100 to 110 pans by 10 and
    // moves the start to 110, so going on to 115 pans by 5, not by 15.
    DragStart.x = x;
    DragStart.y = y;
}

void CViewMouseTool::OnLButtonUp(wxMouseEvent& event)
{
    Guarded("CM4TRView::OnLButtonUp",
            [&]
            {
                CMapWrap* map = nullptr;
                if (!MapGroupOrNull() || !GetMap("DM", &map) || !GetMap("HF", &map) || !GetMap("WM", &map))
                    return;
                if (TabsLeftUp(event.GetX(), event.GetY()))
                    return;
                const int mode = GetMouseMode();
                // Taken before ReleaseDrag clears the flag; the cases below use it to tell the end
                // of a drag from a release whose press was not handled here.
                const bool held = LeftButtonHeld;
                // The stroke reaches the point where the button came up.
                if (held && IsBrushMode(mode))
                    m_View.m_PaintTools.StrokeMove(event.GetX(), event.GetY());
                // The capture goes before any report box of the release.
                ReleaseDrag();
                switch (mode)
                {
                case MOUSE_INFO:
                    if (held)
                        m_View.m_Buffer.Geom.SaveViewRect();
                    break;
                case MOUSE_ZOOM:
                    if (held)
                        ZoomRelease();
                    break;
                case MOUSE_RULER:
                    RulerRelease();
                    break;
                case MOUSE_SELECT:
                    if (held)
                        SelectRelease();
                    break;
                case MOUSE_FLOOD:
                    m_View.m_FloodTools.FloodClick(event.GetX(), event.GetY());
                    break;
                case MOUSE_DELETE_WATER:
                    m_View.m_FloodTools.DeleteClick(event.GetX(), event.GetY());
                    break;
                default:
                    m_View.m_PaintTools.EndStrokeRecord();
                    break;
                }
            });
    event.Skip();
}

// Acts on the drag's ends as last set by the press or a motion. If they give no rectangle the view
// stays as it is; otherwise the old view is saved so that it can be restored.
void CViewMouseTool::ZoomRelease()
{
    if (!m_View.MapRedrawAllowed())
        return;
    MapRect32 rect;
    if (ZoomReleaseRect(m_View.m_Buffer.Geom, m_View.GetDisplayType(), DragStart.x, DragStart.y, DragEnd.x, DragEnd.y,
                        rect))
        ShowViewRect(rect, true);
}

void CViewMouseTool::RulerRelease()
{
    const CViewGeometry& g = m_View.m_Buffer.Geom;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!g.GetMapX(x0, DragStart.x) || !g.GetMapY(y0, DragStart.y) || !g.GetMapX(x1, DragEnd.x) ||
        !g.GetMapY(y1, DragEnd.y))
        return;
    CMapWrap* map = m_View.GetShownMap();
    if (!map)
    {
        ReportError("CM4TRView::OnLButtonUp error\r\nCannot get map handle");
        return;
    }
    float h0 = 0.0f, h1 = 0.0f;
    // The map type is tested before the pixels are read, because GetPixel writes a pixel in the
    // map's own format and these buffers are single floats. The heights count only if both ends
    // could be read.
    const bool heights = m_View.GetDisplayType() == DISPLAY_HF && map->GetMapType() == MAPTYPE_HF &&
                         map->GetPixel(x0, y0, &h0) && map->GetPixel(x1, y1, &h1);
    ShowNotification(RulerReport(x0, y0, x1, y1, map->GetHorizScale(), heights, h0, h1), platform::MB_ICONINFORMATION);
}

void CViewMouseTool::SelectRelease()
{
    if (!m_View.GetShownMap())
        return;
    rect32 area{};
    // A drag that gives no area leaves the earlier selection untouched.
    if (!SelectionFromDrag(m_View.m_Buffer.Geom, DragStart.x, DragStart.y, DragEnd.x, DragEnd.y, area))
        return;
    // Fetched before the lock is taken, so the mutex covers nothing but the two assignments.
    const std::string shown = m_View.GetShownMapName();
    {
        std::lock_guard<std::mutex> lock(m_SelLock);
        m_SelArea = area;
        m_SelMapName = shown;
    }
    m_View.RedrawMap(false);
}

void CViewMouseTool::OnMouseWheel(wxMouseEvent& event)
{
    Guarded("CM4TRView::OnMouseWheel",
            [&]
            {
                const int delta = event.GetWheelRotation();
                // In a brush mode the wheel changes the brush radius instead of the zoom, and this
                // does not depend on whether the map can be redrawn.
                if (IsBrushMode(GetMouseMode()))
                    m_View.m_PaintTools.SetBrushRadiusEx(WheelBrushRadius(GetBrushRadius(), delta), true);
                else if (m_View.MapRedrawAllowed())
                    m_View.WheelZoom(delta);
            });
    event.Skip();
}

void CViewMouseTool::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // These are the codes of the digits on the main keys. wxWidgets reports the number pad with
    // codes of its own, which fall through to Skip.
    if (key >= '0' && key <= '9')
    {
        CVarList* maps = nullptr;
        if (GetMapList(&maps) && maps)
        {
            std::vector<bool> eligible;
            std::vector<std::string> names;
            // Entries that cannot be shown are added too, so that an index into eligible is also
            // the right index into names.
            for (int i = 0; i < maps->nItems(); ++i)
            {
                std::string name;
                void* data = nullptr;
                maps->GetItemNameI(i, name);
                names.push_back(name);
                const bool isMap =
                    maps->GetItemTypeI(i) == VarID_map && maps->GetItemDataI(i, VarID_map, &data) && data;
                // The order matters: data is cast only after the entry has proved to be a map with
                // data, and the flag is read only when the map is not busy.
                eligible.push_back(isMap && !IsMapBusy(name.c_str()) &&
                                   static_cast<CMapWrap*>(data)->GetMapFlag(MAPFLAG_READY));
            }
            const int index = DigitKeyMapIndex(key, eligible);
            if (index >= 0)
            {
                m_View.ShowMap(names[static_cast<size_t>(index)], true, false);
                // Returning without Skip uses the key up. A digit that matches no map is passed
                // on.
                return;
            }
        }
    }
    event.Skip();
}

void CViewMouseTool::OnKillFocus(wxFocusEvent& event)
{
    // wxWidgets needs focus events to go on to its own handling, so this comes before the early
    // returns.
    event.Skip();
    if (!LeftButtonHeld)
        return;
    if (m_View.m_PaintTools.InPaintStep())
    {
        // The paint step's own backup took the focus; the step gives it back.
        WriteLogStr("CM4TRView::OnKillFocus - the paint step's backup took the focus; the stroke goes on");
        m_View.m_PaintTools.NoteLostInStep();
        return;
    }
    WriteLogStr("CM4TRView::OnKillFocus - warning:\r\n - cancelling click & drag mode");
    // The drag is dropped, not finished: none of the release methods runs, so neither a zoom nor a
    // new selection comes of it.
    LeftButtonHeld = false;
    m_View.m_Painter.ShowDragFigure(false);
    if (IsBrushMode(GetMouseMode()))
        m_View.m_PaintTools.EndStrokeRecord();
    if (m_View.HasCapture())
        m_View.ReleaseMouse();
}

// wxWidgets requires a window that captures the mouse to handle this event. The capture is already
// gone when it arrives, so nothing is released here.
void CViewMouseTool::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    if (LeftButtonHeld && m_View.m_PaintTools.InPaintStep())
    {
        m_View.m_PaintTools.NoteLostInStep();
        return;
    }
    // Another window took the mouse: the drag is over, and so is a stroke's
    // undo record.
    const bool stroke = LeftButtonHeld && IsBrushMode(GetMouseMode());
    LeftButtonHeld = false;
    m_View.m_Painter.ShowDragFigure(false);
    if (stroke)
        m_View.m_PaintTools.EndStrokeRecord();
}

void CViewMouseTool::OnSetCursor(wxSetCursorEvent& event)
{
    if (!m_CursorLoaded)
        SetMouseMode(MOUSE_INFO);
    // Set at each cursor event, so the cursor matches the current mode even if that was stored on
    // another thread and the posted call has not run yet.
    event.SetCursor(wxCursor(CursorOf(GetMouseMode())));
}

// --- Commands --------------------------------------------------------------------

void CViewMouseTool::OnToolbarMouseInfo()
{
    WriteLogStr("OnToolbarMouseInfo (CM4TRView)");
    SetMouseMode(MOUSE_INFO);
}

// Pressing the button again while its mode is on returns to MOUSE_INFO; the select and zoom
// buttons work the same way.
void CViewMouseTool::OnToolbarMouseRuler()
{
    WriteLogStr("OnToolbarMouseRuler (CM4TRView)");
    SetMouseMode(GetMouseMode() == MOUSE_RULER ? MOUSE_INFO : MOUSE_RULER);
}

void CViewMouseTool::OnToolbarSelectArea()
{
    WriteLogStr("OnToolbarSelectArea (CM4TRView)");
    SetMouseMode(GetMouseMode() == MOUSE_SELECT ? MOUSE_INFO : MOUSE_SELECT);
}

void CViewMouseTool::OnToolbarZoom()
{
    WriteLogStr("OnToolbarZoom (CM4TRView)");
    if (GetMouseMode() == MOUSE_ZOOM)
    {
        SetMouseMode(MOUSE_INFO);
        return;
    }
    SetMouseMode(MOUSE_ZOOM);
    // The first right click then zooms out by two.
    CViewGeometry& g = m_View.m_Buffer.Geom;
    bool whole = false;
    // Prepares what RestoreViewRect will do: it goes to base zoom if whole comes back true, and to
    // this rectangle otherwise. Leaving zoom mode by the button does not touch the saved view.
    g.SavedViewRect = ZoomModeSavedRect(g, whole);
    g.SavedBaseZoom = whole;
}

void CViewMouseTool::OnViewBaseZoom()
{
    WriteLogStr("OnViewBaseZoom (CM4TRView)");
    if (!m_View.MapRedrawAllowed())
        return;
    // At base zoom already, the view is only repainted. Saving here would replace the saved
    // rectangle with the base view, and the way back would be lost.
    if (m_View.m_Buffer.Geom.BaseZoomFlag)
    {
        m_View.RepaintNow();
        return;
    }
    m_View.m_Buffer.Geom.SaveViewRect();
    m_View.BaseZoom();
    m_View.RedrawMap(false);
}

bool CViewMouseTool::AskArea(CMapWrap* map, const char* caption, MapRect32& area)
{
    CMapCoords_dlg dlg(&m_View);
    dlg.Caption = caption;
    dlg.AttachMap(map);
    // One list of field pairs serves both directions: it fills the dialog from area and, after OK,
    // brings the entered corners back.
    return AskModal(dlg,
                    [&](auto copy)
                    {
                        copy(dlg.X1, area.x1);
                        copy(dlg.Y1, area.y1);
                        copy(dlg.X2, area.x2);
                        copy(dlg.Y2, area.y2);
                    });
}

void CViewMouseTool::OnViewShowArea()
{
    CMapWrap* map = m_View.GetShownMap();
    if (!map || !map->IsInitialised())
        return;
    // A copy, so that cancelling the dialog leaves the view's own rectangle unchanged.
    MapRect32 area = m_View.m_Buffer.Geom.ViewRect;
    if (AskArea(map, "Set view area", area))
        ShowViewRect(area, true);
}

void CViewMouseTool::OnEditSelectArea()
{
    CMapWrap* map = m_View.GetShownMap();
    if (!map || !map->IsInitialised())
        return;
    std::string selName;
    const rect32 sel = GetSelArea();
    // The corners are inclusive: a map 512 wide is offered from 0 to 511.
    MapRect32 area{0, 0, map->GetWidth() - 1, map->GetHeight() - 1};
    // The present selection is offered only if it belongs to the shown map, with case ignored in
    // the names. MapRect32 takes its values corner by corner, unlike rect32, so the fields are
    // passed by name in each direction.
    if (GetSelAreaMapName(selName) && EqualNoCase(selName, m_View.GetShownMapName()))
        area = MapRect32{sel.x1, sel.y1, sel.x2, sel.y2};
    if (!AskArea(map, "Select map area", area))
        return;
    const std::string shown = m_View.GetShownMapName();
    {
        std::lock_guard<std::mutex> lock(m_SelLock);
        m_SelArea = rect32{area.x1, area.x2, area.y1, area.y2};
        m_SelMapName = shown;
    }
    // The selection is stored before the mode changes, so figures brought up to date by
    // SetMouseMode can already use the new area.
    SetMouseMode(MOUSE_SELECT);
    m_View.RedrawMap(false);
}
