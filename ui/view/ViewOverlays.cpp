/*
 * Turns map geometry, zoom and design-map cells into positions, colours and texts that the painter
 * can draw as they stand. The scale bar, labels, brush radius and crosses are pure calculations
 * that keep nothing between calls. The tab strip does keep state: its scroll methods move the
 * offset and raise the redraw flag, and the next idle Update sees that flag, lays the tabs out
 * again and refreshes the arrow flags. Hit tests read that layout, so they depend on Update having
 * run first.
 */
#include "ui/view/ViewOverlays.h"

#include <algorithm>
#include <cmath>

#include "base/TextUtils.h"
#include "maps/DMPixel.h"
#include "vars/DisplaySchemes.h"

namespace
{
constexpr COLORREF Rgb(int r, int g, int b)
{
    return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}
} // namespace

// Aims at a third of the visible width and rounds it to 1, 2 or 5 times a power of ten. With 600
// map pixels at 30 m each the target is 6000 m, so e is 3, m is 6 and the bar becomes 5000 m,
// labelled "5km". At zoom 1 it is about 166 screen pixels long.
ScaleBarPlan PlanScaleBar(const ScrRect32& mapScr, int visWidth, float horizScale, float zoom)
{
    ScaleBarPlan plan;
    if (mapScr.right - mapScr.left < 100 || mapScr.bottom - mapScr.top < 100)
        return plan;
    const double h = horizScale;
    const double target = double(visWidth) * h / 3.0;
    // Written as negated comparisons so that a NaN is turned away too; the logarithm and the
    // division by h below need positive values.
    if (!(target > 0.0) || !(h > 0.0))
        return plan;
    int e = static_cast<int>(std::trunc(std::log10(target)));
    const double m = target * std::pow(10.0, -e);
    int base = 1;
    if (m < 1.5)
        base = 1;
    else if (m < 3.5)
        base = 2;
    else if (m < 7.5)
        base = 5;
    else
        ++e;
    plan.LengthM = base * std::pow(10.0, e);
    plan.Label = e >= 3 ? FormatStr("%.0fkm", plan.LengthM / 1000.0) : FormatStr("%.0fm", plan.LengthM);
    int majorEvery = 5;
    plan.Intervals = base == 1 ? 10 : base == 2 ? 4 : 5;
    if (base == 2)
        majorEvery = 2;
    // The test takes the map area's width, not the bar's. With ten intervals a width of 199 gives
    // 19 and leaves one plain interval, while 200 keeps all ten.
    if ((mapScr.right - mapScr.left) / plan.Intervals < 20)
    {
        plan.Intervals = 1;
        majorEvery = 1;
    }
    plan.XRight = mapScr.right - static_cast<int>(plan.Label.size()) * 8 - 15;
    plan.XLeft = static_cast<int>(std::trunc(plan.XRight - plan.LengthM / h * zoom));
    plan.Y0 = mapScr.bottom;
    for (int i = 0; i <= plan.Intervals; ++i)
    {
        // Multiplying before dividing puts the last tick exactly on XRight, whatever the division
        // rounds off in between.
        plan.TickX.push_back(plan.XLeft + i * (plan.XRight - plan.XLeft) / plan.Intervals);
        plan.TickMajor.push_back(i % majorEvery == 0);
    }
    plan.Shown = true;
    return plan;
}

int LabelFontHeight(float zoom)
{
    const int h = 5 - static_cast<int>(std::trunc(zoom / -3.5f));
    return std::clamp(h, 5, 25);
}

COLORREF LabelColour(COLORREF c)
{
    const int r = int(c & 0xFF), g = int(c >> 8 & 0xFF), b = int(c >> 16 & 0xFF);
    // One bright channel is enough to darken all three: (200, 100, 30) becomes (140, 40, 0).
    // Otherwise no channel is above 195, so adding 60 reaches 255 at most.
    if (r > 195 || g > 195 || b > 195)
        return Rgb(std::max(r - 60, 0), std::max(g - 60, 0), std::max(b - 60, 0));
    return Rgb(std::min(r + 60, 255), std::min(g + 60, 255), std::min(b + 60, 255));
}

namespace
{
// The specials drawn as opaque labels: the special, its scheme slot, the
// background for argument 1 and for the others, the text colour, and the
// label's format with what is added to the argument.
struct OpaqueSpecial
{
    int Special;
    int Slot;
    COLORREF BgFirst, BgOther, Fg;
    const char* Format;
    // Makes a zero-based argument count from one in the text: file overlay 0 reads "Fo 1".
    int ArgAdd;
};
const OpaqueSpecial kOpaqueSpecials[] = {
    {2, SCHEMEDM_MOUNTAIN, Rgb(255, 255, 255), Rgb(200, 200, 255), 0, "Mt %d", 0},
    {3, SCHEMEDM_PLATEAU, Rgb(255, 0, 50), Rgb(255, 0, 50), 0, "Pl %d", 0},
    {4, SCHEMEDM_VOLCANO, Rgb(255, 200, 50), Rgb(255, 100, 50), 0, "Vo %d", 0},
    {5, SCHEMEDM_FILEOVERLAY, 0, 0, Rgb(255, 255, 255), "Fo %d", 1},
    {6, SCHEMEDM_CRATER, 0, 0, Rgb(255, 255, 255), "Cr %d", 0},
};
} // namespace

// An ordinary cell (special 0) gets one label at most, the first non-zero value in table order
// whose layer has its text flag set, with erosion last. Other specials need their scheme slot to
// carry ID 40. If nothing matches, the text stays empty and no label is meant.
DMLabel MakeDMLabel(const DMPixel& px, const CSchemeDM& scheme)
{
    DMLabel label;
    const SchemeDMLayer* layers = scheme.Layers;
    auto marked = [&](int slot) { return layers[slot].SchemeID == 40; };
    auto opaque = [&](COLORREF bg, COLORREF fg, std::string text) {
        label.Transparent = false;
        label.UseLabelColour = false;
        label.Bg = bg;
        label.Fg = fg;
        label.Text = std::move(text);
    };
    const int arg = px.SpecialArg;
    switch (px.Special)
    {
    case 0: {
        const struct
        {
            int Slot;
            uint8_t Value;
            const char* Format;
        } shares[] = {{SCHEMEDM_LAKES, px.Lakes, "L%d"},
                      {SCHEMEDM_PEAK, px.PeakRough, "P%d"},
                      {SCHEMEDM_FRACTAL, px.FracRough, "F%d"},
                      {SCHEMEDM_CLIFFS, px.Cliffs, "C%d"}};
        for (const auto& s : shares)
            if (s.Value != 0 && layers[s.Slot].TextFlag)
            {
                // Scales a byte to a whole percentage, rounding down: 128 gives 50, and a value of
                // 1 or 2 still yields a label reading 0.
                label.Text = FormatStr(s.Format, s.Value * 100 / 255);
                return label;
            }
        if (px.Erosion != 0 && layers[SCHEMEDM_EROSION].TextFlag)
            label.Text = FormatStr("E%d", px.Erosion * 10);
        break;
    }
    case 1:
        if (marked(SCHEMEDM_SEASEED))
            label.Text = "Sea";
        break;
    default:
        for (const OpaqueSpecial& o : kOpaqueSpecials)
            if (px.Special == o.Special && marked(o.Slot))
                opaque(arg == 1 ? o.BgFirst : o.BgOther, o.Fg, FormatStr(o.Format, arg + o.ArgAdd));
        break;
    }
    return label;
}

int BrushScreenRadius(int radius, float zoom)
{
    return std::max(1, static_cast<int>(std::trunc((radius - 0.5f) * zoom)));
}

std::vector<ScrLine> ZoomCrossStrokes(int a, int b, int c, int d)
{
    // b and d belong to the pixel past the rectangle, so b - 1 and d + 1 step back onto its last
    // column and top row; screen y grows downwards, hence the plus.
    return {{a - 10, c, a + 10, c},         {a, c - 10, a, c + 10},         // lower left
            {b - 11, c, b + 9, c},          {b - 1, c - 10, b - 1, c + 10}, // lower right
            {a - 10, d + 1, a + 10, d + 1}, {a, d - 9, a, d + 11},          // upper left
            {b - 11, d + 1, b + 9, d + 1},  {b - 1, d - 9, b - 1, d + 11}}; // upper right
}

// --- Tab strip ---------------------------------------------------------------------

int CTabStrip::Update(bool busy, int clientLeft, int clientRight, bool haveList, const std::vector<ReadyMap>& ready,
                      const void* shownMap)
{
    // Noted even while busy, so that the strip is redrawn when a calculation starts and again when
    // it ends. The flag is only raised in this class, and as long as it stays set each idle call
    // rebuilds the tabs.
    if (busy != BusySnapshot)
    {
        BusySnapshot = busy;
        Redraw = true;
    }
    if (clientLeft != m_Client.left || clientRight != m_Client.right)
    {
        m_Client.left = clientLeft;
        m_Client.right = clientRight;
        Redraw = true;
    }
    // Never rebuilt during a calculation.
    if (busy || !haveList)
        return 0;
    bool activeChanged = false;
    if (shownMap != m_LastActive)
    {
        m_LastActive = shownMap;
        Redraw = true;
        activeChanged = true;
    }
    if (ready.size() != Tabs.size())
        Redraw = true;
    // A reopened project has maps of the same names but not the same maps.
    for (size_t i = 0; i < ready.size() && !Redraw; ++i)
        if (!EqualNoCase(ready[i].Name, Tabs[i].Name) || ready[i].Map != Tabs[i].Map)
            Redraw = true;
    if (!Redraw)
        return 0;

    int layout = 0;
    if (ready.empty() && Count != 0)
    {
        Count = 0;
        layout = -1;
    }
    Tabs.clear();
    TotalWidth = 0;
    int x = kFirstX;
    // Only the shown map's tab is highlighted; none when it has no tab.
    int active = HIT_NONE, l = 0, r = 0;
    // Tabs start at 2, 104, 206 and so on. TotalWidth ends as the last right edge, 306 for three
    // tabs.
    for (size_t j = 0; j < ready.size(); ++j)
    {
        Tabs.push_back(Tab{ready[j].Name, ready[j].Map, x, x + kTabWidth});
        if (shownMap && ready[j].Map == shownMap)
        {
            active = static_cast<int>(j);
            l = x;
            r = x + kTabWidth;
        }
        TotalWidth = std::max(TotalWidth, x + kTabWidth);
        x += kPitch;
    }
    if (Count == 0 && !Tabs.empty())
        layout = 1;
    Count = static_cast<int>(Tabs.size());
    Active = active;

    const int w = m_Client.right;
    // A newly shown map's tab is scrolled into view; otherwise the user's own scrolling is kept.
    // With a width of 300 and the third tab (206 to 306) active, the offset first becomes 8 and
    // then, to clear the arrows, 54, which puts the tab's right edge at 252.
    if (activeChanged)
    {
        if (l - Offset < 0)
            Offset = l - kFirstX;
        else if (w < r - Offset)
            Offset = r - w + 2;
    }
    // A strip that fits has no scroll buttons, so nothing may stay
    // scrolled out of sight; else the active tab is not left under them.
    if (TotalWidth < w)
        Offset = 0;
    else if (activeChanged && w - kScrollArea < r - Offset)
        Offset = r + kScrollArea - w + 2;
    CanScrollLeft = Offset > 0;
    CanScrollRight = w < TotalWidth - Offset;
    return layout;
}

void CTabStrip::TimerScroll(bool buttonHeld)
{
    if (!buttonHeld)
        return;
    const int w = m_Client.right;
    // Scrolling right goes on until the last tab has cleared the arrow area, not just the strip's
    // edge. The arrow flags are not touched here; the raised redraw flag makes Update work them
    // out again.
    if (Hovered == HIT_SCROLL_RIGHT && w - kScrollArea < TotalWidth - Offset)
    {
        Offset += kScrollStep;
        Redraw = true;
    }
    else if (Hovered == HIT_SCROLL_LEFT && Offset > 0)
    {
        Offset = std::max(0, Offset - kScrollStep);
        Redraw = true;
    }
}

bool CTabStrip::PressScroll(int hit)
{
    const int w = m_Client.right;
    if (hit == HIT_SCROLL_RIGHT && w - kScrollArea < TotalWidth - Offset)
        Offset += kScrollStep;
    else if (hit == HIT_SCROLL_LEFT && Offset > 0)
        Offset = std::max(0, Offset - kScrollStep);
    else
        return false;
    Redraw = true;
    return true;
}

int CTabStrip::HitTest(int x, int y) const
{
    if (y < 0 || y > kHeight - 1)
        return HIT_NONE;
    const int w = m_Client.right;
    // The arrow area covers any tab beneath it: a point there that misses both buttons hits
    // nothing rather than the hidden tab.
    if ((CanScrollLeft || CanScrollRight) && w - kScrollArea < x && x < w)
    {
        if (y < 4 || y > 21)
            return HIT_NONE;
        if (w - 21 <= x && x <= w - 4)
            return HIT_SCROLL_RIGHT;
        if (w - 42 <= x && x <= w - 25)
            return HIT_SCROLL_LEFT;
        return HIT_NONE;
    }
    for (size_t i = 0; i < Tabs.size(); ++i)
        if (Tabs[i].Left <= x + Offset && x + Offset <= Tabs[i].Right)
            return static_cast<int>(i);
    return HIT_NONE;
}
