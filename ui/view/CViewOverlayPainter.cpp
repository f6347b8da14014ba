// What the view draws over the map, and its map tab strip.
#include "ui/view/CViewOverlayPainter.h"

#include <algorithm>
#include <wx/control.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/DMPixel.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/M4TRView.h"
#include "ui/view/MouseRules.h"
#include "vars/CVarList.h"
#include "vars/DisplaySchemes.h"

namespace
{
// A COLORREF keeps red in its lowest byte, then green, then blue. For example 0x0000FF gives
// wxColour(255, 0, 0). The shifts bind tighter than the masks, so no brackets are needed.
wxColour FromRef(COLORREF c)
{
    return wxColour(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
}

// Sizes are in pixels. A width of 0 leaves the character width to wxWidgets, as the tab captions
// do. The weight is cast unchecked, so callers must pass a wxFontWeight value such as 300 or 400.
wxFont MakeFont(int width, int height, int weight, const char* face)
{
    return wxFont(wxSize(width, height), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, static_cast<wxFontWeight>(weight),
                  false, face);
}

// Restores what the overlays change on a device context.
class DCState
{
  public:
    // Takes a snapshot of the tools at construction. The device context is held by reference and
    // must outlive this object, so declare it after the context and before the first change.
    explicit DCState(wxDC& dc)
        : m_DC(dc), m_Pen(dc.GetPen()), m_Brush(dc.GetBrush()), m_Font(dc.GetFont()), m_Text(dc.GetTextForeground()),
          m_Back(dc.GetTextBackground()), m_Mode(dc.GetBackgroundMode())
    {
    }
    // Runs on every way out of a drawing method, early returns included, so one overlay's pen or
    // text mode doesn't leak into the next one painted on the same context.
    ~DCState()
    {
        m_DC.SetPen(m_Pen);
        m_DC.SetBrush(m_Brush);
        m_DC.SetFont(m_Font);
        m_DC.SetTextForeground(m_Text);
        m_DC.SetTextBackground(m_Back);
        m_DC.SetBackgroundMode(m_Mode);
    }
    DCState(const DCState&) = delete;
    DCState& operator=(const DCState&) = delete;

  private:
    wxDC& m_DC;
    wxPen m_Pen;
    wxBrush m_Brush;
    wxFont m_Font;
    wxColour m_Text, m_Back;
    int m_Mode;
};
} // namespace

CViewMouseTool& CViewOverlayPainter::Mouse()
{
    return m_View.MouseTool();
}

void CViewOverlayPainter::DrawScrText(const std::string& text)
{
    // The drawing runs inside a lambda handed to NotifyOnException. A return inside such a lambda
    // ends just the lambda.
    NotifyOnException("CM4TRView::DrawScrText", [&] {
        wxClientDC dc(&m_View);
        // The window is cleared through the buffer first, so the message stands on an empty area
        // instead of over the old picture.
        m_View.m_Buffer.ClearWindow(dc, false);
        DrawScrText(dc, text);
    });
}

void CViewOverlayPainter::DrawScrText(wxDC& dc, const std::string& text)
{
    NotifyOnException("CM4TRView::DrawScrText(2)", [&] {
        DCState state(dc);
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        // Falls back to a fixed font when the system has no usable GUI font, since text can't be
        // measured or drawn with an invalid one.
        if (!font.IsOk())
            font = MakeFont(6, 14, 300, "Arial");
        dc.SetFont(font);
        dc.SetTextForeground(*wxBLACK);
        const wxString label = wxString::FromUTF8(text);
        const ScrRect32& s = m_View.m_Buffer.Geom.ScrRect;
        const wxSize extent = dc.GetTextExtent(label);
        // Centred across, while the top edge of the text sits at half height. In an area 800 wide
        // a label 100 wide starts at 400 - 50 = 350.
        dc.DrawText(label, (s.right - s.left) / 2 - extent.GetWidth() / 2, (s.bottom - s.top) / 2);
    });
}

void CViewOverlayPainter::DrawScalebar(wxDC& dc)
{
    NotifyOnException("CM4TRView::DrawScalebar", [&] {
        CMapWrap* map = m_View.GetShownMap();
        if (!map)
            return;
        const CViewGeometry& g = m_View.m_Buffer.Geom;
        // PlanScaleBar works out all positions and the label from the number of visible columns,
        // the map's scale and the zoom. This method only paints the plan, or nothing when the plan
        // says the bar is not shown.
        const ScaleBarPlan bar = PlanScaleBar(g.MapScrRect, g.VisRect.x2 - g.VisRect.x1, map->GetHorizScale(), g.Zoom);
        if (!bar.Shown)
            return;
        DCState state(dc);
        dc.SetFont(MakeFont(7, 15, 400, "Arial Narrow"));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxString label = wxString::FromUTF8(bar.Label);
        const int y0 = bar.Y0;
        // The shadow one pixel to the right and below, then the bar.
        for (int pass = 0; pass < 2; ++pass)
        {
            // The black pass must come first, so that the white one covers it wherever the two
            // overlap.
            const int dx = pass == 0 ? 1 : 0;
            const int dy = pass == 0 ? 1 : 0;
            const wxColour colour = pass == 0 ? *wxBLACK : *wxWHITE;
            dc.SetPen(wxPen(colour, 1));
            dc.DrawLine(bar.XLeft + dx, y0 - 10 + dy, bar.XRight + dx, y0 - 10 + dy);
            for (size_t i = 0; i < bar.TickX.size(); ++i)
            {
                // Both tick sizes are centred on the bar at y0 - 10: a major tick runs from y0 -
                // 15 to y0 - 5, a minor one from y0 - 13 to y0 - 7.
                const int reach = bar.TickMajor[i] ? 15 : 13;
                const int end = bar.TickMajor[i] ? 5 : 7;
                dc.DrawLine(bar.TickX[i] + dx, y0 - reach + dy, bar.TickX[i] + dx, y0 - end + dy);
            }
            dc.SetTextForeground(colour);
            dc.DrawText(label, bar.XRight + 8 + dx, y0 - 18 + dy);
        }
    });
}

// Works in two ways. Without a device context it flips the shown flag and asks for a repaint; that
// paint comes back through DrawInvertedFigures with a context, and then the crosses are drawn
// without touching the flag.
void CViewOverlayPainter::DrawZoomCrosses(wxDC* dc)
{
    NotifyOnException("CM4TRView::DrawZoomCrosses", [&] {
        if (!dc)
        {
            m_CrossesShown = !m_CrossesShown;
            RepaintOverlays();
            return;
        }
        const CViewGeometry& g = m_View.m_Buffer.Geom;
        // The corners of ViewRect may come in either order, so they are sorted before the far
        // edges are worked out.
        const int x1 = std::min(g.ViewRect.x1, g.ViewRect.x2), x2 = std::max(g.ViewRect.x1, g.ViewRect.x2);
        const int y1 = std::min(g.ViewRect.y1, g.ViewRect.y2), y2 = std::max(g.ViewRect.y1, g.ViewRect.y2);
        int a = 0, b = 0, c = 0, d = 0;
        // The + 1 on the far side takes in the whole last cell: columns 10 to 20 span the edges 10
        // and 21.
        g.GetScrXEx(a, x1, false);
        g.GetScrXEx(b, x2 + 1, false);
        g.GetScrYEx(c, y1, false);
        g.GetScrYEx(d, y2 + 1, false);
        DCState state(*dc);
        dc->SetPen(wxPen(*wxWHITE, 3));
        for (const ScrLine& line : ZoomCrossStrokes(a, b, c, d))
            dc->DrawLine(line.x1, line.y1, line.x2, line.y2);
    });
}

void CViewOverlayPainter::DrawMosaicTiles(wxDC& dc)
{
    NotifyOnException("CM4TRView::DrawMosaicTiles", [&] {
        CMapWrap* map = m_View.GetShownMap();
        // Tile lines need the option switched on, a shown map and a map stored as a mosaic; if one
        // is missing, nothing is drawn.
        if (!m_View.ShowMosaicTiles || !map || !map->IsMosaic())
            return;
        const int t = map->GetMosaicTileSize();
        const int type = map->GetMapType();
        // The screen cannot be inverted under the pen here: a dark grey
        // stands for the inverted lines on the other map types.
        wxColour colour(64, 64, 64);
        if (type == 3 || type == 4 || type == 30 || type == 50)
            colour = *wxWHITE;
        else if (type == 40)
            colour = *wxBLACK;
        DCState state(dc);
        dc.SetPen(wxPen(colour, 1, wxPENSTYLE_DOT));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const CViewGeometry& g = m_View.m_Buffer.Geom;
        const ScrRect32& s = g.ScrRect;
        // The ends of the lines: the outer edges of the visible cells, so a line stops where the
        // picture of the map stops.
        int l = 0, r = 0, lo = 0, hi = 0;
        g.GetScrXEx(l, g.VisRect.x1, false);
        g.GetScrXEx(r, g.VisRect.x2 + 1, false);
        g.GetScrYEx(lo, g.VisRect.y1, false);
        g.GetScrYEx(hi, g.VisRect.y2 + 1, false);
        // Only borders between tiles are drawn, not the map's outer edge: three rows of tiles of
        // size 256 give lines at 256 and 512.
        for (int i = 1; i < map->GetMosaicTilesY(); ++i)
        {
            int y = 0;
            // A border that can't be converted or falls outside the screen area is skipped, which
            // matters when zoomed in on a part of a large map.
            if (g.GetScrYEx(y, t * i, false) && y >= s.top && y <= s.bottom)
                dc.DrawLine(l, y, r, y);
        }
        for (int i = 1; i < map->GetMosaicTilesX(); ++i)
        {
            int x = 0;
            if (g.GetScrXEx(x, t * i, false) && x >= s.left && x <= s.right)
                dc.DrawLine(x, lo, x, hi);
        }
    });
}

void CViewOverlayPainter::DrawTextOverlays(wxDC& dc)
{
    NotifyOnException("CM4TRView::DrawTextOverlays", [&] {
        // Labels are for the DM display only, and only once the zoomed-in flag is set. The flag is
        // atomic and is read here just once per paint.
        if (m_View.GetDisplayType() != DISPLAY_DM || !m_View.m_Colours.DMZoomedIn.load())
            return;
        const CViewGeometry& g = m_View.m_Buffer.Geom;
        DCState state(dc);
        const int hf = LabelFontHeight(g.Zoom);
        dc.SetFont(MakeFont(hf / 2, hf, 300, "Arial Narrow"));
        // With no scheme chosen, ResetSchemeDM gets one try at setting one. Its success is taken
        // to mean that GetSchemeDM no longer returns null, as the dereference below relies on
        // that.
        if (!m_View.m_Colours.GetSchemeDM() && !m_View.m_Colours.ResetSchemeDM())
        {
            ReportError("CM4TRView::DrawTextOverlays error\r\nNo DM schemes in app list");
            return;
        }
        const CSchemeDM& scheme = *m_View.m_Colours.GetSchemeDM();
        CMapWrap* map = m_View.GetShownMap();
        // The map is marked busy while its cells are read. If the flag can't be had, this paint
        // goes without labels instead of waiting.
        if (!map || !map->SetBusyFlag(true))
            return;
        // Declared only after the flag was obtained, so it clears the flag on every later way out,
        // including the return on a colour error, and never one this method failed to set.
        struct BusyRelease
        {
            CMapWrap* Map;
            ~BusyRelease() { Map->SetBusyFlag(false); }
        } release{map};
        // Only visible cells can be labelled: the walk keeps to them.
        const int yFrom = std::max(0, g.VisRect.y1 - 1), yTo = std::min(map->GetHeight() - 1, g.VisRect.y2 + 1);
        // One cell of margin around the visible range, cut to the map. With columns 0 to 40
        // visible on a map 41 wide, the walk runs from max(0, -1) = 0 to min(40, 41) = 40.
        const int xFrom = std::max(0, g.VisRect.x1 - 1), xTo = std::min(map->GetWidth() - 1, g.VisRect.x2 + 1);
        for (int y = yFrom; y <= yTo; ++y)
            for (int x = xFrom; x <= xTo; ++x)
            {
                int sx = 0, sy = 0;
                // Text is placed by its top left corner, and the top edge of row y is found at y +
                // 1, just as DrawSelectAreaRect takes its top from y2 + 1.
                if (!g.GetScrX(sx, x) || !g.GetScrY(sy, y + 1))
                    continue;
                DMPixel px;
                if (!map->GetPixel(x, y, &px))
                    continue;
                COLORREF cell = 0;
                // A failed colour ends the whole walk, so a broken map gives one report per paint
                // and not one per cell.
                if (!m_View.m_Colours.GetColourDM(x, y, map, cell))
                {
                    ReportError("CM4TRView::DrawTextOverlays error\r\n - Cannot get DM pixel colour");
                    dc.SetTextBackground(*wxWHITE);
                    return;
                }
                const DMLabel label = MakeDMLabel(px, scheme);
                if (label.Text.empty())
                    continue;
                // A transparent label lies directly on the cell, so its text colour is derived
                // from the cell's colour. Other labels bring their own box and text colours. The
                // mode is set for each label because the two kinds can alternate from cell to
                // cell.
                if (label.Transparent)
                {
                    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
                    dc.SetTextForeground(FromRef(LabelColour(cell)));
                }
                else
                {
                    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
                    dc.SetTextBackground(FromRef(label.Bg));
                    dc.SetTextForeground(FromRef(label.Fg));
                }
                dc.DrawText(wxString::FromUTF8(label.Text), sx + 1, sy);
            }
        dc.SetTextBackground(*wxWHITE);
    });
}

// Flips BrushOutlineShown on each call that gets past the checks. Without a context it then asks
// for a repaint; with one it draws, provided the flip turned the flag on. A caller that wants the
// outline drawn must therefore clear the flag first, as DrawInvertedFigures does.
void CViewOverlayPainter::DrawBrushRadius(wxDC* dc)
{
    NotifyOnException("CM4TRView::DrawBrushRadius", [&] {
        // A negative coordinate means there is no mouse position to draw around.
        if (Mouse().LastMousePos.x < 0 || Mouse().LastMousePos.y < 0)
            return;
        // No outline during a render. The flag is cleared, so the next MoveBrushOutline starts it
        // again through this method.
        if (m_View.m_Buffer.Flags.RenderRunning.load())
        {
            BrushOutlineShown = false;
            return;
        }
        const int mode = Mouse().GetMouseMode();
        if (!IsBrushMode(mode))
            return;
        BrushOutlineShown = !BrushOutlineShown;
        // The paint started here clears the flag and calls back with a context, which turns it on
        // again. It therefore ends true after a request to show the outline.
        if (!dc)
        {
            RepaintOverlays();
            return;
        }
        if (!BrushOutlineShown)
            return;
        const int r = BrushScreenRadius(Mouse().GetBrushRadius(), m_View.m_Buffer.Geom.Zoom);
        // Remembered so that MoveBrushOutline knows which area to repaint once the outline has
        // moved on.
        m_OutlineRect = OutlineRect(Mouse().LastMousePos, r);
        DCState state(*dc);
        dc->SetPen(wxPen(*wxWHITE, 1));
        // Without a transparent brush the shape would be filled and hide the map under it.
        dc->SetBrush(*wxTRANSPARENT_BRUSH);
        // The program's design-map brush may paint a square.
        if (mode == MOUSE_BRUSH_DM && !FN_QelFuncExists("UI.DesignBrush.ShowWnd") &&
            ProgramWindows().ToolWindows().DesignBrushIsSquare())
            dc->DrawRectangle(Mouse().LastMousePos.x - r, Mouse().LastMousePos.y - r, 2 * r + 1, 2 * r + 1);
        else
            dc->DrawCircle(Mouse().LastMousePos, r);
    });
}

// Only flips the flag and repaints; DrawInvertedFigures draws the rectangle from the mouse tool's
// DragStart and DragEnd. A second call takes the figure away again, and the ruler and selection
// methods below work the same way.
void CViewOverlayPainter::ODrawZoomDragRect()
{
    NotifyOnException("CM4TRView::ODrawZoomDragRect", [&] {
        m_ZoomBandShown = !m_ZoomBandShown;
        RepaintOverlays();
    });
}

void CViewOverlayPainter::DrawRulderDragLine()
{
    NotifyOnException("CM4TRView::DrawRulderDragLine", [&] {
        m_RulerShown = !m_RulerShown;
        RepaintOverlays();
    });
}

void CViewOverlayPainter::DrawSelecDragRect()
{
    NotifyOnException("CM4TRView::DrawSelecDragRect", [&] {
        m_SelBandShown = !m_SelBandShown;
        RepaintOverlays();
    });
}

void CViewOverlayPainter::DrawSelectAreaRect(wxDC& dc)
{
    NotifyOnException("CM4TRView::DrawSelectAreaRect", [&] {
        // The selected cells include both corners, so the far edges are taken at x2 + 1 and y2 +
        // 1. Larger map rows lie higher on the screen, which is why y2 gives the top.
        const rect32 sel = Mouse().GetSelArea();
        const CViewGeometry& g = m_View.m_Buffer.Geom;
        int l = 0, r = 0, t = 0, b = 0;
        g.GetScrXEx(r, sel.x2 + 1, false);
        g.GetScrXEx(l, sel.x1, false);
        g.GetScrYEx(t, sel.y2 + 1, false);
        g.GetScrYEx(b, sel.y1, false);
        DCState state(dc);
        dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_DOT));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        // The first corner is repeated as the fifth point to close the outline, as DrawLines
        // leaves a polyline open.
        const wxPoint corners[] = {{r, t}, {l, t}, {l, b}, {r, b}, {r, t}};
        dc.DrawLines(5, corners);
    });
}

// For r = 10 the area starts 12 pixels before the centre and is 25 wide, reaching 12 pixels to
// either side. The drawn shape itself is 21 wide. If the pen gets thicker, this margin must grow
// with it, or traces stay behind when the outline moves.
wxRect CViewOverlayPainter::OutlineRect(const wxPoint& centre, int r)
{
    // The pen's width and the circle's rounding on either side.
    return wxRect(centre.x - r - 2, centre.y - r - 2, 2 * r + 5, 2 * r + 5);
}

void CViewOverlayPainter::RepaintOverlays()
{
    // Must be set before the repaint is asked for: DrawOverlays reads it to keep the figure flags
    // as they are, and clears it.
    m_OverlayRepaint = true;
    // The qualified call picks wxWindow's own Refresh even if the view has one of its own. Passing
    // false leaves the background unerased, which avoids flicker.
    m_View.wxWindow::Refresh(false);
    // Paints at once instead of waiting for the event loop, so a figure keeps up with the mouse.
    m_View.Update();
}

// The inverting figures that are shown, over a fresh picture of the map.
void CViewOverlayPainter::DrawInvertedFigures(wxDC& dc)
{
    if (m_CrossesShown)
        DrawZoomCrosses(&dc);
    if (BrushOutlineShown)
    {
        // DrawBrushRadius flips the flag, so it is cleared here to come out true and be drawn. If
        // that method returns early, for instance outside a brush mode, the flag stays false.
        BrushOutlineShown = false;
        DrawBrushRadius(&dc);
    }
    const wxPoint& from = Mouse().DragStart;
    const wxPoint& to = Mouse().DragEnd;
    DCState state(dc);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (m_ZoomBandShown)
    {
        dc.SetPen(wxPen(*wxBLACK, 1));
        // wxRect sorts the two points and includes both, so a drag may go in any direction: from
        // (100, 50) to (40, 90) gives left 40 and width 61.
        dc.DrawRectangle(wxRect(from, to));
    }
    if (m_RulerShown)
    {
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.DrawCircle(from, 8);
        dc.DrawCircle(to, 8);
        dc.DrawLine(from, to);
    }
    if (m_SelBandShown)
    {
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        // Built from the two drag points without sorting, since a closed outline looks the same
        // whichever way the drag went.
        const wxPoint corners[] = {to, {from.x, to.y}, from, {to.x, from.y}, to};
        dc.DrawLines(5, corners);
    }
}

// The overlays that belong to the map's picture, in paint order.
void CViewOverlayPainter::DrawMapOverlays(wxDC& dc)
{
    // Later overlays cover earlier ones: labels lie over the tile lines, the scale bar over both,
    // and the selection over all of them.
    DrawMosaicTiles(dc);
    DrawTextOverlays(dc);
    if (m_View.ShowScalebar)
        DrawScalebar(dc);
    std::string selName;
    // The selection belongs to a named map and is drawn only while that map is the one shown. The
    // names are compared without regard to case.
    if (Mouse().GetSelAreaMapName(selName) && EqualNoCase(selName, m_View.GetShownMapName()))
        DrawSelectAreaRect(dc);
}

bool CViewOverlayPainter::CopyViewToClipboard()
{
    // The buffer gets the overlays as a callback that draws on the context it supplies.
    // DrawOverlays is not used because it would consume m_OverlayRepaint and reset the figure
    // flags, which belong to paints of the window.
    return m_View.m_Buffer.CopyViewToClipboard(m_View.HalftoneFlag, [this](wxDC& dc) {
        DrawMapOverlays(dc);
        DrawInvertedFigures(dc);
    });
}

bool CViewOverlayPainter::RenderViewBitmap(wxBitmap& bitmap)
{
    // The same two steps in the same order as for the clipboard; a change to one should be made to
    // both, or the two pictures will differ.
    return m_View.m_Buffer.RenderViewBitmap(bitmap, m_View.HalftoneFlag, [this](wxDC& dc) {
        DrawMapOverlays(dc);
        DrawInvertedFigures(dc);
    });
}

// The overlays of a paint in their order, after the buffer.
void CViewOverlayPainter::DrawOverlays(wxDC& dc)
{
    const bool onlyFigures = m_OverlayRepaint;
    // Cleared before drawing, so that the next paint counts as an ordinary one unless a figure
    // asks again.
    m_OverlayRepaint = false;
    // An ordinary paint derives the crosses from the mouse mode. A paint for figures only must
    // keep the flag, or crosses just switched off would come straight back.
    if (!onlyFigures)
        m_CrossesShown = Mouse().GetMouseMode() == MOUSE_ZOOM;
    DrawMapOverlays(dc);
    // Setting the flag outside a brush mode does no harm: DrawInvertedFigures clears it, and
    // DrawBrushRadius returns before turning it on.
    if (!onlyFigures)
        BrushOutlineShown = true; // drawn afresh below
    DrawInvertedFigures(dc);
}

void CViewOverlayPainter::ShowDragFigure(bool show)
{
    if (!show)
    {
        // All three flags are dropped together with a single repaint, and with none at all when no
        // drag figure is shown.
        if (m_ZoomBandShown || m_RulerShown || m_SelBandShown)
        {
            m_ZoomBandShown = m_RulerShown = m_SelBandShown = false;
            RepaintOverlays();
        }
        return;
    }
    // The drawing methods flip their flags, so each is called only while its figure is hidden;
    // otherwise showing twice would hide it.
    switch (Mouse().GetMouseMode())
    {
    case MOUSE_ZOOM:
        if (!m_ZoomBandShown)
            ODrawZoomDragRect();
        break;
    case MOUSE_RULER:
        if (!m_RulerShown)
            DrawRulderDragLine();
        break;
    case MOUSE_SELECT:
        if (!m_SelBandShown)
            DrawSelecDragRect();
        break;
    default:
        break;
    }
}

void CViewOverlayPainter::SyncModeFigures()
{
    const int mode = Mouse().GetMouseMode();
    bool changed = false;
    // The crosses are shown exactly when the mode is the zoom mode, so a mismatch in either
    // direction flips the flag.
    if (m_CrossesShown != (mode == MOUSE_ZOOM))
    {
        m_CrossesShown = !m_CrossesShown;
        changed = true;
    }
    // The outline is only removed here. It appears with the next MoveBrushOutline or ordinary
    // paint in a brush mode.
    if (BrushOutlineShown && !IsBrushMode(mode))
    {
        BrushOutlineShown = false;
        changed = true;
    }
    if (changed)
        RepaintOverlays();
}

void CViewOverlayPainter::MoveBrushOutline()
{
    if (!IsBrushMode(Mouse().GetMouseMode()))
        return;
    // There is no old outline to wipe out yet, so DrawBrushRadius turns it on and repaints the
    // window.
    if (!BrushOutlineShown)
    {
        DrawBrushRadius();
        return;
    }
    // Only where the outline was and where it goes is painted again: the
    // whole window at every move of the mouse would hold a large window's
    // brush back.
    const int r = BrushScreenRadius(Mouse().GetBrushRadius(), m_View.m_Buffer.Geom.Zoom);
    m_OverlayRepaint = true;
    // Joins the old area with the new one. With r = 10 and a move from x = 100 to 130, columns 88
    // to 112 and 118 to 142 join into 88 to 142. The paint then stores the new area in
    // m_OutlineRect.
    m_View.wxWindow::RefreshRect(m_OutlineRect.Union(OutlineRect(Mouse().LastMousePos, r)), false);
    m_View.Update();
}

// --- Map tab strip -----------------------------------------------------------------

void CViewOverlayPainter::PrepareTabList()
{
    // Laying out again is costly, so it happens only when the strip came or went and the map's
    // room changed.
    if (UpdateTabList())
        m_View.RecalcLayout();
}

bool CViewOverlayPainter::UpdateTabList()
{
    CMapGroup* group = MapGroupOrNull();
    if (!group)
        return false;
    const wxSize client = m_View.GetClientSize();
    const bool busy = group->Calc().IsBusy();
    CVarList* maps = nullptr;
    // While the group is calculating, the project's map list is not read at all; the strip is told
    // so through busy and haveList.
    const bool haveList = !busy && GetMapList(&maps) && maps;
    std::vector<CTabStrip::ReadyMap> ready;
    // The map drawn has its tab even before it is marked ready (as while a
    // project's maps are being read), so the strip never hides it.
    const void* shown = haveList ? static_cast<const void*>(m_View.GetShownMap()) : nullptr;
    if (haveList)
        for (int i = 0; i < maps->nItems(); ++i)
        {
            void* data = nullptr;
            // Entries that are not maps, or have no map behind them, get no tab.
            if (maps->GetItemTypeI(i) != VarID_map || !maps->GetItemDataI(i, VarID_map, &data) || !data)
                continue;
            if (data != shown && !static_cast<const CMapWrap*>(data)->GetMapFlag(MAPFLAG_READY))
                continue;
            std::string name;
            maps->GetItemNameI(i, name);
            // The map's pointer goes along with the name. DrawTabs casts a tab's pointer back to
            // CMapWrap, so nothing but map pointers may be put here.
            ready.push_back({name, data});
        }
    return m_Tabs.Update(busy, 0, client.GetWidth(), haveList, ready, shown) != 0;
}

// The timer's part: rebuild, scroll while an arrow is held, repaint.
void CViewOverlayPainter::TabsTimer()
{
    if (!m_View.ShowTabs || m_View.m_ChildWnd)
        return;
    PrepareTabList();
    m_Tabs.TimerScroll(Mouse().LeftButtonHeld);
    // Rebuilding and scrolling both report through Redraw, so one tick paints at most once however
    // much has changed.
    if (m_Tabs.Redraw)
    {
        m_Tabs.Redraw = false;
        m_View.RepaintNow();
    }
}

void CViewOverlayPainter::DrawTabs(wxDC& dc)
{
    if (m_Tabs.Count <= 0 || !MapGroupOrNull())
        return;
    m_Tabs.Redraw = false;
    const int w = std::max(m_Tabs.Width(), 1);
    const int h = CTabStrip::kHeight;
    // The bitmap is kept between paints and replaced only when the strip needs more width. It may
    // be wider than w, so only the first w columns are cleared and copied.
    if (!m_TabBitmap.IsOk() || m_TabBitmap.GetWidth() < w)
    {
        m_TabBitmap = wxBitmap(w, h, 24);
        if (!m_TabBitmap.IsOk())
        {
            ReportError("CM4TRView::DrawTabs error:\r\n - cannot create compatible bitmap");
            return;
        }
    }
    wxMemoryDC mem(m_TabBitmap);
    if (!mem.IsOk())
    {
        ReportError("CM4TRView::DrawTabs error:\r\n - cannot create compatible DC");
        return;
    }
    auto sys = [](wxSystemColour c) { return wxSystemSettings::GetColour(c); };
    const wxColour grey = sys(wxSYS_COLOUR_GRAYTEXT);
    const wxColour orange(255, 190, 0);
    mem.SetPen(*wxTRANSPARENT_PEN);
    mem.SetBrush(*wxWHITE_BRUSH);
    // Wipes the last paint's tabs from the reused bitmap.
    mem.DrawRectangle(0, 0, w, h);
    mem.SetFont(MakeFont(0, 14, 300, "Arial"));
    const int fh = mem.GetCharHeight();
    mem.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    CMapGroup* group = MapGroupOrNull();
    const bool projectBusy = group && group->Calc().IsBusy();
    bool activeGreyed = false;
    // The right and bottom edges are exclusive, and an empty area is skipped. It changes the pen
    // and brush, so lines drawn after it must set their own pen.
    auto fill = [&mem](const wxColour& c, int l, int t, int r, int b) {
        mem.SetPen(*wxTRANSPARENT_PEN);
        mem.SetBrush(wxBrush(c));
        if (r > l && b > t)
            mem.DrawRectangle(l, t, r - l, b - t);
    };
    for (size_t i = 0; i < m_Tabs.Tabs.size(); ++i)
    {
        const CTabStrip::Tab& tab = m_Tabs.Tabs[i];
        const auto* map = static_cast<const CMapWrap*>(tab.Map);
        // A busy project greys every tab, a busy map just its own.
        const bool greyed = projectBusy || (map && map->GetBusyFlag());
        const bool active = static_cast<int>(i) == m_Tabs.Active;
        if (active)
            activeGreyed = greyed;
        // Tabs are stored in strip positions; subtracting Offset scrolls them. A tab from 100 to
        // 180 with Offset 30 is drawn from 70 to 150.
        const int l = tab.Left - m_Tabs.Offset, r = tab.Right - m_Tabs.Offset;
        std::string caption;
        // A name that can't be translated, or translates to nothing, is shown as it is.
        if (!TranslateMapName(tab.Name, true, caption) || caption.empty())
            caption = tab.Name;
        wxColour back, text;
        if (greyed)
        {
            back = sys(active ? wxSYS_COLOUR_INACTIVECAPTION : wxSYS_COLOUR_MENU);
            text = grey;
        }
        else if (active)
        {
            back = sys(wxSYS_COLOUR_ACTIVECAPTION);
            text = sys(wxSYS_COLOUR_CAPTIONTEXT);
        }
        else
        {
            back = sys(wxSYS_COLOUR_MENU);
            text = sys(wxSYS_COLOUR_MENUTEXT);
        }
        fill(back, l + 1, 2, r, 23);
        // Marks the hovered tab with a bar two pixels high on its top edge, painted after the
        // background so that it stays visible.
        if (static_cast<int>(i) == m_Tabs.Hovered)
            fill(greyed ? sys(wxSYS_COLOUR_INACTIVECAPTION) : orange, l + 1, 2, r, 4);
        mem.SetPen(wxPen(grey, 1));
        mem.DrawLine(l, 1, r + 1, 1);
        mem.DrawLine(l, 2, l, 23);
        mem.DrawLine(r, 2, r, 23);
        // Centres the text in the tab's 22 rows. A font height of 14 gives k = 4, and text of that
        // height starts at row 14 + 4 + 2 - 14 = 6.
        const int k = (22 - fh) / 2;
        const wxString shown =
            wxControl::Ellipsize(wxString::FromUTF8(caption), mem, wxELLIPSIZE_END, std::max(r - 6 - (l + 6), 0));
        mem.SetTextForeground(text);
        mem.SetClippingRegion(l + 6, k + 2, std::max(r - l - 12, 0), fh);
        mem.DrawText(shown, l + 6, fh + k + 2 - mem.GetTextExtent(shown).GetHeight());
        // Needed for each tab: wxWidgets intersects a new clipping region with the current one, so
        // the next caption would otherwise be cut away.
        mem.DestroyClippingRegion();
    }
    // The line under the tabs takes the active tab's colour, so the two look joined, also when
    // that tab is greyed.
    const wxColour baseLine = sys(activeGreyed ? wxSYS_COLOUR_INACTIVECAPTION : wxSYS_COLOUR_ACTIVECAPTION);
    mem.SetPen(wxPen(baseLine, 1));
    mem.DrawLine(0, 23, w, 23);
    mem.SetPen(*wxWHITE_PEN);
    mem.DrawLine(0, 24, w, 24);

    if (m_Tabs.CanScrollLeft || m_Tabs.CanScrollRight)
    {
        // The arrows are painted last, over the tabs that run beneath them at the right end.
        fill(*wxWHITE, w - 46, 0, w, h);
        mem.SetPen(wxPen(baseLine, 1));
        mem.DrawLine(w - 47, 0, w - 47, 23);
        mem.SetFont(MakeFont(6, 16, 300, "Courier New"));
        // Light lines at the left and top and dark ones at the right and bottom make the button
        // look raised. The hover frame is drawn only while the arrow can scroll.
        auto button = [&](int left, int right, const char* arrow, bool usable, bool hovered, int textX) {
            mem.SetPen(wxPen(sys(wxSYS_COLOUR_BTNHIGHLIGHT), 1));
            mem.DrawLine(left, 4, right, 4);
            mem.DrawLine(left, 4, left, 21);
            mem.SetPen(wxPen(sys(wxSYS_COLOUR_BTNSHADOW), 1));
            mem.DrawLine(right, 4, right, 21);
            mem.DrawLine(left, 21, right + 1, 21);
            fill(sys(wxSYS_COLOUR_BTNFACE), left + 1, 5, right, 21);
            const wxString label(arrow);
            const wxSize extent = mem.GetTextExtent(label);
            mem.SetTextForeground(usable ? sys(wxSYS_COLOUR_BTNTEXT) : grey);
            mem.DrawText(label, textX - extent.GetWidth() / 2, 21 - extent.GetHeight());
            if (hovered && usable)
            {
                mem.SetPen(wxPen(orange, 1));
                mem.SetBrush(*wxTRANSPARENT_BRUSH);
                mem.DrawRectangle(left + 1, 5, right - 1 - left, 20 - 5);
            }
        };
        // For w = 400 the right button spans 379 to 396, its text centred at 387 + 2 = 389.
        // Hovered holds either a tab index or one of the HIT_ values, so a tab and an arrow are
        // never marked together.
        button(w - 21, w - 4, ">>", m_Tabs.CanScrollRight,
               m_Tabs.Hovered == CTabStrip::HIT_SCROLL_RIGHT, (w - 21 + w - 4) / 2 + 2);
        button(w - 42, w - 25, "<<", m_Tabs.CanScrollLeft,
               m_Tabs.Hovered == CTabStrip::HIT_SCROLL_LEFT, (w - 42 + w - 25) / 2 + 1);
    }
    // The finished strip is copied in one go, so the window never shows it half drawn.
    dc.Blit(0, 0, w, h, &mem, 0, 0);
}
