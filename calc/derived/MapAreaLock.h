#pragma once
// Holds the mosaic tiles of a rectangle locked for one piece of a walk, so
// that its rows can be read and written straight in the tiles' buffers; a
// map in RAM needs no lock.
#include "base/Log.h"
#include "calc/derived/TileJobs.h"
#include "maps/CMapWrap.h"

class CMapAreaLock
{
public:
    CMapAreaLock(CMapWrap& map, const TileArea& area) : m_Map(map), m_Area(area)
    {
        m_Locked = !map.IsMosaic() || map.SetMosaicLockArea(area.x1, area.x2, area.y1, area.y2, true);
    }
    ~CMapAreaLock()
    {
        // Tiles left locked stay in the cache for good: say so.
        if (m_Locked && m_Map.IsMosaic() &&
            !m_Map.SetMosaicLockArea(m_Area.x1, m_Area.x2, m_Area.y1, m_Area.y2, false))
            ReportError("CMapAreaLock error:\r\n - cannot unlock the mosaic tiles of map '" + m_Map.GetName() + "'");
    }
    CMapAreaLock(const CMapAreaLock&) = delete;
    CMapAreaLock& operator=(const CMapAreaLock&) = delete;
    bool Ok() const { return m_Locked; }

private:
    CMapWrap& m_Map;
    TileArea m_Area;
    bool m_Locked = false;
};
