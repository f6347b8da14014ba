#pragma once
// Freeing and flagging the project's water maps, as the water operations do
// it after a pass.
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

// Frees a map with its mosaic storage; an uninitialised map is left alone.
inline void WM_FreeWhole(CMapWrap& map)
{
    if (!map.IsInitialised())
        return;
    if (map.IsMosaic())
        map.FreeMosaic();
    map.FreeMap(true);
}

// A map a pass has just written: ready, current and modified.
inline void WM_MarkWritten(CMapWrap& map)
{
    map.SetMapFlag(MAPFLAG_READY, true);
    map.SetMapFlag(MAPFLAG_INVALID, false);
    map.SetMapFlag(MAPFLAG_MODIFIED, true);
}
