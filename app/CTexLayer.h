#pragma once
// One texture layer of a material: a texture image and a bump image with
// their weights, the blend mode, the colour modulation and the range of
// resolution ratios at which the layer applies. Layers exist only inside a
// material (CMaterial), which owns them.
//
// The images are loaded on first use, possibly by several tile workers at
// once: the enabled and loaded flags are atomics (a quick test without the
// lock), and the load itself runs under the layer's named resource lock.
#include <atomic>
#include <cstdint>
#include <string>

#include "app/CColourMod.h"
#include "base/CmyCriticalSection.h"

class CMapWrap;
class CMaterial;
struct TexMapOps;

// The settings of a texture layer that are copied together; the enabled
// flags are atomic and copied on their own.
struct CTexLayerSettings : CColourMod
{
    CMaterial* Owner = nullptr; // not owned
    std::string TexFileName;    // relative to the climates folder, or absolute
    std::string BumpFileName;
    // Layer-texture pixels per height-field pixel; -n: one layer pixel per n
    // height-field pixels. 0 is invalid.
    int32_t LayerRes = 1;
    int32_t MinRes = 0;     // used only when the resolution ratio is at least this
    int32_t MaxRes = 0;     // when above 0, used only up to this ratio
    bool UseTexRes = false; // maps onto texture-map pixels, not height-field pixels
    float TexWeight = 1.0f;
    float BumpWeight = 1.0f;
    int32_t BlendMode = 0; // 0 additive ("ADD"), 1 modulating ("MOD")
};

class CTexLayer : public CTexLayerSettings
{
  public:
    // pOps: the map operations of its texture and bump maps (null: those of
    // map storage).
    explicit CTexLayer(const TexMapOps* pOps = nullptr);
    ~CTexLayer();
    CTexLayer(const CTexLayer&) = delete;
    CTexLayer& operator=(const CTexLayer&) = delete;

    // Frees both images and clears both loaded flags; the enabled flags stay,
    // so the next lookup loads again.
    void FreeTextures();
    // Load the image on first use; true at once when it is not enabled or
    // already loaded. A failed load clears the enabled flag.
    [[nodiscard]] bool LoadTextures();
    [[nodiscard]] bool LoadBumpMaps();
    // Copies the settings (owner included); images and loaded flags are not
    // copied.
    [[nodiscard]] bool CopyTo(CTexLayer* pTarget) const;

    // True when the image holds pixels (loaded, or filled in by its owner).
    bool HasTexPixels() const;
    bool HasBumpPixels() const;

    // The image maps; null when map storage installed no operations.
    CMapWrap* GetTexMap() const { return m_pTexMap; }
    CMapWrap* GetBumpMap() const { return m_pBumpMap; }
    const TexMapOps* GetMapOps() const { return m_pOps; }

    std::atomic<bool> TexEnabled{false};
    std::atomic<bool> BumpEnabled{false};
    std::atomic<bool> TexLoaded{false};
    std::atomic<bool> BumpLoaded{false};

  private:
    struct ImageKind;
    bool HasPixels(const CMapWrap* pMap) const;
    // The load that both images share, by their members and texts.
    [[nodiscard]] bool LoadImage(const ImageKind& kind);

    CmyCriticalSection m_ResourceLock;
    const TexMapOps* m_pOps = nullptr;
    CMapWrap* m_pTexMap = nullptr;
    CMapWrap* m_pBumpMap = nullptr;
};
