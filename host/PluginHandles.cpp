// The handles that cross the plug-in boundary, and the report of a refused
// one. See CExtDLL.h.
#include <cstdint>

#include "base/HandleTable.h"
#include "base/Log.h"
#include "host/CExtDLL.h"
#include "maps/MosaicTile.h"
#include "vars/CVar.h"

namespace
{
void RefuseHandle()
{
    using namespace m4tr::host::detail;
    // Once per raw call; outside one (the host's own code) every refusal.
    if (RawCallRefusedHandle())
        return;
    if (t_RawFunction)
        t_RefusedHandle = true;
    ReportFailure(t_RawFunction ? t_RawFunction : "plug-in interface", "invalid handle");
}

template <typename T>
T* Resolve(const void* handle, m4tr::HandleKind kind)
{
    if (!handle)
        return nullptr;
    void* object = m4tr::Handle_Find(reinterpret_cast<uintptr_t>(handle), kind);
    if (!object)
        RefuseHandle();
    return static_cast<T*>(object);
}
} // namespace

qelVar ToHandle(CVar* pVar)
{
    return pVar ? reinterpret_cast<qelVar>(static_cast<uintptr_t>(pVar->Handle())) : nullptr;
}

CVar* FromHandle(qelVar hVar)
{
    return Resolve<CVar>(hVar, m4tr::HandleKind::Var);
}

qelTile ToTileHandle(MosaicTile* pTile)
{
    return pTile ? reinterpret_cast<qelTile>(static_cast<uintptr_t>(pTile->Handle())) : nullptr;
}

MosaicTile* TileFromHandle(qelTile hTile)
{
    return Resolve<MosaicTile>(hTile, m4tr::HandleKind::Tile);
}
