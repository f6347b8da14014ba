/*
 * Gives the type factory create and free functions, but no copy, for two service types.
 */
#include "app/ServiceTypes.h"

#include "app/CBatchDef.h"
#include "app/CExtMenuOption.h"
#include "vars/VarFactory.h"

namespace
{
template <typename T>
VarTypeOps NotCopyableOps()
{
    VarTypeOps ops{};
    ops.Create = []() -> void* { return new T(); };
    ops.Free = [](void* p) { delete static_cast<T*>(p); };
    return ops;
}
} // namespace

bool APP_RegisterServiceTypes()
{
    bool ok = VARFAC_RegisterType(VarID_BatchDef, NotCopyableOps<CBatchDef>());
    // Calling before testing ok registers this type even when the first one failed.
    ok = VARFAC_RegisterType(VarID_ExtMenuOption, NotCopyableOps<CExtMenuOption>()) && ok;
    return ok;
}
