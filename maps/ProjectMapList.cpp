/*
 * Finds, creates and flags the project's maps by name in one shared variable list of the settings
 * tree. GetMapList fetches the list, GetMapVar finds the item in it and GetMap takes the map out
 * of the item; the flag, busy and free functions build on GetMap. Nothing is cached here, so each
 * call looks the name up again.
 */
#include "maps/ProjectMapList.h"

#include "base/Log.h"
#include "maps/CMapWrap.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
const char* const kMapListPath = "Qelmite.mem.shared.project.maps";
} // namespace

// A plain lookup also creates the list when it is missing. The output pointer is written only on
// success.
bool GetMapList(CVarList** ppList)
{
    return NotifyOnException("GetMapList", [&] {
        if (!ppList)
        {
            ReportError("GetMapList error:\n\r - invalid argument");
            return false;
        }
        void* data = nullptr;
        if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, kMapListPath, &data) || !data)
        {
            ReportError("GetMapList error:\n\r - can neither get nor create map list");
            return false;
        }
        *ppList = static_cast<CVarList*>(data);
        return true;
    });
}

// Gives the variable that holds the list, not the list itself, and unlike GetMapList reports no
// error of its own.
bool GetMapListVar(CVar** ppVar)
{
    return NotifyOnException("GetMapListVar", [&] {
        if (!ppVar)
            return false;
        return SettingsTree().GetOrCreateEx(VarID_varlist, kMapListPath, ppVar);
    });
}

bool GetMapVar(const char* name, CVar** ppVar)
{
    return NotifyOnException("GetMapVar", [&] {
        CVarList* list = nullptr;
        if (!GetMapList(&list))
            return false;
        // Map names may hold dots: a name that leads nowhere as a path is
        // the map's very name.
        return list->GetItemA(name, ppVar) || (name && *name && list->GetItemI(list->FindItemA(name), ppVar));
    });
}

// Leaves *ppMap untouched on failure, so callers start with a null pointer and test the result.
bool GetMap(const char* name, CMapWrap** ppMap)
{
    return NotifyOnException("GetMap", [&] {
        if (!ppMap || !name || !*name)
            return false;
        CVar* var = nullptr;
        if (!GetMapVar(name, &var) || !var)
            return false;
        void* data = nullptr;
        if (!var->GetData2(VarID_map, &data))
            return false;
        *ppMap = static_cast<CMapWrap*>(data);
        return true;
    });
}

bool GetOrCreateMap(const char* name, CMapWrap** ppMap)
{
    return NotifyOnException("GetOrCreateMap", [&] {
        if (!ppMap || !name || !*name)
            return false;
        CVarList* list = nullptr;
        if (!GetMapList(&list))
            return false;
        void* data = nullptr;
        if (!list->GetOrCreateData(VarID_map, name, &data) || !data)
            return false;
        auto* map = static_cast<CMapWrap*>(data);
        // Both settings are applied to a map that already existed too, so repeating the call
        // leaves the same state.
        map->SetName(name);
        map->SetProjectMapFlag(true);
        *ppMap = map;
        return true;
    });
}

// False can mean a cleared flag or a missing map; a caller that must tell them apart asks GetMap
// first.
bool GetMapFlag(const char* name, int flagId)
{
    return NotifyOnException("GetMapFlag", [&] {
        CMapWrap* map = nullptr;
        return GetMap(name, &map) && map->GetMapFlag(flagId);
    });
}

bool SetMapFlag(const char* name, int flagId, bool value)
{
    return NotifyOnException("SetMapFlag", [&] {
        CMapWrap* map = nullptr;
        return GetMap(name, &map) && map->SetMapFlag(flagId, value);
    });
}

void MarkMapsInvalid(std::span<const char* const> names)
{
    for (const char* name : names)
        SetMapFlag(name, MAPFLAG_INVALID, true);
}

bool IsMapBusy(const char* name)
{
    return NotifyOnException("IsMapBusy", [&] {
        CMapWrap* map = nullptr;
        return GetMap(name, &map) && map->GetBusyFlag();
    });
}

void FreeMap(const char* name, bool keepSettings)
{
    NotifyOnException("FreeMap", [&] {
        CMapWrap* map = nullptr;
        // The argument is inverted: keepSettings true passes false to the map. The map's item is
        // not removed from the list here.
        if (GetMap(name, &map))
            map->FreeMap(!keepSettings);
    });
}
