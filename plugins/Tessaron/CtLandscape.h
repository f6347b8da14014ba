#pragma once
// The root of the scene and the terrain of the open project: it holds the
// project's height field, water map and texture map (each marked busy while
// held), owns the height field's and the water map's tessellated surfaces,
// keeps the values that steer the tessellation and the render mode, and on
// every frame re-tessellates when due, draws terrain and water and steers the
// frame variance towards the triangle target.
#include <cstdint>
#include <memory>
#include <string>

#include "CtHeightfield.h"
#include "host/qel_api.h"

class CtCamera;
class CtWaterMap;
struct TessaronConfig;

// What the landscape needs of its window.
class ILandscapeWindow
{
  public:
    virtual ~ILandscapeWindow() = default;
    virtual bool HasMultiTexture() const = 0;
    virtual bool SetPause(bool pause) = 0;
    // An OK/Cancel question; true for OK.
    virtual bool AskOkCancel(const std::string& text) = 0;
    // The fog switch of the atmosphere (water is drawn without fog).
    virtual bool GetFogEnabled() const = 0;
    virtual bool SetFogEnabled(bool enabled) = 0;
};

class CtLandscape : public CtObject, public IHeightfieldHost
{
  public:
    // The heightfield and water map take pools of this many nodes (tests use
    // small ones).
    explicit CtLandscape(std::size_t poolSize = CtRoamMesh::kPoolSize);
    ~CtLandscape() override;

    void SetWindow(ILandscapeWindow* window) { m_pWindow = window; }
    // Copies the terrain, water and texture settings into the landscape and
    // its surfaces; used by the next InitLandscape.
    void ApplySettings(const TessaronConfig& config);

    // Flags: 4 wireframe, 8 polygon, 16 textured (the last set bit wins).
    bool InitLandscape(qelVar hHF, qelVar hWM, qelVar hTX, CtCamera* camera, uint32_t flags);
    bool FreeData();
    bool SetTerrainTexture(qelVar hTX);
    bool RefreshTexture();
    bool MarkDirty();
    bool DoRenderMethod() override;
    void UpdateFrameVariance();

    bool IsInitialised() const { return m_Initialised; }
    int GetMapWidth() const;
    int GetMapHeight() const;
    int GetPatchesX() const;
    int GetPatchesY() const;
    bool GetAltitude(int x, int y, float& out) const;
    bool GetAltitudeInterp(double x, double y, float& out) const;
    float GetHorizScale() const { return m_HorizScale; }
    CtHeightfield& Heightfield() { return *m_pHeightfield; }
    CtWaterMap& WaterMap() { return *m_pWaterMap; }
    qelVar HeightfieldMap() const { return m_hHF; }
    qelVar WaterMapHandle() const { return m_hWM; }
    qelVar TextureMapHandle() const { return m_hTX; }

    // --- IHeightfieldHost --------------------------------------------------------
    int GetRenderMode() const override { return RenderMode; }
    void SetRenderMode(int mode) override { RenderMode = mode; }
    double GetVertScale() const override { return m_VertFactor; }
    void AddDrawnTriangles(int count) override { TrianglesDrawn += count; }
    bool HasMultiTexture() const override { return m_pWindow && m_pWindow->HasMultiTexture(); }
    int GetPatchSize() const override { return PatchSize; }
    bool GetOptimiseForView() const override { return OptimiseForView; }
    float GetFrameVariance() const override { return FrameVariance; }
    double GetFarDistance() const override { return FarDistance; }
    void GetCameraPosition(double& x, double& y, double& z) const override;
    double GetViewConeAngle() const override;
    bool IsInView(double x, double y, double z, double halfAngle, double nearDist) const override;

    // Read and set by the window directly.
    int RenderMode = 1; // 0 textured, 1 polygon, 2 wireframe
    int RetessCounter = 0;
    int RetessPeriod = 10;
    float FrameVariance = 1.0f;
    float PrevFrameVariance = -1.0f;
    float MaxFrameVariance = 20.0f;
    float MinFrameVariance = 0.01f;
    long long TriangleTarget = 32768;
    long long TrianglesDrawn = 0;
    int PatchSize = 64;
    bool OptimiseForView = true;
    bool BruteForcePatchRenderingForEditor = true;
    bool WaterShown = true;
    double FarDistance = 1024.0;

  private:
    bool HoldMap(qelVar& slot, bool& busySet, qelVar map);
    void ReleaseMap(qelVar& slot, bool& busySet);
    // The mip-map check of the texture map; false when the landscape goes on
    // without it.
    bool CheckMipmaps(qelVar hTX);
    bool LoadTexture(qelVar hTX, const char* where);

    std::unique_ptr<CtHeightfield> m_pHeightfield;
    std::unique_ptr<CtWaterMap> m_pWaterMap;
    ILandscapeWindow* m_pWindow = nullptr;
    CtCamera* m_pCamera = nullptr;
    qelVar m_hHF = nullptr, m_hWM = nullptr, m_hTX = nullptr;
    // Whether this landscape set the map's busy flag (and so clears it).
    bool m_BusyHF = false, m_BusyWM = false, m_BusyTX = false;
    bool m_Initialised = false;
    bool m_NotReady = true;
    float m_HorizScale = 1.0f;
    double m_VertFactor = 1.0;
};
