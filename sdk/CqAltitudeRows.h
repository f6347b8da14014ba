#pragma once
// The altitudes of a map's or a tile's pixels, moved a band of whole rows at
// a time through the host's scan-line pointers: one host call per row, not
// one per pixel. A band is the rows y0 .. y0 + rows - 1 at full width, one
// float per pixel, row-major.
//
//  - A map in memory lends its rows directly.
//  - A mosaic's rows run across its tiles: each tile is locked only while its
//    part of the band is copied (as the host's own pixel access does), and
//    marked changed when written.
//  - The tile a format hook receives is locked by the host for the call.
//
// The altitude is a float at a byte offset inside each pixel: 0 for height
// fields, 4 for the level of a water map. Reports nothing itself; the host
// reports what it refused, the caller what that means.
#include <cstddef>
#include <cstdint>

#include "host/qel_api.h"
#include "sdk/CqMapRows.h"

// The range of the values added, NaN left out; 0 .. 0 while there is none.
struct CqAltitudeRange
{
    bool Any = false;
    float Min = 0.0f;
    float Max = 0.0f;

    void Add(const float* values, size_t count);
};

class CqAltitudeRows
{
  public:
    // The rows of a map in memory or of a mosaic.
    static CqAltitudeRows OfMap(qelVar hMap, int32_t altitudeOffset = 0);
    // The rows of the locked tile hTile of hMap's mosaic.
    static CqAltitudeRows OfTile(qelVar hMap, qelTile hTile);

    // Copies the band's altitudes into out (rows x width floats), adding them
    // to range when one is given. False when a row is refused.
    bool Read(int32_t y0, int32_t rows, float* out, CqAltitudeRange* range = nullptr) const;
    // Copies the band's altitudes into the pixels.
    bool Write(int32_t y0, int32_t rows, const float* in) const;

  private:
    CqAltitudeRows(const CqMapRows& rows, int32_t offset) : m_Rows(rows), m_Offset(offset) {}
    bool Fits(int32_t y0, int32_t rows) const;

    CqMapRows m_Rows;
    int32_t m_Offset = 0;
};
