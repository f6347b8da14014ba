#include "maps/MapsRegister.h"

#include "app/ProjectAccess.h"
#include "maps/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/PerfMon.h"
#include "vars/VarFactory.h"

namespace
{
void* CreateMap()
{
    return new (std::nothrow) CMapWrap();
}

void FreeMapData(void* data)
{
    delete static_cast<CMapWrap*>(data);
}

class MapOps : public IMapOps
{
public:
    bool GetMapFlag(CMapWrap& map, int flagId) override { return map.GetMapFlag(flagId); }
    bool SetMapFlag(CMapWrap& map, int flagId, bool value) override { return map.SetMapFlag(flagId, value); }
    bool GetBusyFlag(CMapWrap& map) override { return map.GetBusyFlag(); }
    bool FreeMap(CMapWrap& map, bool keepSettings) override { return map.FreeMap(!keepSettings); }
    void InitProjectMap(CMapWrap& map, const std::string& name) override
    {
        map.SetName(name);
        map.SetProjectMapFlag(true);
    }
};

MapOps s_MapOps;
} // namespace

bool maps_RegisterTypes()
{
    // Whole-map copies are made by the map copy operations, not by the factory.
    VarTypeOps ops{};
    ops.Create = CreateMap;
    ops.Free = FreeMapData;
    if (!VARFAC_RegisterType(VarID_map, ops))
        return false;
    SetMapOps(&s_MapOps);
    maps_UseFormatListsForTiles();
    perfmon_InstallMemoryFigures();
    return true;
}
