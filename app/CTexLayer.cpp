#include "app/CTexLayer.h"

#include "app/CMaterial.h"
#include "app/TexMapOps.h"
#include "base/Log.h"
#include "base/PathUtils.h"

namespace
{
constexpr int kMapTypeRGB = 3;
constexpr int kMapTypeTN = 30;
} // namespace

CTexLayer::CTexLayer() : m_pOps(TEXMAP_GetOps())
{
    m_ResourceLock.SetName("CTexLayer::m_ResourceLock");
    if (m_pOps)
    {
        m_pTexMap = m_pOps->Create();
        m_pBumpMap = m_pOps->Create();
    }
}

CTexLayer::~CTexLayer()
{
    TexEnabled.store(false, std::memory_order_release);
    BumpEnabled.store(false, std::memory_order_release);
    FreeTextures();
    TexFileName.clear();
    BumpFileName.clear();
    if (m_pOps)
    {
        if (m_pTexMap)
            m_pOps->Delete(m_pTexMap);
        if (m_pBumpMap)
            m_pOps->Delete(m_pBumpMap);
    }
}

void CTexLayer::FreeTextures()
{
    if (m_pOps)
    {
        if (m_pTexMap)
            m_pOps->FreeMap(m_pTexMap);
        if (m_pBumpMap)
            m_pOps->FreeMap(m_pBumpMap);
    }
    TexLoaded.store(false, std::memory_order_release);
    BumpLoaded.store(false, std::memory_order_release);
}

bool CTexLayer::HasPixels(const CMapWrap* pMap) const
{
    return m_pOps && pMap && m_pOps->GetPixelCount(pMap) > 0;
}

bool CTexLayer::HasTexPixels() const
{
    return TexLoaded.load(std::memory_order_acquire) || HasPixels(m_pTexMap);
}

bool CTexLayer::HasBumpPixels() const
{
    return BumpLoaded.load(std::memory_order_acquire) || HasPixels(m_pBumpMap);
}

bool CTexLayer::LoadTextures()
{
    // Quick test without the lock: the flags are published with release
    // after the image is complete.
    if (!TexEnabled.load(std::memory_order_acquire) || TexLoaded.load(std::memory_order_acquire))
        return true;
    CmySingleLock lock;
    if (!lock.Lock(&m_ResourceLock, "CTexLayer::LoadTextures"))
        return ReportFailure("CTexLayer::LoadTextures", "cannot get resource lock");
    // Another thread may have loaded it while this one waited.
    if (HasPixels(m_pTexMap))
    {
        TexLoaded.store(true, std::memory_order_release);
        return true;
    }
    if (TexFileName.empty())
    {
        TexEnabled.store(false, std::memory_order_release);
        return false;
    }
    if (!Owner)
        return ReportFailure("CTexLayer::LoadTextures", "invalid handle to parent material");
    std::string path;
    Owner->GetFilePath(TexFileName, path, false);
    const bool ok = m_pOps && m_pTexMap && m_pOps->LoadMapFile(path, m_pTexMap, kMapTypeRGB, 1.0f, true, false);
    if (ok)
        TexLoaded.store(true, std::memory_order_release);
    else
    {
        TexEnabled.store(false, std::memory_order_release);
        ReportError("CTexLayer::LoadTextures warning:\r\n - texture file not found");
    }
    return ok;
}

bool CTexLayer::LoadBumpMaps()
{
    if (!BumpEnabled.load(std::memory_order_acquire) || BumpLoaded.load(std::memory_order_acquire))
        return true;
    CmySingleLock lock;
    if (!lock.Lock(&m_ResourceLock, "CTexLayer::LoadBumpMaps"))
        return ReportFailure("CTexLayer::LoadBumpMaps", "cannot get resource lock");
    if (HasPixels(m_pBumpMap))
    {
        BumpLoaded.store(true, std::memory_order_release);
        return true;
    }
    if (BumpFileName.empty())
    {
        BumpEnabled.store(false, std::memory_order_release);
        return false;
    }
    if (!Owner)
        return ReportFailure("CTexLayer::LoadBumpMaps", "invalid handle to parent material");
    std::string path;
    Owner->GetFilePath(BumpFileName, path, false);
    if (!myPathFileExists(path))
    {
        BumpEnabled.store(false, std::memory_order_release);
        ReportError("CTexLayer::LoadBumpMaps warning:\r\n - bump-map file does not exist");
        return false;
    }
    const bool ok = m_pOps && m_pBumpMap && m_pOps->LoadMapFile(path, m_pBumpMap, kMapTypeTN, 1.0f, true, false);
    if (ok)
        BumpLoaded.store(true, std::memory_order_release);
    else
    {
        BumpEnabled.store(false, std::memory_order_release);
        ReportError("CTexLayer::LoadBumpMaps warning:\r\n - bump-map file not found");
    }
    return ok;
}

bool CTexLayer::CopyTo(CTexLayer* pTarget) const
{
    if (!pTarget)
        return ReportFailure("CTexLayer::CopyTo", "invalid layer handle");
    if (pTarget == this)
        return true;
    pTarget->Owner = Owner;
    pTarget->TexEnabled.store(TexEnabled.load());
    pTarget->TexFileName = TexFileName;
    pTarget->BumpEnabled.store(BumpEnabled.load());
    pTarget->BumpFileName = BumpFileName;
    pTarget->LayerRes = LayerRes;
    pTarget->MinRes = MinRes;
    pTarget->MaxRes = MaxRes;
    pTarget->UseTexRes = UseTexRes;
    pTarget->TexWeight = TexWeight;
    pTarget->BumpWeight = BumpWeight;
    pTarget->BlendMode = BlendMode;
    pTarget->ColModR = ColModR;
    pTarget->ColModG = ColModG;
    pTarget->ColModB = ColModB;
    pTarget->ColModI = ColModI;
    pTarget->ColModEnabled = ColModEnabled;
    return true;
}
