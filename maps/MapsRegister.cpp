#include "maps/MapsRegister.h"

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

} // namespace

bool MAPS_RegisterTypes()
{
    // Whole-map copies are made by the map copy operations, not by the factory.
    VarTypeOps ops{};
    ops.Create = CreateMap;
    ops.Free = FreeMapData;
    return VARFAC_RegisterType(VarID_map, ops);
}
