/*
 * Builds create, free and copy functions for each record class from templates and hands them to
 * the type factory, so that generic variables can hold these records.
 */
#include "app/ClimateTypes.h"

#include <new>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaskGen.h"
#include "app/CMaterial.h"
#include "app/CVegType.h"
#include "vars/VarFactory.h"

namespace
{
template <typename T>
void* CreateT()
{
    // A failed allocation gives null instead of an exception.
    return new (std::nothrow) T();
}

template <typename T>
void FreeT(void* p)
{
    delete static_cast<T*>(p);
}

template <typename T>
bool CopyT(const void* pSrc, void* pDst)
{
    return static_cast<const T*>(pSrc)->CopyTo(static_cast<T*>(pDst));
}

template <typename T>
bool Register(VarID id)
{
    // Records have no text form and are not comparable.
    VarTypeOps ops{};
    ops.Create = &CreateT<T>;
    ops.Free = &FreeT<T>;
    ops.Copy = &CopyT<T>;
    return VARFAC_RegisterType(id, ops);
}
} // namespace

bool APP_RegisterClimateTypes()
{
    bool ok = Register<CClimate>(VarID_climate);
    // Register stands before "&& ok", so one refused type does not keep the later ones from being
    // registered.
    ok = Register<CLandType>(VarID_landtype) && ok;
    ok = Register<CMaterial>(VarID_material) && ok;
    ok = Register<CVegType>(VarID_vegtype) && ok;
    ok = Register<CMaskGen>(VarID_maskgen) && ok;
    return ok;
}
