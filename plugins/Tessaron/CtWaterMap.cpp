/*
 * Draws a water surface as a height field whose 8-byte map pixels hold a water level at each
 * point. InitData must succeed in attaching the map and building the tiles and patches before
 * DoRenderMethod draws anything. Each patch then calls back into PatchRenderBegin and
 * RenderTriangle, which share the patch origin and texture through members. Without a loaded
 * texture the textured mode falls back to a plain translucent colour.
 */
#include "CtWaterMap.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "CtLandscape.h"
#include "CtTextureMap.h"
#include "LandscapeRules.h"
#include "sdk/qelSDK.h"

CtWaterMap::CtWaterMap(std::size_t poolSize) : CtHeightfield(poolSize)
{
    DetailShown = false;
    ElevLutEnabled = false;
    Visible = true;
    LightingMode = -1;
    BlendMode = 1;
    // These factors weigh the water by its alpha and the ground by the rest: an alpha of 0.5 mixes
    // equal parts.
    BlendSrc = GL_SRC_ALPHA;
    BlendDst = GL_ONE_MINUS_SRC_ALPHA;
}

bool CtWaterMap::InitData(qelVar hMap, IHeightfieldHost* landscape)
{
    // Set again here, so that values changed since construction do not survive.
    DetailShown = false;
    ElevLutEnabled = false;
    if (!InitMap("CtWaterMap::InitData", hMap, landscape, qMapType_WM, false))
        return false;
    if (!AllocTileArray())
        return InitFailed("CtWaterMap::InitData", "cannot allocate tile array");
    if (!RoamInit())
        return InitFailed("CtWaterMap::InitData", "RoamInit failed");
    // The texture is optional: a failed load is reported as a warning and the water is drawn in
    // plain colour.
    if (!TextureFileName.empty() &&
        !TextureMap().LoadFromFile(TextureFileName.c_str(), GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR,
                                   static_cast<float>(GL_REPEAT), static_cast<float>(GL_REPEAT), true, TextureScale))
        qelReportError("CtWaterMap::InitData warning:\r\n - CtTextureMap::LoadFromFile failed");
    // Set only once map, tiles and patches are in place, as DoRenderMethod draws nothing before.
    m_Initialised = true;
    return GL().Check("CtWaterMap::InitData (OpenGL)");
}

bool CtWaterMap::GetAltitude(int x, int y, float& altitude)
{
    unsigned char pixel[8] = {};
    // The size is compared before the read, because the buffer holds exactly 8 bytes. On failure
    // the altitude is left untouched.
    if (qmap_GetPixelSize(m_hMap) != static_cast<int>(sizeof pixel) || !GetMapPixel(x, y, pixel))
        return false;
    altitude = tessaron::ReadWaterPixel(pixel).Level * VertScale();
    return true;
}

// Water offers no altitude between pixels: the call fails for every position and writes nothing.
bool CtWaterMap::GetAltitudeInterp(double, double, float&)
{
    return false;
}

bool CtWaterMap::DoRenderMethod()
{
    // Hidden or uninitialised water is not an error, so the caller's drawing can go on.
    if (!m_Initialised || !Visible)
        return true;
    if (!m_hMap)
    {
        qelReportError("CtWaterMap::DoRenderMethod error:\r\n - invalid map handle");
        return false;
    }
    if (m_Width <= 0 || m_Height <= 0)
    {
        qelReportError("CtWaterMap::DoRenderMethod error:\r\n - invalid map size");
        return false;
    }
    CtTerrainGL& gl = GL();
    // Fog is off while the water is drawn. Every exit below this point must call restoreFog first,
    // which switches fog on again only if it was on before.
    const bool fog = m_pWindow && m_pWindow->GetFogEnabled();
    if (fog)
        m_pWindow->SetFogEnabled(false);
    const auto restoreFog = [&] {
        if (fog)
            m_pWindow->SetFogEnabled(true);
    };
    if (!gl.Check("CtWaterMap::DoRenderMethod (OpenGL - follows glEnable)"))
    {
        restoreFog();
        return false;
    }
    for (int row = 0; row < PatchRows(); ++row)
        for (int col = 0; col < PatchColumns(); ++col)
        {
            if (!PatchRender(col, row))
            {
                qelReportError("CtWaterMap::DoRenderMethod error:\r\n - cannot render patch");
                restoreFog();
                return false;
            }
            if (!gl.Check("CtWaterMap::DoRenderMethod (OpenGL - follows PatchRender)"))
            {
                restoreFog();
                return false;
            }
        }
    restoreFog();
    if (!gl.Check("CtWaterMap::DoRenderMethod (OpenGL - follows glDisable)"))
        return false;
    // Reached only after a complete pass; a pass cut short by an error does not age the tiles.
    AgeTiles();
    return true;
}

// Handles only textured mode without texture data and leaves the rest to the base class. The zero
// m_PatchTexture tells RenderTriangle to use the plain colour. The pushed attributes and the open
// Begin stay in force on return, since the triangles follow.
bool CtWaterMap::PatchRenderBegin(int x0, int y0, CtRoamPatch* patch)
{
    if (RenderMode() != MODE_TEXTURED || TextureMap().HasData())
        return CtHeightfield::PatchRenderBegin(x0, y0, patch);
    m_PatchX0 = x0;
    m_PatchY0 = y0;
    m_PatchTexture = 0;
    GL().PushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
    GL().Begin(GL_TRIANGLES);
    return true;
}

int CtWaterMap::RenderTriangle(CtRoamPoint l, CtRoamPoint r, CtRoamPoint a)
{
    unsigned char pl[8] = {}, pr[8] = {}, pa[8] = {};
    const auto read = [this](const CtRoamPoint& p, unsigned char* out) {
        // Patches at the map's edge have corners one past the last pixel: with a width of 1024,
        // corner 1024 reads pixel 1023. Only the lookup is clamped; the vertex keeps its position.
        const int x = std::clamp(static_cast<int>(p.x), 0, m_Width - 1);
        const int y = std::clamp(static_cast<int>(p.y), 0, m_Height - 1);
        GetMapPixel(x, y, out);
    };
    read(l, pl);
    read(r, pr);
    read(a, pa);
    tessaron::WaterCorner cl = tessaron::ReadWaterPixel(pl), cr = tessaron::ReadWaterPixel(pr),
                          ca = tessaron::ReadWaterPixel(pa);
    // The triangle is dropped without being counted. CtRoamPatch accepts 0 as success, so its walk
    // continues with the next leaf.
    if (tessaron::ResolveWaterCorners(cl, cr, ca) >= 3)
        return 0;
    const float vs = VertScale();
    const float zl = cl.Level * vs, zr = cr.Level * vs, za = ca.Level * vs;
    const float xl = static_cast<float>(l.x), yl = static_cast<float>(l.y);
    const float xr = static_cast<float>(r.x), yr = static_cast<float>(r.y);
    const float xa = static_cast<float>(a.x), ya = static_cast<float>(a.y);
    CtTerrainGL& gl = GL();
    int mode = RenderMode();
    if (mode == MODE_TEXTURED && m_PatchTexture == 0)
        mode = MODE_POLYGON;
    // A textured corner carries its patch texture coordinate before the vertex.
    const auto corner = [&](float x, float y, float z)
    {
        if (mode == MODE_TEXTURED)
            gl.TexCoord((x - static_cast<float>(m_PatchX0)) * m_UScale + m_UOffset,
                        (y - static_cast<float>(m_PatchY0)) * m_VScale + m_VOffset);
        gl.Vertex(x, y, z);
    };
    switch (mode)
    {
    case MODE_TEXTURED:
    case MODE_POLYGON:
        if (mode == MODE_TEXTURED)
            gl.Colour(1.0f, 1.0f, 1.0f, TextureAlpha);
        else
            gl.Colour(0.1f, 0.3f, 0.5f, 0.5f);
        // The order left, apex, right gives every triangle of the split tree the same winding, as
        // children keep the orientation of their parent.
        corner(xl, yl, zl);
        corner(xa, ya, za);
        corner(xr, yr, zr);
        break;
    case MODE_WIREFRAME:
        gl.Colour(0.0f, 0.2f, 0.8f, 0.5f);
        // Three separate lines of two vertices each, so every corner is sent twice.
        gl.Vertex(xl, yl, zl);
        gl.Vertex(xr, yr, zr);
        gl.Vertex(xl, yl, zl);
        gl.Vertex(xa, ya, za);
        gl.Vertex(xr, yr, zr);
        gl.Vertex(xa, ya, za);
        break;
    default:
        break;
    }
    CountTriangle();
    return 1;
}
