/*
 * Ties the height field, its water surface, an optional texture map and the camera into one
 * drawable terrain. InitLandscape checks the maps, builds both surfaces, loads the texture and
 * only then marks the maps busy; FreeData undoes this. The landscape is also the view that both
 * surfaces consult, answering their questions about camera, patch size and scale. DoRenderMethod
 * tessellates on some frames, draws on all, and feeds the triangle count back into FrameVariance,
 * which steers the next tessellation. Settings and window have to be in place before
 * InitLandscape, since it reads both.
 */
#include "CtLandscape.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "CtCamera.h"
#include "CtTextureMap.h"
#include "CtWaterMap.h"
#include "LandscapeRules.h"
#include "TessaronRules.h"
#include "TessaronSettings.h"
#include "sdk/qelSDK.h"

namespace
{
// Returns false so that a failing caller can report and leave in one statement.
bool Report(const std::string& text)
{
    qelReportError(text.c_str());
    return false;
}
} // namespace

// Both surfaces keep a pointer back to this object as their view, and it owns them, so the pointer
// lasts as long as they do.
CtLandscape::CtLandscape(std::size_t poolSize)
    : m_pHeightfield(std::make_unique<CtHeightfield>(poolSize)), m_pWaterMap(std::make_unique<CtWaterMap>(poolSize))
{
    m_pHeightfield->SetRoamView(this);
    m_pWaterMap->SetRoamView(this);
    Visible = true;
}

// Needed even after a failed InitLandscape, which can leave surfaces built and handles stored.
CtLandscape::~CtLandscape()
{
    FreeData();
}

// Copies values only; nothing is rebuilt or reloaded here. InitLandscape may lower PatchSize to
// suit a tiled texture, and a later call puts the configured value back.
void CtLandscape::ApplySettings(const TessaronConfig& c)
{
    PatchSize = c.PatchSize;
    OptimiseForView = c.OptimiseForView;
    MinFrameVariance = c.MinFrameVariance;
    BruteForcePatchRenderingForEditor = c.BruteForceForEditor;
    WaterShown = c.WaterShown;
    FarDistance = c.FarDistance;
    CtHeightfield& hf = *m_pHeightfield;
    for (int i = 0; i < 3; ++i)
        hf.DefaultColour[i] = c.DefaultColour[i];
    hf.DetailMapFileName = c.DetailMapFile;
    hf.DetailTexScale = c.DetailMapScale;
    hf.DetailShown = c.DetailMapShown;
    hf.UseRuntimeLight = c.UseRuntimeLight;
    hf.SmoothRuntimeLightNormals = c.SmoothRuntimeLightNormals;
    hf.ElevLutFileName = c.ElevLutFile;
    hf.ElevLutEnabled = c.ElevLutEnabled;
    hf.ElevRange = c.ElevLutRange;
    hf.ElevAutoRange = c.ElevLutAutoRange;
    CtTextureMap& tx = hf.TextureMap();
    tx.LodDistance = c.TexLodDistance;
    tx.LodEnabled = c.TexLodEnabled;
    tx.LodAutoBiasEnabled = c.TexLodAutoBias;
    tx.TotalVram = c.TotalVram;
    tx.MaxUsedVram = c.MaxUsedVram;
    tx.MinUsedVram = c.MinUsedVram;
    CtWaterMap& wm = *m_pWaterMap;
    wm.TextureFileName = c.WaterTexture;
    wm.TextureScale = c.WaterTextureScale;
    wm.TextureAlpha = c.WaterTextureAlpha;
}

// Stores the map in the slot and marks it busy, with busySet recording whether the flag is ours to
// clear. The slot is filled even when marking fails, so false means "held but not marked". A null
// map just empties the slot and counts as success.
bool CtLandscape::HoldMap(qelVar& slot, bool& busySet, qelVar map)
{
    slot = map;
    busySet = false;
    if (!map || qmap_GetBusyFlag(map))
        return true; // busy already: whoever set it clears it
    if (!qmap_SetBusyFlag(map, true))
    {
        qelWriteToLog("CtLandscape::InitLandscape warning:\r\n - cannot mark map busy");
        return false;
    }
    busySet = true;
    return true;
}

// Clears the flag only if HoldMap set it, so another holder's mark survives. The slot is emptied
// even when clearing fails, which makes a second call do nothing.
void CtLandscape::ReleaseMap(qelVar& slot, bool& busySet)
{
    if (slot && busySet && !qmap_SetBusyFlag(slot, false))
        qelWriteToLog("CtLandscape::FreeData warning:\r\n - cannot clear busy flag");
    slot = nullptr;
    busySet = false;
}

// True when the texture map can be used: each mipmap level could be fetched, or regeneration
// succeeded. A map whose project name cannot be obtained is accepted without looking at its
// levels. On false, InitLandscape goes on without a texture.
bool CtLandscape::CheckMipmaps(qelVar hTX)
{
    CqVar name(qVarID_string, nullptr);
    if (!qmap_GetNameInProject(hTX, name.GetHandle()))
        return true;
    const char* text = qstr_GetText(name.GetHandle());
    const std::string mapName = text ? text : "";
    char line[512];
    const int levels = qmap_nMipmaps(hTX);
    if (levels <= 0)
    {
        std::snprintf(line, sizeof line, "CtLandscape::InitLandscape warning:\r\n - no mipmaps in map %s",
                      mapName.c_str());
        qelWriteToLog(line);
    }
    else
    {
        bool all = true;
        // Stops at the first level that cannot be fetched, as one gap is enough to regenerate the
        // whole set.
        for (int level = 0; level < levels && all; ++level)
        {
            int32_t res = 0;
            qelVar mip = nullptr;
            if (!qmap_GetMipmapLevel2(hTX, level, &res, &mip) || !mip)
            {
                std::snprintf(line, sizeof line,
                              "CtLandscape::InitLandscape warning:\r\n - cannot get mipmap level %d (res %d) in map "
                              "%s. Regenerating mipmaps.",
                              level, res, mapName.c_str());
                qelWriteToLog(line);
                all = false;
            }
        }
        if (all)
            return true;
    }

    // The regeneration takes the map itself as an argument: no script text is
    // built from the map's name.
    if (!m_pWindow || !m_pWindow->SetPause(true))
        Report("CtLandscape::InitLandscape error:\r\n - cannot pause renderer");
    const bool paused = m_pWindow != nullptr;
    bool regenerated = false;
    // The calculation needs the user's consent, so without a window nothing is generated and the
    // result is false.
    if (m_pWindow && m_pWindow->AskOkCancel("The mipmaps for the texture map are unavailable.\r\n\r\nShall we proceed "
                                            "with this calculation?\r\n\r\nPS: this calculation will temporarily "
                                            "pause the Tessaron window."))
    {
        qelWriteToLog("CtLandscape::InitLandscape - generating mipmaps");
        // With no levels there is nothing to clear. A failed clear is only logged, and the
        // generation is still tried.
        if (levels > 0 && !qmap_ClearMipmaps(hTX))
            qelWriteToLog("CtLandscape::InitLandscape warning:\r\n - cannot clear mipmaps");
        CqFunc gen;
        const int32_t step = 2, maxLevel = -1;
        const uint32_t flags = 0x1;
        // The chain stops at the first failure, so the function never runs with an argument unset.
        if (gen.GetFunc("map.GenMipmapsEx") && gen.SetArgValue(0, qVarID_hvar, &hTX) &&
            gen.SetArgValue(1, qVarID_int, &step) && gen.SetArgValue(2, qVarID_int, &maxLevel) &&
            gen.SetArgValue(3, qVarID_uint, &flags) && gen.Execute())
            regenerated = true;
        else
            Report("CtLandscape::InitLandscape error:\r\n - cannot generate mipmaps for map " + mapName);
    }
    if (paused)
        m_pWindow->SetPause(false);
    return regenerated;
}

// On success this also switches the landscape to textured mode. On failure RenderMode is left as
// it was, and the callers move it away from textured.
bool CtLandscape::LoadTexture(qelVar hTX, const char* where)
{
    CtTextureMap& tx = m_pHeightfield->TextureMap();
    if (!tx.LoadFromQMAP(hTX, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, static_cast<float>(GL_CLAMP_TO_EDGE),
                         static_cast<float>(GL_CLAMP_TO_EDGE), true, -1.0f))
        return qelReportFailure(where, "Cannot create heightfield texture");
    tx.LodBias = 1;
    RenderMode = tessaron::RENDER_TEXTURED;
    return true;
}

// Only the height field is mandatory: an unusable texture or a water map of the wrong size is
// dropped and loading continues. A water map that fits but fails to initialise does fail the whole
// call.
bool CtLandscape::InitLandscape(qelVar hHF, qelVar hWM, qelVar hTX, CtCamera* camera, uint32_t flags)
{
    // The old maps must be released first. If the same map came in again, HoldMap would find our
    // own flag still set, take it for somebody else's, and never clear it.
    if (m_Initialised)
        FreeData();
    m_pCamera = camera;
    if (!hHF || qmap_GetMapType(hHF) == 0)
        return Report("CtLandscape::InitLandscape error:\r\n - no heightfield found");
    if (qmap_GetWidth(hHF) <= 0)
        return Report("CtLandscape::InitLandscape error:\r\n - heightfield is not initialised");
    if (hWM && qmap_GetMapType(hWM) == 0)
        hWM = nullptr;
    if (hTX && qmap_GetMapType(hTX) == 0)
        hTX = nullptr;

    if (hTX && !CheckMipmaps(hTX))
        hTX = nullptr;
    // A mosaic, and a plain map too large for one texture, is drawn in tiles;
    // a patch must not span two of them.
    const bool tiled = hTX && (qmap_GetMosaicFlag(hTX) || qmap_GetWidth(hTX) > kTexMaxSingleSize ||
                               qmap_GetHeight(hTX) > kTexMaxSingleSize);
    if (tiled)
    {
        // A mosaic dictates its own tile size; a large plain map is cut into tiles of a fixed
        // size.
        const int tile = qmap_GetMosaicFlag(hTX) ? qmap_GetTileSize(hTX) : kTexPlainTileSize;
        const tessaron::TextureTileFit fit =
            tessaron::FitTextureTiles(tile, qmap_GetWidth(hTX), qmap_GetWidth(hHF), PatchSize);
        if (!fit.Accepted)
        {
            Report(fit.Report);
            hTX = nullptr;
        }
        else if (fit.PatchReduced)
        {
            // The texture is kept here; the report only tells the user that patches became
            // smaller.
            PatchSize = fit.PatchSize;
            Report(fit.Report);
        }
    }

    const float scale = qmap_GetHorizScale(hHF);
    // A missing or negative scale becomes 1, which also avoids dividing by zero. With a scale of
    // 30 the factor is 1/30, so an altitude of 300 is drawn at height 10, and FrameVariance starts
    // at 60. These are set before InitData, which receives this landscape as its host.
    m_HorizScale = scale > 0.0f ? scale : 1.0f;
    m_VertFactor = 1.0 / m_HorizScale;
    m_hHF = hHF;
    FrameVariance = 2.0f * m_HorizScale;

    qelWriteToLog("CtLandscape::InitLandscape - calling CtHeightfield::InitData");
    if (!m_pHeightfield->InitData(hHF, this))
        return Report("CtLandscape::InitLandscape error:\r\n - cannot initialise heightfield");
    if (m_pHeightfield->GetMapWidth() == 0 || m_pHeightfield->GetMapHeight() == 0)
        return Report("CtLandscape::InitLandscape error:\r\n - invalid map size");

    if (WaterShown && hWM && qmap_GetWidth(hWM) != 0)
    {
        // Water is drawn over the same pixel grid as the terrain, so both dimensions have to match
        // exactly.
        if (qmap_GetWidth(hWM) == qmap_GetWidth(hHF) && qmap_GetHeight(hWM) == qmap_GetHeight(hHF))
        {
            m_hWM = hWM;
            m_pWaterMap->SetWindow(m_pWindow);
            qelWriteToLog("CtLandscape::InitLandscape - calling CtWaterMap::InitData");
            if (!m_pWaterMap->InitData(hWM, this))
                return Report("CtLandscape::InitLandscape error:\r\n - cannot initialise water map");
        }
        else
            Report("CtLandscape::InitLandscape warning:\r\n - water map rendering disabled; map is incorrect size.");
    }

    if (hTX)
    {
        qelWriteToLog("CtLandscape::InitLandscape - calling CtTextureMap::LoadFromQMAP");
        if (LoadTexture(hTX, "CtLandscape::InitLandscape"))
            m_hTX = hTX;
    }
    // Textured mode may be left over from an earlier load. The caller's flags come after this,
    // once the texture has settled the mode.
    if (!m_hTX && RenderMode == tessaron::RENDER_TEXTURED)
        RenderMode = tessaron::RENDER_POLYGON;
    tessaron::ApplyRenderModeFlags(flags, RenderMode);

    // Held maps are busy; a map somebody else marked busy keeps its flag.
    qelVar hf = m_hHF, wm = m_hWM, tx = m_hTX;
    // Marking comes after the last step that can fail, so a failed call leaves no busy flag
    // behind. The results are ignored: a map that cannot be marked is still used.
    HoldMap(m_hHF, m_BusyHF, hf);
    HoldMap(m_hWM, m_BusyWM, wm);
    HoldMap(m_hTX, m_BusyTX, tx);
    qelWriteToLog("CtLandscape::InitLandscape - completed OK");
    m_Initialised = true;
    m_NotReady = false;
    // Zero makes the first render tessellate. FrameVariance starts above zero, so it cannot equal
    // the -1 set below.
    RetessCounter = 0;
    PrevFrameVariance = -1.0f;
    return true;
}

// Rendering is switched off first. The surfaces go before the maps, because their tiles may still
// hold locks on them. Repeated calls are harmless to the map slots, which are empty by then.
bool CtLandscape::FreeData()
{
    m_NotReady = true;
    m_Initialised = false;
    m_pHeightfield->FreeData();
    m_pWaterMap->FreeData();
    ReleaseMap(m_hHF, m_BusyHF);
    ReleaseMap(m_hWM, m_BusyWM);
    ReleaseMap(m_hTX, m_BusyTX);
    DeleteChildren();
    return true;
}

// Releases the old texture first, so that passing the same map again lets HoldMap set a flag of
// our own. A null map removes the texture and returns false, like a failed load; polygon and
// wireframe modes are then kept.
bool CtLandscape::SetTerrainTexture(qelVar hTX)
{
    ReleaseMap(m_hTX, m_BusyTX);
    if (hTX && qmap_GetMapType(hTX) != 0 && LoadTexture(hTX, "CtLandscape::SetTerrainTexture"))
    {
        HoldMap(m_hTX, m_BusyTX, hTX);
        return true;
    }
    m_pHeightfield->TextureMap().Free();
    if (RenderMode == tessaron::RENDER_TEXTURED)
        RenderMode = tessaron::RENDER_POLYGON;
    return false;
}

bool CtLandscape::RefreshTexture()
{
    if (!m_Initialised || !m_pHeightfield->TextureMap().HasData())
        return false;
    return m_pHeightfield->TextureMap().RefreshAll();
}

bool CtLandscape::MarkDirty()
{
    return m_Initialised && m_pHeightfield->RoamMarkDirty();
}

int CtLandscape::GetMapWidth() const
{
    return m_pHeightfield->GetMapWidth();
}

int CtLandscape::GetMapHeight() const
{
    return m_pHeightfield->GetMapHeight();
}

int CtLandscape::GetPatchesX() const
{
    return m_pHeightfield->PatchColumns();
}

int CtLandscape::GetPatchesY() const
{
    return m_pHeightfield->PatchRows();
}

// The result is false, with out untouched, until the landscape is initialised.
bool CtLandscape::GetAltitude(int x, int y, float& out) const
{
    return m_Initialised && m_pHeightfield->GetAltitude(x, y, out);
}

bool CtLandscape::GetAltitudeInterp(double x, double y, float& out) const
{
    return m_Initialised && m_pHeightfield->GetAltitudeInterp(x, y, out);
}

// Without a camera the position is the origin.
void CtLandscape::GetCameraPosition(double& x, double& y, double& z) const
{
    x = y = z = 0.0;
    if (m_pCamera)
    {
        x = m_pCamera->Position.x;
        y = m_pCamera->Position.y;
        z = m_pCamera->Position.z;
    }
}

double CtLandscape::GetViewConeAngle() const
{
    return m_pCamera ? m_pCamera->GetViewConeAngle() : 0.0;
}

// Without a camera everything counts as in view, so nothing is culled.
bool CtLandscape::IsInView(double x, double y, double z, double halfAngle, double nearDist) const
{
    return !m_pCamera || m_pCamera->IsInView({x, y, z}, static_cast<float>(halfAngle), static_cast<float>(nearDist));
}

// Closes the control loop: the triangles just drawn are compared with TriangleTarget, and the new
// variance, bounded by the two limits, applies from the next tessellation.
void CtLandscape::UpdateFrameVariance()
{
    RoamVarianceLimits limits;
    limits.Minimum = MinFrameVariance;
    limits.Maximum = MaxFrameVariance;
    FrameVariance = Roam_UpdateFrameVariance(FrameVariance, PrevFrameVariance, TrianglesDrawn, TriangleTarget, limits);
}

// Having nothing to show counts as success; a missing camera is a failure. An early return on
// error leaves RetessCounter alone, so a failed tessellating frame tessellates again next time.
bool CtLandscape::DoRenderMethod()
{
    if (!m_Initialised || m_NotReady || !Visible)
        return true;
    if (!m_pCamera)
        return false;
    if (GetMapWidth() == 0 || GetMapHeight() == 0)
        return Report("CtLandscape::DoRenderMethod error:\r\n - invalid map size");
    if (RetessCounter == 0)
    {
        for (CtHeightfield* surface : {m_pHeightfield.get(), static_cast<CtHeightfield*>(m_pWaterMap.get())})
            if (surface->IsInitialised())
            {
                surface->RoamReset(nullptr);
                surface->RoamTessellate();
            }
    }
    // Reset for each render, so that UpdateFrameVariance sees one frame's triangles and not a
    // running sum.
    TrianglesDrawn = 0;
    if (!m_pHeightfield->RenderObject())
        return Report("CtLandscape::DoRenderMethod error:\r\n - heightfield rendering failed");
    // Checked after each surface, so that the label tells which of them raised the error.
    if (!m_pHeightfield->GL().Check("CtLandscape::DoRenderMethod (OpenGL - follows heightfield)"))
        return false;
    if (!m_pWaterMap->RenderObject())
        return Report("CtLandscape::DoRenderMethod error:\r\n - water map rendering failed");
    if (!m_pHeightfield->GL().Check("CtLandscape::DoRenderMethod (OpenGL - follows water map)"))
        return false;
    // Has to come before the increment: zero still marks a frame drawn with a fresh mesh, the only
    // kind that shows the effect of the current variance.
    if (RetessCounter == 0)
        UpdateFrameVariance();
    // With a RetessPeriod of 4 the counter reads 0, 1, 2, 3 on successive frames and returns to 0,
    // so one frame in four tessellates once the variance has settled.
    if (++RetessCounter >= RetessPeriod)
        RetessCounter = 0;
    // The controller moves both values together; they differ until a step
    // is clamped back, and until then the mesh follows every frame.
    if (FrameVariance != PrevFrameVariance)
        RetessCounter = 0;
    return true;
}
