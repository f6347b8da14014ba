#include "calc/masks/MaskInterp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "calc/derived/TileRows.h"
#include "calc/heightfield/MapAreaLock.h"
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
    int c = static_cast<int>(std::trunc(v));
    if (v < 0)
        --c;
    return c;
}
} // namespace

CMaskInterp::CMaskInterp(CMapWrap& hf, CMapWrap* wm, CMapWrap* ws, int width, int height)
    : m_HF(hf), m_WM(wm), m_WS(ws), m_OutW(width), m_OutH(height), m_HFW(hf.GetWidth()), m_HFH(hf.GetHeight()),
      m_Scale(hf.GetHorizScale()), m_Wrap(hf.GetWrapFlag())
{
}

double CMaskInterp::Coord(int v, int out, int hf)
{
    // (out - 1) would be a division by zero: the pixel nearest the centre.
    if (out < 2)
        return std::min(static_cast<double>(hf - 1), std::floor((v + 0.5) * hf / out));
    return static_cast<double>(v) / (out - 1) * (hf - 1);
}

std::unique_ptr<CMaskInterp::Block> CMaskInterp::Load(const TileArea& area) const
{
    auto block = std::unique_ptr<Block>(new Block(*this));
    if (m_Wrap)
    {
        block->m_Services = true;
        return block;
    }
    // Every sample of the block's pixels: a corner's neighbours either side.
    const int x0 = std::max(0, Corner(HX(area.x1)) - 1);
    const int x1 = std::min(m_HFW - 1, Corner(HX(area.x2)) + 2);
    const int y0 = std::max(0, Corner(HY(area.y1)) - 1);
    const int y1 = std::min(m_HFH - 1, Corner(HY(area.y2)) + 2);
    block->m_X0 = x0;
    block->m_Y0 = y0;
    block->m_GW = x1 - x0 + 1;
    block->m_Grid.resize(static_cast<size_t>(block->m_GW) * static_cast<size_t>(y1 - y0 + 1));
    const TileArea window{x0, x1, y0, y1};
    const CMapAreaLock lock(m_HF, window);
    if (!lock.Ok())
    {
        Fail("cannot get interpolated altitude");
        return nullptr;
    }
    CTileRowReader rows(&m_HF, window);
    for (int y = y0; y <= y1; ++y)
    {
        float* dst = &block->m_Grid[static_cast<size_t>(y - y0) * static_cast<size_t>(block->m_GW)];
        if (rows)
        {
            const uint8_t* p = rows.Row(y, x0, x1);
            if (!p)
            {
                Fail("cannot get interpolated altitude");
                return nullptr;
            }
            std::memcpy(dst, p, sizeof(float) * static_cast<size_t>(block->m_GW));
        }
        else
            for (int x = x0; x <= x1; ++x)
                if (!m_HF.GetPixel(x, y, &dst[x - x0]))
                {
                    Fail("cannot get interpolated altitude");
                    return nullptr;
                }
    }
    return block;
}

bool CMaskInterp::Block::In(int x, int y) const
{
    return x >= 0 && y >= 0 && x < m_Owner.m_HFW && y < m_Owner.m_HFH;
}

// As LinInterpHF: the samples that exist, weighted by their share.
bool CMaskInterp::Block::Altitude(double x, double y, float& out) const
{
    const int x0 = Corner(x);
    const int y0 = Corner(y);
    const double fx = x - x0;
    const double fy = y - y0;
    double sum = 0.0;
    double weights = 0.0;
    for (int j = 0; j < 4; ++j)
    {
        const int sx = x0 + (j & 1);
        const int sy = y0 + (j >= 2 ? 1 : 0);
        if (!In(sx, sy))
            continue;
        const double w = ((j & 1) ? fx : 1.0 - fx) * (j >= 2 ? fy : 1.0 - fy);
        sum += H(sx, sy) * w;
        weights += w;
    }
    if (weights == 0.0)
        return false;
    out = static_cast<float>(sum / weights);
    return true;
}

// As mxHF_xDiff / mxHF_yDiff: the mean of the one-sided differences.
bool CMaskInterp::Block::Diff(int x, int y, int dx, int dy, float& out) const
{
    out = 0.0f;
    if (!In(x, y))
        return false;
    const float h = H(x, y);
    double sum = 0.0;
    int n = 0;
    for (int side = -1; side <= 1; side += 2)
    {
        const int nx = x + side * dx;
        const int ny = y + side * dy;
        if (!In(nx, ny))
            continue;
        const float hn = H(nx, ny);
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
    const CMaskInterp& o = m_Owner;
    const double hy = o.HY(y);
    for (int x = xa; x <= xb; ++x)
    {
        const double hx = o.HX(x);
        float a = 0.0f, gx = 0.0f, gy = 0.0f;
        if (m_Services)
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
            if (!Altitude(hx, hy, a))
                return Fail("cannot get interpolated altitude");
            if (!DiffEx(hx, hy, 1, 0, gx))
                return Fail("cannot get interpolated x gradient");
            if (!DiffEx(hx, hy, 0, 1, gy))
                return Fail("cannot get interpolated y gradient");
        }
        const auto i = static_cast<size_t>(x - xa);
        alt[i] = a;
        grad[i] = std::sqrt(gx * gx + gy * gy);
        if (o.m_WM)
        {
            WMPixel water;
            if (!o.m_WM->LinInterp(hx, hy, &water))
                return Fail("cannot get interpolated water pixel");
            depth[i] = a - water.Level;
        }
        if (o.m_WS && !o.m_WS->LinInterpHF(hx, hy, &salin[i]))
            return Fail("cannot get interpolated salinity pixel");
    }
    return true;
}
