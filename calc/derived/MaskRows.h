#pragma once
// What the vegetation masks and the mask generators share of a row's pass:
// the terrain values of one row, the range weights multiplied along it, and
// the terrain values of a row read from the maps' tile rows or pixel by pixel.
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/CMaskRange.h"

class CMapAreaLock;
class CMapGroup;
class CMapWrap;
class CTileRowReader;
class CTileRowWriter;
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

// Slot s of the row from the samples at (x, y) through the pixel services:
// at the pixel (x and y whole) or interpolated (interpolate). Without a
// water map the level is 0, without a salinity map the salinity is 0. Null
// on success, else the reason.
const char* calc_ReadMaskSample(CMapWrap& hf, CMapWrap* wm, CMapWrap* ws, double x, double y,
                                bool interpolate, MaskRowInputs& in, size_t s);

// The project's height field, attributes, water and salinity maps; null on
// success, else the reason.
const char* calc_GetMaskMaps(CMapWrap*& hf, CMapWrap*& am, CMapWrap*& wm, CMapWrap*& ws);

// The output maps of one block: each locked over the block, with its row
// writer.
class CMaskWriters
{
  public:
    CMaskWriters();
    ~CMaskWriters();
    // Locks map over a and opens its writer; false when it cannot be locked.
    bool Add(CMapWrap* map, const TileArea& a);
    CTileRowWriter& operator[](size_t k) { return *m_Writers[k]; }

  private:
    std::vector<std::unique_ptr<CMapAreaLock>> m_Locks;
    std::vector<std::unique_ptr<CTileRowWriter>> m_Writers;
};

// What the mask runs' tile jobs share: the first failure, reported once
// through fail, and the count of pixels done out of m_Total.
class CMaskRunState
{
  protected:
    explicit CMaskRunState(bool (*fail)(const char*)) : m_Fail(fail) {}
    // Ends the run; the first stop reports its reason (none where the
    // failure has been reported already).
    bool Stop(const char* reason)
    {
        if (!m_Failed.exchange(true) && reason)
            m_Fail(reason);
        return false;
    }
    // Counts count more pixels done; false when the user stopped the run.
    bool CountDone(CMapGroup& group, int count);

    uint64_t m_Total = 0;
    std::atomic<uint64_t> m_Done{0};
    std::atomic<bool> m_Failed{false};

  private:
    bool (*m_Fail)(const char*);
};
