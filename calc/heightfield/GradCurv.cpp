/*
 * Turns a height field into slope and curvature maps. Two calculations stand side by side: one
 * compares the means of three windows a baseline apart, the other takes the difference of the two
 * neighbours of a pixel. Both check and prepare the output, take the busy flags, cut the area into
 * pieces for the workers, then give the flags back and mark the output ready. Within a piece,
 * pixels far enough from the border go through fast loops over rows in RAM, the others one at a
 * time. Both routes must give the same bits, so a change to one formula or summing order needs the
 * same change in its twin.
 */
#include "calc/heightfield/GradCurv.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/CalcTileJob.h"
#include "calc/CalcWrapper.h"
#include "calc/MapChecks.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"

namespace
{
constexpr const char* kGradCurv = "calc_HF_CalcGradAndCurv";
constexpr const char* kCurv = "calc_HF_CalcCurv";
constexpr const char* kGrad = "calc_HF_CalcGrad";
constexpr const char* kKernel = "CalcCurvKernel";
constexpr int kBandRows = 16; // rows per piece of a map in RAM

// --- Slopes in degrees ------------------------------------------------------------------------

// The arc tangent of Cephes' single precision, four lanes at a time: |x|
// reduced to [0, tan(pi/8)] through atan(x) = pi/2 + atan(-1/x) above
// tan(3pi/8) and pi/4 + atan((x-1)/(x+1)) above tan(pi/8), then an odd
// polynomial, and the sign put back. One value goes through lane 0, so a
// pixel gets the same bits on every path.
using V4f = float __attribute__((vector_size(16)));
using V4i = int32_t __attribute__((vector_size(16)));

// The two limits between the three ranges of the arc tangent, then pi/2 and pi/4 as the offsets of
// the upper two, then the polynomial's coefficients from the highest power down.
constexpr float kTan3Pi8 = 2.414213562373095f;
constexpr float kTanPi8 = 0.4142135623730950f;
constexpr float kPi2 = 1.5707963267948966f;
constexpr float kPi4 = 0.7853981633974483f;
constexpr float kP0 = 8.05374449538e-2f;
constexpr float kP1 = -1.38776856032e-1f;
constexpr float kP2 = 1.99777106478e-1f;
constexpr float kP3 = -3.33329491539e-1f;

// Picks per lane without a branch. The mask must be all ones or all zeros in a lane, which is what
// a vector comparison gives; any other mask would mix the bits of the two values.
inline V4f Select(V4i mask, V4f yes, V4f no)
{
    return reinterpret_cast<V4f>((reinterpret_cast<V4i>(yes) & mask) | (reinterpret_cast<V4i>(no) & ~mask));
}

// Turns slopes (rise over run) into angles. A slope of 1 lies between the two limits, so t = (1 -
// 1) / (1 + 1) = 0, base = pi/4 and the result is a hair above 45, because the divisor 3.14159 is
// slightly less than pi.
inline V4f SlopeDegrees4(V4f x)
{
    const V4i bits = reinterpret_cast<V4i>(x);
    // The sign bit is taken off here and put back by the last line, so the reduction only deals
    // with values of 0 and above, and a slope and its negative give angles that differ in nothing
    // but the sign.
    const V4i sign = bits & static_cast<int32_t>(0x80000000u);
    const V4f a = reinterpret_cast<V4f>(bits & 0x7fffffff);
    const V4f zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const V4i big = a > zero + kTan3Pi8;
    const V4i mid = (a > zero + kTanPi8) & ~big;
    // All three reductions are worked out in every lane and the masks keep one. A slope of 0 makes
    // -1 / a infinite, but that lane is neither big nor mid and takes a itself.
    const V4f t = Select(big, -1.0f / a, Select(mid, (a - 1.0f) / (a + 1.0f), a));
    const V4f base = Select(big, zero + kPi2, Select(mid, zero + kPi4, zero));
    const V4f z = t * t;
    const V4f r = base + ((((kP0 * z + kP1) * z + kP2) * z + kP3) * z * t + t);
    // Degrees as the maps always had them: pi taken as 3.14159.
    return reinterpret_cast<V4f>(reinterpret_cast<V4i>(r) | sign) / 3.14159f * 180.0f;
}
} // namespace

float GradCurv_SlopeDegrees(float slope)
{
    const V4f v = {slope, 0.0f, 0.0f, 0.0f};
    return SlopeDegrees4(v)[0];
}

// Converts in place. Ten values go as two groups of four and two single ones; since a single value
// takes the same path in lane 0, the split does not show in the results.
void GradCurv_SlopeDegrees(float* values, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        V4f v;
        // Copied through memcpy because the values may start at any float, such as the first
        // interior pixel of a row, and need not be aligned for a vector.
        std::memcpy(&v, values + i, sizeof(v));
        v = SlopeDegrees4(v);
        std::memcpy(values + i, &v, sizeof(v));
    }
    for (; i < n; ++i)
        values[i] = GradCurv_SlopeDegrees(values[i]);
}

namespace
{
// --- Windows and the per-pixel rule ----------------------------------------------------------

struct Window
{
    // The mean altitude, the number of pixels read and their mean coordinate. A full window has
    // its centre as Pos; one cut by the border moves inwards: -1..1 on a map without wrap reads
    // pixels 0 and 1, so Count is 2 and Pos 0.5. With Ok false nothing could be read and the rest
    // stays 0.
    float Mean = 0.0f;
    int Count = 0;
    float Pos = 0.0f;
    bool Ok = false;
};

// The mean over c1..c2 of what get(c, value) could read. The altitudes are
// summed from c1 upwards, as the row pass of the interior does, so that both
// give the same bits.
template <typename Get>
Window WindowMean(int c1, int c2, Get&& get)
{
    Window w;
    float sum = 0.0f;
    int64_t posSum = 0;
    for (int c = c1; c <= c2; ++c)
    {
        float v = 0.0f;
        if (!get(c, v))
            continue;
        sum += v;
        // The position is summed as asked for, not as wrapped: across the seam of a wrapping map
        // -1 still counts as -1, so the distances between windows stay right.
        posSum += c;
        ++w.Count;
    }
    // Without this an empty range, or one wholly outside a map without wrap, would divide by 0.
    if (w.Count == 0)
        return w;
    w.Mean = sum / static_cast<float>(w.Count);
    w.Pos = static_cast<float>(static_cast<double>(posSum) / w.Count);
    w.Ok = true;
    return w;
}

// The slopes of one axis from its three windows.
struct Axis
{
    float Slope = 0.0f;  // the weighted mean of the backward and forward slopes
    float Curv = 0.0f;   // (backward - forward) over the outer windows' distance
    int CurvWeight = 0;  // 0: no curvature term
};

// Example with width 1, baseline 1 and scale 1: altitudes 0, 1, 4 give back = 1, fore = 3, Slope =
// 2 and Curv = (1 - 3) / 2 = -1. So a hollow has negative curvature and a crest positive. At a
// border without wrap one side may be missing; the slope is then that of the other side alone.
inline Axis AxisSlopes(const Window& l, const Window& c, const Window& r, float scale, int iw)
{
    float back = 0.0f;
    float backW = 0.0f;
    float fore = 0.0f;
    float foreW = 0.0f;
    if (l.Ok && c.Pos - l.Pos > 0.0f)
    {
        back = (c.Mean - l.Mean) / ((c.Pos - l.Pos) * scale);
        // A slope counts by the smaller of its two windows as a share of a full one. With width 5
        // and a left window cut to 2 pixels, backW is 2 / 5 = 0.4 against 1 for a full right side,
        // and the slope becomes (fore + 0.4 x back) / 1.4.
        backW = static_cast<float>(std::min(l.Count, c.Count)) / static_cast<float>(iw);
    }
    if (r.Ok && r.Pos - c.Pos > 0.0f)
    {
        fore = (r.Mean - c.Mean) / ((r.Pos - c.Pos) * scale);
        foreW = static_cast<float>(std::min(r.Count, c.Count)) / static_cast<float>(iw);
    }
    Axis a;
    if (foreW + backW > 0.0f)
        a.Slope = (foreW * fore + backW * back) / (foreW + backW);
    // Curvature needs a slope on both sides. With one window missing the weight stays 0, which
    // tells CurvatureOf to leave this axis out rather than count it as flat.
    if (l.Ok && r.Ok)
    {
        a.Curv = (back - fore) / (r.Pos - l.Pos);
        a.CurvWeight = std::min({l.Count, c.Count, r.Count});
    }
    return a;
}

// The gradient from the two slope components, as the flags ask.
inline float GradientOf(float gx, float gy, uint32_t flags)
{
    // This only shows when one axis is switched off: the root of the squares below is never
    // negative anyway, while a single axis keeps its sign.
    if (flags & GRADCURV_ABS)
    {
        gx = std::fabs(gx);
        gy = std::fabs(gy);
    }
    float g = 0.0f;
    // With one axis off the result is the signed slope along the other, so ground falling towards
    // higher x gives a negative value. With both off neither branch fits and g stays 0.
    const uint32_t axes = flags & (GRADCURV_NO_X | GRADCURV_NO_Y);
    if (axes == 0)
        g = std::sqrt(gx * gx + gy * gy);
    else if (axes == GRADCURV_NO_X)
        g = gy;
    else if (axes == GRADCURV_NO_Y)
        g = gx;
    // The angle comes last, since it belongs to the combined slope: the angles of the two
    // components cannot be joined by the root.
    if (flags & GRADCURV_DEGREES)
        g = GradCurv_SlopeDegrees(g);
    return g;
}

// Joins the axes by the pixels behind each. If x has weight 3 and y has lost an outer window
// (weight 0), the result is x alone; with both at 0, as in a corner without wrap at width 1, it is
// 0.
inline float CurvatureOf(const Axis& x, const Axis& y)
{
    const int weight = x.CurvWeight + y.CurvWeight;
    if (weight == 0)
        return 0.0f;
    return (static_cast<float>(x.CurvWeight) * x.Curv + static_cast<float>(y.CurvWeight) * y.Curv) /
           static_cast<float>(weight);
}

// The settings of one run. A pixel's windows reach Baseline + Half to either side: width 5 and
// baseline 7 give Half = 2 and a reach of 9. Baseline must be no less than Width(), which
// calc_HF_CalcGradAndCurv checks before it fills this in.
struct KernelParams
{
    float Scale = 1.0f;
    int Half = 0;     // (IW - 1) / 2
    int Baseline = 1;
    bool WantGrad = false;
    bool WantCurv = false;
    uint32_t Flags = 0;
    int Width() const { return 2 * Half + 1; }
};

// The altitudes of the input: straight from its rows in RAM, else through
// pixel access. Without wrap a position outside cannot be read.
class Reader
{
public:
    explicit Reader(CMapWrap& map) : m_Map(map), m_W(map.GetWidth()), m_H(map.GetHeight())
    {
        // The row addresses are taken once and kept, so the map's rows must stay where they are
        // for as long as the reader is in use.
        if (!map.IsMosaic() && map.GetAllocMode() == MAPALLOC_RAM)
        {
            m_Rows.resize(static_cast<size_t>(m_H));
            for (int y = 0; y < m_H; ++y)
            {
                m_Rows[static_cast<size_t>(y)] = reinterpret_cast<const float*>(map.GetLinePtr(y));
                // One missing row empties the whole table. Direct() is then false and every read
                // goes through pixel access, so a half-filled table is never used.
                if (!m_Rows[static_cast<size_t>(y)])
                {
                    m_Rows.clear();
                    break;
                }
            }
        }
    }
    bool Direct() const { return !m_Rows.empty(); }
    const float* Row(int y) const { return m_Rows[static_cast<size_t>(y)]; }
    int Width() const { return m_W; }
    int Height() const { return m_H; }

    bool Get(int x, int y, float& v) const
    {
        if (!Direct())
            return m_Map.GetPixel(x, y, &v);
        // x and y are copies, so wrapping them here leaves the caller's positions alone;
        // WindowMean relies on that for its mean position.
        if (!m_Map.WrapCoords(x, y))
            return false;
        v = m_Rows[static_cast<size_t>(y)][x];
        return true;
    }

private:
    CMapWrap& m_Map;
    std::vector<const float*> m_Rows;
    int m_W;
    int m_H;
};

// The rule at one pixel with every window read through the reader (borders,
// wrap and mosaics).
bool CalcCurvKernel(const Reader& in, int x, int y, const KernelParams& p, float& grad, float& curv)
{
    // Builds three windows per axis and hands them to AxisSlopes. Only an unreadable centre window
    // is a failure; a missing outer one is left to the weights.
    const int h = p.Half;
    const int b = p.Baseline;
    // The slopes along one axis around position at, get reading along it.
    const auto axisAt = [&](int at, const auto& get, const char* failure, Axis& out)
    {
        const Window c = WindowMean(at - h, at + h, get);
        if (!c.Ok)
            return ReportFailure(kKernel, failure);
        out = AxisSlopes(WindowMean(at - b - h, at - b + h, get), c, WindowMean(at + b - h, at + b + h, get),
                         p.Scale, p.Width());
        return true;
    };
    // An axis that is switched off keeps these defaults: slope 0 and curvature weight 0, so it
    // adds nothing to either result.
    Axis ax;
    Axis ay;
    if (!(p.Flags & GRADCURV_NO_X) &&
        !axisAt(
            x, [&](int c, float& v) { return in.Get(c, y, v); }, "cannot get centre height (x case)", ax))
        return false;
    if (!(p.Flags & GRADCURV_NO_Y) &&
        !axisAt(
            y, [&](int c, float& v) { return in.Get(x, c, v); }, "cannot get centre height (y case)", ay))
        return false;
    grad = p.WantGrad ? GradientOf(ax.Slope, ay.Slope, p.Flags) : 0.0f;
    curv = p.WantCurv ? CurvatureOf(ax, ay) : 0.0f;
    return true;
}

// An output written straight into its rows in RAM, else through pixel access.
struct Writer
{
    CMapWrap* Map = nullptr;
    // Worked out once from the map's storage as it is at that moment, so the output must already
    // be initialised when the writer is made. Maps with mip levels go through SetPixel.
    bool Direct = false;

    explicit Writer(CMapWrap* map)
        : Map(map),
          Direct(map && !map->IsMosaic() && map->GetAllocMode() == MAPALLOC_RAM && !map->GetMipMapsEnabled())
    {
    }
    // Null has two meanings: pixel access is to be used, or a direct row could not be had. Callers
    // tell them apart by Direct.
    float* Row(int y) const { return Direct ? reinterpret_cast<float*>(Map->GetLinePtr(y)) : nullptr; }
    bool Set(float* row, int x, int y, float v) const
    {
        if (row)
        {
            row[x] = v;
            return true;
        }
        return Map->SetPixel(x, y, &v);
    }
};

// One run of calc_HF_CalcGradAndCurv, shared by the workers.
struct GradCurvRun
{
    CMapGroup& Group;
    Reader In;
    // A writer whose Map is null stands for an output that was not asked for; Row tests Map before
    // each use.
    Writer Grad;
    Writer Curv;
    KernelParams P;
    std::vector<rect32> Pieces;
    bool ShowProgress = false;
    uint64_t Total = 0;
    std::atomic<uint64_t> Done{0};

    GradCurvRun(CMapGroup& group, CMapWrap& in, CMapWrap* grad, CMapWrap* curv)
        : Group(group), In(in), Grad(grad), Curv(curv)
    {
    }

    // Window sums of the rows in RAM, for the pixels whose windows all lie
    // inside the map: one pass per row, in an order the compiler vectorises.
    struct Sums
    {
        // Window sums, then slopes and curvatures per axis, then finished values for an output
        // without direct rows. All are indexed by the map's own x, not from the start of the
        // piece, hence their length of a full row.
        std::vector<float> H, Up, Mid, Down, GX, GY, CX, CY, Out;
    };

    bool Stop(int rowPixels)
    {
        if (!ShowProgress)
            return Group.Calc().IsAborted();
        // fetch_add gives the count before the addition, so the row is added again: with 1000
        // pixels done and a row of 100 the progress gets 1100. Rows finishing at once on several
        // workers each get their own total.
        const uint64_t done = Done.fetch_add(static_cast<uint64_t>(rowPixels)) + static_cast<uint64_t>(rowPixels);
        return !Group.Calc().SetProgress(done, Total);
    }

    // Handles pixels x1..x2 of a row in three stretches: left edge through the kernel, interior
    // through the buffers, right edge through the kernel. False means a failed read or write and
    // ends the piece.
    bool Row(int y, int x1, int x2, Sums& s)
    {
        float* gRow = Grad.Map ? Grad.Row(y) : nullptr;
        float* cRow = Curv.Map ? Curv.Row(y) : nullptr;
        // A direct output without its row is a failure here; going on with a null row would
        // quietly switch to the pixel setter.
        if ((Grad.Map && Grad.Direct && !gRow) || (Curv.Map && Curv.Direct && !cRow))
            return false;
        const int w = In.Width();
        const int h = P.Half;
        const int b = P.Baseline;
        const int reach = b + h;
        const bool useX = !(P.Flags & GRADCURV_NO_X);
        const bool useY = !(P.Flags & GRADCURV_NO_Y);
        // The interior: every window of the pixel lies inside the map.
        int ix1 = x1;
        int ix2 = x2;
        // With width 5 and baseline 5 the reach is 7, so on a map 100 wide the interior is 7..92.
        // With the x axis off nothing is read sideways and the whole stretch counts as interior.
        if (useX)
        {
            ix1 = std::max(x1, reach);
            ix2 = std::min(x2, w - 1 - reach);
        }
        // Empties the interior when the input has no direct rows or the vertical windows would
        // leave the map. With ix2 = ix1 - 1 the two edge loops meet without a gap and take the
        // whole stretch.
        if (!In.Direct() || (useY && (y < reach || y > In.Height() - 1 - reach)))
            ix2 = ix1 - 1;
        const auto edge = [&](int x) {
            float g = 0.0f;
            float c = 0.0f;
            if (!CalcCurvKernel(In, x, y, P, g, c))
                return false;
            return (!Grad.Map || Grad.Set(gRow, x, y, g)) && (!Curv.Map || Curv.Set(cRow, x, y, c));
        };
        for (int x = x1; x <= std::min(x2, ix1 - 1); ++x)
            if (!edge(x))
                return false;
        if (ix1 <= ix2)
        {
            const float n = static_cast<float>(P.Width());
            if (useX)
            {
                // H[x] = the window sum centred on x, for x in ix1 - b .. ix2 + b.
                const float* row = In.Row(y);
                // The outer windows are centred b pixels to either side, so their sums are needed
                // beyond the interior. The reads below span ix1 - reach to ix2 + reach, which the
                // limits set above keep inside the row.
                const int lo = ix1 - b;
                const int hi = ix2 + b;
                float* sum = s.H.data();
                for (int x = lo; x <= hi; ++x)
                    sum[x] = 0.0f;
                // k must rise from -h to h: each sum then adds its altitudes from left to right as
                // WindowMean does. Another order may round differently and leave a visible or
                // measurable step where the edge pixels begin.
                for (int k = -h; k <= h; ++k)
                    for (int x = lo; x <= hi; ++x)
                        sum[x] += row[x + k];
            }
            if (useY)
            {
                float* up = s.Up.data();
                float* mid = s.Mid.data();
                float* down = s.Down.data();
                for (int x = ix1; x <= ix2; ++x)
                    up[x] = mid[x] = down[x] = 0.0f;
                // The same for the columns, from the top down. The rows read span y - reach to y +
                // reach, which the test on y above has kept inside the map.
                for (int k = -h; k <= h; ++k)
                {
                    const float* ru = In.Row(y - b + k);
                    const float* rm = In.Row(y + k);
                    const float* rd = In.Row(y + b + k);
                    for (int x = ix1; x <= ix2; ++x)
                    {
                        up[x] += ru[x];
                        mid[x] += rm[x];
                        down[x] += rd[x];
                    }
                }
            }
            // Full windows: both weights 1, the centres exactly b apart. The
            // formulas are AxisSlopes and CurvatureOf with those values put
            // in, so that they give the same bits without a branch.
            const float posB = static_cast<float>(b);
            const float run = posB * P.Scale;
            const float span = 2.0f * posB;
            // A full window's weight is its pixel count, as CurvWeight would be; an axis that is
            // off weighs 0. With both off the sum is 0, which the curvature loop below tests
            // before it divides.
            const float wx = useX ? n : 0.0f;
            const float wy = useY ? n : 0.0f;
            const float weight = static_cast<float>((useX ? P.Width() : 0) + (useY ? P.Width() : 0));
            float* gx = s.GX.data();
            float* gy = s.GY.data();
            float* cx = s.CX.data();
            float* cy = s.CY.data();
            // One simple loop per axis and output, for the vectoriser.
            const auto axis = [&](const float* lo, const float* mid, const float* hi, float* g, float* c, int shift) {
                // Along x the three windows are one array read at x - b, x and x + b; along y they
                // are three arrays read at the same x, with shift 0.
                for (int x = ix1; x <= ix2; ++x)
                {
                    const float l = lo[x - shift] / n;
                    const float m = mid[x] / n;
                    const float r = hi[x + shift] / n;
                    const float back = (m - l) / run;
                    const float fore = (r - m) / run;
                    g[x] = (fore + back) / 2.0f;
                    c[x] = (back - fore) / span;
                }
            };
            const auto zero = [&](float* g, float* c) {
                for (int x = ix1; x <= ix2; ++x)
                    g[x] = c[x] = 0.0f;
            };
            if (useX)
                axis(s.H.data(), s.H.data(), s.H.data(), gx, cx, b);
            else
                zero(gx, cx);
            if (useY)
                axis(s.Up.data(), s.Mid.data(), s.Down.data(), gy, cy, 0);
            else
                zero(gy, cy);
            if (Grad.Map)
            {
                // Without a direct row the values are gathered in Out and then set one by one. The
                // curvature can use Out again afterwards, because the gradient has left it by
                // then.
                float* out = gRow ? gRow : s.Out.data();
                if (P.Flags == 0)
                {
                    for (int x = ix1; x <= ix2; ++x)
                        out[x] = std::sqrt(gx[x] * gx[x] + gy[x] * gy[x]);
                }
                else
                {
                    // The angle is held back from GradientOf and done for the whole stretch in one
                    // call, four at a time, with the same bits as pixel by pixel.
                    const uint32_t slopeFlags = P.Flags & ~uint32_t{GRADCURV_DEGREES};
                    for (int x = ix1; x <= ix2; ++x)
                        out[x] = GradientOf(gx[x], gy[x], slopeFlags);
                    if (P.Flags & GRADCURV_DEGREES)
                        GradCurv_SlopeDegrees(out + ix1, static_cast<size_t>(ix2 - ix1 + 1));
                }
                if (!gRow)
                    for (int x = ix1; x <= ix2; ++x)
                        if (!Grad.Set(nullptr, x, y, out[x]))
                            return false;
            }
            if (Curv.Map)
            {
                float* out = cRow ? cRow : s.Out.data();
                for (int x = ix1; x <= ix2; ++x)
                    out[x] = weight != 0.0f ? (wx * cx[x] + wy * cy[x]) / weight : 0.0f;
                if (!cRow)
                    for (int x = ix1; x <= ix2; ++x)
                        if (!Curv.Set(nullptr, x, y, out[x]))
                            return false;
            }
        }
        // Starts after the interior, but not before x1, as a piece may lie wholly to the right of
        // it. Where the map is narrower than the windows need, this loop and the left one may
        // share pixels, which get the same value twice.
        for (int x = std::max(x1, ix2 + 1); x <= x2; ++x)
            if (!edge(x))
                return false;
        return true;
    }

    // Row buffers, one set per worker, made once per run on the calling
    // thread: made per piece on the workers they cost more than the rows.
    struct Scratch
    {
        Sums S;
        std::atomic<bool> InUse{false};
    };
    std::vector<std::unique_ptr<Scratch>> Scratches;

    std::unique_ptr<Scratch> NewScratch() const
    {
        auto p = std::make_unique<Scratch>();
        // Without direct input rows the interior is always empty, so the buffers are never touched
        // and can have length 0.
        const size_t w = In.Direct() ? static_cast<size_t>(In.Width()) : 0;
        for (std::vector<float>* v :
             {&p->S.H, &p->S.Up, &p->S.Mid, &p->S.Down, &p->S.GX, &p->S.GY, &p->S.CX, &p->S.CY, &p->S.Out})
            v->resize(w);
        return p;
    }

    void MakeScratch(int workers)
    {
        for (int i = 0; i < workers; ++i)
            Scratches.push_back(NewScratch());
    }

    bool RunPiece(int index)
    {
        const rect32& r = Pieces[static_cast<size_t>(index)];
        // No more pieces run at once than there are workers, so one is
        // free, unless the worker count was changed meanwhile.
        Scratch* pScratch = nullptr;
        // exchange sets the mark and tells whether it was set before in one step, so two workers
        // cannot take the same buffers.
        for (auto& p : Scratches)
            if (!p->InUse.exchange(true))
            {
                pScratch = p.get();
                break;
            }
        std::unique_ptr<Scratch> own;
        if (!pScratch)
        {
            own = NewScratch();
            pScratch = own.get();
        }
        bool ok = true;
        for (int y = r.y1; y <= r.y2 && ok; ++y)
            ok = Row(y, r.x1, r.x2, pScratch->S) && !Stop(r.x2 - r.x1 + 1);
        // Reached after a failure or an abort as well, since the row loop ends through ok and not
        // through a return; the set is free again for the next piece.
        pScratch->InUse.store(false);
        return ok;
    }

    // Bands of rows of a map in RAM; the tiles of a mosaic, so that a worker
    // stays within the tiles it has loaded.
    void ListPieces(CMapWrap& in, const rect32& r)
    {
        // Piece limits include both ends. Rows 0..99 of a map in RAM make seven bands, 0..15 up to
        // 96..99. On a mosaic with tiles of 512, columns 100..700 split into 100..511 and
        // 512..700, so no piece crosses a tile edge.
        const int tile = in.IsMosaic() ? in.GetMosaicTileSize() : 0;
        if (tile <= 0)
        {
            for (int y = r.y1; y <= r.y2; y += kBandRows)
                Pieces.push_back(rect32{r.x1, r.x2, y, std::min(y + kBandRows - 1, r.y2)});
            return;
        }
        for (int ty = r.y1 / tile; ty <= r.y2 / tile; ++ty)
            for (int tx = r.x1 / tile; tx <= r.x2 / tile; ++tx)
                Pieces.push_back(rect32{std::max(r.x1, tx * tile), std::min(r.x2, tx * tile + tile - 1),
                                        std::max(r.y1, ty * tile), std::min(r.y2, ty * tile + tile - 1)});
    }
};

// Frees an output that does not fit the input and creates it anew.
bool PrepareOutput(CMapWrap& out, CMapWrap& in, const char* which)
{
    // A map of another type is dropped without a word; a height field of the wrong size or tile
    // size is dropped with a warning. Whatever the output held is lost in these cases.
    if (out.IsInitialised() && !out.IsMapType(MAPTYPE_HF))
        out.FreeMap(false);
    if (out.IsInitialised() && (out.GetWidth() != in.GetWidth() || out.GetHeight() != in.GetHeight()))
    {
        ReportWarningFailure(kGradCurv, std::string("map size mistmach for ") + which + " map");
        out.FreeMap(false);
    }
    if (out.IsInitialised() && in.IsMosaic() && out.GetMosaicTileSize() != in.GetMosaicTileSize())
    {
        ReportWarningFailure(kGradCurv, std::string("tile size mistmach for ") + which + " map");
        out.FreeMap(false);
    }
    // An output that is still initialised is kept with its pixels, which matters when only a
    // rectangle is calculated: the rest of the map stays as it was. The fit is tested again in
    // case the map is still there after being freed.
    if (out.IsInitialised())
        return out.IsMapType(MAPTYPE_HF) && out.GetWidth() == in.GetWidth() && out.GetHeight() == in.GetHeight();
    return out.InitMap2(in.GetWidth(), in.GetHeight(), MAPTYPE_HF, in.GetHorizScale(), in.GetWrapFlag(), 0,
                        in.IsMosaic() ? in.GetMosaicTileSize() : 0);
}

// Called only once all pieces have succeeded, so an aborted or failed run does not mark the output
// as ready.
bool ReadyOutput(CMapWrap& out, bool direct)
{
    if (direct)
        out.ResetMinMaxAlt(); // rows written past the pixel setter
    out.SetMapFlag(MAPFLAG_READY, true);
    out.SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}
} // namespace

namespace
{
// The window mean along one line of a height field, read(c, v) giving
// the value at c; the mean, count and position go where asked for.
template <typename Read>
bool LineMean(const CMapWrap* pMap, int c1, int c2, Read&& read, float* pMean, int* pCount, float* pPos)
{
    // An unusable map gives false and leaves the outputs untouched. A range in which nothing could
    // be read, or with c1 above c2, also gives false but sets the outputs to 0.
    if (!pMap || !pMap->IsInitialisedAs(MAPTYPE_HF))
        return false;
    const Window w = WindowMean(c1, c2, read);
    if (pMean)
        *pMean = w.Mean;
    if (pCount)
        *pCount = w.Count;
    if (pPos)
        *pPos = w.Pos;
    return w.Ok;
}
} // namespace

bool CalcLineMeanX(CMapWrap* pMap, int x1, int x2, int y, float* pMean, int* pCount, float* pPos)
{
    return LineMean(
        pMap, x1, x2, [&](int c, float& v) { return pMap->GetPixel(c, y, &v); }, pMean, pCount, pPos);
}

bool CalcLineMeanY(CMapWrap* pMap, int y1, int y2, int x, float* pMean, int* pCount, float* pPos)
{
    return LineMean(
        pMap, y1, y2, [&](int c, float& v) { return pMap->GetPixel(x, c, &v); }, pMean, pCount, pPos);
}

// Either output may be null, but not both; pRect null means the whole map. The settings and
// handles are checked before an output is touched, so a wrong width or baseline does not cost the
// caller an existing map.
bool calc_HF_CalcGradAndCurv(CMapGroup& group, CMapWrap* pInput, CMapWrap* pGrad, CMapWrap* pCurv, int baseline,
                             int integrationWidth, const rect32* pRect, uint32_t flags, bool showProgress)
{
    if (integrationWidth < 1)
        return ReportFailure(kGradCurv, "integration width must be 1 or more");
    if (baseline < 1)
        return ReportFailure(kGradCurv, "baseline must be 1 or more");
    // An odd width has a middle pixel, so the window lies evenly around its centre: width 5 gives
    // two pixels on each side.
    if (integrationWidth % 2 == 0)
        return ReportFailure(kGradCurv, "integration width must be odd number");
    // Keeps the three windows apart. Width 5 with baseline 5 around x gives x-7..x-3, x-2..x+2 and
    // x+3..x+7, side by side; a shorter baseline would make them share pixels.
    if (baseline < integrationWidth)
        return ReportFailure(kGradCurv, "baseline must be equal to or larger than integration width");
    CMapGroup* pGroup = &group;
    if (!pInput)
        return ReportFailure(kGradCurv, "invalid heightfield handle");
    if (!pGrad && !pCurv)
        return ReportFailure(kGradCurv, "invalid  handle to both grad and curv maps (at least one must be valid)");
    if (!pInput->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kGradCurv, "map not initialised as heightfield");
    if (pInput->IsEmpty())
        return ReportFailure(kGradCurv, "heightfield is empty");
    if (pGrad && !PrepareOutput(*pGrad, *pInput, "grad"))
        return ReportFailure(kGradCurv, "cannot initialise grad map");
    if (pCurv && !PrepareOutput(*pCurv, *pInput, "curv"))
        return ReportFailure(kGradCurv, "cannot initialise curv map");

    rect32 r{0, pInput->GetWidth() - 1, 0, pInput->GetHeight() - 1};
    if (pRect)
    {
        // Both corners belong to the rectangle, and one that sticks out is refused, not clipped.
        // It limits the pixels written only: the windows still read altitudes beyond it.
        if (pRect->x1 < 0 || pRect->x2 > r.x2 || pRect->x2 < pRect->x1 || pRect->y1 < 0 || pRect->y2 > r.y2 ||
            pRect->y2 < pRect->y1)
            return ReportFailure(kGradCurv, "invalid rectangle");
        r = *pRect;
    }

    // Busy flags: the input first, then each output; all or none.
    if (!pInput->SetBusyFlag(true))
    {
        ReportFailure(kGradCurv, "map is busy");
        return ReportFailure(kGradCurv, "an error has occurred");
    }
    // Slot 0 is the gradient, slot 1 the curvature. A slot is filled only after its flag was
    // taken, so giving back goes by this list and leaves alone a flag that someone else holds.
    CMapWrap* held[2] = {};
    for (CMapWrap* pOut : {pGrad, pCurv})
    {
        if (!pOut)
            continue;
        if (!pOut->SetBusyFlag(true))
        {
            for (CMapWrap* pHeld : held)
                if (pHeld)
                    pHeld->SetBusyFlag(false);
            pInput->SetBusyFlag(false);
            ReportFailure(kGradCurv, "co-map is busy");
            return ReportFailure(kGradCurv, "an error has occurred");
        }
        held[pOut == pGrad ? 0 : 1] = pOut;
    }
    const auto release = [&] {
        for (CMapWrap* pHeld : held)
            if (pHeld)
                pHeld->SetBusyFlag(false);
        pInput->SetBusyFlag(false);
    };

    // Made only now because the reader and writers look at the maps' storage when constructed, and
    // the outputs have just been created above.
    auto run = std::make_unique<GradCurvRun>(*pGroup, *pInput, pGrad, pCurv);
    run->P.Scale = pInput->GetHorizScale();
    run->P.Half = (integrationWidth - 1) / 2;
    run->P.Baseline = baseline;
    run->P.WantGrad = pGrad != nullptr;
    run->P.WantCurv = pCurv != nullptr;
    run->P.Flags = flags;
    run->ShowProgress = showProgress;
    // Widened before multiplying, as the pixel count of a large map does not fit in an int: 65536
    // x 65536 is 2^32.
    run->Total = static_cast<uint64_t>(r.x2 - r.x1 + 1) * static_cast<uint64_t>(r.y2 - r.y1 + 1);
    run->ListPieces(*pInput, r);
    // No more sets than pieces: 40 rows in RAM make three bands, so three sets are enough even
    // with 16 workers.
    run->MakeScratch(std::min(threadman_GetWorkerCount(), static_cast<int>(run->Pieces.size())));
    if (showProgress)
        pGroup->Calc().StartProgress(pGrad && pCurv ? "Calculating HF grad & curv"
                                  : pGrad        ? "Calculating HF gradient"
                                                 : "Calculating HF curvature",
                                  true, true);
    // The pieces do not overlap, so workers never write the same pixel and the outputs need no
    // lock.
    const bool ok = calc_RunTileJobs(static_cast<int>(run->Pieces.size()),
                                     [&run](int piece) { return run->RunPiece(piece); });
    // Comes before the result is looked at, so the flags are given back after a failure or an
    // abort too.
    release();
    if (!ok)
        return ReportFailure(kGradCurv, "an error has occurred");
    if (pGrad)
    {
        ReadyOutput(*pGrad, run->Grad.Direct);
        if (pGrad->IsMosaic() && pGrad->GetAllocMode() == MAPALLOC_MOSAIC && !pGrad->FlushMosaic(true))
            return ReportFailure(kGradCurv, "call to SaveMosaic failed for grad map");
    }
    if (pCurv)
    {
        ReadyOutput(*pCurv, run->Curv.Direct);
        if (pCurv->IsMosaic() && pCurv->GetAllocMode() == MAPALLOC_MOSAIC && !pCurv->FlushMosaic(true))
            return ReportFailure(kGradCurv, "call to SaveMosaic failed fopr curv map");
    }
    return true;
}

// The whole map, curvature only. Of the flags just the two that switch off an axis have an effect:
// the absolute value and the degrees apply to the gradient alone.
bool calc_HF_CalcCurv(CMapGroup& group, CMapWrap* pInput, CMapWrap* pCurv, int baseline, int integrationWidth,
                      uint32_t flags, bool showProgress)
{
    if (!calc_HF_CalcGradAndCurv(group, pInput, nullptr, pCurv, baseline, integrationWidth, nullptr, flags,
                                 showProgress))
        return ReportFailure(kCurv, "call to calc_HF_CalcGradAndCurv failed");
    return true;
}

// --- One-pixel gradient ------------------------------------------------------------------------

namespace
{
// The name of a new gradient mosaic: the first of "HF_Grad", "HF_Grad_2",
// ... that names no project map.
std::string FreeGradName()
{
    // A name is free when the lookup fails or yields no map. The numbers 2 to 1022 are tried in
    // turn; if all are taken the last name is returned without a lookup.
    CMapWrap* pTaken = nullptr;
    if (!GetMap("HF_Grad", &pTaken) || !pTaken)
        return "HF_Grad";
    for (int i = 2; i < 1023; ++i)
    {
        std::string name = FormatStr("HF_Grad_%d", i);
        pTaken = nullptr;
        if (!GetMap(name.c_str(), &pTaken) || !pTaken)
            return name;
    }
    return "HF_Grad_1023";
}

// One run of calc_HF_CalcGrad, shared by the workers. In serves the slope services at the borders,
// InRows the direct rows of the interior; both are the same map.
struct GradRun
{
    CMapGroup& Group;
    CMapWrap& In;
    Reader InRows;
    Writer Out;
    uint32_t Flags = 0;
    float Scale2 = 2.0f; // the divisor of a central difference, as the slope services form it
    bool ShowProgress = false;
    uint64_t Total = 0;
    std::atomic<uint64_t> Done{0};
    std::vector<rect32> Pieces;

    GradRun(CMapGroup& group, CMapWrap& in, CMapWrap& out) : Group(group), In(in), InRows(in), Out(&out) {}

    // One pixel through the slope services, for borders and for inputs without direct rows. An
    // axis that is off keeps slope 0 and is not asked for.
    bool Edge(int x, int y, float* row)
    {
        float gx = 0.0f;
        float gy = 0.0f;
        if (!(Flags & GRADCURV_NO_X) && !mxHF_xDiff(&In, x, y, &gx))
            return false;
        if (!(Flags & GRADCURV_NO_Y) && !mxHF_yDiff(&In, x, y, &gy))
            return false;
        if (!Out.Set(row, x, y, GradientOf(gx, gy, Flags)))
            return ReportFailure(kGrad, "cannot set output pixel");
        return true;
    }

    bool RunPiece(int index)
    {
        const rect32& r = Pieces[static_cast<size_t>(index)];
        const int w = In.GetWidth();
        const int h = In.GetHeight();
        // Held as a double so that the division below is done in double and rounded to float once.
        const double div = Scale2;
        // Indexed by the map's x like a real row, hence the full width; it stays empty when the
        // output's own rows are written.
        std::vector<float> scratch(Out.Direct ? 0 : static_cast<size_t>(w));
        for (int y = r.y1; y <= r.y2; ++y)
        {
            float* row = Out.Row(y);
            if (Out.Direct && !row)
                return ReportFailure(kGrad, "cannot set output pixel");
            // Central differences straight from the rows inside the map;
            // the borders take the slope services' one-sided or wrapped
            // differences. The sums are those of mxHF_xDiff, bit for bit.
            const bool inner = InRows.Direct() && y > 0 && y < h - 1;
            // The interior leaves out the first and last column. On a map 1000 wide with pieces of
            // 512 it is 1..511 and 512..998. For a row that is not inner, ix1 lies past the end,
            // so the first loop takes all pixels and the last one none.
            const int ix1 = inner ? std::max(r.x1, 1) : r.x2 + 1;
            const int ix2 = inner ? std::min(r.x2, w - 2) : r.x2;
            for (int x = r.x1; x < std::min(ix1, r.x2 + 1); ++x)
                if (!Edge(x, y, row))
                    return false;
            if (ix1 <= ix2)
            {
                const float* up = InRows.Row(y - 1);
                const float* mid = InRows.Row(y);
                const float* down = InRows.Row(y + 1);
                // The slopes first, then their angles a row at a time.
                float* out = row ? row : scratch.data();
                const uint32_t slopeFlags = Flags & ~uint32_t{GRADCURV_DEGREES};
                for (int x = ix1; x <= ix2; ++x)
                {
                    float gx = 0.0f;
                    float gy = 0.0f;
                    // Altitudes 10, 12, 16 at scale 2 give (2 + 4) / 4 = 1.5. The two steps are
                    // subtracted as floats and added as doubles; shortening this to mid[x + 1] -
                    // mid[x - 1] could change the last bits and part the interior from the
                    // borders.
                    if (!(Flags & GRADCURV_NO_X))
                        gx = static_cast<float>((static_cast<double>(mid[x] - mid[x - 1]) +
                                                 static_cast<double>(mid[x + 1] - mid[x])) /
                                                div);
                    if (!(Flags & GRADCURV_NO_Y))
                        gy = static_cast<float>(
                            (static_cast<double>(mid[x] - up[x]) + static_cast<double>(down[x] - mid[x])) / div);
                    out[x] = GradientOf(gx, gy, slopeFlags);
                }
                if (Flags & GRADCURV_DEGREES)
                    GradCurv_SlopeDegrees(out + ix1, static_cast<size_t>(ix2 - ix1 + 1));
                if (!row)
                    for (int x = ix1; x <= ix2; ++x)
                        if (!Out.Set(nullptr, x, y, out[x]))
                            return ReportFailure(kGrad, "cannot set output pixel");
            }
            for (int x = std::max(ix2 + 1, r.x1); x <= r.x2; ++x)
                if (!Edge(x, y, row))
                    return false;
            // The progress call also tells of an abort, so only one of the two branches is needed
            // per row.
            if (ShowProgress)
            {
                const uint64_t n = static_cast<uint64_t>(r.x2 - r.x1 + 1);
                if (!Group.Calc().SetProgress(Done.fetch_add(n) + n, Total))
                    return false;
            }
            else if (Group.Calc().IsAborted())
                return false;
        }
        return true;
    }
};
} // namespace

// Gradient of the whole map from direct neighbours. An output that is already a height field of
// the same size is written over; any other is freed and made anew in the manner of the input, in
// RAM or as a mosaic.
bool calc_HF_CalcGrad(CMapGroup& group, CMapWrap* pInput, CMapWrap* pOutput, uint32_t flags, bool showProgress)
{
    CMapGroup* pGroup = &group;
    if (!calc_CheckFilledHF(kGrad, pInput))
        return false;
    float lo = 0.0f;
    float hi = 0.0f;
    if (!pInput->GetMinMaxAlt(&lo, &hi))
        return ReportFailure(kGrad, "cannot get alt range");
    // A flat map has no gradient to show and is refused. Written as a negation so that a range
    // that is not a number is refused as well.
    if (!(hi - lo > 0.0f))
        return ReportFailure(kGrad, "invalid alt range");
    if (!pOutput)
        return ReportFailure(kGrad, "cannot initialise map");
    const int w = pInput->GetWidth();
    const int h = pInput->GetHeight();
    // Serves both as the tile size of a new mosaic and as the size of the pieces, so on a mosaic
    // input each piece is one tile of it.
    const int tile = pInput->IsMosaic() ? pInput->GetMosaicTileSize() : 512;

    std::string name;
    if (pOutput->IsInitialised())
    {
        // Read before the map may be freed, so that a new mosaic can take over the old name and
        // keep its place in the file path.
        name = pOutput->GetName();
        if (!pOutput->IsMapType(MAPTYPE_HF) || pOutput->GetWidth() != w || pOutput->GetHeight() != h)
            pOutput->FreeMap(false);
    }
    if (!pOutput->IsInitialised())
    {
        bool made = false;
        if (!pInput->IsMosaic())
        {
            made = pOutput->InitMap(w, h, MAPTYPE_HF, pInput->GetHorizScale(), pInput->GetWrapFlag());
        }
        else
        {
            CVar* pFormatVar = GetFormatByExt(nullptr, MAPTYPE_HF, "hfz");
            std::shared_ptr<CFileConfigTileFormat> format =
                pFormatVar ? CFileConfigTileFormat::FromVar(pFormatVar) : nullptr;
            if (!format)
                return ReportFailure(kGrad, "cannot get format handle map");
            if (name.empty())
                name = FreeGradName();
            // A mosaic gets a folder of its own under the session's temporary folder: HF_Grad is
            // stored as HF_Grad/HF_Grad.mmf there.
            const std::string path = Join(Join(maps_GetSessionTempDir(), name), name + ".mmf");
            made = pOutput->InitMosaic(w, h, tile, MAPTYPE_HF, name.c_str(), path, format.get(),
                                       pInput->GetHorizScale(), pInput->GetWrapFlag(), true);
            if (made)
                pOutput->SetName(name);
        }
        if (!made)
            return ReportFailure(kGrad, "cannot initialise map");
    }
    else if (!pOutput->IsMapType(MAPTYPE_HF) || pOutput->GetWidth() != w || pOutput->GetHeight() != h)
        return ReportFailure(kGrad, "cannot initialise map");

    // Input first, then output; if the output refuses, the input's flag is given back before
    // leaving.
    if (!pInput->SetBusyFlag(true))
        return ReportFailure(kGrad, "heightfield is busy");
    if (!pOutput->SetBusyFlag(true))
    {
        pInput->SetBusyFlag(false);
        return ReportFailure(kGrad, "gradient map is busy");
    }
    if (showProgress)
        pGroup->Calc().StartProgress("Calculating HF gradient", true, true);

    auto run = std::make_unique<GradRun>(*pGroup, *pInput, *pOutput);
    run->Flags = flags;
    run->Scale2 = pInput->GetHorizScale() * 2;
    run->ShowProgress = showProgress;
    run->Total = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    // Pieces at the right and lower border are cut to the map: a width of 1000 gives columns
    // 0..511 and 512..999.
    for (int ty = 0; ty < h; ty += tile)
        for (int tx = 0; tx < w; tx += tile)
            run->Pieces.push_back(rect32{tx, std::min(tx + tile, w) - 1, ty, std::min(ty + tile, h) - 1});
    const bool ok = calc_RunTileJobs(static_cast<int>(run->Pieces.size()),
                                     [&run](int piece) { return run->RunPiece(piece); });
    // Both flags are given back before the result is tested, so no failure in the run leaves a map
    // locked.
    pOutput->SetBusyFlag(false);
    pInput->SetBusyFlag(false);
    if (!ok)
        return ReportFailure(kGrad, "an error has occurred");
    ReadyOutput(*pOutput, run->Out.Direct);
    if (pOutput->IsMosaic() && (pOutput->GetAllocMode() == MAPALLOC_MOSAIC ||
                                pOutput->GetAllocMode() == MAPALLOC_TEMPMOSAIC) &&
        !pOutput->FlushMosaic(true))
        return ReportFailure(kGrad, "call to SaveMosaic failed");
    return true;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_CalcGrad(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.CalcGrad", pRval, pArgs, [](CalcArgs& a) {
        // A missing project ends the call here: && keeps the null handle from being followed.
        CMapGroup* g = a.Project("calc_HF_CalcGrad error:", "cannot get map group handle");
        return g && calc_HF_CalcGrad(*g, a.Map(0), a.Map(1), a.UInt(2), a.Bool(3));
    });
}

bool qelfunc_calc_HF_CalcCurv(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.CalcCurv", pRval, pArgs, [](CalcArgs& a) {
        // Without a project the inner calculation's report, then its own.
        CMapGroup* g = a.Project("calc_HF_CalcGradAndCurv error:", "cannot get map group handle");
        if (!g)
            return ReportFailure(kCurv, "call to calc_HF_CalcGradAndCurv failed");
        return calc_HF_CalcCurv(*g, a.Map(0), a.Map(1), a.Int(2), a.Int(3), a.UInt(4), a.Bool(5));
    });
}

bool qelfunc_calc_HF_CalcGradAndCurv(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.CalcGradAndCurv", pRval, pArgs, [](CalcArgs& a) {
        // Scripts have no way to pass a rectangle: the null in its place means the whole map.
        CMapGroup* g = a.Project("calc_HF_CalcGradAndCurv error:", "cannot get map group handle");
        return g && calc_HF_CalcGradAndCurv(*g, a.Map(0), a.Map(1), a.Map(2), a.Int(3), a.Int(4), nullptr,
                                            a.UInt(5), a.Bool(6));
    });
}

constexpr HostFnArgs kGradArgs = {HostFnArg{"hMap"}, HostFnArg{"hMap2"}};
// The entries stand in the order of the arguments, and the empty ones hold the places of the
// baseline and the width, so that CalcFlags falls on argument 4, the one the function reads as its
// flags.
constexpr HostFnArgs kCurvArgs = {HostFnArg{"hMap"}, HostFnArg{"hMap2"}, HostFnArg{}, HostFnArg{},
                                  HostFnArg{"CalcFlags"}};
constexpr HostFnArgs kGradCurvArgs = {HostFnArg{"hMap"},
                                      HostFnArg{nullptr, HostFnHandle::Map, true},
                                      HostFnArg{nullptr, HostFnHandle::Map, true},
                                      HostFnArg{},
                                      HostFnArg{},
                                      HostFnArg{"CalcFlags"}};

// The first text of each row matches the name its function gives to CalcWrap; change them
// together.
const HostFnRow kRows[] = {
    CalcRow("calc.HF.CalcGrad", qelfunc_calc_HF_CalcGrad, "qelfunc_calc_HF_CalcGrad", CalcForm::Ordinary,
            false, " input", kGradArgs),
    CalcRow("calc.HF.CalcCurv", qelfunc_calc_HF_CalcCurv, "qelfunc_calc_HF_CalcCurv", CalcForm::Ordinary,
            false, " input", kCurvArgs),
    CalcRow("calc.HF.CalcGradAndCurv", qelfunc_calc_HF_CalcGradAndCurv, "qelfunc_calc_HF_CalcGradAndCurv",
            CalcForm::Ordinary, false, " input", kGradCurvArgs),
};
} // namespace

// The span points at a constant table that lives as long as the program, so the caller may keep
// it.
std::span<const HostFnRow> Calc_GradCurvRows()
{
    return kRows;
}
