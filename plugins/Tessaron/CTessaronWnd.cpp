// The renderer window's work that needs neither the toolkit nor OpenGL: the
// settings, the maps to show, the mouse mode, the frame script queue and the
// settings editor.
#include "CTessaronWnd.h"

#include "CHfTool_dlg.h"
#include "CtMesh.h"
#include "TessaronBox.h"
#include "sdk/qelSDK.h"

CTessaronWnd::CTessaronWnd() : Skybox(&Camera), Hud(this)
{
    // Nothing is drawn until the first show: the landscape is the root that
    // objects created by scripts hang below.
    Camera.UpdateOrientation();
    Landscape.SetWindow(this);
    CtMaterial::SetHost(this);
}

void CTessaronWnd::SetMaps(qelVar hHF, qelVar hWM, qelVar hTX)
{
    m_hHF = hHF;
    m_hWM = hWM;
    m_hTX = hTX;
}

bool CTessaronWnd::ReadSettings()
{
    if (!m_Settings.ReadSettings(Config))
        return false;
    Hud.Visible = Config.ShowHUD;
    Skybox.Visible = Config.SkyboxShown;
    Camera.ViewportAngle = Config.ViewportAngle;
    Camera.FrustumCulling = Config.FrustumCulling;
    Skybox.FarDistance = Config.FarDistance;
    Landscape.ApplySettings(Config);
    for (int i = 0; i < CtSkybox::FACES; ++i)
        Skybox.FaceFiles[i] = Config.SkyboxFaces[i];
    return true;
}

bool CTessaronWnd::SetTexture(const char* mapName)
{
    if (!m_Shown)
        return qelReportFailure("CTessaronWnd::SetTexture", "renderer is not shown");
    qelVar map = mapName && *mapName ? qproj_GetMap(mapName) : nullptr;
    if (map && qmap_GetMapType(map) == 0)
        map = nullptr;
    if (mapName && *mapName && !map)
        return qelReportFailure("CTessaronWnd::SetTexture", "cannot get texture");
    if (!SetPause(true))
        return false;
    const bool ok = Landscape.SetTerrainTexture(map);
    SetPause(false);
    return ok;
}

bool CTessaronWnd::RefreshHeightfield()
{
    if (!m_Shown || !SetPause(true))
        return false;
    const bool ok = Landscape.MarkDirty();
    SetPause(false);
    return ok;
}

bool CTessaronWnd::RefreshTexture()
{
    if (!m_Shown || !SetPause(true))
        return false;
    const bool ok = Landscape.RefreshTexture();
    SetPause(false);
    return ok;
}

bool CTessaronWnd::AskOkCancel(const std::string& text)
{
    return TessaronBox(text, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) == platform::IDOK;
}

bool CTessaronWnd::EditSettings()
{
    if (m_Shown)
    {
        TessaronBox("Cannot edit settings whilst rendering", platform::MB_OK);
        return true;
    }
    CqList list;
    if (!GetSettingsList(list) || !ReadSettings())
        return qelReportFailure("Tessaron::ExtEditSettings", "cannot get settings list");
    // a cancelled edit keeps the settings
    (void)qvar_EditUI(list.GetHandle(), "Edit Tessaron settings", 0, nullptr);
    return true;
}

qelVar CTessaronWnd::GetFrameScriptQueue(bool create)
{
    if (!m_hScriptQueue && create)
        m_hScriptQueue = qvar_Create(qVarID_varlist);
    return m_hScriptQueue;
}

bool CTessaronWnd::DeleteFrameScriptQueue()
{
    if (!m_hScriptQueue)
        return true;
    const bool ok = qvar_Delete(&m_hScriptQueue);
    m_hScriptQueue = nullptr;
    return ok;
}

void CTessaronWnd::RunFrameScripts()
{
    tessaron::RunQueuedScripts(m_hScriptQueue, [](const std::string& script) {
        return qscript_Execute("qs", script.c_str(), nullptr);
    });
}
