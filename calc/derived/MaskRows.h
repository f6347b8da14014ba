#pragma once
// What the vegetation masks and the mask generators share of a row's pass:
// the terrain values of one row, the range weights multiplied along it, and
// the terrain values of a row read from the maps' tile rows or pixel by pixel.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/CMaskRange.h"

class CMapWrap;
class CTileRowReader;
struct TileArea;

// The terrain values of one row of output pixels.
struct MaskRowInputs
{
    std::vector<uint16_t> Code;
    std::vector<float> A, G, W, S, Weight;
    void Resize(size_t n)
    {
        Code.resize(n);
        A.resize(n);
        G.resize(n);
        W.resize(n);
        S.resize(n);
        Weight.resize(n);
    }
};

// w[i] *= range.CalcWeight(v[i]) along a row.
inline void calc_MulRangeWeights(const CMaskRange& range, const float* v, float* w, int count)
{
    const CMaskRange r = range; // a local copy the compiler need not reload
    for (int i = 0; i < count; ++i)
        w[i] *= r.CalcWeight(v[i]);
}

// Pixels xa .. xb of row y as floats: the 4 bytes at offset in each pixel of
// stride bytes. False when the reader has no row.
bool calc_CopyFloatRow(CTileRowReader& rows, int y, int xa, int xb, std::vector<float>& out, int stride,
                       int offset);

// The altitudes (in.A) and slopes (in.G) of pixels a.x1 .. a.x2 of row y at
// the height field's own resolution, from its rows over around.x1 ..
// around.x2 (a one-pixel margin where the map has one). The slopes are what
// the pixel services give (the mean of the one-sided differences) and come
// through them at the map's edges. hUp, hMid and hDown are the caller's row
// buffers; hUp is free again afterwards. Null on success, else the reason.
const char* calc_ReadAltSlopeRow(CMapWrap& hf, CTileRowReader& hfRows, int y, const TileArea& a,
                                 const TileArea& around, MaskRowInputs& in, std::vector<float>& hUp,
                                 std::vector<float>& hMid, std::vector<float>& hDown);

// The terrain values of pixels a.x1 .. a.x2 of row y from the maps' rows:
// calc_ReadAltSlopeRow, then the depth below the water level (in.W, left as
// it is without water rows) and the salinity (in.S, 0 without salinity rows).
// Null on success, else the reason.
const char* calc_ReadMaskRow(CMapWrap& hf, CTileRowReader& hfRows, CTileRowReader* wmRows,
                             CTileRowReader* wsRows, int y, const TileArea& a, const TileArea& around,
                             MaskRowInputs& in, std::vector<float>& hUp, std::vector<float>& hMid,
                             std::vector<float>& hDown);

// Slot s of the row from an altitude, its two gradients, a water level and a
// salinity.
inline void calc_StoreMaskPixel(MaskRowInputs& in, size_t s, float alt, float gx, float gy, float level, float salin)
{
    in.A[s] = alt;
    in.G[s] = std::sqrt(gx * gx + gy * gy);
    in.W[s] = alt - level;
    in.S[s] = salin;
}

// Slot s of the row from pixel (x, y) through the pixel services; without a
// water map the level is 0, without a salinity map the salinity is 0. Null
// on success, else the reason.
const char* calc_ReadMaskPixel(CMapWrap& hf, CMapWrap* wm, CMapWrap* ws, int x, int y, MaskRowInputs& in, size_t s);
