/*
 * Reads and writes single pixels of drop maps and heightfields by index or position, derives
 * slopes and curvatures from heightfields, unifies the scale of mosaics and builds an altitude
 * histogram. Most public functions are thin: they pass a byte number, a direction or a pixel
 * function to a shared helper that does the checks and the work. The fractional versions find a
 * cell with HFCell and blend the whole-pixel results at its corners. Only the mosaic functions
 * take the map's busy flag, and they give it back themselves.
 */
#include "maps/MapExt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "vars/CBufferWrap.h"

namespace
{
// atK at the index of (x, y) on a map initialised as that type.
template <typename V>
bool AtXY(CMapWrap* map, int type, int x, int y, V value, bool (*atK)(CMapWrap*, int64_t, V))
{
    if (!map || !map->IsInitialisedAs(type))
        return false;
    const int64_t k = map->XYToIndex(x, y);
    // A negative index means there is no such pixel, so atK is not called for it.
    return k >= 0 && atK(map, k, value);
}

// The mosaic of a map initialised as that type, with the map's busy flag
// taken; null after a report. checkBusy refuses a busy map before its
// mosaic is looked at.
CMosaicMap* TakeMosaic(CMapWrap* map, int type, const char* fn, const char* notType, const char* notMosaic,
                       bool checkBusy)
{
    // The first test that fails names the fault. Taking the flag comes last, so no reported fault
    // leaves it set by this call; after a success the caller must clear it. Without checkBusy a
    // busy map is still refused, but only by that last step.
    const char* fault = nullptr;
    CMosaicMap* mosaic = nullptr;
    if (!map)
        fault = "invalid map handle";
    else if (!map->IsInitialisedAs(type))
        fault = notType;
    else if (!map->IsMosaic())
        fault = notMosaic;
    else if (checkBusy && map->GetBusyFlag())
        fault = "map is busy";
    else if (!(mosaic = map->GetMosaic()))
        fault = "cannot get mosaic handle";
    else if (!map->SetBusyFlag(true))
        fault = "map is busy";
    if (fault)
    {
        ReportFailureHeaded(std::string(fn) + " error", fault);
        return nullptr;
    }
    return mosaic;
}

bool SetDMByte(CMapWrap* map, int64_t k, int byte, uint8_t value)
{
    if (!map || !map->IsInitialisedAs(MAPTYPE_DM))
        return false;
    // The whole pixel is read, one byte changed and the whole pixel written back, so the other
    // bytes keep their values. The buffer must be large enough for a full pixel of this map type.
    uint8_t px[10];
    if (!map->GetPixel(k, px))
        return false;
    px[byte] = value;
    return map->SetPixel(k, px);
}

// The cell corner at or below v, as the interpolations take it.
int Corner(double v)
{
    // Truncation goes towards zero, so negative values take one step more: 2.75 gives 2 and -1.25
    // gives -2. An exact -2.0 gives -3, with a place of 1.0 in the cell, which still puts all the
    // weight on -2.
    int c = static_cast<int>(std::trunc(v));
    if (v < 0)
        --c;
    return c;
}

// The cell of an interpolated slope or curvature: its corner at or below
// the point and the point's place in it.
struct Cell
{
    int x0 = 0;
    int y0 = 0;
    // The places run from 0 to 1 and are the weights of the corners at x0 + 1 and y0 + 1; the
    // corners at x0 and y0 get the rest.
    double fx = 0.0;
    double fy = 0.0;
};

// Clears out and finds the cell of (x, y); false without a heightfield.
bool HFCell(CMapWrap* map, double x, double y, float* out, Cell& c)
{
    // Cleared before any check, so a caller that ignores a failure reads 0.
    if (out)
        *out = 0.0f;
    if (!map || !out || !map->IsInitialisedAs(MAPTYPE_HF))
        return false;
    c.x0 = Corner(x);
    c.y0 = Corner(y);
    c.fx = x - c.x0;
    c.fy = y - c.y0;
    return true;
}

bool GetAlt(CMapWrap* map, int x, int y, float& h)
{
    return map->GetPixel(x, y, &h);
}

// One slope at a pixel: the mean of the one-sided differences that exist.
bool Diff(CMapWrap* map, int x, int y, int dx, int dy, float* out, const char* name, const char* notInit)
{
    if (out)
        *out = 0.0f;
    if (!map)
    {
        ReportError(FormatStr("%s error:\r\n - invalid map handle", name));
        return false;
    }
    if (!map->IsInitialisedAs(MAPTYPE_HF))
    {
        ReportError(FormatStr("%s error:\r\n - %s", name, notInit));
        return false;
    }
    float h = 0.0f;
    if (!GetAlt(map, x, y, h))
        return false;
    // Altitudes 10, 12, 20 along the axis with a horizontal scale of 2 give differences 2 and 8 at
    // the middle pixel, so the slope is 10 / (2 * 2) = 2.5. If the first pixel were outside the
    // map, only 8 would count and the slope would be 8 / 2 = 4.
    double sum = 0.0;
    int n = 0;
    for (int side = -1; side <= 1; side += 2)
    {
        const int nx = x + side * dx;
        const int ny = y + side * dy;
        if (!map->IsInMap(nx, ny))
            continue;
        float hn = 0.0f;
        if (!GetAlt(map, nx, ny, hn))
        {
            ReportError(FormatStr("%s error:\r\n - cannot get neighbour pixel %d %d", name, nx, ny));
            return false;
        }
        // Both differences are taken in the direction of rising coordinates, so uphill is positive
        // on either side.
        sum += side < 0 ? h - hn : hn - h;
        ++n;
    }
    // Happens on a map that is one pixel wide along the chosen axis.
    if (n == 0)
    {
        ReportError(FormatStr("%s error:\r\n - cannot get any neighbours", name));
        return false;
    }
    *out = static_cast<float>(sum / (map->GetHorizScale() * n));
    return true;
}

bool Curv(CMapWrap* map, int x, int y, int dx, int dy, float* out)
{
    if (out)
        *out = 0.0f;
    if (!map || !out || !map->IsInitialisedAs(MAPTYPE_HF))
        return false;
    // Unlike Diff, this needs both neighbours and fails when either cannot be read. The result is
    // the slope after the pixel minus the slope before it: altitudes 10, 12, 20 at scale 2 give (8
    // - 2) / 2 = 3.
    float h = 0.0f;
    float hl = 0.0f;
    float hr = 0.0f;
    if (!GetAlt(map, x, y, h) || !GetAlt(map, x - dx, y - dy, hl) || !GetAlt(map, x + dx, y + dy, hr))
        return false;
    *out = static_cast<float>(((hr - h) - (h - hl)) / map->GetHorizScale());
    return true;
}

using DiffFn = bool (*)(CMapWrap*, int, int, float*);

// A slope at a fractional position, blended along x in each of two rows.
bool DiffEx(CMapWrap* map, double x, double y, float* out, DiffFn diff, const char* name)
{
    Cell c;
    if (!HFCell(map, x, y, out, c))
        return false;
    double row[2] = {0.0, 0.0};
    for (int r = 0; r < 2; ++r)
    {
        const int yr = c.y0 + r;
        // A row outside the map stays 0 but keeps its weight, so half a pixel past the last row
        // the result is half of that row's slope. Column 0 is used because only the row is being
        // tested.
        if (!map->IsInMap(0, yr))
            continue;
        float d0 = 0.0f;
        float d1 = 0.0f;
        const bool ok0 = diff(map, c.x0, yr, &d0);
        const bool ok1 = diff(map, c.x0 + 1, yr, &d1);
        // A single corner that fails counts as 0 in the blend; only when both fail is the row
        // given up.
        if (!ok0 && !ok1)
        {
            ReportError(FormatStr("%s error:\r\n - cannot get pixels x%dy%d and x%dy%d", name, c.x0, yr,
                                  c.x0 + 1, yr));
            return false;
        }
        row[r] = (1.0 - c.fx) * (ok0 ? d0 : 0.0f) + c.fx * (ok1 ? d1 : 0.0f);
    }
    *out = static_cast<float>((1.0 - c.fy) * row[0] + c.fy * row[1]);
    return true;
}

bool CurvEx(CMapWrap* map, double x, double y, float* out, DiffFn curv)
{
    Cell c;
    if (!HFCell(map, x, y, out, c))
        return false;
    // The results of the four calls are not checked: Curv clears its output first, so a corner
    // without a curvature counts as 0. The call therefore succeeds even at the map's edge. The
    // order is upper left, upper right, lower left, lower right.
    float k[4] = {};
    curv(map, c.x0, c.y0, &k[0]);
    curv(map, c.x0 + 1, c.y0, &k[1]);
    curv(map, c.x0, c.y0 + 1, &k[2]);
    curv(map, c.x0 + 1, c.y0 + 1, &k[3]);
    *out = static_cast<float>(((1.0 - c.fx) * k[2] + c.fx * k[3]) * c.fy +
                              (1.0 - c.fy) * ((1.0 - c.fx) * k[0] + c.fx * k[1]));
    return true;
}

int DMRoughness(CMapWrap* dm, int x, int y, bool& ok)
{
    // Byte 3 is the one mxDM_SetFrac writes. A failed read gives 0, which is told from a real 0
    // only by ok.
    uint8_t px[10];
    ok = dm->GetPixel(x, y, px);
    return ok ? px[3] : 0;
}
} // namespace

// The five setters differ only in the byte they replace; each fails on a null map or one of
// another type.
bool mxDM_SetPeak(CMapWrap* map, int64_t k, uint8_t value)
{
    return SetDMByte(map, k, 2, value);
}
bool mxDM_SetFrac(CMapWrap* map, int64_t k, uint8_t value)
{
    return SetDMByte(map, k, 3, value);
}
bool mxDM_SetCliffs(CMapWrap* map, int64_t k, uint8_t value)
{
    return SetDMByte(map, k, 4, value);
}
bool mxDM_SetLakes(CMapWrap* map, int64_t k, uint8_t value)
{
    return SetDMByte(map, k, 6, value);
}
bool mxDM_SetClimate(CMapWrap* map, int64_t k, uint8_t value)
{
    return SetDMByte(map, k, 7, value);
}

bool mxDM_SetPeakXY(CMapWrap* map, int x, int y, uint8_t value)
{
    return AtXY(map, MAPTYPE_DM, x, y, value, mxDM_SetPeak);
}

bool mxDM_SetFracXY(CMapWrap* map, int x, int y, uint8_t value)
{
    return AtXY(map, MAPTYPE_DM, x, y, value, mxDM_SetFrac);
}

bool mxHF_SetAltK(CMapWrap* map, int64_t k, float value)
{
    if (!map || !map->IsInitialisedAs(MAPTYPE_HF))
        return false;
    return map->SetPixel(k, &value);
}

bool mxHF_OverlayK(CMapWrap* map, int64_t k, float value)
{
    // Checked here as well as in AtXY, because this function can also be called directly with an
    // index.
    if (!map || !map->IsInitialisedAs(MAPTYPE_HF))
        return false;
    float h = 0.0f;
    if (!map->GetPixel(k, &h))
        return false;
    h += value;
    return map->SetPixel(k, &h);
}

bool mxHF_SetAlt(CMapWrap* map, int x, int y, float value)
{
    return AtXY(map, MAPTYPE_HF, x, y, value, mxHF_SetAltK);
}

bool mxHF_Overlay(CMapWrap* map, int x, int y, float value)
{
    return AtXY(map, MAPTYPE_HF, x, y, value, mxHF_OverlayK);
}

bool mxHF_UnifyMosaicScale(CMapWrap* map)
{
    CMosaicMap* mosaic =
        TakeMosaic(map, MAPTYPE_HF, "mxHF_UnifyMosaicScale", "map is not initialised as a heightfield",
                   "heightfield isn't a mosaic", false);
    if (!mosaic)
        return false;
    float lo = 0.0f;
    float hi = 0.0f;
    // The call fills lo and hi, which become the map's stored range below. The flag is cleared
    // before the result is looked at, so a failure does not leave the map busy.
    const bool ok = mosaic->UnifyMosaicScaleGet(lo, hi);
    map->SetBusyFlag(false);
    if (!ok)
        return ReportFailureHeaded("mxHF_UnifyMosaicScale error", "Call to UnifyMosaicScale_HF failed");
    return map->SetMinMaxAlt(&lo, &hi);
}

bool mxWM_UnifyMosaicScale(CMapWrap* map, float minAlt, float maxAlt)
{
    CMosaicMap* mosaic =
        TakeMosaic(map, MAPTYPE_WM, "mxWM_UnifyMosaicScale", "map is not initialised as a water map",
                   "water map isn't a mosaic", true);
    if (!mosaic)
        return false;
    // Here the caller chooses the range, and it is not stored on the map by this function.
    const bool ok = mosaic->UnifyMosaicScaleSet(minAlt, maxAlt);
    map->SetBusyFlag(false);
    return ok;
}

bool mxHF_xDiff(CMapWrap* map, int x, int y, float* out)
{
    return Diff(map, x, y, 1, 0, out, "mxHF_xDiff", "map not initialised");
}

bool mxHF_yDiff(CMapWrap* map, int x, int y, float* out)
{
    return Diff(map, x, y, 0, 1, out, "mxHF_yDiff", "map is not initialised");
}

bool mxHF_xDiffEx(CMapWrap* map, double x, double y, float* out)
{
    return DiffEx(map, x, y, out, mxHF_xDiff, "mxHF_xDiffEx");
}

bool mxHF_yDiffEx(CMapWrap* map, double x, double y, float* out)
{
    return DiffEx(map, x, y, out, mxHF_yDiff, "mxHF_yDiffEx");
}

bool mxHF_xCurv(CMapWrap* map, int x, int y, float* out)
{
    return Curv(map, x, y, 1, 0, out);
}

bool mxHF_yCurv(CMapWrap* map, int x, int y, float* out)
{
    return Curv(map, x, y, 0, 1, out);
}

bool mxHF_xCurvEx(CMapWrap* map, double x, double y, float* out)
{
    return CurvEx(map, x, y, out, mxHF_xCurv);
}

bool mxHF_yCurvEx(CMapWrap* map, double x, double y, float* out)
{
    return CurvEx(map, x, y, out, mxHF_yCurv);
}

int mxDM_GetR_at(CMapWrap* dm, int tileSize, int x, int y)
{
    if (!dm || !dm->IsInitialised() || tileSize <= 0)
        return -1;
    // Each pixel of dm stands for tileSize x tileSize positions. With tileSize 64, x 96 and y 16
    // the cell is (1, 0) and the weights are 0.5 and 0.25. Values 40 and 60 above and 80 and 80
    // below give 50 and 80, then 0.75 * 50 + 0.25 * 80 = 57.5, returned as 57.
    const int gx = x / tileSize;
    const int gy = y / tileSize;
    const float fx = static_cast<float>(x % tileSize) / tileSize;
    const float fy = static_cast<float>(y % tileSize) / tileSize;
    bool ok = false;
    const int root = DMRoughness(dm, gx, gy, ok);
    if (!ok)
    {
        ReportError(FormatStr("mxDM_GetR_at error\r\n - cannot get DMpxl x%dy%d (size = %dx%d)\r\n - HF coords = x%dy%d\r\n - DM_TileSize = %d",
                                gx, gy, dm->GetWidth(), dm->GetHeight(), x, y, tileSize));
        return -1;
    }
    // Neighbours that cannot be read, as past the right or lower edge, drop out of the blend:
    // without the right one the row is its left value, and without the lower left one the upper
    // row is the answer. Only a missing root pixel is an error.
    const int right = DMRoughness(dm, gx + 1, gy, ok);
    const int upper = ok ? static_cast<int>((1.0f - fx) * root + fx * right) : root;
    const int lower0 = DMRoughness(dm, gx, gy + 1, ok);
    if (!ok)
        return upper;
    const int lower1 = DMRoughness(dm, gx + 1, gy + 1, ok);
    const int lower = ok ? static_cast<int>((1.0f - fx) * lower0 + fx * lower1) : lower0;
    return static_cast<int>((1.0f - fy) * upper + fy * lower);
}

bool mxHF_CalcHistogram(CMapWrap* map, int nBins, int skip, bool showProgress)
{
    static const char* const kHist = "mxHF_CalcHistogram error";
    if (!map)
        return ReportFailureHeaded(kHist, "invalid map handle");
    if (!map->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailureHeaded(kHist, "map not initialised");
    if (nBins <= 0)
        return ReportFailureHeaded(kHist, "invalid number of bins");
    if (skip <= 0)
        return ReportFailureHeaded(kHist, "invalid skip size");
    void* data = nullptr;
    // The histogram is kept in the map's settings under this name, so the caller finds the bins
    // there and gets only success or failure back.
    if (!map->GetSettings() || !map->GetSettings()->GetOrCreateData(VarID_buffer, "Histogram", &data) || !data)
        return ReportFailureHeaded(kHist, "Can neither get nor create histogram");
    auto* bins = static_cast<CBufferWrap*>(data);
    float lo = 0.0f;
    float hi = 0.0f;
    if (!map->GetMinMaxAlt(&lo, &hi))
        return ReportFailureHeaded(kHist, "call to GetMinMaxAlt failed");
    // An empty range would make the scale below divide by zero.
    if (lo >= hi)
        return ReportFailureHeaded(kHist, "MinAlt >= MaxAlt");
    // An earlier histogram may have another number of bins, so its buffer is released first. From
    // here on a failure no longer leaves the old counts in place.
    if (bins->GetPtr())
        bins->Free();
    if (!bins->InitByType(nBins, VarID_float))
        return ReportFailureHeaded(kHist, "cannot initialise histogram");
    auto* counts = static_cast<float*>(bins->GetPtr());
    const int block = map->IsMosaic() ? map->GetMosaicTileSize() : 512;
    const int nx = map->GetWidth();
    const int ny = map->GetHeight();
    std::unique_ptr<IMapProgressBox> box;
    if (showProgress)
    {
        // The total is an estimate, since sampling starts anew at each block: a 512 block with
        // skip 100 takes 6 x 6 = 36 samples, where the division gives 26.
        box = MapsShell().OpenProgressBox("Calculating histogram", map->GetPixelCount() / (static_cast<int64_t>(skip) * skip), 5);
        if (box)
            (void)box->SetPos(0); // shown only: this pass does not stop half-way
    }
    // Using nBins - 1 puts the highest altitude in the last bin: with 256 bins over 0 to 510 the
    // scale is 0.5, so 101 falls in bin 50 and 510 in bin 255.
    const double scale = (nBins - 1) / (static_cast<double>(hi) - lo);
    int64_t samples = 0;
    bool ok = true;
    // Block by block, so that a mosaic is read one tile at a time.
    for (int by = 0; by < ny && ok; by += block)
        for (int bx = 0; bx < nx && ok; bx += block)
            for (int y = by; y < std::min(by + block, ny) && ok; y += skip)
                for (int x = bx; x < std::min(bx + block, nx) && ok; x += skip)
                {
                    float h = 0.0f;
                    if (!map->GetPixel(x, y, &h))
                    {
                        ReportError("mxHF_CalcHistogram error\r\n - cannot access pixel");
                        ok = false;
                        break;
                    }
                    // The clamp keeps the index valid when a pixel lies outside the map's stored
                    // range.
                    const int bin = std::clamp(static_cast<int>(scale * (h - lo)), 0, nBins - 1);
                    counts[bin] += 1.0f;
                    // An abort returns false and leaves the counts gathered so far in the
                    // settings.
                    if (box && !box->SetPos(++samples))
                    {
                        ReportError("mxHF_CalcHistogram error:\r\n - calculation aborted by user");
                        ok = false;
                    }
                }
    return ok;
}
