#pragma once
// Float pixels of a height field for the per-pixel loops of the smoothing
// filters, the channel erosion and the feature passes: straight through the
// rows of a map held in RAM or of a mosaic's tiles (each locked once while
// the loop stays on it), else through the map's own pixel access (mip-mapped
// maps). Coordinates outside the map wrap or fail as the map's wrap flag says.
#include <cstdint>
#include <optional>
#include <vector>

#include "calc/heightfield/HFTileSpans.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

class FloatPixels
{
public:
    // Without resetRange the caller drops the map's stored range itself
    // (loops on several threads at once, each with its own FloatPixels).
    explicit FloatPixels(CMapWrap& map, bool resetRange = true)
        : m_Map(map), m_W(map.GetWidth()), m_H(map.GetHeight()), m_Wrap(map.GetWrapFlag()), m_ResetRange(resetRange)
    {
        // Mip levels are written by the pixel setter only.
        if (map.GetMipMapsEnabled())
            return;
        if (map.IsMosaic())
        {
            // A 3 x 3 neighbourhood of tiles stays held as a loop crosses tile corners.
            m_Tiles.emplace(map, 12, resetRange);
            if (!m_Tiles->Usable())
                m_Tiles.reset();
            return;
        }
        if (map.GetAllocMode() != MAPALLOC_RAM)
            return;
        // One block of rows is reached at once: callers make these per block.
        if (map.IsContiguous())
        {
            m_Data = static_cast<float*>(map.GetDataPtr());
            m_Direct = m_Data != nullptr;
            return;
        }
        m_RowPtrs.resize(static_cast<size_t>(m_H));
        for (int y = 0; y < m_H; ++y)
            if (!(m_RowPtrs[static_cast<size_t>(y)] = reinterpret_cast<float*>(map.GetLinePtr(y))))
                return;
        m_Direct = true;
    }
    // Rows written straight into RAM bypass the setter, which would have
    // dropped the stored altitude range.
    ~FloatPixels()
    {
        if (m_Written && m_ResetRange)
            m_Map.ResetMinMaxAlt();
    }
    FloatPixels(const FloatPixels&) = delete;
    FloatPixels& operator=(const FloatPixels&) = delete;

    int Width() const { return m_W; }
    int Height() const { return m_H; }
    bool Wraps() const { return m_Wrap; }
    CMapWrap& Map() { return m_Map; }

    // Brings (x, y) into the map; false outside a map without wrap.
    bool Place(int& x, int& y) const
    {
        if (static_cast<unsigned>(x) < static_cast<unsigned>(m_W) && static_cast<unsigned>(y) < static_cast<unsigned>(m_H))
            return true;
        if (!m_Wrap)
            return false;
        x %= m_W;
        if (x < 0)
            x += m_W;
        y %= m_H;
        if (y < 0)
            y += m_H;
        return true;
    }
    // The direct rows first: they are the hot path of every loop over a map in RAM.
    [[gnu::always_inline]] bool Get(int x, int y, float& v)
    {
        if (!m_Direct)
        {
            // The tile of the last access without a call.
            int n = 0;
            if (const float* p = m_Tiles ? m_Tiles->Span(x, y, false, n) : nullptr)
            {
                v = *p;
                return true;
            }
            return GetOther(x, y, v);
        }
        if (!Place(x, y))
            return false;
        v = At(x, y);
        return true;
    }
    bool Set(int x, int y, float v) { return Write(x, y, v, false); }
    bool Add(int x, int y, float v) { return Write(x, y, v, true); }

    // Pixel (x, y), inside the map, as stored, with count the pixels of its row
    // that follow it in the same storage block (itself included); write
    // marks the block written. Null where pixels go through the map's own
    // access (mip levels) or after a reported failure.
    float* Span(int x, int y, bool write, int& count)
    {
        if (m_Direct)
        {
            count = m_W - x;
            m_Written = m_Written || write;
            return &At(x, y);
        }
        return m_Tiles ? m_Tiles->Span(x, y, write, count) : nullptr;
    }

private:
  // Sets the pixel to v, or adds v to it.
  bool Write(int x, int y, float v, bool add)
  {
      if (!m_Direct)
          return SetOther(x, y, v, add);
      if (!Place(x, y))
          return false;
      if (add)
          At(x, y) += v;
      else
          At(x, y) = v;
      m_Written = true;
      return true;
  }
    // A mosaic's tiles, else the map's pixel access; kept out of line so that
    // the direct paths above stay small enough to be inlined into the loops.
    [[gnu::noinline]] bool GetOther(int x, int y, float& v)
    {
        if (!m_Tiles)
            return m_Map.GetPixel(x, y, &v);
        if (!Place(x, y))
            return false;
        const float* p = m_Tiles->At(x, y, false);
        if (!p)
            return false;
        v = *p;
        return true;
    }
    [[gnu::noinline]] bool SetOther(int x, int y, float v, bool add)
    {
        if (!m_Tiles)
        {
            float h = 0.0f;
            if (add && !m_Map.GetPixel(x, y, &h))
                return false;
            h = add ? h + v : v;
            return m_Map.SetPixel(x, y, &h);
        }
        if (!Place(x, y))
            return false;
        float* p = m_Tiles->At(x, y, true);
        if (!p)
            return false;
        *p = add ? *p + v : v;
        return true;
    }
    float& At(int x, int y)
    {
        return m_Data ? m_Data[static_cast<size_t>(y) * static_cast<size_t>(m_W) + static_cast<size_t>(x)]
                      : m_RowPtrs[static_cast<size_t>(y)][x];
    }

    CMapWrap& m_Map;
    float* m_Data = nullptr;            // a contiguous map's pixels
    std::vector<float*> m_RowPtrs;      // else its rows
    std::optional<HFTileSpans> m_Tiles; // a mosaic's tiles
    bool m_Direct = false;
    int m_W;
    int m_H;
    bool m_Wrap;
    bool m_ResetRange;
    bool m_Written = false;
};
