#pragma once
// The check a calculation makes before it reads a map that the user has to
// calculate again first.
#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "platform/MessageBox.h"

// True after telling the user (text) that the map's data is out of date.
inline bool calc_NotifyIfInvalid(const CMapWrap& map, const char* text)
{
    if (!map.GetMapFlag(MAPFLAG_INVALID))
        return false;
    ShowNotification(text, platform::MB_ICONWARNING);
    return true;
}
