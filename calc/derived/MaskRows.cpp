#include "calc/derived/MaskRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "calc/derived/TileJobs.h"
#include "calc/derived/TileRows.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapExt.h"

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
    const bool up = y > 0;
    const bool down = y < h - 1;
    if (!calc_CopyFloatRow(hfRows, y, xa, xb, hMid, 4, 0) ||
        (up && !calc_CopyFloatRow(hfRows, y - 1, xa, xb, hUp, 4, 0)) ||
        (down && !calc_CopyFloatRow(hfRows, y + 1, xa, xb, hDown, 4, 0)))
        return "cannot get altitude";
    const int count = a.x2 - a.x1 + 1;
    const double scale2 = static_cast<double>(hf.GetHorizScale() * 2.0f);
    for (int i = 0; i < count; ++i)
    {
        const int x = a.x1 + i;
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
        for (int i = 0; i < count; ++i)
            in.W[static_cast<size_t>(i)] = in.A[static_cast<size_t>(i)] - level[static_cast<size_t>(i)];
    }
    if (!wsRows)
        std::fill(in.S.begin(), in.S.end(), 0.0f);
    else if (!calc_CopyFloatRow(*wsRows, y, a.x1, a.x2, in.S, 4, 0))
        return "cannot get salinity pixel";
    return nullptr;
}

const char* calc_ReadMaskPixel(CMapWrap& hf, CMapWrap* wm, CMapWrap* ws, int x, int y, MaskRowInputs& in, size_t s)
{
    float alt = 0.0f, gx = 0.0f, gy = 0.0f, salin = 0.0f;
    WMPixel water;
    if (!hf.GetPixel(x, y, &alt))
        return "cannot get altitude";
    if (!mxHF_xDiff(&hf, x, y, &gx))
        return "cannot get x gradient";
    if (!mxHF_yDiff(&hf, x, y, &gy))
        return "cannot get y gradient";
    if (wm && !wm->GetPixel(x, y, &water))
        return "cannot get water pixel";
    if (ws && !ws->GetPixel(x, y, &salin))
        return "cannot get salinity pixel";
    calc_StoreMaskPixel(in, s, alt, gx, gy, water.Level, salin);
    return nullptr;
}
