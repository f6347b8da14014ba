/*
 * Keeps a texture layer's two images: it creates their maps, loads them on first use, frees them
 * and copies the layer's settings. Both public load calls describe their image with a static
 * record of member pointers and hand it to LoadImage, which holds the locking and failure rules
 * for both. LoadImage sets the loaded flag only once the map has pixels, and clears the enabled
 * flag when the file name is empty or the file cannot be loaded. After that, further calls return
 * true at once without trying again.
 */
#include "app/CTexLayer.h"

#include "app/CMaterial.h"
#include "app/RecordCopy.h"
#include "app/TexMapOps.h"
#include "base/Log.h"
#include "base/PathUtils.h"

namespace
{
constexpr int kMapTypeRGB = 3;
constexpr int kMapTypeTN = 30;
} // namespace

// Without map operations both maps stay null. The layer can still hold settings, but loading an
// enabled image with a file name and owner then ends in the not-found warning.
CTexLayer::CTexLayer(const TexMapOps* pOps) : m_pOps(pOps ? pOps : TEXMAP_GetOps())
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
    // Pixels go first, while the map objects still exist; the maps are then deleted through the
    // same operations that created them.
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

// Takes no lock, so the caller must make sure that no load or lookup is using the maps.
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
    // The acquire load pairs with the release store in LoadImage: a thread that sees true also
    // sees the finished pixels.
    return TexLoaded.load(std::memory_order_acquire) || HasPixels(m_pTexMap);
}

bool CTexLayer::HasBumpPixels() const
{
    return BumpLoaded.load(std::memory_order_acquire) || HasPixels(m_pBumpMap);
}

// One of the layer's two images: its flags, file name and map, the map type
// it loads as, and the texts of its warnings.
struct CTexLayer::ImageKind
{
    const char* Caller;
    // Pointers to members rather than to data, so one static record serves every layer.
    std::atomic<bool> CTexLayer::*Enabled;
    std::atomic<bool> CTexLayer::*Loaded;
    std::string CTexLayer::*FileName;
    CMapWrap* CTexLayer::*Map;
    int MapType;
    // Null for the texture, whose missing file therefore shows up as a failed LoadMapFile and gets
    // the NotFound text.
    const char* MissingFile; // checked before the load when given
    const char* NotFound;
};

bool CTexLayer::LoadTextures()
{
    static const ImageKind kTexture{"CTexLayer::LoadTextures",
                                    &CTexLayer::TexEnabled,
                                    &CTexLayer::TexLoaded,
                                    &CTexLayer::TexFileName,
                                    &CTexLayer::m_pTexMap,
                                    kMapTypeRGB,
                                    nullptr,
                                    "texture file not found"};
    return LoadImage(kTexture);
}

bool CTexLayer::LoadBumpMaps()
{
    static const ImageKind kBumpMap{"CTexLayer::LoadBumpMaps",      &CTexLayer::BumpEnabled,
                                    &CTexLayer::BumpLoaded,         &CTexLayer::BumpFileName,
                                    &CTexLayer::m_pBumpMap,         kMapTypeTN,
                                    "bump-map file does not exist", "bump-map file not found"};
    return LoadImage(kBumpMap);
}

bool CTexLayer::LoadImage(const ImageKind& kind)
{
    std::atomic<bool>& enabled = this->*kind.Enabled;
    std::atomic<bool>& loaded = this->*kind.Loaded;
    const std::string& fileName = this->*kind.FileName;
    CMapWrap* pMap = this->*kind.Map;
    // Quick test without the lock: the flags are published with release
    // after the image is complete.
    if (!enabled.load(std::memory_order_acquire) || loaded.load(std::memory_order_acquire))
        return true;
    CmySingleLock lock;
    if (!lock.Lock(&m_ResourceLock, kind.Caller))
        return ReportFailure(kind.Caller, "cannot get resource lock");
    // Another thread may have loaded it while this one waited.
    if (HasPixels(pMap))
    {
        // This also covers a map filled by other means than a load. Setting the flag lets later
        // calls leave by the quick test without taking the lock.
        loaded.store(true, std::memory_order_release);
        return true;
    }
    // An image without a file name is switched off silently: this call returns false, the next one
    // true.
    if (fileName.empty())
    {
        enabled.store(false, std::memory_order_release);
        return false;
    }
    if (!Owner)
        return ReportFailure(kind.Caller, "invalid handle to parent material");
    std::string path;
    // The result can be ignored, since GetFilePath fails only for an empty name, which was ruled
    // out above.
    Owner->GetFilePath(fileName, path, false);
    const char* warning = nullptr;
    if (kind.MissingFile && !myPathFileExists(path))
        warning = kind.MissingFile;
    else if (m_pOps && pMap && m_pOps->LoadMapFile(path, pMap, kind.MapType, 1.0f, true, false))
    {
        loaded.store(true, std::memory_order_release);
        return true;
    }
    else
        warning = kind.NotFound;
    // Switching the image off makes the warning appear once, not again at each later lookup.
    enabled.store(false, std::memory_order_release);
    ReportError(std::string(kind.Caller) + " warning:\r\n - " + warning);
    return false;
}

bool CTexLayer::CopyTo(CTexLayer* pTarget) const
{
    return CopyRecord(*this, pTarget, "CTexLayer::CopyTo", "invalid layer handle",
                      [this](CTexLayer& target)
                      {
                          // The cast selects the assignment of the settings base; that of
                          // CTexLayer itself is deleted. The enabled flags follow one by one
                          // because atomics cannot be assigned from each other.
                          static_cast<CTexLayerSettings&>(target) = *this;
                          target.TexEnabled.store(TexEnabled.load());
                          target.BumpEnabled.store(BumpEnabled.load());
                      });
}
