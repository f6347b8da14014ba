/*
 * Computes altitude, slope, water-table depth and salinity at output pixels that fall between the
 * pixels of the source maps. Load takes a buffer set from a pool shared under a mutex, copies a
 * window of each map into it and hands out a Block; Row then interpolates one output row from
 * those copies. A map that wraps is not copied, and its samples come from the map's own calls
 * instead. The Block's destructor puts the buffers back, so the sampler must outlive each Block it
 * gave out. A failure is reported where it occurs and comes back as false or null.
 */
#include "calc/masks/MaskInterp.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "calc/derived/TileRows.h"
#include "calc/derived/MapAreaLock.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapExt.h"

namespace
{
constexpr const char* kFn = "calc_MaskGen_ProcessList";

bool Fail(const char* reason)
{
    return ReportFailure(kFn, reason);
}

// The cell corner at or below v, as the pixel services take it.
int Corner(double v)
{
    // Truncation rounds toward zero, so a negative value needs one step down: 2.7 gives 2, -0.3
    // gives -1. A whole negative such as -1.0 gives -2, and the fraction then becomes 1, which
    // puts the full weight on the upper sample, the same place.
    int c = static_cast<int>(std::trunc(v));
    if (v < 0)
        --c;
    return c;
}

// Calls visit(k, w) for each of the four samples around (x, y) on the
// grid's map, in the order of the pixel services, with its weight.
template <typename GridT, typename Visit> void ForCorners(const GridT& g, double x, double y, Visit&& visit)
{
    const int x0 = Corner(x);
    const int y0 = Corner(y);
    const double fx = x - x0;
    const double fy = y - y0;
    // Bit 0 of j picks the column and j >= 2 the row. At x = 2.25, y = 0.5 the weights are 0.375,
    // 0.125, 0.375 and 0.125. Samples outside the map are skipped, so the weights visited may add
    // up to less than 1 and visitors must allow for that.
    for (int j = 0; j < 4; ++j)
    {
        const int sx = x0 + (j & 1);
        const int sy = y0 + (j >= 2 ? 1 : 0);
        if (g.In(sx, sy))
            visit(g.At(sx, sy), ((j & 1) ? fx : 1.0 - fx) * (j >= 2 ? fy : 1.0 - fy));
    }
}
} // namespace

// A buffer grows to the largest window it has held and is never cleared:
// a block writes every value of its window before it reads one.
struct CMaskInterp::Scratch
{
    struct Buffer
    {
        std::unique_ptr<float[]> V;
        std::unique_ptr<uint8_t[]> Wet;
        size_t VSize = 0;
        size_t WetSize = 0;

        // Growing replaces the array without keeping its values, so pointers from an earlier call
        // are dead after a larger request. The new memory is uninitialised.
        float* Values(size_t n)
        {
            if (n > VSize)
            {
                V = std::make_unique_for_overwrite<float[]>(n);
                VSize = n;
            }
            return V.get();
        }
        uint8_t* Flags(size_t n)
        {
            if (n > WetSize)
            {
                Wet = std::make_unique_for_overwrite<uint8_t[]>(n);
                WetSize = n;
            }
            return Wet.get();
        }
    };
    Buffer HF;
    Buffer WM;
    Buffer WS;
};

CMaskInterp::~CMaskInterp() = default;

CMaskInterp::Block::Block(const CMaskInterp& owner, std::unique_ptr<Scratch> scratch)
    : m_Owner(owner), m_Scratch(std::move(scratch))
{
}

CMaskInterp::Block::~Block()
{
    // Blocks may end on several workers at once, hence the lock around the shared pool. This also
    // runs when Load gives up on a half-filled block, so its buffers are kept too.
    const std::lock_guard<std::mutex> hold(m_Owner.m_PoolLock);
    m_Owner.m_Pool.push_back(std::move(m_Scratch));
}

CMaskInterp::CMaskInterp(CMapWrap& hf, CMapWrap* wm, CMapWrap* ws, int width, int height)
    : m_HF(hf), m_WM(wm), m_WS(ws), m_OutW(width), m_OutH(height), m_HFW(hf.GetWidth()),
      m_HFH(hf.GetHeight()), m_Scale(hf.GetHorizScale())
{
}

double CMaskInterp::Coord(int v, int out, int hf)
{
    // (out - 1) would be a division by zero: the pixel nearest the centre.
    if (out < 2)
        return std::min(static_cast<double>(hf - 1), std::floor((v + 0.5) * hf / out));
    // Maps the first output pixel to the first height-field pixel and the last to the last: with
    // out = 5 and hf = 9, v = 2 gives 2 / 4 * 8 = 4, and v = 4 gives exactly 8.
    return static_cast<double>(v) / (out - 1) * (hf - 1);
}

namespace
{
// The map's pixels of the wanted window (clipped to the map) into the grid:
// the float at offset in each pixel, and for the water map the wet flag. A
// map that wraps is left to the pixel services.
bool LoadGrid(CMapWrap& map, const TileArea& wanted, size_t offset, bool water, CMaskInterp::Block::Grid& g,
              CMaskInterp::Scratch::Buffer& buffer, const char* failure)
{
    g.MW = map.GetWidth();
    g.MH = map.GetHeight();
    g.Services = map.GetWrapFlag();
    if (g.Services)
        return true;
    const int x0 = std::max(0, wanted.x1);
    const int x1 = std::min(g.MW - 1, wanted.x2);
    const int y0 = std::max(0, wanted.y1);
    const int y1 = std::min(g.MH - 1, wanted.y2);
    if (x1 < x0 || y1 < y0)
    {
        // With a size of zero, In refuses every sample, so the null V is not read.
        g.MW = g.MH = 0; // nothing of the map lies in the window
        return true;
    }
    g.X0 = x0;
    g.Y0 = y0;
    g.GW = x1 - x0 + 1;
    const size_t n = static_cast<size_t>(g.GW) * static_cast<size_t>(y1 - y0 + 1);
    // The grid only borrows these pointers; the Scratch held by the same Block owns the memory.
    float* values = buffer.Values(n);
    uint8_t* wet = water ? buffer.Flags(n) : nullptr;
    g.V = values;
    g.Wet = wet;
    const TileArea window{x0, x1, y0, y1};
    const CMapAreaLock lock(map, window);
    if (!lock.Ok())
        return Fail(failure);
    CTileRowReader rows(&map, window);
    const size_t bpp = static_cast<size_t>(map.GetPixelSize());
    std::vector<uint8_t> pixel(bpp);
    for (int y = y0; y <= y1; ++y)
    {
        // Without a row reader each pixel is fetched singly into the pixel buffer; with one, p
        // points at column x0, hence the x - x0 below.
        const uint8_t* p = rows ? rows.Row(y, x0, x1) : nullptr;
        if (rows && !p)
            return Fail(failure);
        for (int x = x0; x <= x1; ++x)
        {
            const uint8_t* px = p ? p + static_cast<size_t>(x - x0) * bpp : pixel.data();
            if (!p && !map.GetPixel(x, y, pixel.data()))
                return Fail(failure);
            const size_t k = g.At(x, y);
            // Copied bytewise because the float sits at an arbitrary byte offset in the pixel.
            std::memcpy(&values[k], px + offset, sizeof(float));
            if (water)
                wet[k] = px[offsetof(WMPixel, Type)] != 0;
        }
    }
    return true;
}
} // namespace

std::unique_ptr<CMaskInterp::Block> CMaskInterp::Load(const TileArea& area) const
{
    std::unique_ptr<Scratch> scratch;
    {
        const std::lock_guard<std::mutex> hold(m_PoolLock);
        if (!m_Pool.empty())
        {
            scratch = std::move(m_Pool.back());
            m_Pool.pop_back();
        }
    }
    if (!scratch)
        scratch = std::make_unique<Scratch>();
    // The reference stays good after the move below, since moving the unique_ptr does not move the
    // Scratch itself.
    Scratch& s = *scratch;
    // The constructor is private, which rules out make_unique here.
    auto block = std::unique_ptr<Block>(new Block(*this, std::move(scratch)));
    // Every sample of the block's pixels: a corner's neighbours either side.
    const TileArea wanted{Corner(HX(area.x1)) - 1, Corner(HX(area.x2)) + 2, Corner(HY(area.y1)) - 1,
                          Corner(HY(area.y2)) + 2};
    if (!LoadGrid(m_HF, wanted, 0, false, block->m_HF, s.HF, "cannot get interpolated altitude") ||
        (m_WM && !LoadGrid(*m_WM, wanted, offsetof(WMPixel, Level), true, block->m_WM, s.WM,
                           "cannot get interpolated water pixel")) ||
        (m_WS &&
         !LoadGrid(*m_WS, wanted, 0, false, block->m_WS, s.WS, "cannot get interpolated salinity pixel")))
        return nullptr;
    return block;
}

bool CMaskInterp::Block::Grid::Interp(double x, double y, float& out) const
{
    double sum = 0.0;
    double weights = 0.0;
    ForCorners(*this, x, y,
               [&](size_t k, double w)
               {
                   sum += V[k] * w;
                   weights += w;
               });
    // Covers both no sample found and samples that all have weight zero; the division below needs
    // a positive sum. At x = -0.25 only column 0 counts, with 0.75 in total, and dividing by that
    // restores its full value.
    if (weights == 0.0)
        return false;
    out = static_cast<float>(sum / weights);
    return true;
}

bool CMaskInterp::Block::Grid::Level(double x, double y, float& out) const
{
    int found = 0;
    size_t only = 0;
    double sum = 0.0;
    double wetWeights = 0.0;
    bool wet = false;
    ForCorners(*this, x, y,
               [&](size_t k, double w)
               {
                   // Dry samples count as found but add nothing to the level: one wet sample of
                   // level 10 at weight 0.25 among three dry ones gives 10, not 2.5. With no wet
                   // sample the level is 0, so Row's depth equals the altitude.
                   ++found;
                   only = k;
                   if (!Wet[k])
                       return;
                   sum += V[k] * w;
                   wetWeights += w;
                   wet = true;
               });
    if (found == 0)
        return false;
    if (found == 1)
        out = V[only]; // the one pixel as it is, wet or not
    else
        out = !wet ? 0.0f : static_cast<float>(wetWeights > 0.0 ? sum / wetWeights : sum);
    return true;
}

// As mxHF_xDiff / mxHF_yDiff: the mean of the one-sided differences.
bool CMaskInterp::Block::Diff(int x, int y, int dx, int dy, float& out) const
{
    out = 0.0f;
    const Grid& g = m_HF;
    if (!g.In(x, y))
        return false;
    const float h = g.V[g.At(x, y)];
    double sum = 0.0;
    int n = 0;
    // In the interior both sides count: heights 10, 14, 20 at scale 2 give (4 + 6) / (2 * 2) =
    // 2.5. At the map's edge one difference remains, and a map one pixel across in this direction
    // has none and fails.
    for (int side = -1; side <= 1; side += 2)
    {
        const int nx = x + side * dx;
        const int ny = y + side * dy;
        if (!g.In(nx, ny))
            continue;
        const float hn = g.V[g.At(nx, ny)];
        sum += side < 0 ? h - hn : hn - h;
        ++n;
    }
    if (n == 0)
        return false;
    out = static_cast<float>(sum / (m_Owner.m_Scale * n));
    return true;
}

// As mxHF_xDiffEx / mxHF_yDiffEx: the slopes of the two corners of each row
// of the cell, weighted.
bool CMaskInterp::Block::DiffEx(double x, double y, int dx, int dy, float& out) const
{
    const int x0 = Corner(x);
    const int y0 = Corner(y);
    const double fx = x - x0;
    const double fy = y - y0;
    double row[2] = {0.0, 0.0};
    for (int r = 0; r < 2; ++r)
    {
        // A row or corner beyond the map adds 0 without reweighting. That costs nothing on the
        // last row or column, where Coord gives a whole number and the fraction is 0.
        const int yr = y0 + r;
        if (yr < 0 || yr >= m_Owner.m_HFH)
            continue;
        float d0 = 0.0f;
        float d1 = 0.0f;
        const bool ok0 = Diff(x0, yr, dx, dy, d0);
        const bool ok1 = Diff(x0 + 1, yr, dx, dy, d1);
        if (!ok0 && !ok1)
            return false;
        row[r] = (1.0 - fx) * (ok0 ? d0 : 0.0f) + fx * (ok1 ? d1 : 0.0f);
    }
    out = static_cast<float>((1.0 - fy) * row[0] + fy * row[1]);
    return true;
}

bool CMaskInterp::Block::Row(int y, int xa, int xb, float* alt, float* grad, float* depth, float* salin)
{
    // Row y and pixels xa..xb must lie in the area given to Load, as the copies reach no further.
    // Each output array is indexed from xa; depth and salin are left untouched when their map is
    // absent.
    const CMaskInterp& o = m_Owner;
    const double hy = o.HY(y);
    for (int x = xa; x <= xb; ++x)
    {
        const double hx = o.HX(x);
        float a = 0.0f, gx = 0.0f, gy = 0.0f;
        // Services is set per map, so a wrapping height field can be combined with a copied water
        // map, or the reverse.
        if (m_HF.Services)
        {
            if (!o.m_HF.LinInterpHF(hx, hy, &a))
                return Fail("cannot get interpolated altitude");
            if (!mxHF_xDiffEx(&o.m_HF, hx, hy, &gx))
                return Fail("cannot get interpolated x gradient");
            if (!mxHF_yDiffEx(&o.m_HF, hx, hy, &gy))
                return Fail("cannot get interpolated y gradient");
        }
        else
        {
            if (!m_HF.Interp(hx, hy, a))
                return Fail("cannot get interpolated altitude");
            if (!DiffEx(hx, hy, 1, 0, gx))
                return Fail("cannot get interpolated x gradient");
            if (!DiffEx(hx, hy, 0, 1, gy))
                return Fail("cannot get interpolated y gradient");
        }
        const auto i = static_cast<size_t>(x - xa);
        alt[i] = a;
        // The length of the gradient vector: slopes of 3 and 4 give 5.
        grad[i] = std::sqrt(gx * gx + gy * gy);
        if (o.m_WM)
        {
            float level = 0.0f;
            WMPixel water;
            if (m_WM.Services ? !o.m_WM->LinInterp(hx, hy, &water) : !m_WM.Level(hx, hy, level))
                return Fail("cannot get interpolated water pixel");
            // Positive where the ground lies above the water level, negative where it is below.
            depth[i] = a - (m_WM.Services ? water.Level : level);
        }
        if (o.m_WS &&
            (m_WS.Services ? !o.m_WS->LinInterpHF(hx, hy, &salin[i]) : !m_WS.Interp(hx, hy, salin[i])))
            return Fail("cannot get interpolated salinity pixel");
    }
    return true;
}
