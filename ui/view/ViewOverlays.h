#pragma once
// The rules of what the view draws over the map and of its map tab strip,
// free of the toolkit so that they can be checked as tables: the scale bar,
// the design-map labels, the brush outline's size, the zoom crosses and the
// tab strip's layout, scrolling and hit test. The drawing itself is in
// CViewOverlayPainter.cpp.
#include <string>
#include <vector>

#include "base/ValueTypes.h"
#include "ui/view/ViewGeometry.h"

class CSchemeDM;
struct DMPixel;

// --- Scale bar ---------------------------------------------------------------------

struct ScaleBarPlan
{
    bool Shown = false;
    std::string Label; // "1km", "200m"
    double LengthM = 0.0;
    int Intervals = 0;
    int XLeft = 0, XRight = 0, Y0 = 0;
    std::vector<int> TickX;     // Intervals + 1 ticks, left to right
    std::vector<bool> TickMajor;
};
// The bar for the map screen rectangle, the visible rectangle's width in
// map pixels, the map's metres per pixel and the zoom; not shown for a map
// area under 100 pixels either way or a target length that is not positive.
ScaleBarPlan PlanScaleBar(const ScrRect32& mapScr, int visWidth, float horizScale, float zoom);

// --- Design-map labels -------------------------------------------------------------

// The label font's height at a zoom: 5 - trunc(zoom / -3.5), held to 5..25.
int LabelFontHeight(float zoom);
// A label's colour on a cell of colour c: darker on a bright cell, else lighter.
COLORREF LabelColour(COLORREF c);

struct DMLabel
{
    std::string Text; // empty: no label
    bool Transparent = true;
    bool UseLabelColour = true; // else Fg
    COLORREF Fg = 0;
    COLORREF Bg = 0;
};
// The label of one design-map cell under a scheme.
DMLabel MakeDMLabel(const DMPixel& px, const CSchemeDM& scheme);

// --- Brush outline and zoom crosses ------------------------------------------------

// Screen radius of the brush outline: trunc((radius - 0.5) * zoom), at least 1.
int BrushScreenRadius(int radius, float zoom);

struct ScrLine
{
    int x1, y1, x2, y2;
};
// The eight strokes of the crosses on the view rectangle's corners, with
// a = GetScrX(x1), b = GetScrX(x2 + 1), c = GetScrY(y1), d = GetScrY(y2 + 1).
std::vector<ScrLine> ZoomCrossStrokes(int a, int b, int c, int d);

// --- Map tab strip -----------------------------------------------------------------

class CTabStrip
{
  public:
    static constexpr int kHeight = 25;
    static constexpr int kTabWidth = 100;
    static constexpr int kPitch = 102;
    static constexpr int kFirstX = 2;
    static constexpr int kScrollArea = 46;
    static constexpr int kScrollStep = 20;
    enum : int
    {
        HIT_NONE = -1,
        HIT_SCROLL_RIGHT = -2,
        HIT_SCROLL_LEFT = -3,
    };

    struct Tab
    {
        std::string Name;
        const void* Map = nullptr;
        int Left = 0, Right = 0; // strip coordinates
    };
    // A map of the project with a tab, in list order: a ready map, or the
    // shown one.
    struct ReadyMap
    {
        std::string Name;
        const void* Map = nullptr;
    };

    // The rebuild check of one timer tick (the project exists). The ready
    // maps are read only when it is not busy (haveList false: no map list).
    // Returns +1 when the strip came, -1 when it went (the layout changes),
    // else 0.
    int Update(bool busy, int clientLeft, int clientRight, bool haveList, const std::vector<ReadyMap>& ready,
               const void* shownMap);
    // The timer's scrolling while the left button is held on an arrow.
    void TimerScroll(bool buttonHeld);
    // A press on an arrow scrolls once; true when the offset changed.
    bool PressScroll(int hit);
    // -1 nothing, -2 / -3 the right / left arrow, else a tab index.
    int HitTest(int x, int y) const;
    // The strip's height while it is shown and holds a tab, else 0.
    int Height(bool shown) const { return shown && Count > 0 ? kHeight : 0; }
    // The strip's right edge as last measured.
    int Width() const { return m_Client.right; }

    std::vector<Tab> Tabs;
    int Count = 0;
    int Active = HIT_NONE; // the shown map's tab, HIT_NONE when it has none
    int Hovered = HIT_NONE;
    int Offset = 0;
    int TotalWidth = 0;
    bool CanScrollLeft = false;
    bool CanScrollRight = false;
    bool Redraw = false;
    bool BusySnapshot = false;

  private:
    ScrRect32 m_Client;
    const void* m_LastActive = nullptr;
};
