/*
 * Works out where a centred overlay lies on a height field and hands out its rows as floats, so
 * that calc_MergeOverlayRows can merge any pixel type through one interface.
 */
#include "calc/heightfield/OverlayMerge.h"

#include <cstring>

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

OverlayPlace calc_PlaceOverlay(const CMapWrap& hf, int nx, int ny, int xpos, int ypos)
{
    OverlayPlace p;
    p.Nx = nx;
    p.Ny = ny;
    // An odd size puts its middle pixel on xpos: 5 wide at 10 covers 8..12. An even one lies a
    // pixel further back: 4 wide covers 7..10.
    p.X0 = int64_t{xpos} - nx / 2 - (nx % 2 == 0 ? 1 : 0);
    p.Y0 = int64_t{ypos} - ny / 2 - (ny % 2 == 0 ? 1 : 0);
    p.Width = hf.GetWidth();
    p.Height = hf.GetHeight();
    p.Wrap = hf.GetWrapFlag();
    return p;
}

OverlayRows::OverlayRows(CMapWrap& overlay)
    : m_Map(overlay), m_Direct(!overlay.IsMosaic() && overlay.GetAllocMode() == MAPALLOC_RAM &&
                               overlay.IsMapType(MAPTYPE_HF))
{
}

const float* OverlayRows::Row(int i)
{
    if (m_Direct)
    {
        if (const uint8_t* line = m_Map.GetLinePtr(i))
            return reinterpret_cast<const float*>(line);
        ReportError("OverlayRows error\r\n - cannot get overlay row");
        return nullptr;
    }
    const int n = m_Map.GetWidth();
    const int bpp = m_Map.GetPixelSize();
    m_Gathered.resize(static_cast<size_t>(n));
    uint8_t bytes[64] = {};
    // Tested before any read, since GetPixel fills in a whole pixel and the buffer has only 64
    // bytes.
    if (bpp > static_cast<int>(sizeof(bytes)))
    {
        ReportError("OverlayRows error\r\n - overlay pixel too large");
        return nullptr;
    }
    for (int j = 0; j < n; ++j)
    {
        if (!m_Map.GetPixel(j, i, bytes))
        {
            ReportError("OverlayRows error\r\n - cannot get overlay pixel");
            return nullptr;
        }
        std::memcpy(&m_Gathered[static_cast<size_t>(j)], bytes, sizeof(float));
    }
    return m_Gathered.data();
}
