#pragma once
// Merging an overlay into a height field row by row through the field's own
// storage (HFTileSpans), optionally only the part inside a rectangle, so that
// a pass can split the field into tiles and merge every overlay touching a
// tile into that tile alone, in the overlays' order, on one worker per tile:
// each pixel then sees the same operations in the same order as a merge of
// the whole overlays one after another.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "calc/heightfield/HFTileSpans.h"

class CMapWrap;

// Where an overlay lies on a height field.
struct OverlayPlace
{
    int64_t X0 = 0; // the field's column (row) of the overlay's column (row) 0
    int64_t Y0 = 0;
    int Nx = 0;     // the overlay's size
    int Ny = 0;
    int Width = 0;  // the field's size
    int Height = 0;
    bool Wrap = false;
};

// The overlay of nx x ny pixels centred on (xpos, ypos) of the field.
OverlayPlace calc_PlaceOverlay(const CMapWrap& hf, int nx, int ny, int xpos, int ypos);

// A rectangle of field pixels, half-open.
struct PixelRect
{
    int X1 = 0;
    int X2 = 0;
    int Y1 = 0;
    int Y2 = 0;
};

// The rows of an overlay as floats: straight from a height field in RAM,
// else gathered from each pixel's first four bytes (a shorter pixel padded
// with zeros).
class OverlayRows
{
public:
    explicit OverlayRows(CMapWrap& overlay);
    // Row i; null after a reported failure. Valid until the next call.
    const float* Row(int i);

private:
    CMapWrap& m_Map;
    bool m_Direct = false;
    std::vector<float> m_Gathered;
};

// h + v x Z: the added overlay, one expression wherever it is applied.
struct OverlayAdd
{
    float Z;
    float operator()(float h, float v) const { return h + v * Z; }
};

inline int64_t calc_WrapInto(int64_t v, int n)
{
    v %= n;
    return v < 0 ? v + n : v;
}

// The runs of a row of n overlay pixels whose column 0 lands on field column
// x0: fn(overlay column, field column, length), in overlay order. A wrapping
// row goes round (more than once for an overlay wider than the map); a plain
// one is cut at the edges.
template <typename Fn>
bool calc_ForOverlayRuns(int64_t x0, int n, int width, bool wrap, Fn&& fn)
{
    if (!wrap)
    {
        const int64_t lo = std::max<int64_t>(0, -x0);
        const int64_t hi = std::min<int64_t>(n, width - x0);
        return lo >= hi || fn(static_cast<int>(lo), x0 + lo, static_cast<int>(hi - lo));
    }
    for (int j = 0; j < n;)
    {
        const int64_t x = calc_WrapInto(x0 + j, width);
        const int len = static_cast<int>(std::min<int64_t>(n - j, width - x));
        if (!fn(j, x, len))
            return false;
        j += len;
    }
    return true;
}

// The field row of overlay row i; false when a plain field has none there.
inline bool calc_OverlayFieldRow(const OverlayPlace& p, int i, int& row)
{
    const int64_t y = p.Wrap ? calc_WrapInto(p.Y0 + i, p.Height) : p.Y0 + i;
    if (y < 0 || y >= p.Height)
        return false;
    row = static_cast<int>(y);
    return true;
}

// altitude = op(altitude, overlay value) over the overlay's pixels that land
// inside clip, rows outer, columns inner. Rows: OverlayRows, or anything with
// its Row(i). False after a reported failure.
template <typename Rows, typename Op>
bool calc_MergeOverlayRows(HFTileSpans& hf, Rows& overlay, const OverlayPlace& p, const PixelRect& clip, Op op)
{
    for (int i = 0; i < p.Ny; ++i)
    {
        int row = 0;
        if (!calc_OverlayFieldRow(p, i, row) || row < clip.Y1 || row >= clip.Y2)
            continue;
        const float* src = overlay.Row(i);
        if (!src)
            return false;
        const bool ok = calc_ForOverlayRuns(p.X0, p.Nx, p.Width, p.Wrap, [&](int j, int64_t x, int len) {
            int64_t lo = std::max<int64_t>(x, clip.X1);
            const int64_t hi = std::min<int64_t>(x + len, clip.X2);
            while (lo < hi)
            {
                int count = 0;
                float* dst = hf.Span(static_cast<int>(lo), row, true, count);
                if (!dst)
                    return false;
                const int n = static_cast<int>(std::min<int64_t>(count, hi - lo));
                const float* v = src + j + (lo - x);
                for (int k = 0; k < n; ++k)
                    dst[k] = op(dst[k], v[k]);
                lo += n;
            }
            return true;
        });
        if (!ok)
            return false;
    }
    return true;
}
