#include "app/CLandType.h"

#include "app/CMaterial.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/M4TRMath.h"

CLandType::CLandType() : RandKey(myRandInt()) {}

bool CLandType::CopyTo(CLandType* pTarget) const
{
    if (!pTarget)
        return ReportFailure("CLandType::CopyTo", "invalid handle");
    if (pTarget == this)
        return true;
    pTarget->Owner = Owner;
    pTarget->Name = Name;
    pTarget->Enabled = Enabled;
    pTarget->DisplayCol = DisplayCol;
    pTarget->BaseProb = BaseProb;
    pTarget->MinAlt1 = MinAlt1;
    pTarget->MinAlt2 = MinAlt2;
    pTarget->MaxAlt1 = MaxAlt1;
    pTarget->MaxAlt2 = MaxAlt2;
    pTarget->MinAltFlag = MinAltFlag;
    pTarget->MaxAltFlag = MaxAltFlag;
    pTarget->Grad = Grad;
    pTarget->Curv = Curv;
    pTarget->Water = Water;
    pTarget->Salin = Salin;
    pTarget->RandAmp = RandAmp;
    pTarget->Noise1Amp = Noise1Amp;
    pTarget->Noise2Amp = Noise2Amp;
    pTarget->Noise1Freq = Noise1Freq;
    pTarget->Noise2Freq = Noise2Freq;
    pTarget->Noise1nOct = Noise1nOct;
    pTarget->Noise2nOct = Noise2nOct;
    pTarget->RandKey = RandKey;
    pTarget->ColModR = ColModR;
    pTarget->ColModG = ColModG;
    pTarget->ColModB = ColModB;
    pTarget->ColModI = ColModI;
    pTarget->ColModEnabled = ColModEnabled;
    pTarget->BlendRadius = BlendRadius;
    pTarget->MaterialName = MaterialName;
    pTarget->m_pMaterial.store(nullptr);
    return true;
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
    if (CMaterial* pMaterial = m_pMaterial.exchange(nullptr, std::memory_order_acq_rel))
        pMaterial->FreeTextures();
    return true;
}

void CLandType::ForgetMaterial(const CMaterial* pMaterial)
{
    CMaterial* expected = const_cast<CMaterial*>(pMaterial);
    m_pMaterial.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
