#pragma once
// One project map shown as a ROAM-tessellated terrain. Pixels are read
// through tiles that lock the host map lazily (a mosaic tile stays locked
// while its terrain is drawn and is given back after 100 renders without a
// read); the leaf triangles of the tessellation are drawn in the landscape's
// render mode: textured (terrain texture, optionally with the detail texture
// on a second unit), polygon or wireframe (optionally coloured by altitude
// through a one-dimensional elevation texture).
//
// Coordinates: x the map column, y the map row, z the altitude times the
// landscape's vertical factor, so one unit is one pixel spacing on all axes.
//
// Every OpenGL call goes through CtTerrainGL, so that the drawing runs and is
// checked without a context. Window thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CtObject.h"
#include "CtRoamMesh.h"
#include "host/qel_api.h"

class CqMap;
class CqMapTile;
class CtHeightfield;
class CtTextureGL;
class CtTextureMap;

// What the height field needs of its landscape besides the tessellation's
// view: the render mode, the vertical factor, the drawn-triangle count and
// whether the window has multitexturing.
class IHeightfieldHost : public IRoamView
{
  public:
    // 0 textured, 1 polygon, 2 wireframe.
    virtual int GetRenderMode() const = 0;
    virtual void SetRenderMode(int mode) = 0;
    // 1 / horizontal scale.
    virtual double GetVertScale() const = 0;
    virtual void AddDrawnTriangles(int count) = 0;
    virtual bool HasMultiTexture() const = 0;
};

// The OpenGL operations of the terrain. Enums are OpenGL's. The default one
// calls OpenGL in the current context; tests install their own.
class CtTerrainGL
{
  public:
    virtual ~CtTerrainGL() = default;
    virtual void PushAttrib(uint32_t mask) = 0;
    virtual void PopAttrib() = 0;
    virtual void Enable(uint32_t cap) = 0;
    virtual void Disable(uint32_t cap) = 0;
    virtual void Begin(uint32_t primitive) = 0;
    virtual void End() = 0;
    virtual void Vertex(float x, float y, float z) = 0;
    virtual void Normal(float x, float y, float z) = 0;
    virtual void Colour(float r, float g, float b, float a) = 0;
    virtual void TexCoord(float u, float v) = 0;
    // unit is GL_TEXTURE0 or GL_TEXTURE1 (the ARB entry points).
    virtual void MultiTexCoord(uint32_t unit, float u, float v) = 0;
    virtual void ActiveTexture(uint32_t unit) = 0;
    virtual void BindTexture(uint32_t name) = 0; // GL_TEXTURE_2D
    virtual void TexEnvCombineRGB(int mode) = 0;
    virtual void BlendFunc(uint32_t src, uint32_t dst) = 0;
    virtual void DepthMask(bool write) = 0;
    // The elevation texture: a new name bound to GL_TEXTURE_2D (0 when none
    // was made), an RGB block of width x height bytes packed without padding,
    // linear filters and edge clamping.
    virtual uint32_t CreateTexture() = 0;
    virtual void UploadRGB(int width, int height, const void* pixels) = 0;
    virtual bool IsTexture(uint32_t name) = 0;
    virtual void SetLinearClamp() = 0;
    virtual void DeleteTexture(uint32_t name) = 0;
    // Reports pending errors under the label; true when there were none.
    virtual bool Check(const std::string& label) = 0;
};

// One tile of the height field's map: a mosaic tile, or the whole of a plain
// map. Locked by the first pixel read, unlocked when idle or freed.
class CtHeightfieldTile
{
  public:
    CtHeightfieldTile();
    ~CtHeightfieldTile();
    CtHeightfieldTile(const CtHeightfieldTile&) = delete;
    CtHeightfieldTile& operator=(const CtHeightfieldTile&) = delete;

    // tileSize 0 for a plain map. Locks nothing.
    bool Init(CtHeightfield* parent, int column, int row, int tileSize);
    bool SetLock(bool lock);
    // Tile-local coordinates; locks when needed and restarts the idle count.
    bool GetPixel(int x, int y, void* buffer);
    bool Free();

    // One render of the height field without a read of this tile: true when
    // the tile then counts more than 99 such renders (and is to be unlocked).
    bool AgeOneRender();
    bool IsLocked() const { return m_Locked; }
    int IdleCount() const { return m_IdleCount; }
    int Column() const { return m_Column; }
    int Row() const { return m_Row; }

  private:
    int m_IdleCount = -1;
    CtHeightfield* m_pParent = nullptr;
    std::unique_ptr<CqMap> m_pMap;
    std::unique_ptr<CqMapTile> m_pTile;
    int m_Column = -1;
    int m_Row = -1;
    int m_TileSize = 0;
    bool m_Mosaic = false;
    bool m_Locked = false;
};

class CtHeightfield : public CtObject, public CtRoamMesh
{
  public:
    // Render modes of the landscape.
    enum : int
    {
        MODE_TEXTURED = 0,
        MODE_POLYGON = 1,
        MODE_WIREFRAME = 2,
    };
    // A smaller pool is for tests.
    explicit CtHeightfield(std::size_t poolSize = kPoolSize);
    ~CtHeightfield() override;

    // Null restores the OpenGL one.
    void SetGL(CtTerrainGL* gl);
    CtTerrainGL& GL() const { return *m_pGL; }
    // The OpenGL operations of the terrain and detail textures; null
    // restores the OpenGL ones.
    void SetTextureGL(CtTextureGL* gl);

    // --- CtObject ------------------------------------------------------------------
    bool DoRenderMethod() override;

    // --- Data ----------------------------------------------------------------------
    virtual bool InitData(qelVar hMap, IHeightfieldHost* landscape);
    virtual bool FreeData();
    // Scaled altitude; false outside the map or when the pixel cannot be read.
    bool GetAltitude(int x, int y, float& altitude) override;
    virtual bool GetAltitudeInterp(double x, double y, float& altitude);
    // The raw pixel through its tile.
    bool GetMapPixel(int x, int y, void* buffer);
    // The smooth normal at a pixel (one-sided at the border); points up.
    tessaron::Vec3d GetVertexNormal(int x, int y);

    // --- Drawing -------------------------------------------------------------------
    virtual bool PatchRender(int column, int row);
    bool PatchRenderBegin(int x0, int y0, CtRoamPatch* patch) override;
    bool PatchRenderEnd(CtRoamPatch* patch) override;
    // 1 drawn, 0 beyond the map.
    int RenderTriangle(CtRoamPoint l, CtRoamPoint r, CtRoamPoint a) override;
    bool PatchRenderBruteForce(int column, int row, CtRoamPatch* patch) override;

    // --- CtRoamMesh ----------------------------------------------------------------
    int GetMapWidth() const override { return m_Width; }
    int GetMapHeight() const override { return m_Height; }
    bool CheckRenderError(const char* where) override;
    void ReportRoamError(const std::string& text) override;
    void LogRoam(const std::string& text) override;
    // With a host progress box.
    using CtRoamMesh::RoamInit;
    bool RoamInit();

    // --- State ---------------------------------------------------------------------
    bool IsInitialised() const { return m_Initialised; }
    qelVar GetMapHandle() const { return m_hMap; }
    IHeightfieldHost* GetLandscape() const { return m_pLandscape; }
    CtTextureMap& TextureMap() { return *m_pTextureMap; }
    CtTextureMap& DetailMap() { return *m_pDetailMap; }
    bool IsMosaic() const { return m_Mosaic; }
    int TileColumns() const { return m_TileColumns; }
    int TileRows() const { return m_TileRows; }
    int TileSize() const { return m_TileSize; }
    int nTiles() const { return static_cast<int>(m_Tiles.size()); }
    // Null outside the array.
    CtHeightfieldTile* GetTile(int index);
    int nLockedTiles() const;
    uint32_t GetElevTexture() const { return m_ElevTexture; }
    float GetElevTexScale() const { return m_ElevTexScale; }

    // Settings ("Terrain.*"), read into the height field by the landscape.
    float DefaultColour[3] = {0.6f, 1.0f, 0.3f};
    std::string DetailMapFileName;
    float DetailTexScale = 64.0f;
    bool DetailShown = true;
    bool UseRuntimeLight = false;
    bool SmoothRuntimeLightNormals = false;
    std::string ElevLutFileName;
    bool ElevLutEnabled = true;
    float ElevRange = 1000.0f;
    bool ElevAutoRange = false;

  protected:
    int RenderMode() const;
    float VertScale() const;
    // Whether elevation colouring has its texture.
    bool ElevInUse() const;
    // Whether the detail texture is drawn on unit 1.
    bool DetailInUse() const;
    void CountTriangle();
    // The tiles of the bound map; the failure path of InitData, which lets
    // go of everything built so far (tiles may hold host tile locks).
    bool AllocTileArray();
    void FreeTileArray();
    // The first steps of InitData: what the field held is let go, the host
    // and map taken, then the map checked to be there, of mapType and of a
    // size (and the host to be there when needLandscape). False after a report.
    bool InitMap(const char* caller, qelVar hMap, IHeightfieldHost* landscape, int32_t mapType,
                 bool needLandscape);
    bool InitFailed();
    // The same after a report of the failed step.
    bool InitFailed(const char* caller, const std::string& reason);
    // Lets go of the patches, textures and tiles and leaves the field empty
    // and uninitialised: the work of FreeData and of a failed InitData.
    void ReleaseData();
    // After a successful render: raises the idle counts, unlocks idle tiles.
    void AgeTiles();

    qelVar m_hMap = nullptr;
    IHeightfieldHost* m_pLandscape = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    bool m_Initialised = false;

    // The current patch's texture, set by PatchRenderBegin (0: none).
    uint32_t m_PatchTexture = 0;
    float m_UOffset = 0.0f, m_VOffset = 0.0f, m_UScale = 1.0f, m_VScale = 1.0f;
    int m_PatchX0 = 0, m_PatchY0 = 0;
    float m_DetailScale = 1.0f;

  private:
    bool InitElevTexture();
    // One vertex with the texture coordinates of the mode; normal first when given.
    void EmitVertex(int mode, float x, float y, float z, const tessaron::Vec3d* normal);
    int EffectiveMode() const;
    bool NormalsUsed(int mode) const;

    CtTerrainGL* m_pGL;
    std::unique_ptr<CtTextureMap> m_pTextureMap;
    std::unique_ptr<CtTextureMap> m_pDetailMap;
    uint32_t m_ElevTexture = 0;
    float m_ElevTexScale = 0.0f;
    std::vector<std::unique_ptr<CtHeightfieldTile>> m_Tiles;
    bool m_Mosaic = false;
    int m_TileColumns = 0;
    int m_TileRows = 0;
    int m_TileSize = 0;
};

// The OpenGL one, calling the current context.
CtTerrainGL& Terrain_DefaultGL();
