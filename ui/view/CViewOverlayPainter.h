#pragma once
// What the map view draws over the map (screen text, scale bar, mosaic tile
// lines, design-map labels, the selection, the zoom crosses, the brush
// outline and the drag figures) and its map tab strip. One belongs to each
// view; it paints onto the view's window. User-interface thread only.
#include <string>

#include <wx/bitmap.h>

#include "ui/view/ViewOverlays.h"

class CM4TRView;
class CViewMouseTool;
class wxDC;

class CViewOverlayPainter
{
  public:
    explicit CViewOverlayPainter(CM4TRView& view) : m_View(view) {}
    CViewOverlayPainter(const CViewOverlayPainter&) = delete;
    CViewOverlayPainter& operator=(const CViewOverlayPainter&) = delete;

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
    // The overlays of a paint in their order, after the buffer.
    void DrawOverlays(wxDC& dc);
    // The map area as the window shows it, overlays included.
    bool CopyViewToClipboard();
    // The map's screen area with its overlays, as the clipboard gets it.
    bool RenderViewBitmap(wxBitmap& bitmap);
    // A paint that only adds or removes an inverting figure.
    void RepaintOverlays();
    // The drag figure of a zoom, ruler or selection drag (none for other modes).
    void ShowDragFigure(bool show);
    // The zoom crosses and brush outline as the mouse mode wants them.
    void SyncModeFigures();
    // The brush outline follows the mouse tool's LastMousePos.
    void MoveBrushOutline();
    bool BrushOutlineShown = false;

    // --- Map tab strip -------------------------------------------------------------
    // Rebuilds the strip from the project's maps; true when the map's room
    // below it changed (the strip came or went).
    bool UpdateTabList();
    // The same, laying the view out again (and drawing the map anew) when
    // the room changed.
    void PrepareTabList();
    // The timer's part: rebuild, scroll while an arrow is held, repaint.
    void TabsTimer();
    void DrawTabs(wxDC& dc);
    CTabStrip& TabStrip() { return m_Tabs; }

  private:
    CViewMouseTool& Mouse();
    void DrawMapOverlays(wxDC& dc);
    void DrawInvertedFigures(wxDC& dc);
    // The screen area a brush outline of radius r around centre covers.
    static wxRect OutlineRect(const wxPoint& centre, int r);

    CM4TRView& m_View;
    CTabStrip m_Tabs;
    wxBitmap m_TabBitmap;
    bool m_CrossesShown = false;
    bool m_ZoomBandShown = false;
    bool m_RulerShown = false;
    bool m_SelBandShown = false;
    bool m_OverlayRepaint = false; // the paint only adds or removes an inverting figure
    // Where the brush outline was last drawn.
    wxRect m_OutlineRect;
};
