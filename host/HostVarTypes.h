#pragma once
// Registration of the variable types the host owns for plug-ins (plug-in,
// progress box, function): data that is only created and freed.
#include "vars/VarFactory.h"

namespace m4tr::host
{
// Registers the type once; a second call finds it registered.
inline bool RegisterCreateFreeType(VarID id, void* (*create)(), void (*free)(void*))
{
    if (VARFAC_IsTypeRegistered(id))
        return true;
    VarTypeOps ops{};
    ops.Create = create;
    ops.Free = free;
    return VARFAC_RegisterType(id, ops);
}
} // namespace m4tr::host
