/*
 * Copies a land type's settings and binds it to its material by name. Loading always looks the
 * name up again and stores the pointer, which GetMaterial then hands out until unloading or
 * ForgetMaterial clears it. The pointer is atomic, so it can be read while another thread replaces
 * it.
 */
#include "app/CLandType.h"

#include "app/CMaterial.h"
#include "app/ResourceLists.h"
#include "app/RecordCopy.h"
#include "base/Log.h"
#include "base/M4TRMath.h"

CLandType::CLandType()
{
    RandKey = myRandInt();
}

bool CLandType::CopyTo(CLandType* pTarget) const
{
    return CopyRecord(*this, pTarget, "CLandType::CopyTo", "invalid handle",
                      [this](CLandType& target)
                      {
                          static_cast<CLandTypeSettings&>(target) = *this;
                          // The copy starts unbound, so unloading it cannot free images through a
                          // pointer it never resolved.
                          target.m_pMaterial.store(nullptr);
                      });
}

bool CLandType::GetMaterial(CMaterial** ppMaterial) const
{
    CMaterial* pMaterial = m_pMaterial.load(std::memory_order_acquire);
    if (!ppMaterial || !pMaterial)
        return false;
    *ppMaterial = pMaterial;
    return true;
}

bool CLandType::Resolve(CMaterial** ppMaterial)
{
    if (MaterialName.empty())
        return false;
    CMaterial* pMaterial = nullptr;
    if (!GetMaterialByName(MaterialName.c_str(), &pMaterial) || !pMaterial)
        return false;
    // Pairs with the acquire load in GetMaterial. A failed lookup returns earlier and leaves the
    // previous pointer in place.
    m_pMaterial.store(pMaterial, std::memory_order_release);
    *ppMaterial = pMaterial;
    return true;
}

bool CLandType::ResolveAndLoad(bool (CMaterial::*load)())
{
    CMaterial* pMaterial = nullptr;
    if (!Resolve(&pMaterial))
        return false;
    (pMaterial->*load)();
    return true;
}

bool CLandType::LoadTextures()
{
    return ResolveAndLoad(&CMaterial::LoadTextures);
}

bool CLandType::LoadBumpMaps()
{
    return ResolveAndLoad(&CMaterial::LoadBumpMaps);
}

bool CLandType::UnloadTextures()
{
    // Taking and clearing the pointer in one step lets only one of two simultaneous calls free the
    // images.
    if (CMaterial* pMaterial = m_pMaterial.exchange(nullptr, std::memory_order_acq_rel))
        pMaterial->FreeTextures();
    return true;
}

void CLandType::ForgetMaterial(const CMaterial* pMaterial)
{
    CMaterial* expected = const_cast<CMaterial*>(pMaterial);
    // Clears the pointer only if it still equals pMaterial; a different material bound meanwhile
    // stays.
    m_pMaterial.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
