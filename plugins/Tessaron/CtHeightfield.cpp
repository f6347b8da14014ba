/*
 * Draws a height map as terrain and manages the data this needs. InitData builds the tiles over
 * the map, initialises the mesh and loads the optional detail and elevation textures; if a
 * required step fails, everything is released again. DoRenderMethod sets the state for the render
 * mode and renders the visible patches. PatchRenderBegin and PatchRenderEnd bracket a patch, whose
 * geometry RenderTriangle or PatchRenderBruteForce emits through EmitVertex. Heights for vertices
 * and normals are read through the tiles, which lock on first access and are unlocked again after
 * a run of idle renders.
 */
#include "CtHeightfield.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CtTextureMap.h"
#include "GlCheck.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr int kIdleRenders = 99; // a tile idle for more renders than this is unlocked

// A zero vector comes back unchanged instead of being divided by zero, so a caller can receive a
// normal of length 0.
tessaron::Vec3d Normalise(tessaron::Vec3d v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0)
    {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
    return v;
}

// Right-handed: (1, 0, 0) and (0, 1, 0) give (0, 0, 1). The callers order their arguments so that
// terrain normals point up; swapping them would turn the lighting over.
tessaron::Vec3d Cross(const tessaron::Vec3d& a, const tessaron::Vec3d& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

tessaron::Vec3d Sub(const tessaron::Vec3d& a, const tessaron::Vec3d& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// A host progress box for the long tessellation steps.
class HostProgress : public IRoamProgress
{
  public:
    // A box that exists but cannot be shown is only logged, since the tessellation can run without
    // it.
    HostProgress()
    {
        if (m_Box.GetHandle() && !m_Box.ShowWnd(0))
            qelWriteToLog("CtHeightfield::RoamInit warning:\r\n - cannot show progress box");
    }
    ~HostProgress() override
    {
        if (m_Box.GetHandle())
            qprogbox_HideWnd(m_Box.GetHandle());
    }
    HostProgress(const HostProgress&) = delete;
    HostProgress& operator=(const HostProgress&) = delete;

    void SetTitle(const std::string& title) override
    {
        if (m_Box.GetHandle())
            qprogbox_SetTitle(m_Box.GetHandle(), title.c_str());
    }
    // Without a box this returns true, so a missing display is not taken for a failed step. With
    // one, the host's own answer is passed on.
    bool SetPos(std::size_t pos, std::size_t max) override
    {
        return !m_Box.GetHandle() ||
               qprogbox_SetProgress(m_Box.GetHandle(), static_cast<int64_t>(pos), static_cast<int64_t>(max));
    }
    bool IsValid() const { return m_Box.GetHandle() != nullptr; }

  private:
    CqProgBox m_Box;
};

// Passes each call on to OpenGL in whatever context is current. It holds no state of its own,
// which is why one instance can serve several height fields.
class OpenGLTerrain : public CtTerrainGL
{
  public:
    void PushAttrib(uint32_t mask) override { glPushAttrib(mask); }
    void PopAttrib() override { glPopAttrib(); }
    void Enable(uint32_t cap) override { glEnable(cap); }
    void Disable(uint32_t cap) override { glDisable(cap); }
    void Begin(uint32_t primitive) override { glBegin(primitive); }
    void End() override { glEnd(); }
    void Vertex(float x, float y, float z) override { glVertex3f(x, y, z); }
    void Normal(float x, float y, float z) override { glNormal3f(x, y, z); }
    void Colour(float r, float g, float b, float a) override { glColor4f(r, g, b, a); }
    void TexCoord(float u, float v) override { glTexCoord2f(u, v); }
    // The core entry points of the multitexture extension: exported by every
    // OpenGL library, and the window requires a version that has them.
    void MultiTexCoord(uint32_t unit, float u, float v) override { glMultiTexCoord2f(unit, u, v); }
    void ActiveTexture(uint32_t unit) override { glActiveTexture(unit); }
    void BindTexture(uint32_t name) override { glBindTexture(GL_TEXTURE_2D, name); }
    void TexEnvCombineRGB(int mode) override
    {
        // The combine function only applies in the combine environment.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, mode);
    }
    void BlendFunc(uint32_t src, uint32_t dst) override { glBlendFunc(src, dst); }
    void DepthMask(bool write) override { glDepthMask(write ? GL_TRUE : GL_FALSE); }
    // Leaves the new texture bound, because UploadRGB and SetLinearClamp act on the bound texture
    // and glIsTexture accepts a name only once it has been bound. Returns 0 when no name could be
    // generated.
    uint32_t CreateTexture() override
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        if (name != 0)
            glBindTexture(GL_TEXTURE_2D, name);
        return name;
    }
    void UploadRGB(int width, int height, const void* pixels) override
    {
        // The rows are packed without padding. OpenGL's default alignment of 4 would expect a
        // one-pixel RGB row of 3 bytes to take up 4 and shift the rows after it.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    }
    bool IsTexture(uint32_t name) override { return name != 0 && glIsTexture(name) == GL_TRUE; }
    void SetLinearClamp() override
    {
        // Only level 0 is uploaded, and the default minifying filter needs mipmaps, so without
        // this the texture would be incomplete. Clamping gives coordinates beyond 0 to 1 the
        // colour of the nearest end instead of wrapping round.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    void DeleteTexture(uint32_t name) override
    {
        const GLuint n = name;
        glDeleteTextures(1, &n);
    }
    bool Check(const std::string& label) override { return glCheckError(label); }
};
} // namespace

// The shared instance is created on the first call and used by every field that has not been given
// another one.
CtTerrainGL& Terrain_DefaultGL()
{
    static OpenGLTerrain gl;
    return gl;
}

// --- Tiles ---------------------------------------------------------------------------------

CtHeightfieldTile::CtHeightfieldTile() = default;

CtHeightfieldTile::~CtHeightfieldTile()
{
    Free();
}

// Gives the tile its own map object attached to the parent's handle. Nothing is locked yet; the
// first GetPixel does that. If attaching fails, the map object is dropped, and later attempts to
// lock the tile fail too.
bool CtHeightfieldTile::Init(CtHeightfield* parent, int column, int row, int tileSize)
{
    Free();
    m_pMap = std::make_unique<CqMap>();
    if (!parent || !m_pMap->Attach(parent->GetMapHandle()))
    {
        m_pMap.reset();
        qelReportError("CtHeightfieldTile::Init error:\r\n - cannot attach parent map handle");
        return false;
    }
    m_pParent = parent;
    m_Column = column;
    m_Row = row;
    m_TileSize = tileSize;
    m_Mosaic = m_pMap->GetMosaicFlag();
    // -1 stands for a tile without a lock. GetPixel sets the count to 0 and AgeOneRender counts up
    // from there.
    m_IdleCount = -1;
    m_Locked = false;
    return true;
}

// Opens or closes access to the pixels. In a mosaic the lock is a tile proxy owned by m_pTile;
// otherwise it is the direct interface of the whole map. Asking for the state the tile is already
// in succeeds without doing anything. m_Locked changes only after the steps have succeeded, so a
// failed lock leaves the tile unlocked.
bool CtHeightfieldTile::SetLock(bool lock)
{
    if (!m_pMap)
        return !lock; // a tile without a map holds no lock
    if (lock)
    {
        if (m_Locked)
            return true;
        if (!m_Mosaic)
        {
            if (!m_pMap->OpenDirectInterface())
            {
                qelReportError("CtHeightfieldTile::SetLock error:\r\n - cannot open map direct interface");
                return false;
            }
        }
        else
        {
            auto tile = std::make_unique<CqMapTile>();
            if (!tile->GetMapTile(m_pMap->GetHandle(), m_Column, m_Row))
            {
                qelReportError("CtHeightfieldTile::SetLock error:\r\n - cannot get map tile");
                return false;
            }
            if (!tile->OpenDirectInterface())
            {
                // The tile's lock goes with the proxy.
                qelReportError("CtHeightfieldTile::SetLock error:\r\n - cannot open tile direct interface");
                return false;
            }
            // The proxy is handed over only when both steps have worked, so m_pTile is not left
            // holding a half-opened tile.
            m_pTile = std::move(tile);
        }
        m_Locked = true;
        return true;
    }
    if (m_Locked)
    {
        if (m_Mosaic)
            m_pTile.reset();
        else
            m_pMap->CloseDirectInterface();
        m_IdleCount = -1;
        m_Locked = false;
    }
    return true;
}

// Locks the tile when needed and restarts its idle count. In a mosaic x and y count from the
// tile's corner, otherwise from the map's. The range is not checked here; GetMapPixel does that
// before it calls. The buffer must have room for one pixel of the map's type.
bool CtHeightfieldTile::GetPixel(int x, int y, void* buffer)
{
    if (!m_Locked && !SetLock(true))
    {
        qelReportError("CtHeightfieldTile::GetPixel error\r\n - cannot lock tile");
        return false;
    }
    m_IdleCount = 0;
    return m_Mosaic ? m_pTile->GetPixel(x, y, buffer) : m_pMap->GetPixel(x, y, buffer);
}

// Returns true once the tile is due for unlocking. A tile last read in render N has a count of 1
// after that render and reaches 100, above the limit of 99, at the end of render N + 99.
bool CtHeightfieldTile::AgeOneRender()
{
    if (!m_Locked)
        return false;
    ++m_IdleCount;
    return m_IdleCount > kIdleRenders;
}

bool CtHeightfieldTile::Free()
{
    // The lock goes first, while the map it was opened on is still attached; closing the direct
    // interface needs that map.
    if (!SetLock(false))
    {
        qelReportError("CtHeightfieldTile::Free error:\r\n - cannot release tile lock");
        return false;
    }
    m_Column = m_Row = -1;
    m_TileSize = 0;
    m_Mosaic = false;
    m_pParent = nullptr;
    if (m_pMap)
        m_pMap->Detach();
    m_pMap.reset();
    return true;
}

// --- Height field: data ------------------------------------------------------------------

CtHeightfield::CtHeightfield(std::size_t poolSize)
    : CtRoamMesh(poolSize), m_pGL(&Terrain_DefaultGL()), m_pTextureMap(std::make_unique<CtTextureMap>(this)),
      m_pDetailMap(std::make_unique<CtTextureMap>(this))
{
}

CtHeightfield::~CtHeightfield()
{
    FreeData();
    // A failed InitData leaves nothing behind, but the tiles must not outlive
    // the object in any case.
    FreeTileArray();
}

// Null restores the default, so the pointer stays usable. Choose the interface before InitData,
// because the elevation texture is created through it and has to be deleted through the same one.
void CtHeightfield::SetGL(CtTerrainGL* gl)
{
    m_pGL = gl ? gl : &Terrain_DefaultGL();
}

void CtHeightfield::SetTextureGL(CtTextureGL* gl)
{
    m_pTextureMap->SetGL(gl);
    m_pDetailMap->SetGL(gl);
}

// Tiles are stored row by row, so the index is column + row * columns. An index out of range gives
// null.
CtHeightfieldTile* CtHeightfield::GetTile(int index)
{
    return index >= 0 && index < nTiles() ? m_Tiles[static_cast<size_t>(index)].get() : nullptr;
}

int CtHeightfield::nLockedTiles() const
{
    return static_cast<int>(
        std::count_if(m_Tiles.begin(), m_Tiles.end(), [](const auto& tile) { return tile->IsLocked(); }));
}

// Without a landscape the field is drawn as polygons, and VertScale likewise falls back to 1,
// which leaves the heights as stored.
int CtHeightfield::RenderMode() const
{
    return m_pLandscape ? m_pLandscape->GetRenderMode() : MODE_POLYGON;
}

float CtHeightfield::VertScale() const
{
    return m_pLandscape ? static_cast<float>(m_pLandscape->GetVertScale()) : 1.0f;
}

bool CtHeightfield::ElevInUse() const
{
    return ElevLutEnabled && m_ElevTexture != 0;
}

// Must agree with the condition in PatchRenderBegin, as it decides whether EmitVertex sends one or
// two sets of texture coordinates. PatchRenderBegin can clear DetailShown, so the answer may
// change from one patch to the next.
bool CtHeightfield::DetailInUse() const
{
    return DetailShown && m_pLandscape && m_pLandscape->HasMultiTexture();
}

void CtHeightfield::CountTriangle()
{
    if (m_pLandscape)
        m_pLandscape->AddDrawnTriangles(1);
}

void CtHeightfield::ReportRoamError(const std::string& text)
{
    qelReportError(text);
}

void CtHeightfield::LogRoam(const std::string& text)
{
    qelWriteToLog(text);
}

bool CtHeightfield::CheckRenderError(const char* where)
{
    return GL().Check(where ? where : "CtHeightfield (OpenGL)");
}

bool CtHeightfield::RoamInit()
{
    // The box lives for this call only; its destructor hides it whether the initialisation
    // succeeds or fails.
    HostProgress progress;
    return CtRoamMesh::RoamInit(progress.IsValid() ? &progress : nullptr);
}

// Fills the array row by row. A map that is not a mosaic gets a single tile standing for all of
// it, with tile size 0. On failure the tiles made so far stay in the array, and InitData's call to
// InitFailed frees them.
bool CtHeightfield::AllocTileArray()
{
    qelWriteToLog("CtHeightfield::AllocTileArray");
    FreeTileArray();
    m_Mosaic = qmap_GetMosaicFlag(m_hMap);
    if (m_Mosaic)
    {
        m_TileSize = qmap_GetTileSize(m_hMap);
        // The size is a divisor here and in GetMapPixel, so zero must not get through.
        if (m_TileSize <= 0)
        {
            qelReportError("CtHeightfield::InitData error:\r\n - Cannot allocate tile array");
            return false;
        }
        // Rounds up so that a partly filled tile at the edge is included: with tiles of 256, a
        // width of 1024 gives 4 columns and 1025 gives 5.
        m_TileColumns = (m_Width + m_TileSize - 1) / m_TileSize;
        m_TileRows = (m_Height + m_TileSize - 1) / m_TileSize;
    }
    else
    {
        m_TileSize = 0;
        m_TileColumns = m_TileRows = 1;
    }
    const int count = m_TileColumns * m_TileRows;
    m_Tiles.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        m_Tiles.push_back(std::make_unique<CtHeightfieldTile>());
        // Turns the index back into a position: with 4 columns, tile 6 is column 2, row 1.
        // GetMapPixel relies on the same order.
        if (!m_Tiles.back()->Init(this, i % m_TileColumns, i / m_TileColumns, m_TileSize))
        {
            qelReportError("CtHeightfield::InitData error:\r\n - Cannot initialise tile");
            return false;
        }
    }
    qelWriteToLog("CtHeightfield::AllocTileArray - done");
    return true;
}

void CtHeightfield::FreeTileArray()
{
    for (auto& tile : m_Tiles)
        tile->Free();
    m_Tiles.clear();
    m_Mosaic = false;
    m_TileColumns = m_TileRows = m_TileSize = 0;
}

// The result is always false, so a failing step can report, clean up and return in one statement.
bool CtHeightfield::InitFailed(const char* caller, const std::string& reason)
{
    qelReportFailure(caller, reason);
    return InitFailed();
}

// Also runs on a half-built field, since InitFailed calls it after whichever step went wrong;
// hence the test for a texture before deleting one. The tiles let go of the map before the handle
// is forgotten. The OpenGL context must be current when there are textures to delete.
void CtHeightfield::ReleaseData()
{
    RoamFreePatches();
    m_pTextureMap->Free();
    m_pDetailMap->Free();
    if (m_ElevTexture != 0)
        GL().DeleteTexture(m_ElevTexture);
    m_ElevTexture = 0;
    FreeTileArray();
    m_Initialised = false;
    m_hMap = nullptr;
    m_Width = m_Height = 0;
}

bool CtHeightfield::InitFailed()
{
    ReleaseData();
    return false;
}

// The checks that come before any allocation. Data from an earlier initialisation is freed first,
// while m_hMap still names the old map. When this returns false, the error has been reported and
// the field released, so the caller only has to return.
bool CtHeightfield::InitMap(const char* caller, qelVar hMap, IHeightfieldHost* landscape, int32_t mapType,
                            bool needLandscape)
{
    if (m_Initialised)
        FreeData();
    m_pLandscape = landscape;
    m_hMap = hMap;
    SetRoamView(landscape);
    if (!hMap)
        return InitFailed(caller, "invalid handle to heightfield");
    if (needLandscape && !landscape)
        return InitFailed(caller, "invalid landscape handle");
    const int type = qmap_GetMapType(hMap);
    if (type != mapType)
        return InitFailed(caller, qelFormat("heightfield is initialised incorrectly (code = %d)", type));
    m_Width = qmap_GetWidth(hMap);
    m_Height = qmap_GetHeight(hMap);
    // With a bad size the right-hand side runs, which reports, releases and yields false.
    return (m_Width > 0 && m_Height > 0) || InitFailed(caller, "invalid map size");
}

// The tiles come before RoamInit because GetMapPixel fails while the array is empty. Tiles, mesh
// and the final OpenGL check are required; the detail map and elevation colours are extras whose
// failure only switches them off. m_Initialised is set last, and until then DoRenderMethod draws
// nothing.
bool CtHeightfield::InitData(qelVar hMap, IHeightfieldHost* landscape)
{
    if (!InitMap("CtHeightfield::InitData", hMap, landscape, qMapType_HF, true))
        return false;
    if (!AllocTileArray())
        return InitFailed("CtHeightfield::InitData", "cannot alloc tile array");
    qelWriteToLog(
        qelFormat("CtHeightfield::InitData - calling RoamInit for %dx%d heightfield", m_Width, m_Height));
    if (!RoamInit())
        return InitFailed("CtHeightfield::InitData", "RoamInit failed");
    qelWriteToLog("CtHeightfield::InitData - RoamInit completed OK");

    bool detailLoaded = false;
    if (!DetailMapFileName.empty())
    {
        qelWriteToLog("CtHeightfield::InitData - loading detail map");
        detailLoaded = m_pDetailMap->LoadFromFile(DetailMapFileName.c_str(), GL_LINEAR_MIPMAP_LINEAR,
                                                  GL_LINEAR, GL_REPEAT, GL_REPEAT, true, DetailTexScale);
        if (!detailLoaded)
            qelReportError(
                "CtHeightfield::InitData warning:\r\n - CtTextureMap::LoadFromFile failed for detail map");
    }
    // Covers an empty file name as well as a failed load, so PatchRenderBegin does not ask for a
    // texture that is not there.
    if (!detailLoaded)
        DetailShown = false;

    if (!ElevLutFileName.empty())
    {
        qelWriteToLog("CtHeightfield::InitData - initialising linear texture");
        if (!InitElevTexture())
            ElevLutEnabled = false;
    }
    float minAlt = 0.0f, maxAlt = 0.0f;
    // The larger magnitude is taken: altitudes from -50 to 200 give a range of 200.
    if (ElevAutoRange && qmap_GetMinMaxAlt(hMap, &minAlt, &maxAlt))
        ElevRange = std::max(std::fabs(minAlt), std::fabs(maxAlt));
    // A map that is flat at height 0 would give a range of 0 and a division by zero below.
    if (ElevRange <= 0.0f)
        ElevRange = 100.0f;
    // EmitVertex multiplies this by altitudes that already include the vertical scale, so the
    // scale is divided out here. With a range of 200, a stored height of 50 contributes 0.25
    // whether the scale is 1 (50 * 0.005) or 2 (100 * 0.0025).
    m_ElevTexScale = 1.0f / (VertScale() * ElevRange);

    // A failed check fails the initialisation like any other step.
    if (!GL().Check("CtHeightfield::InitData (OpenGL - end of function)"))
        return InitFailed();
    m_Initialised = true;
    qelWriteToLog("CtHeightfield::InitData - completed OK");
    return true;
}

// Uses only the image's first column as the colour ramp. It is copied into a map one pixel wide,
// allocated contiguously, so that the whole ramp can be uploaded from a single block. Every
// failure leaves m_ElevTexture as it was and returns false, upon which InitData turns the colours
// off.
bool CtHeightfield::InitElevTexture()
{
    CqMap image;
    if (!image.GetHandle() || !image.LoadFile(ElevLutFileName.c_str(), qMapType_RGB, nullptr, false, false))
    {
        qelReportError("CtHeightfield::InitData warning:\r\n - LoadMapFile failed for linear map");
        return false;
    }
    const int rows = image.GetHeight();
    CqMap column;
    if (rows <= 0 || !column.GetHandle() ||
        !column.Init2(1, rows, qMapType_RGB, 1.0f, false, qMapAllocFlag_Contiguous, 0))
    {
        qelReportError("CtHeightfield::InitData warning:\r\n - CqMap::Init2 failed for linear map");
        return false;
    }
    unsigned char pixel[4] = {};
    // A pixel that cannot be read is skipped, and that row keeps the value it had after Init2.
    for (int y = 0; y < rows; ++y)
        if (image.GetPixel(0, y, pixel))
            column.SetPixel(0, y, pixel);
    const void* block = column.GetDataPtr();
    if (!block)
    {
        qelReportError("CtHeightfield::InitData warning:\r\n - CqMap::GetMapData failed for linear map");
        return false;
    }
    const uint32_t name = GL().CreateTexture();
    if (name != 0)
        GL().UploadRGB(1, rows, block);
    // Also catches the name 0, for which nothing was uploaded.
    if (!GL().IsTexture(name))
    {
        if (name != 0)
            GL().DeleteTexture(name);
        qelReportError("CtHeightfield::InitData warning:\r\n - glIsTexture failed for linear map");
        return false;
    }
    GL().SetLinearClamp();
    m_ElevTexture = name;
    return true;
}

// Does nothing on a field that is not initialised, so calling it twice is fine. Otherwise the
// result tells whether OpenGL reported an error, not whether the data is gone; it is released
// either way.
bool CtHeightfield::FreeData()
{
    if (!m_Initialised)
        return true;
    ReleaseData();
    return GL().Check("CtHeightfield::FreeData (OpenGL - end of function)");
}

// Finds the tile and the place within it. With tiles of 256 in 4 columns, pixel (600, 300) lies in
// column 2, row 1, which is tile 6, at (88, 44). Points off the map are refused first, so the
// divisions work on non-negative values.
bool CtHeightfield::GetMapPixel(int x, int y, void* buffer)
{
    if (m_Tiles.empty() || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return false;
    if (!m_Mosaic)
        return m_Tiles.front()->GetPixel(x, y, buffer);
    CtHeightfieldTile* tile = GetTile(x / m_TileSize + (y / m_TileSize) * m_TileColumns);
    return tile && tile->GetPixel(x % m_TileSize, y % m_TileSize, buffer);
}

// On failure the output keeps its value. The drawing code relies on this: it presets 0 and ignores
// the result.
bool CtHeightfield::GetAltitude(int x, int y, float& altitude)
{
    float value = 0.0f;
    if (!GetMapPixel(x, y, &value))
        return false;
    altitude = value * VertScale();
    return true;
}

// Asks the host directly instead of going through the tiles, so it neither locks a tile nor
// restarts an idle count.
bool CtHeightfield::GetAltitudeInterp(double x, double y, float& altitude)
{
    float value = 0.0f;
    if (!m_hMap || !qmap_LinInterp(m_hMap, x, y, &value))
        return false;
    altitude = value * VertScale();
    return true;
}

// Takes the slope across the neighbours on both sides in x and in y. Where the ground rises by 1
// per pixel in x, dx is (2, 0, 2) and dy is (0, 2, 0); their cross product (-4, 0, 4) becomes
// about (-0.71, 0, 0.71), leaning away from the rise. At a border the difference is one-sided. On
// a map one pixel wide or high a difference is zero, and so is the normal.
tessaron::Vec3d CtHeightfield::GetVertexNormal(int x, int y)
{
    float z = 0.0f;
    GetAltitude(x, y, z);
    const tessaron::Vec3d p{static_cast<double>(x), static_cast<double>(y), z};
    // The missing neighbour at the border is the point itself.
    auto neighbour = [&](int nx, int ny)
    {
        float h = 0.0f;
        return GetAltitude(nx, ny, h) ? tessaron::Vec3d{static_cast<double>(nx), static_cast<double>(ny), h}
                                      : p;
    };
    const tessaron::Vec3d dy = Sub(neighbour(x, y + 1), neighbour(x, y - 1));
    const tessaron::Vec3d dx = Sub(neighbour(x + 1, y), neighbour(x - 1, y));
    return Normalise(Cross(dx, dy));
}

// --- Height field: drawing ---------------------------------------------------------------

void CtHeightfield::AgeTiles()
{
    // Unlocking costs only time, as the next GetPixel locks the tile again.
    for (auto& tile : m_Tiles)
        if (tile->AgeOneRender())
            tile->SetLock(false);
}

// A field that is not initialised counts as drawn, whereas a missing map or size after
// initialisation is an error.
bool CtHeightfield::DoRenderMethod()
{
    if (!m_Initialised)
        return true;
    if (!m_hMap)
    {
        qelReportError("CtHeightfield::DoRenderMethod error:\r\n - invalid map handle");
        return false;
    }
    if (m_Width <= 0 || m_Height <= 0)
    {
        qelReportError("CtHeightfield::DoRenderMethod error:\r\n - invalid map size");
        return false;
    }
    // This changes the mode of the landscape itself, not just of this field, so the mode is read
    // again afterwards.
    if (RenderMode() == MODE_TEXTURED && !m_pTextureMap->HasData() && m_pLandscape)
        m_pLandscape->SetRenderMode(MODE_POLYGON);
    const int mode = RenderMode();

    CtTerrainGL& gl = GL();
    // One pop must match this push on every way out: fail does it for the early returns, the end
    // of the function for the normal course.
    gl.PushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT);
    auto fail = [&gl]
    {
        gl.PopAttrib();
        return false;
    };
    // The polygon and wireframe meshes carry the elevation colours when they
    // are in use; true when they are.
    const auto bindElevation = [this, &gl]
    {
        if (!ElevInUse())
            return false;
        gl.Enable(GL_TEXTURE_2D);
        gl.BindTexture(m_ElevTexture);
        return true;
    };
    switch (mode)
    {
    case MODE_TEXTURED:
        gl.Enable(GL_CULL_FACE);
        m_pTextureMap->TextureRenderBegin();
        if (!gl.Check("CtHeightfield::DoRenderMethod (OpenGL - textured)"))
            return fail();
        if (!UseRuntimeLight)
            gl.Disable(GL_LIGHTING);
        break;
    case MODE_POLYGON:
        gl.Enable(GL_CULL_FACE);
        (void)bindElevation(); // a mesh without elevation colours is drawn plain
        if (!gl.Check("CtHeightfield::DoRenderMethod (OpenGL - polygon)"))
            return fail();
        break;
    case MODE_WIREFRAME:
        if (bindElevation() && !gl.Check("CtHeightfield::DoRenderMethod (OpenGL - wireframe)"))
            return fail();
        break;
    default:
        gl.Disable(GL_LIGHTING);
        break;
    }
    // Drawing stops at the first patch that fails, and checking after each one keeps an OpenGL
    // error close to the patch that raised it.
    for (int row = 0; row < PatchRows(); ++row)
        for (int col = 0; col < PatchColumns(); ++col)
        {
            if (!PatchRender(col, row))
            {
                qelReportError("CtHeightfield::RenderObject error:\r\n - cannot render patch");
                return fail();
            }
            if (!gl.Check("CtHeightfield::DoRenderMethod (OpenGL - follows PatchRender)"))
                return fail();
        }
    if (mode == MODE_TEXTURED)
        m_pTextureMap->TextureRenderEnd();
    gl.PopAttrib();
    if (!gl.Check("CtHeightfield::DoRenderMethod (OpenGL - end of function)"))
        return false;
    // Reached only by a complete render, so a failed one does not bring tiles closer to being
    // unlocked.
    AgeTiles();
    return true;
}

bool CtHeightfield::PatchRender(int column, int row)
{
    CtRoamPatch* patch = GetPatch(column, row);
    if (!patch)
    {
        qelReportError("CtHeightfield::PatchRender error:\r\n - cannot get ROAM patch");
        return false;
    }
    // A patch out of view counts as success; false would make DoRenderMethod give up the remaining
    // patches.
    if (!patch->IsVisible())
        return true;
    if (!patch->Render())
    {
        qelReportError("CtHeightfield::PatchRender error:\r\n - call to CtRoamPatch::RenderObject failed");
        return false;
    }
    return GL().Check("CtHeightfield::PatchRender (OpenGL - follows PatchRender)");
}

// Pushes the state that PatchRenderEnd pops, and opens the primitive unless the patch is
// brute-force. The origin is kept because EmitVertex works out texture coordinates relative to it.
// A null patch is treated as an ordinary one at distance 0.
bool CtHeightfield::PatchRenderBegin(int x0, int y0, CtRoamPatch* patch)
{
    m_PatchX0 = x0;
    m_PatchY0 = y0;
    CtTerrainGL& gl = GL();
    gl.PushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
    const bool bruteForce = patch && patch->TestFlags(CtRoamPatch::ROAMFLAG_BRUTEFORCE);
    const int mode = RenderMode();
    if (mode == MODE_POLYGON && !bruteForce)
        gl.Begin(GL_TRIANGLES);
    else if (mode == MODE_WIREFRAME && !bruteForce)
        gl.Begin(GL_LINES);
    else if (mode == MODE_TEXTURED)
    {
        const bool multiTexture = m_pLandscape && m_pLandscape->HasMultiTexture();
        if (DetailShown && multiTexture)
        {
            uint32_t detail = 0;
            // Clearing the switch keeps the following patches from trying again and makes
            // EmitVertex go back to a single set of coordinates.
            if (!m_pDetailMap->GetTexture(detail))
                DetailShown = false;
            else
            {
                gl.ActiveTexture(GL_TEXTURE1);
                gl.Enable(GL_TEXTURE_2D);
                gl.Colour(1.0f, 1.0f, 1.0f, 1.0f);
                gl.BindTexture(detail);
                // Unit 1 multiplies the detail onto the result of unit 0, which is the plain patch
                // texture through GL_REPLACE below.
                gl.TexEnvCombineRGB(GL_MODULATE);
                float v = 0.0f;
                // Only the first scale is kept; EmitVertex applies it to both axes.
                m_pDetailMap->GetTexScale(m_DetailScale, v);
            }
        }
        // Cleared first so that a failed lookup does not leave the previous patch's texture in
        // force. EffectiveMode reads 0 as a patch to be drawn without its texture.
        m_PatchTexture = 0;
        uint32_t texture = 0;
        const float distance = patch ? static_cast<float>(patch->CameraDistance()) : 0.0f;
        if (m_pTextureMap->GetPatchTexture(x0, y0, texture, m_UOffset, m_VOffset, m_UScale, m_VScale,
                                           distance) &&
            texture != 0)
        {
            m_PatchTexture = texture;
            if (multiTexture)
            {
                gl.ActiveTexture(GL_TEXTURE0);
                gl.Enable(GL_TEXTURE_2D);
                gl.TexEnvCombineRGB(GL_REPLACE);
            }
            else
                gl.Enable(GL_TEXTURE_2D);
            gl.Colour(1.0f, 1.0f, 1.0f, 1.0f);
            gl.BindTexture(texture);
        }
        // A brute-force patch opens its own strips (begins do not nest).
        if (!bruteForce)
            gl.Begin(GL_TRIANGLES);
    }
    return true;
}

// The error check has to wait for the end of the primitive, because glGetError is not allowed
// between glBegin and glEnd. Brute-force patches have already closed their own strips.
bool CtHeightfield::PatchRenderEnd(CtRoamPatch* patch)
{
    CtTerrainGL& gl = GL();
    const bool bruteForce = patch && patch->TestFlags(CtRoamPatch::ROAMFLAG_BRUTEFORCE);
    if (!bruteForce)
        gl.End();
    if (!gl.Check("CtHeightfield::PatchRenderEnd (OpenGL - follows glEnd)"))
        return false;
    gl.PopAttrib();
    return gl.Check("CtHeightfield::PatchRenderEnd (OpenGL - follows glPopAttrib)");
}

// Valid only after PatchRenderBegin has run for the patch, since that is where m_PatchTexture is
// set. A textured patch without a texture falls back to polygon drawing.
int CtHeightfield::EffectiveMode() const
{
    const int mode = RenderMode();
    return mode == MODE_TEXTURED && m_PatchTexture == 0 ? MODE_POLYGON : mode;
}

// Textured patches need normals only when they are lit at run time. Leaving them out otherwise
// saves five height reads for every GetVertexNormal call.
bool CtHeightfield::NormalsUsed(int mode) const
{
    return mode == MODE_TEXTURED ? UseRuntimeLight : (mode == MODE_POLYGON || mode == MODE_WIREFRAME);
}

// The vertex call comes last because OpenGL attaches the normal and texture coordinates that are
// current at that moment. A null normal leaves the current one in force.
void CtHeightfield::EmitVertex(int mode, float x, float y, float z, const tessaron::Vec3d* normal)
{
    CtTerrainGL& gl = GL();
    if (normal)
        gl.Normal(static_cast<float>(normal->x), static_cast<float>(normal->y),
                  static_cast<float>(normal->z));
    if (mode == MODE_TEXTURED)
    {
        // Relative to the patch: with origin 64, scale 1/64 and offset 0, x = 80 gives 0.25.
        const float u = (x - static_cast<float>(m_PatchX0)) * m_UScale + m_UOffset;
        const float v = (y - static_cast<float>(m_PatchY0)) * m_VScale + m_VOffset;
        if (DetailInUse())
        {
            gl.MultiTexCoord(GL_TEXTURE0, u, v);
            // The detail uses map coordinates instead of patch ones, so its repeating pattern runs
            // on across patch borders.
            gl.MultiTexCoord(GL_TEXTURE1, x * m_DetailScale, y * m_DetailScale);
        }
        else
            gl.TexCoord(u, v);
    }
    else if (ElevInUse())
        gl.TexCoord(0.0f, z * m_ElevTexScale + 0.5f);
    gl.Vertex(x, y, z);
}

// Returns the number of triangles drawn, 0 or 1.
int CtHeightfield::RenderTriangle(CtRoamPoint l, CtRoamPoint r, CtRoamPoint a)
{
    // The mesh can reach past the map. With a width of 1000, corners at x = 1000, 1008 and 1024
    // drop the triangle, while one corner at 990 is enough to keep it; its outer corners then take
    // the height of column 999.
    if ((l.x >= m_Width && r.x >= m_Width && a.x >= m_Width) ||
        (l.y >= m_Height && r.y >= m_Height && a.y >= m_Height))
        return 0;
    // Altitudes of the nearest map pixels; the vertices keep their places.
    auto altitude = [this](CtRoamPoint p)
    {
        float z = 0.0f;
        GetAltitude(std::min(p.x, m_Width - 1), std::min(p.y, m_Height - 1), z);
        return z;
    };
    // For l = (0, 1), a = (0, 0), r = (1, 0) this order runs counter-clockwise seen from above,
    // which is OpenGL's default front side. Another order could make face culling remove the
    // terrain. The heights and normals use the same indices.
    const CtRoamPoint corner[3] = {l, a, r}; // drawing order
    const float z[3] = {altitude(l), altitude(a), altitude(r)};
    const int mode = EffectiveMode();
    tessaron::Vec3d normals[3];
    const bool useNormals = NormalsUsed(mode);
    if (useNormals)
    {
        // Smooth lighting takes a normal from the map at each corner; otherwise, and for
        // wireframe, all three share the normal of the triangle's own plane.
        if (SmoothRuntimeLightNormals && mode != MODE_WIREFRAME)
            for (int i = 0; i < 3; ++i)
                normals[i] =
                    GetVertexNormal(std::min(corner[i].x, m_Width - 1), std::min(corner[i].y, m_Height - 1));
        else
        {
            const tessaron::Vec3d pl{static_cast<double>(l.x), static_cast<double>(l.y), z[0]};
            const tessaron::Vec3d pa{static_cast<double>(a.x), static_cast<double>(a.y), z[1]};
            const tessaron::Vec3d pr{static_cast<double>(r.x), static_cast<double>(r.y), z[2]};
            normals[0] = normals[1] = normals[2] = Normalise(Cross(Sub(pr, pa), Sub(pl, pa)));
        }
    }
    CtTerrainGL& gl = GL();
    // White leaves the texture's colours unchanged where the two are multiplied.
    if (mode == MODE_TEXTURED || ElevInUse())
        gl.Colour(1.0f, 1.0f, 1.0f, 1.0f);
    else
        gl.Colour(DefaultColour[0], DefaultColour[1], DefaultColour[2], 1.0f);
    auto emit = [&](int i)
    {
        EmitVertex(mode, static_cast<float>(corner[i].x), static_cast<float>(corner[i].y), z[i],
                   useNormals ? &normals[i] : nullptr);
    };
    if (mode == MODE_WIREFRAME)
    {
        // Lines L-A, R-A, L-R.
        for (int i : {0, 1, 2, 1, 0, 2})
            emit(i);
    }
    else
        for (int i = 0; i < 3; ++i)
            emit(i);
    CountTriangle();
    return 1;
}

// Draws the patch at full map resolution, one strip per pixel row, without using the mesh
// triangles. It opens and closes its own primitives, which is why PatchRenderBegin and
// PatchRenderEnd leave them out for such patches.
bool CtHeightfield::PatchRenderBruteForce(int /*column*/, int /*row*/, CtRoamPatch* patch)
{
    if (!patch)
        return false;
    const int x0 = patch->X0(), y0 = patch->Y0(), size = patch->Size();
    // The end is exclusive and stays one short of the last column, so x + 1 is still on the map. A
    // patch of size 64 at 0 runs from 0 to 64 and thus meets its neighbour, which starts at 64.
    const int xEnd = std::min(x0 + size + 1, m_Width - 1);
    const int yEnd = std::min(y0 + size + 1, m_Height - 1);
    const int mode = EffectiveMode();
    const bool useNormals = NormalsUsed(mode);
    CtTerrainGL& gl = GL();
    auto altitude = [this](int x, int y)
    {
        float z = 0.0f;
        GetAltitude(x, y, z);
        return z;
    };
    auto emit = [&](int x, int y, const tessaron::Vec3d* normal)
    { EmitVertex(mode, static_cast<float>(x), static_cast<float>(y), altitude(x, y), normal); };
    for (int y = y0; y < yEnd; ++y)
    {
        if (mode == MODE_WIREFRAME)
        {
            gl.Begin(GL_LINE_STRIP);
            if (ElevInUse())
                gl.Colour(1.0f, 1.0f, 1.0f, 1.0f);
            else
                gl.Colour(DefaultColour[0], DefaultColour[1], DefaultColour[2], 1.0f);
            for (int x = x0; x < xEnd; ++x)
            {
                // One normal per quad, that of (x, y).
                tessaron::Vec3d n;
                if (useNormals)
                    n = GetVertexNormal(x, y);
                const tessaron::Vec3d* normal = useNormals ? &n : nullptr;
                // The four points trace the left side, the side at y and the diagonal. The strip's
                // step to the next quad then draws the side at y + 1.
                emit(x, y + 1, normal);
                emit(x, y, normal);
                emit(x + 1, y, normal);
                emit(x, y + 1, normal);
            }
            gl.End();
            continue;
        }
        gl.Begin(GL_TRIANGLE_STRIP);
        gl.Colour(1.0f, 1.0f, 1.0f, 1.0f);
        // Taking y + 1 before y makes the strip's triangles counter-clockwise from above, as face
        // culling needs.
        for (int x = x0; x < xEnd; ++x)
            for (int yy : {y + 1, y})
            {
                tessaron::Vec3d n;
                if (useNormals)
                    n = GetVertexNormal(x, yy);
                emit(x, yy, useNormals ? &n : nullptr);
            }
        gl.End();

        // The row's triangle edges, faint, just above the surface.
        gl.PushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The lines are tested against the depth buffer but not written to it, so they do not hide
        // anything drawn later. The pop below restores this along with the blending.
        gl.DepthMask(false);
        gl.Disable(GL_LIGHTING);
        // The edge vertices carry no texture coordinates and would otherwise be tinted by the last
        // one sent.
        if (ElevInUse())
            gl.Disable(GL_TEXTURE_2D);
        gl.Begin(GL_LINE_STRIP);
        gl.Colour(0.0f, 0.0f, 0.0f, 0.1f);
        for (int x = x0; x < xEnd; ++x)
        {
            const int pts[4][2] = {{x, y + 1}, {x, y}, {x + 1, y}, {x, y + 1}};
            // The small lift keeps the lines from flickering against the surface, which would have
            // the same depth.
            for (const auto& p : pts)
                gl.Vertex(static_cast<float>(p[0]), static_cast<float>(p[1]), altitude(p[0], p[1]) + 0.02f);
        }
        gl.End();
        gl.PopAttrib();
    }
    return true;
}
