#pragma once
// The terrain's textures from a host map or an image file. A map up to 2048
// pixels a side becomes one texture; a mosaic or a larger map becomes a grid
// of tile textures of T x T texels (T + 2 with border stitching), loaded on
// demand, at most a few per frame and within a texture-memory budget, and
// unloaded again when a frame did not use them while memory is short.
//
// A texture map may carry a chain of coarser mip levels (each a texture map
// of its own) built from the host map's mip-maps; each terrain patch takes
// the level that suits its camera distance, shifted by a level-of-detail bias
// that follows the memory in use.
//
// Memory figures are estimates (3 bytes a texel, x 1.34 for the mipmap
// chain), not driver figures. The OpenGL calls go through CtTextureGL so that
// everything that decides (grids, records, budgets, levels) also runs
// without a context. Window thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/qel_api.h"

class CtRoamMesh;
class CqMap;

// The OpenGL operations of the texture maps. The default one calls OpenGL
// in the current context; a test gives the maps it makes its own.
class CtTextureGL
{
  public:
    virtual ~CtTextureGL() = default;
    // A new texture name, bound to GL_TEXTURE_2D; 0 when OpenGL made none.
    virtual uint32_t CreateTexture() = 0;
    virtual bool IsTexture(uint32_t name) = 0;
    virtual void DeleteTexture(uint32_t name) = 0;
    // Level 0 (and with mipmaps the whole chain) of the bound texture from a
    // block of width x height pixels, rows packed without padding.
    virtual void Upload(int components, uint32_t format, uint32_t type, int width, int height,
                        const void* pixels, bool mipmaps) = 0;
    // Replaces a rectangle of level 0 of the given texture.
    virtual void UploadArea(uint32_t name, int x, int y, int width, int height, uint32_t format,
                            uint32_t type, const void* pixels) = 0;
    // Filters and wraps of the bound texture.
    virtual void SetParameters(int minFilter, int magFilter, float wrapS, float wrapT) = 0;
    // Reports pending errors under the label; true when there were none.
    virtual bool Check(const std::string& label) = 0;
};

// The upload format of a map type; Ok false for a type that has none.
struct CtTexFormat
{
    bool Ok = false;
    int Components = 0;
    uint32_t Format = 0;
    uint32_t Type = 0;
};
// Type 4 (RGBA) has a format for a single texture only.
CtTexFormat Tex_FormatForMapType(int mapType, bool tiled);
// Maps above this size a side, and mosaics, are tiled.
constexpr int kTexMaxSingleSize = 2048;
// The tile edge of a tiled map that is not a mosaic.
constexpr int kTexPlainTileSize = 512;
// The estimated bytes of one tile texture with its mipmap chain.
int Tex_TileEstimate(int tileSize, bool stitched);
// The index into the mip levels for a resolution divisor: the smallest
// step^(k+1) not below the divisor, the search ending once the power passes
// the maximum. -1 for a step below 2.
int Tex_MipLevelIndex(int divisor, int step, int maximum);

class CtTextureMap
{
  public:
    // One tile of a tiled texture.
    struct TileRecord
    {
        uint32_t Texture = 0;
        bool Loaded = false;
        bool UsedThisFrame = false;
        int Bytes = 0;
    };

    // The owner's map width and height scale the texture coordinates (the
    // texture spans the owner's surface once); parent is the texture map
    // whose mip level this one is.
    explicit CtTextureMap(const CtRoamMesh* owner, bool stitchTileBorders = false,
                          CtTextureMap* parent = nullptr);
    ~CtTextureMap();
    CtTextureMap(const CtTextureMap&) = delete;
    CtTextureMap& operator=(const CtTextureMap&) = delete;

    // The OpenGL operations of this map and its mip levels (a new mip level
    // takes its parent's); null restores the OpenGL one.
    void SetGL(CtTextureGL* gl);

    // --- Loading ---------------------------------------------------------------
    // Filters and wraps are OpenGL enums, set on each texture as it is made.
    // scale <= 0: the texture spans the owner once; otherwise a height-field
    // pixel covers scale texels (a repeating detail image).
    // Single texture, or the tiled path for mosaics and large maps.
    bool LoadFromQMAP(qelVar hMap, int minFilter, int magFilter, float wrapS, float wrapT, bool mipmaps,
                      float scale);
    bool LoadTiled(qelVar hMap, int minFilter, int magFilter, float wrapS, float wrapT, bool mipmaps,
                   float scale);
    // An image file through a map of this texture map's own, kept while the
    // texture lives (tiles of a large image are read from it later).
    bool LoadFromFile(const char* path, int minFilter, int magFilter, float wrapS, float wrapT, bool mipmaps,
                      float scale);
    void Free();

    // --- Mip levels --------------------------------------------------------------
    bool InitMipmaps();
    void FreeMipmaps();
    // The level for a resolution divisor (1 and the step both give level 0);
    // null with a report when there is none.
    CtTextureMap* GetMipLevel(int divisor);
    int nMipLevels() const { return static_cast<int>(m_MipLevels.size()); }
    int GetMipStep() const { return m_MipStep; }
    int GetMipMax() const { return m_MipMax; }

    // --- Drawing -----------------------------------------------------------------
    // The texture and coordinates for the patch with origin (x0, y0), at the
    // level that suits the camera distance. Vertex (x, y) of the patch has
    // texture coordinates ((x - x0) * uScale + uOffset, (y - y0) * vScale + vOffset).
    bool GetPatchTexture(int x0, int y0, uint32_t& texture, float& uOffset, float& vOffset, float& uScale,
                         float& vScale, float distance);
    // The same on this level only; report makes a tile failure an error and
    // lets the tile load pass the budget and the per-frame limit.
    bool GetPatchTexture(int x0, int y0, uint32_t& texture, float& uOffset, float& vOffset, float& uScale,
                         float& vScale, bool report);
    // Around the patches of one frame: the per-frame tile count, the used
    // flags, unloading of unused tiles and the automatic bias.
    bool TextureRenderBegin();
    bool TextureRenderEnd();

    // --- Tiles -------------------------------------------------------------------
    bool LoadTile(int tx, int ty, TileRecord& record, bool force);
    bool LoadTile(int index, TileRecord& record, bool force);
    bool UnloadTile(int index);
    int TileIndex(int tx, int ty) const { return tx + ty * m_TileColumns; }
    int GetTileColumns() const { return m_TileColumns; }
    int GetTileRows() const { return m_TileRows; }
    int GetTileSize() const { return m_TileSize; }
    int nTiles() const { return static_cast<int>(m_Tiles.size()); }
    // A copy of the record; an empty one outside the table.
    TileRecord GetTileRecord(int index) const;
    int nLoadedTiles() const;
    // Tile uploads in this frame, counted at the root.
    int GetFrameLoads() const;

    // --- Editing -------------------------------------------------------------------
    // Re-reads an inclusive rectangle of texture pixels, clipped to the
    // texture: a single texture is updated in place, tiles over the
    // rectangle are unloaded (the next frames load them anew) and the mip
    // levels refreshed over their part of it.
    bool RefreshArea(int x0, int y0, int x1, int y1);
    bool RefreshAll();

    // --- State ---------------------------------------------------------------------
    bool HasData() const { return m_Width != 0; }
    bool IsTiled() const { return m_Tiled; }
    bool IsMosaic() const { return m_Mosaic; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetMapType() const { return m_MapType; }
    qelVar GetMap() const { return m_hMap; }
    // The single texture, when OpenGL knows it.
    bool GetTexture(uint32_t& texture);
    void GetTexScale(float& u, float& v) const;
    float GetTexelsPerPixel() const { return m_TexelsPerPixel; }
    // Estimated bytes resident in this level and all its mip levels.
    int64_t GetUsedVram() const;
    // Whether the root's budget takes that many bytes more.
    bool HasVramFor(int64_t bytes) const;
    float GetLodScale() const { return m_LodScale; }
    CtTextureMap* GetParent() const { return m_pParent; }

    // Settings ("Terrain.Texture.*"), read into the terrain texture map by
    // its height field.
    int LodDistance = 2048;
    bool LodEnabled = true;
    bool LodAutoBiasEnabled = true;
    int64_t TotalVram = 104857600;
    int64_t MaxUsedVram = 83886080;
    int64_t MinUsedVram = 39845888;
    // Added to the distance term of the level choice; the window's keys move
    // it, the automatic bias keeps it within 0 .. 64.
    int LodBias = 1;
    // Tile uploads allowed per frame (read at the root).
    int MaxLoadsPerFrame = 5;

  private:
    CtTextureMap* Root();
    const CtTextureMap* Root() const;
    void FreeTileTable();
    bool FillTilePixels(int tx, int ty, std::vector<unsigned char>& pixels, int& size);
    bool RefreshSingle(int x0, int y0, int x1, int y1);
    int OwnerWidth() const;
    int OwnerHeight() const;
    // The start of a load: what the texture map held is freed, then the map
    // attached (false after a report).
    bool AttachForLoad(CqMap& map, qelVar hMap, const char* caller);
    // The map a load reads and its size, type and pixel size.
    void KeepMap(const CqMap& map, qelVar hMap);
    // Reports the failure of a load, frees what it made and returns false.
    bool FailFree(const char* caller, const char* reason);
    // Keeps a load's sampling for the tiles and mip levels made later and sets
    // the coordinate scales from m_Width/m_Height; tileEdge is the texels of a
    // tile's edge, 0 for a single texture.
    void KeepLoadSettings(int minFilter, int magFilter, float wrapS, float wrapT, bool mipmaps, float scale,
                          float tileEdge);

    CtTextureGL& GL() const { return *m_pGL; }

    const CtRoamMesh* m_pOwner;
    CtTextureMap* m_pParent;
    bool m_Stitch;
    CtTextureGL* m_pGL;

    std::unique_ptr<CqMap> m_pFileMap; // the map of LoadFromFile
    qelVar m_hMap = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_MapType = 0;
    int m_PixelSize = 0;
    float m_UScale = 1.0f;
    float m_VScale = 1.0f;
    float m_TexelsPerPixel = 1.0f;

    uint32_t m_Texture = 0;
    int m_MinFilter = 0;
    int m_MagFilter = 0;
    float m_WrapS = 0.0f;
    float m_WrapT = 0.0f;
    bool m_BuildMipmaps = false;
    float m_Scale = 1.0f;
    CtTexFormat m_Format;

    bool m_Tiled = false;
    bool m_Mosaic = false;
    int m_TileColumns = 0;
    int m_TileRows = 0;
    int m_TileSize = 0;
    std::vector<TileRecord> m_Tiles;

    int64_t m_ResidentBytes = 0;
    int m_FrameLoads = 0;

    float m_LodScale = -1.0f;
    std::vector<std::unique_ptr<CtTextureMap>> m_MipLevels;
    int m_MipStep = 0;
    int m_MipMax = 0;
};
