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
// The raw function a plug-in is running on this thread, and whether it has
// already reported a refused handle.
thread_local const char* t_RawFunction = nullptr;
thread_local bool t_Reported = false;

void RefuseHandle()
{
    // Outside a raw call (the host's own code) every refusal is reported.
    if (t_RawFunction && t_Reported)
        return;
    if (t_RawFunction)
        t_Reported = true;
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

RawCallScope::RawCallScope(const char* function) noexcept : m_Previous(t_RawFunction), m_PreviousReported(t_Reported)
{
    t_RawFunction = function;
    t_Reported = false;
}

RawCallScope::~RawCallScope()
{
    t_RawFunction = m_Previous;
    t_Reported = m_PreviousReported;
}
