#pragma once
// A material: how a land type looks in the texture map. It holds a stack of
// texture layers (CTexLayer), a strata texture coloured by altitude, bump and
// specular strengths, a colour modulation and the image files of splat
// exports. Materials are the data of variables of type id 342 and live in the
// application's material library; land types name them.
//
// The texture calculation's tile workers call GetTexCol, GetBumpCol and
// GetStrataCol on shared materials at the same time. The only state they
// change is the lazily loaded images and the flags around them, which are
// atomics; the loads run under the layers' and the material's named locks.
// Editing or freeing a material while a calculation runs is not allowed.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/CColourMod.h"
#include "base/CmyCriticalSection.h"
#include "base/ValueTypes.h"

class CMapWrap;
class CTexLayer;
struct TexMapOps;

// The settings of a material that are copied together; the atomic strata
// settings and the layers are copied on their own.
struct CMaterialSettings : CColourMod
{
    std::string Name;
    std::string FileName; // relative to the climates folder, or absolute
    bool BumpEnabled = false;
    float BumpStrength = 1.0f;
    std::string StrataFileName;
    float StrataStrength = 1.0f;
    float SpecStrength = 0.2f;
    std::string SplatBaseFile;
    std::string SplatNormalFile;
    std::string SplatDetailFile;
    bool SplatAutoBase = true;
    bool SplatAutoNormal = true;
};

class CMaterial : public CMaterialSettings
{
  public:
    // pOps: the map operations of its strata map and layers (null: those of
    // map storage).
    explicit CMaterial(const TexMapOps* pOps = nullptr);
    ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // --- Layers --------------------------------------------------------------
    int nLayers() const { return static_cast<int>(m_Layers.size()); }
    // Layer index must lie in 0 .. nLayers() - 1.
    [[nodiscard]] bool GetLayer(int index, CTexLayer** ppLayer) const;
    // Appends a new default layer owned by this material.
    [[nodiscard]] bool AddLayer(CTexLayer** ppLayer = nullptr);
    // Deletes every layer, first to last, then frees the strata map.
    void FreeTexLayers();

    [[nodiscard]] bool CopyTo(CMaterial* pTarget) const;

    // --- Images ----------------------------------------------------------------
    // Loads the enabled layer textures and the strata texture; true unless a
    // layer is missing or the lock cannot be had.
    bool LoadTextures();
    // False when bump maps are not enabled.
    bool LoadBumpMaps();
    // Frees every loaded image; the enabled flags stay.
    void FreeTextures();

    // --- Lookups (any thread) ----------------------------------------------------
    // The blended texture colour of texture-map pixel (x, y) at the ratio of
    // texture-map pixels per height-field pixel.
    [[nodiscard]] bool GetTexCol(int x, int y, int resRatio, colour& out);
    // The blended bump vector; false, out untouched, when bump maps are off.
    [[nodiscard]] bool GetBumpCol(int x, int y, int resRatio, vector3c& out);
    // The strata colour at an altitude; false when strata is off.
    [[nodiscard]] bool GetStrataCol(float altitude, colour& out);

    // --- Files -------------------------------------------------------------------
    [[nodiscard]] bool LoadMaterialFile(const std::string& path);
    bool SaveMaterialFile() const;
    // "<resources>/Climates"; always true.
    static bool GetClimatesDir(std::string& out);
    // A held file name made usable: absolute names unchanged; relative ones
    // under the climates folder, or as they are with storedForm. False for an
    // empty name.
    bool GetFilePath(const std::string& name, std::string& out, bool storedForm) const;
    [[nodiscard]] bool GetSplatBaseFile(std::string& out, bool storedForm) const;
    [[nodiscard]] bool GetSplatNormalFile(std::string& out, bool storedForm) const;
    [[nodiscard]] bool GetSplatDetailFile(std::string& out, bool storedForm) const;

    // Opens the material editor on this material; true when closed with OK.
    [[nodiscard]] bool EditUI();

    CMapWrap* GetStrataMap() const { return m_pStrataMap; }

    std::atomic<bool> StrataEnabled{false};
    std::atomic<float> StrataVertScale{1.0f}; // altitude units per strata row

  private:
    [[nodiscard]] bool CopyTexList(CMaterial* pTarget) const;
    [[nodiscard]] bool LoadStrata();

    std::vector<CTexLayer*> m_Layers;
    CmyCriticalSection m_ResourceLock;
    const TexMapOps* m_pOps = nullptr;
    CMapWrap* m_pStrataMap = nullptr;
};
