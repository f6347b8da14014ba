/*
 * Fits a part of the map into the window and works out what drawing needs from that fit. CalcZoom
 * derives the zoom, origin and visible rectangles, so the map size, DrawRect and ViewRect must be
 * set first; the coordinate conversions and the buffer plan read its results. The free functions
 * choose the buffer's step, mip levels and render blocks, and StretchBuffer resamples pixels to
 * screen size. Map rows count upwards, screen rows downwards.
 */
#include "ui/view/ViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Log.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"

namespace
{
// Rounds towards zero, not down: 2.9 gives 2 and -0.5 gives 0.
int TruncF(float v)
{
    return static_cast<int>(v);
}
} // namespace

// Takes the smaller of the two scales so that the whole view fits, and centres it. A 100 by 100
// map shown whole in a drawing area of x 0 to 199 and y 0 to 99 gets Zoom = min(2, 1) = 1 and
// OriginX = (100 - 200) / 2 = -50, so MapScrRect runs from x 50 to 149.
void CViewGeometry::CalcZoom()
{
    ScrRect = DrawRect;
    if (MapW <= 0 || MapH <= 0)
        return;
    const int L = ScrRect.left, T = ScrRect.top, R = ScrRect.right, B = ScrRect.bottom;
    // An empty drawing area (the window being laid out, or no taller than
    // the tab strip) shows nothing; the zoom waits for the next size.
    if (R <= L || B <= T)
        return;
    // The view's corners may come in either order and may reach past the map.
    const int x1 = std::max(std::min(ViewRect.x1, ViewRect.x2), 0);
    const int x2 = std::min(std::max(ViewRect.x1, ViewRect.x2), MapW - 1);
    const int y1 = std::max(std::min(ViewRect.y1, ViewRect.y2), 0);
    const int y2 = std::min(std::max(ViewRect.y1, ViewRect.y2), MapH - 1);

    const float sw = static_cast<float>(R - L + 1), sh = static_cast<float>(B - T + 1);
    const float w = static_cast<float>(x2 - x1 + 1), h = static_cast<float>(y2 - y1 + 1);
    Zoom = std::min(sw / w, sh / h);
    // The origin is the map position at screen point 0, 0, so the drawing area's left and top
    // offsets are already taken in here.
    OriginX = (static_cast<float>(x1 + x2 + 1) - sw / Zoom) * 0.5f - static_cast<float>(L) / Zoom;
    OriginY = (sh / Zoom + static_cast<float>(y1 + y2 + 1)) * 0.5f + static_cast<float>(T) / Zoom;

    int m = 0, s = 0;
    // A window edge that lies over the map is used as it is; otherwise the map's own edge is
    // converted to a screen position. The top uses MapH and the bottom row 0, because screen y
    // runs the other way.
    MapScrRect.left = GetMapX(m, L) ? L : (GetScrXEx(s, 0, false), s);
    MapScrRect.top = GetMapY(m, T) ? T : (GetScrYEx(s, MapH, false), s + 1);
    MapScrRect.right = GetMapX(m, R) ? R : (GetScrXEx(s, MapW, false), s - 1);
    MapScrRect.bottom = GetMapY(m, B) ? B : (GetScrYEx(s, 0, false), s);

    // A map less than a screen pixel across in one direction (a long strip
    // shown whole) has no screen pixel inside it there: all of its view is
    // visible in that direction.
    if (MapScrRect.right <= MapScrRect.left)
    {
        VisRect.x1 = x1;
        VisRect.x2 = x2;
    }
    else
    {
        if (!GetMapX(VisRect.x1, MapScrRect.left + 1))
            ReportFailureHeaded("CM4TRView::CalcZoom report", "x1 error");
        if (!GetMapX(VisRect.x2, MapScrRect.right))
            ReportFailureHeaded("CM4TRView::CalcZoom report", "x2 error");
    }
    if (MapScrRect.bottom <= MapScrRect.top)
    {
        VisRect.y1 = y1;
        VisRect.y2 = y2;
    }
    else
    {
        if (!GetMapY(VisRect.y1, MapScrRect.bottom))
            ReportFailureHeaded("CM4TRView::CalcZoom report", "y1 error");
        if (!GetMapY(VisRect.y2, MapScrRect.top + 1))
            ReportFailureHeaded("CM4TRView::CalcZoom report", "y2 error");
    }
    // Cleared at the end of a complete run, so BaseZoom has to set it after its call.
    BaseZoomFlag = false;
}

// VisRect is preset to the whole map because CalcZoom returns early on an empty drawing area;
// BaseZoomFlag is set even then.
bool CViewGeometry::BaseZoom()
{
    ScrRect = DrawRect;
    if (MapW < 2 || MapH < 2)
        return false;
    ViewRect = {0, 0, MapW - 1, MapH - 1};
    VisRect = ViewRect;
    CalcZoom();
    BaseZoomFlag = true;
    return true;
}

void CViewGeometry::SaveViewRect()
{
    SavedViewRect = ViewRect;
    SavedBaseZoom = BaseZoomFlag;
}

// mx is written even when the result is false, so test the result before using mx as a column.
bool CViewGeometry::GetMapX(int& mx, int sx) const
{
    mx = TruncF(static_cast<float>(sx) / Zoom + OriginX);
    return mx >= 0 && mx < MapW;
}

bool CViewGeometry::GetMapY(int& my, int sy) const
{
    my = TruncF(OriginY - static_cast<float>(sy) / Zoom);
    return my >= 0 && my < MapH;
}

// check affects only the return value; sx is set either way and may lie outside the screen
// rectangle.
bool CViewGeometry::GetScrXEx(int& sx, int mx, bool check) const
{
    sx = TruncF((static_cast<float>(mx) - OriginX) * Zoom);
    return !check || (sx >= ScrRect.left && sx <= ScrRect.right);
}

bool CViewGeometry::GetScrYEx(int& sy, int my, bool check) const
{
    sy = TruncF((OriginY - static_cast<float>(my)) * Zoom);
    return !check || (sy >= ScrRect.top && sy <= ScrRect.bottom);
}

// Halves the view around its centre: 0 to 99 has w = 100 and centre 50, which gives 25 to 75. Past
// the zoom limit newRect is left alone.
bool CViewGeometry::ZoomInRect(int displayType, MapRect32& newRect) const
{
    const float limit = displayType == 100 ? 30.0f : 8.0f;
    if (Zoom > limit)
        return false;
    const int w = std::abs(ViewRect.x2 - ViewRect.x1 + 1), h = std::abs(ViewRect.y2 - ViewRect.y1 + 1);
    const int cx = ViewRect.x1 + w / 2, cy = std::min(ViewRect.y1, ViewRect.y2) + h / 2;
    newRect = {std::max(cx - w / 4, 0), std::max(cy - h / 4, 0), std::min(cx + w / 4, MapW - 1),
               std::min(cy + h / 4, MapH - 1)};
    return true;
}

// Doubles the visible part, not ViewRect, around its centre: 40 to 59 has w = 20 and centre 50,
// which gives 30 to 70. The result is the number of sides held at the map's edge, 0 to 4.
int CViewGeometry::ZoomOutRect(MapRect32& newRect) const
{
    const int l = VisRect.x1, b = VisRect.y1, r = VisRect.x2, t = VisRect.y2;
    const int w = std::abs(r - l + 1), h = std::abs(t - b + 1);
    const int cx = l + w / 2, cy = std::min(b, t) + h / 2;
    newRect = {cx - w, cy - h, cx + w, cy + h};
    // A side that reaches the edge counts as held, so that a rectangle
    // touching three edges shows the whole map.
    int held = 0;
    auto holdLow = [&held](int& v) {
        if (v <= 0)
        {
            v = 0;
            ++held;
        }
    };
    auto holdHigh = [&held](int& v, int top) {
        if (v >= top)
        {
            v = top;
            ++held;
        }
    };
    holdLow(newRect.x1);
    holdLow(newRect.y1);
    holdHigh(newRect.x2, MapW - 1);
    holdHigh(newRect.y2, MapH - 1);
    return held;
}

// A value that is absent or can't be read is stored with its default. The limits at the end apply
// only to the returned copy; an out-of-range setting stays stored as it is.
BufferSettings ReadBufferSettings()
{
    BufferSettings s;
    int maxSize = s.MaxSize;
    if (!AppValueExists("Local.UI.View.Buffer.MaxSize") ||
        !GetAppValue("Local.UI.View.Buffer.MaxSize", VarID_int, &maxSize))
        SetAppValue("Local.UI.View.Buffer.MaxSize", VarID_int, &maxSize);
    bool surrounds = s.PrepSurrounds;
    if (!AppValueExists("Local.UI.View.Buffer.PrepSurrounds") ||
        !GetAppValue("Local.UI.View.Buffer.PrepSurrounds", VarID_bool, &surrounds))
        SetAppValue("Local.UI.View.Buffer.PrepSurrounds", VarID_bool, &surrounds);
    float factor = s.PrepSurroundsFactor;
    if (!AppValueExists("Local.UI.View.Buffer.PrepSurroundsFactor") ||
        !GetAppValue("Local.UI.View.Buffer.PrepSurroundsFactor", VarID_float, &factor))
        SetAppValue("Local.UI.View.Buffer.PrepSurroundsFactor", VarID_float, &factor);
    s.MaxSize = std::max(maxSize, 512);
    s.PrepSurrounds = surrounds;
    s.PrepSurroundsFactor = surrounds ? std::max(factor, 1.0f) : 1.0f;
    return s;
}

// Decides whether the current buffer still serves, and the step and map area for a new one. A
// curStep of 0 forces a rebuild.
BufferPlan PlanBuffer(const CViewGeometry& g, const BufferSettings& s, bool rebuild, const MapRect32& cur,
                      int curStep)
{
    BufferPlan plan;
    const int l = g.VisRect.x1, r = g.VisRect.x2;
    const int ylo = std::min(g.VisRect.y1, g.VisRect.y2), yhi = std::max(g.VisRect.y1, g.VisRect.y2);
    const int w = r - l + 1, h = yhi - ylo + 1;
    const bool inside = curStep > 0 && l >= cur.x1 && r <= cur.x2 && ylo >= cur.y1 && yhi <= cur.y2;
    plan.Recreate = rebuild || !inside;

    const int maxSize = std::max(s.MaxSize, 512);
    int step = 1;
    if (g.BaseZoomFlag)
    {
        // The whole map is reduced only to fit the buffer limit, not the window: w = 5000 with
        // maxSize 2048 passes 5000 and 2500 and stops at step 4 with 1250.
        while (w / step > maxSize || h / step > maxSize)
            step *= 2;
    }
    else
    {
        // At least one screen pixel, so that a degenerate screen rectangle
        // cannot keep the step growing.
        const int sw = std::max(std::min(g.MapScrRect.right - g.MapScrRect.left, maxSize), 1);
        const int sh = std::max(std::min(g.MapScrRect.bottom - g.MapScrRect.top, maxSize), 1);
        while (w / step > sw || h / step > sh)
            step *= 2;
    }

    // Half of the extra size goes to each side: w = 200 and a factor of 1.5 add 200 * 0.5 * 0.5 =
    // 50 columns left and right, cut at the map's edges.
    const float e = std::max(s.PrepSurrounds ? s.PrepSurroundsFactor : 1.0f, 1.0f) - 1.0f;
    plan.Rect.x1 = std::max(l - TruncF(static_cast<float>(w) * e * 0.5f), 0);
    plan.Rect.y1 = std::max(ylo - TruncF(static_cast<float>(h) * e * 0.5f), 0);
    plan.Rect.x2 = std::min(r + TruncF(e * static_cast<float>(w) * 0.5f), g.MapW - 1);
    plan.Rect.y2 = std::min(yhi + TruncF(e * static_cast<float>(h) * 0.5f), g.MapH - 1);

    // The added surrounds can push the area past the limit again.
    while ((plan.Rect.x2 - plan.Rect.x1 + 1) / step > maxSize || (plan.Rect.y2 - plan.Rect.y1 + 1) / step > maxSize)
        step *= 2;
    plan.Step = step;
    // A smaller step needs more detail than the buffer holds. A larger one does not force a
    // rebuild, as the finer buffer still serves.
    if (step < curStep)
        plan.Recreate = true;
    return plan;
}

int MipIncrementForType(int mapType)
{
    return mapType == 3 ? 2 : 4;
}

// Finds the largest power of increment not above step: step 8 with increment 4 gives 4, step 16
// gives 16. An increment below 2 would never make m grow, hence the early return.
int MipFactorForStep(int step, int increment)
{
    if (increment < 2)
        return 1;
    int m = 1;
    while (m * increment <= step)
        m *= increment;
    return m;
}

// Starts at the increment but then doubles: a width of 10000 with increment 4 goes 2500, 1250, 625
// and returns 16.
int TopMipDivisor(int mapW, int mapH, int increment)
{
    int divisor = std::max(increment, 1);
    while (mapW / divisor > 1024 || mapH / divisor > 1024)
        divisor *= 2;
    return divisor;
}

// A quarter of the longer side, at least 128: 2000 by 1000 gives 500. A mosaic with smaller tiles
// uses a multiple of the tile edge instead, so tiles of 256 at mip factor 4 give 1024.
int RenderBlockSize(int bw, int bh, bool mosaic, int tileEdge, int mipFactor)
{
    int block = std::max(std::max(bw, bh) / 4, 128);
    if (mosaic && tileEdge > 0 && tileEdge < block)
        block = std::max(mipFactor, 1) * tileEdge;
    return block;
}

// Splits the area along a grid fixed at coordinate 0 and clips the outer blocks: x 100 to 300 with
// block 128 gives 100-127, 128-255 and 256-300. Each pass takes alternate blocks, so blocks of one
// pass never share an edge. Coordinates must not be negative.
std::vector<MapRect32> CheckerboardBlocks(const MapRect32& buf, int block)
{
    std::vector<MapRect32> blocks;
    if (block <= 0 || buf.x2 < buf.x1 || buf.y2 < buf.y1)
        return blocks;
    const int c0 = buf.x1 / block, c1 = buf.x2 / block;
    const int r0 = buf.y1 / block, r1 = buf.y2 / block;
    blocks.reserve(static_cast<size_t>(c1 - c0 + 1) * static_cast<size_t>(r1 - r0 + 1));
    for (int pass = 0; pass < 2; ++pass)
        for (int row = r0; row <= r1; ++row)
            for (int col = c0 + (pass + row) % 2; col <= c1; col += 2)
                blocks.push_back({std::max(col * block, buf.x1), std::max(row * block, buf.y1),
                                  std::min(col * block + block - 1, buf.x2), std::min(row * block + block - 1, buf.y2)});
    return blocks;
}

bool UseHalftone(bool halftoneFlag, int displayType, float zoom)
{
    if (!halftoneFlag)
        return false;
    if (displayType == 200 || displayType == 500)
        return zoom <= 2.0f;
    return zoom <= 3.0f;
}

// Resamples the source to the destination rectangle but computes only the part inside clip. rgb
// gets packed rows of three bytes, top row first, for the area in out; on false rgb is not
// touched, though out may have been written.
bool StretchBuffer(const uint32_t* src, int srcW, int srcH, int dstLeft, int dstTop, int dstW, int dstH,
                   const ScrRect32& clip, bool smooth, std::vector<uint8_t>& rgb, ScrRect32& out)
{
    if (!src || srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0)
        return false;
    // The clip rectangle excludes its right and bottom edges, like a window's
    // client rectangle.
    out.left = std::max(dstLeft, clip.left);
    out.top = std::max(dstTop, clip.top);
    out.right = std::min(dstLeft + dstW, clip.right);
    out.bottom = std::min(dstTop + dstH, clip.bottom);
    if (out.right <= out.left || out.bottom <= out.top)
        return false;
    const int ow = out.right - out.left, oh = out.bottom - out.top;
    rgb.resize(static_cast<size_t>(ow) * static_cast<size_t>(oh) * 3);

    const double fx = static_cast<double>(srcW) / dstW, fy = static_cast<double>(srcH) / dstH;
    auto put = [](uint8_t* p, uint32_t c) {
        p[0] = static_cast<uint8_t>(c & 0xFF);
        p[1] = static_cast<uint8_t>((c >> 8) & 0xFF);
        p[2] = static_cast<uint8_t>((c >> 16) & 0xFF);
    };
    // Source column of each destination column, worked out once.
    std::vector<int> col0(static_cast<size_t>(ow)), col1(static_cast<size_t>(ow));
    std::vector<float> colW(static_cast<size_t>(ow));
    for (int i = 0; i < ow; ++i)
    {
        // The 0.5 samples at pixel centres: 2 source columns on 4 screen columns give u = 0.25,
        // 0.75, 1.25, 1.75, and so columns 0, 0, 1, 1 without smoothing.
        const double u = (out.left + i - dstLeft + 0.5) * fx;
        if (smooth)
        {
            // Blends between column centres, so the same four columns get c = 0, 0.25, 0.75, 1.
            // The clamp repeats the edge column instead of reading outside the row.
            const double c = std::clamp(u - 0.5, 0.0, static_cast<double>(srcW - 1));
            col0[i] = static_cast<int>(c);
            col1[i] = std::min(col0[i] + 1, srcW - 1);
            colW[i] = static_cast<float>(c - col0[i]);
        }
        else
            col0[i] = std::min(static_cast<int>(u), srcW - 1);
    }
    uint8_t* p = rgb.data();
    for (int j = 0; j < oh; ++j)
    {
        // Distance from the top of the destination counts down from the
        // buffer's last row: row 0 ends at the bottom.
        const double v = (out.top + j - dstTop + 0.5) * fy;
        if (!smooth)
        {
            const int row = srcH - 1 - std::min(static_cast<int>(v), srcH - 1);
            const uint32_t* line = src + static_cast<size_t>(row) * srcW;
            for (int i = 0; i < ow; ++i, p += 3)
                put(p, line[col0[i]]);
            continue;
        }
        const double c = std::clamp(v - 0.5, 0.0, static_cast<double>(srcH - 1));
        const int t0 = static_cast<int>(c), t1 = std::min(t0 + 1, srcH - 1);
        const float wy = static_cast<float>(c - t0);
        const uint32_t* l0 = src + static_cast<size_t>(srcH - 1 - t0) * srcW;
        const uint32_t* l1 = src + static_cast<size_t>(srcH - 1 - t1) * srcW;
        for (int i = 0; i < ow; ++i, p += 3)
        {
            const float wx = colW[i];
            for (int ch = 0; ch < 3; ++ch)
            {
                const int sh = ch * 8;
                auto at = [sh](const uint32_t* line, int x) { return static_cast<float>((line[x] >> sh) & 0xFF); };
                const float top = at(l0, col0[i]) * (1 - wx) + at(l0, col1[i]) * wx;
                const float bot = at(l1, col0[i]) * (1 - wx) + at(l1, col1[i]) * wx;
                // The added 0.5 rounds to nearest, as the cast cuts off the fraction.
                p[ch] = static_cast<uint8_t>(std::clamp(top * (1 - wy) + bot * wy + 0.5f, 0.0f, 255.0f));
            }
        }
    }
    return true;
}
