#pragma once
// The checks a calculation makes of the maps it is given before it reads
// them.
#include <string>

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

// The map given and made as that type; false after "<what> handle is NULL"
// or "<what> not initialised" under heading.
inline bool calc_CheckMap(const char* heading, const CMapWrap* pMap, int type, const char* what)
{
    if (!pMap)
        return ReportFailureHeaded(heading, std::string(what) + " handle is NULL");
    if (!pMap->IsInitialisedAs(type))
        return ReportFailureHeaded(heading, std::string(what) + " not initialised");
    return true;
}

// A height field given, made and holding pixels; false after a report as
// fn's, empty that of a map without pixels.
inline bool calc_CheckFilledHF(const char* fn, CMapWrap* pMap, const char* empty = "heightfield is empty")
{
    if (!pMap)
        return ReportFailure(fn, "invalid heightfield handle");
    if (!pMap->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(fn, "map not initialised as heightfield");
    if (pMap->IsEmpty())
        return ReportFailure(fn, empty);
    return true;
}
