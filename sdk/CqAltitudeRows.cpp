/*
 * Copies altitudes between a caller's packed float array and the pixels that CqMapRows hands out
 * in runs. Read and Write first have Fits check the band and the altitude's place in the pixel,
 * then give ForEachRun a callback that finds each run's place in the array from its y and x. Read
 * also feeds each copied run to the range when one is given.
 */
#include "sdk/CqAltitudeRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/qelWrappers.h"

void CqAltitudeRange::Add(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const float v = values[i];
        // A NaN taken as the first value would stay for good, since no later comparison with it is
        // true.
        if (std::isnan(v))
            continue;
        if (!Any || v < Min)
            Min = v;
        if (!Any || v > Max)
            Max = v;
        Any = true;
    }
}

CqAltitudeRows CqAltitudeRows::OfMap(qelVar hMap, int32_t altitudeOffset)
{
    return CqAltitudeRows(CqMapRows::OfMap(hMap), altitudeOffset);
}

CqAltitudeRows CqAltitudeRows::OfTile(qelVar hMap, qelTile hTile)
{
    return CqAltitudeRows(CqMapRows::OfTile(hMap, hTile), 0);
}

bool CqAltitudeRows::Fits(int32_t y0, int32_t rows) const
{
    // The whole float must lie inside the pixel: offset 4 needs pixels of at least 8 bytes.
    return m_Offset >= 0 && m_Offset + static_cast<int32_t>(sizeof(float)) <= m_Rows.PixelSize() &&
           m_Rows.Fits(y0, rows);
}

bool CqAltitudeRows::Read(int32_t y0, int32_t rows, float* out, CqAltitudeRange* range) const
{
    const size_t width = static_cast<size_t>(m_Rows.Width());
    const size_t pixel = static_cast<size_t>(m_Rows.PixelSize());
    const size_t offset = static_cast<size_t>(m_Offset);
    return Fits(y0, rows) && m_Rows.ForEachRun(y0, rows, false,
                      [&](const unsigned char* pixels, int32_t y, int32_t x, int32_t count)
                      {
                          // A run may start partway along a row. With width 100 and y0 10, a run
                          // at y 12, x 64 starts at float 264.
                          float* values = out + static_cast<size_t>(y - y0) * width + static_cast<size_t>(x);
                          // In a pixel of just one float Fits accepts offset 0 only, so the run is
                          // contiguous and one copy does.
                          if (pixel == sizeof(float))
                              std::memcpy(values, pixels, sizeof(float) * static_cast<size_t>(count));
                          else
                              for (int32_t i = 0; i < count; ++i)
                                  std::memcpy(values + i, pixels + pixel * static_cast<size_t>(i) + offset,
                                              sizeof(float));
                          if (range)
                              range->Add(values, static_cast<size_t>(count));
                      });
}

bool CqAltitudeRows::Write(int32_t y0, int32_t rows, const float* in) const
{
    const size_t width = static_cast<size_t>(m_Rows.Width());
    const size_t pixel = static_cast<size_t>(m_Rows.PixelSize());
    const size_t offset = static_cast<size_t>(m_Offset);
    return Fits(y0, rows) && m_Rows.ForEachRun(
        y0, rows, true,
        [&](unsigned char* pixels, int32_t y, int32_t x, int32_t count)
        {
            const float* values = in + static_cast<size_t>(y - y0) * width + static_cast<size_t>(x);
            // Wider pixels are written one by one, so that the bytes around the altitude keep
            // their values.
            if (pixel == sizeof(float))
                std::memcpy(pixels, values, sizeof(float) * static_cast<size_t>(count));
            else
                for (int32_t i = 0; i < count; ++i)
                    std::memcpy(pixels + pixel * static_cast<size_t>(i) + offset, values + i, sizeof(float));
        });
}
