/*
 * Gathers the altitude, slope, height over water and salinity behind the mask weights, a row of
 * output pixels at a time. The row functions copy floats out of tile rows and take slopes from
 * three neighbouring rows; the sample function fills one slot through the maps' own pixel calls
 * instead. Readers return null or a fixed reason text for the caller to report. The writers pair
 * an output map's lock with its row writer, and the run state adds up the tile jobs' progress.
 */
#include "calc/derived/MaskRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "calc/derived/MapAreaLock.h"
#include "calc/derived/TileJobs.h"
#include "calc/derived/TileRows.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapExt.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"

// out[0] is pixel xa, whatever xa is. With a stride of 8 and an offset of 4, the third float comes
// from byte 2 * 8 + 4 = 20; memcpy spares the field any alignment.
bool calc_CopyFloatRow(CTileRowReader& rows, int y, int xa, int xb, std::vector<float>& out, int stride,
                       int offset)
{
    const uint8_t* p = rows.Row(y, xa, xb);
    if (!p)
        return false;
    out.resize(static_cast<size_t>(xb - xa + 1));
    for (int i = 0; i <= xb - xa; ++i)
        std::memcpy(&out[static_cast<size_t>(i)], p + static_cast<size_t>(i) * stride + offset, 4);
    return true;
}

const char* calc_ReadAltSlopeRow(CMapWrap& hf, CTileRowReader& hfRows, int y, const TileArea& a,
                                 const TileArea& around, MaskRowInputs& in, std::vector<float>& hUp,
                                 std::vector<float>& hMid, std::vector<float>& hDown)
{
    const int w = hf.GetWidth();
    const int h = hf.GetHeight();
    const int xa = around.x1;
    const int xb = around.x2;
    // A row outside the map is not read, so its buffer may hold older values; the y slope uses the
    // buffers only when both neighbours exist.
    const bool up = y > 0;
    const bool down = y < h - 1;
    if (!calc_CopyFloatRow(hfRows, y, xa, xb, hMid, 4, 0) ||
        (up && !calc_CopyFloatRow(hfRows, y - 1, xa, xb, hUp, 4, 0)) ||
        (down && !calc_CopyFloatRow(hfRows, y + 1, xa, xb, hDown, 4, 0)))
        return "cannot get altitude";
    const int count = a.x2 - a.x1 + 1;
    // Two one-sided differences are summed, hence twice the scale: heights 10, 12, 16 at scale 2
    // give (2 + 4) / 4 = 1.5.
    const double scale2 = static_cast<double>(hf.GetHorizScale() * 2.0f);
    for (int i = 0; i < count; ++i)
    {
        const int x = a.x1 + i;
        // The buffers start at around.x1, the outputs at a.x1. With 63 and 64 the first pixel has
        // k = 1, so its left neighbour k - 1 is still in the buffer.
        const auto k = static_cast<size_t>(x - xa);
        const float alt = hMid[k];
        float gx = 0.0f;
        float gy = 0.0f;
        if (x > 0 && x < w - 1)
            gx = static_cast<float>((static_cast<double>(alt - hMid[k - 1]) + (hMid[k + 1] - alt)) / scale2);
        else if (!mxHF_xDiff(&hf, x, y, &gx))
            return "cannot get x gradient";
        if (up && down)
            gy = static_cast<float>((static_cast<double>(alt - hUp[k]) + (hDown[k] - alt)) / scale2);
        else if (!mxHF_yDiff(&hf, x, y, &gy))
            return "cannot get y gradient";
        in.A[static_cast<size_t>(i)] = alt;
        in.G[static_cast<size_t>(i)] = std::sqrt(gx * gx + gy * gy);
    }
    return nullptr;
}

const char* calc_ReadMaskRow(CMapWrap& hf, CTileRowReader& hfRows, CTileRowReader* wmRows,
                             CTileRowReader* wsRows, int y, const TileArea& a, const TileArea& around,
                             MaskRowInputs& in, std::vector<float>& hUp, std::vector<float>& hMid,
                             std::vector<float>& hDown)
{
    if (const char* why = calc_ReadAltSlopeRow(hf, hfRows, y, a, around, in, hUp, hMid, hDown))
        return why;
    const int count = a.x2 - a.x1 + 1;
    if (wmRows)
    {
        std::vector<float>& level = hUp; // free again: the slopes are done
        if (!calc_CopyFloatRow(*wmRows, y, a.x1, a.x2, level, sizeof(WMPixel), offsetof(WMPixel, Level)))
            return "cannot get water pixel";
        // Positive above the water, negative below: altitude 95 under a level of 100 gives -5.
        for (int i = 0; i < count; ++i)
            in.W[static_cast<size_t>(i)] = in.A[static_cast<size_t>(i)] - level[static_cast<size_t>(i)];
    }
    if (!wsRows)
        std::fill(in.S.begin(), in.S.end(), 0.0f);
    else if (!calc_CopyFloatRow(*wsRows, y, a.x1, a.x2, in.S, 4, 0))
        return "cannot get salinity pixel";
    return nullptr;
}

const char* calc_ReadMaskSample(CMapWrap& hf, CMapWrap* wm, CMapWrap* ws, double x, double y,
                                bool interpolate, MaskRowInputs& in, size_t s)
{
    // The second index follows the order of the five reads below. Static, because the returned
    // text must outlive the call.
    static const char* const kWhy[2][5] = {
        {"cannot get altitude", "cannot get x gradient", "cannot get y gradient", "cannot get water pixel",
         "cannot get salinity pixel"},
        {"cannot get interpolated altitude", "cannot get interpolated x gradient",
         "cannot get interpolated y gradient", "cannot get interpolated water pixel",
         "cannot get interpolated salinity pixel"}};
    const char* const* why = kWhy[interpolate ? 1 : 0];
    const int px = static_cast<int>(x);
    const int py = static_cast<int>(y);
    float alt = 0.0f, gx = 0.0f, gy = 0.0f, salin = 0.0f;
    WMPixel water;
    if (!(interpolate ? hf.LinInterpHF(x, y, &alt) : hf.GetPixel(px, py, &alt)))
        return why[0];
    if (!(interpolate ? mxHF_xDiffEx(&hf, x, y, &gx) : mxHF_xDiff(&hf, px, py, &gx)))
        return why[1];
    if (!(interpolate ? mxHF_yDiffEx(&hf, x, y, &gy) : mxHF_yDiff(&hf, px, py, &gy)))
        return why[2];
    if (wm && !(interpolate ? wm->LinInterp(x, y, &water) : wm->GetPixel(px, py, &water)))
        return why[3];
    if (ws && !(interpolate ? ws->LinInterpHF(x, y, &salin) : ws->GetPixel(px, py, &salin)))
        return why[4];
    in.A[s] = alt;
    in.G[s] = std::sqrt(gx * gx + gy * gy);
    in.W[s] = alt - water.Level;
    in.S[s] = salin;
    return nullptr;
}

const char* calc_GetMaskMaps(CMapWrap*& hf, CMapWrap*& am, CMapWrap*& wm, CMapWrap*& ws)
{
    if (!GetMap("HF", &hf) || !hf)
        return "cannot get heightfield handle";
    if (!GetMap("AM", &am) || !am)
        return "cannot get attributes map handle";
    if (!GetMap("WM", &wm) || !wm)
        return "cannot get water map handle";
    if (!GetMap("WS", &ws) || !ws)
        return "cannot get salinity map handle";
    return nullptr;
}

CMaskWriters::CMaskWriters() = default;
// Members go in reverse order, so the row writers are destroyed before the locks they write under
// are released.
CMaskWriters::~CMaskWriters() = default;

bool CMaskWriters::Add(CMapWrap* map, const TileArea& a)
{
    // Locked before the writer is opened. A failed lock gets no writer, so operator[] follows the
    // order of the Add calls only while they succeed.
    m_Locks.push_back(std::make_unique<CMapAreaLock>(*map, a));
    if (!m_Locks.back()->Ok())
        return false;
    m_Writers.push_back(std::make_unique<CTileRowWriter>(map, a));
    return true;
}

bool CMaskRunState::CountDone(CMapGroup& group, int count)
{
    // fetch_add returns the old count, so count is added once more: 300 done plus 100 reports 400,
    // whatever other jobs add meanwhile.
    const uint64_t now = m_Done.fetch_add(static_cast<uint64_t>(count)) + static_cast<uint64_t>(count);
    return group.Calc().SetProgress(now, m_Total);
}
