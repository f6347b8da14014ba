/*
 * Keeps the renderer's settings in a shared list and fills the window's configuration from it.
 * ReadSettings drives the work: it obtains the list, loads the XML file into it on the first call,
 * then goes through the keys. A value found in the list overwrites the configuration, while a
 * missing plain value is created from what the configuration holds. ReadPlain handles simple
 * values and ReadFileSel the file selectors. LoadSettings and SaveSettings rely on the handle that
 * GetSettingsList stores, so they fail until it has been obtained.
 */
#include "TessaronSettings.h"

#include <cmath>

#include "sdk/qelSDK.h"

namespace
{
// One row of the setting tables. Value is untyped and is both read and written through, so it must
// point to storage that fits Type.
struct Plain
{
    const char* Key;
    int32_t Type;
    void* Value;
};

// The position is the index into the configuration's Keys, and ActionsForChar expects the same
// order. Moving a name here would attach a stored key to another action.
const char* const kKeyNames[24] = {
    "UI.Keys.Forward",      "UI.Keys.Backward",         "UI.Keys.Left",          "UI.Keys.Right",
    "UI.Keys.Up",           "UI.Keys.Down",             "UI.Keys.ZoomIn",        "UI.Keys.ZoomOut",
    "UI.Keys.Teleport",     "UI.Keys.MoveModeToggle",   "UI.Keys.RoamTriIncr",   "UI.Keys.RoamTriDecr",
    "UI.Keys.TurboToggle",  "UI.Keys.PauseToggle",      "UI.Keys.ScreenCapture", "UI.Keys.HfEditor",
    "UI.Keys.RenderModeToggle", "UI.Keys.FogDistIncr",  "UI.Keys.FogDistDecr",   "UI.Keys.TexLodBiasIncr",
    "UI.Keys.TexLodBiasDecr", "UI.Keys.TexLodBiasAuto", "UI.Keys.SkyboxRotLft",  "UI.Keys.SkyboxRotRgt",
};

// Same order as faceFiles in ReadSettings and as the configuration's SkyboxFaces; the three are
// matched by index.
const char* const kFaceKeys[6] = {
    "Skybox.Textures.front_ypos", "Skybox.Textures.back_yneg",  "Skybox.Textures.right_xpos",
    "Skybox.Textures.left_xneg",  "Skybox.Textures.top_zpos",   "Skybox.Textures.bottom_zneg",
};

constexpr const char* kImageFilter = "Image files|*.jpg;*.bmp;*.png;*.tga|";
constexpr const char* kElevFilter = "Image files|*.bmp;*.png;*.tga|";
constexpr const char* kMeshFilter =
    "Qelmite mesh files (*.qmesh)|*.qmesh|Wavefront mesh object (*.obj)|*.obj|All files (*.*)|*.*|";

// A plain setting: read it, or put the configuration's value in its place.
void ReadPlain(CqList& list, const Plain& s)
{
    // On success the value is already in the configuration, as the call writes through s.Value.
    // Everything below runs only when the item is missing or has another type.
    if (list.GetItemValueA(s.Key, s.Type, s.Value))
        return;
    // A missing item is created; one of another type keeps its type and takes
    // the value converted.
    qelVar item = list.GetItemA(s.Key);
    if (item ? qvar_SetValueEx(item, s.Type, s.Value) : list.SetItemValueA(s.Key, s.Type, s.Value))
        return;
    // Not convertible either: the item is made anew with the setting's type.
    if (item && qvar_ReInit(item, s.Type) && qvar_SetValueEx(item, s.Type, s.Value))
        return;
    // A setting that cannot be written is only logged; the configuration keeps its value and the
    // remaining settings are still read.
    qelWriteToLog(std::string("CTessaronWnd::ReadSettings warning:\r\n - cannot write setting '") + s.Key + "'");
}

// A file selector setting: its file name, or the default when it is missing
// (only when the file exists, unless checkExists is false).
void ReadFileSel(CqList& list, const char* key, std::string& member, const std::string& defaultPath,
                 const char* filter, const char* ext, bool checkExists)
{
    qelVar item = list.GetItemA(key);
    // An existing selector is taken as it is, even with an empty name, so a user who cleared a
    // file does not get the default back. If the path cannot be read, member keeps its value.
    if (item && qvar_GetTypeID(item) == qVarID_filesel)
    {
        CqStr path;
        if (qfilesel_GetPathA(item, path.GetHandle()))
            member = path.GetText() ? path.GetText() : "";
        return;
    }
    if (item)
    {
        // Another type under the key: it becomes a selector.
        if (!qvar_ReInit(item, qVarID_filesel))
            return;
    }
    else
        item = qlist_CreateItem(list.GetHandle(), qVarID_filesel, key);
    if (!item)
        return;
    const char* fileName = "";
    // When no usable default exists, the selector is still initialised below, with an empty name,
    // and member is left alone.
    if (!defaultPath.empty() && (!checkExists || qfile_FileExists(defaultPath.c_str())))
    {
        member = defaultPath;
        fileName = member.c_str();
    }
    if (!qfilesel_Init(item, true, fileName, filter, ext, ""))
        qelWriteToLog(std::string("CTessaronWnd::ReadSettings warning:\r\n - cannot initialise '") + key + "'");
}

std::string Join(const std::string& folder, const char* rest)
{
    // An unknown folder gives an empty path instead of one starting at the root, and ReadFileSel
    // takes that as no default.
    return folder.empty() ? std::string() : folder + "/" + rest;
}
} // namespace

const char* const* CTessaronSettings::KeyNames()
{
    return kKeyNames;
}

bool CTessaronSettings::GetSettingsList(CqList& list)
{
    // The handle is looked up once and then kept. An existing shared list is preferred over a new
    // one, so that values already in it are found.
    if (!m_hList)
        m_hList = qvar_GetSharedVar("Tessaron.Settings");
    if (!m_hList)
        m_hList = qvar_CreateShared(qVarID_varlist, "Tessaron.Settings");
    if (!m_hList)
        return false;
    return list.Attach(m_hList);
}

std::string CTessaronSettings::FilePath()
{
    CqStr dir;
    // The empty result means that the folder is unknown; the load and save functions report it as
    // a failure.
    if (!qapp_GetPath("M4TR.IniDir", dir) || !dir.GetText())
        return "";
    return std::string(dir.GetText()) + "/Tessaron.ini.xml";
}

// The configuration must arrive holding its defaults, since they go into the list for the keys it
// lacks. Fails only when the list cannot be obtained; trouble with the file or a single setting
// does not stop it.
bool CTessaronSettings::ReadSettings(TessaronConfig& c)
{
    CqList list;
    if (!GetSettingsList(list))
        return false;
    if (!m_Loaded)
    {
        // Set before the attempt, so a missing or unreadable file is tried once only. Later calls
        // read the list alone and do not overwrite changes made in it with the file's values.
        m_Loaded = true;
        LoadSettings();
    }
    // R is the resource folder and T the renderer's own folder in it. Both stay empty when the
    // path is unknown, which turns off the defaults built from them.
    std::string R, T;
    {
        CqStr res;
        if (qapp_GetPath("M4TR.Resources", res) && res.GetText() && *res.GetText())
        {
            R = res.GetText();
            T = R + "/Tessaron";
        }
    }

    // The tables are built at each call because they hold addresses inside the configuration
    // passed in.
    const Plain ui[] = {
        {"UI.StartMaximised", qVarID_bool, &c.StartMaximised},
        {"UI.ShowHUD", qVarID_bool, &c.ShowHUD},
        {"UI.MouseSpeed", qVarID_float, &c.MouseSpeed},
        {"UI.MousePanInvertY", qVarID_bool, &c.MousePanInvertY},
        {"UI.ShowDebugMessages", qVarID_bool, &c.ShowDebugMessages},
        {"Timers.Loop", qVarID_int, &c.TimerLoop},
    };
    for (const Plain& s : ui)
        ReadPlain(list, s);

    // Read into a local first, so that the lower limit applies before the value reaches the
    // configuration: 100 becomes 256 there, while the list keeps 100.
    int32_t far = c.FarDistance;
    if (list.GetItemValueA("Terrain.FarDistance", qVarID_int, &far))
        c.FarDistance = far < 256 ? 256 : far;
    else
        ReadPlain(list, {"Terrain.FarDistance", qVarID_int, &c.FarDistance});

    const Plain terrain[] = {
        {"Terrain.ROAM.PatchSize", qVarID_int, &c.PatchSize},
        {"Terrain.ROAM.OptimiseForView", qVarID_bool, &c.OptimiseForView},
        {"Terrain.ROAM.MinFrameVariance", qVarID_float, &c.MinFrameVariance},
        {"Terrain.ROAM.BruteForcePatchRenderingForEditor", qVarID_bool, &c.BruteForceForEditor},
        {"Terrain.Texture.LodEnabled", qVarID_bool, &c.TexLodEnabled},
        {"Terrain.Texture.LodDistance", qVarID_int, &c.TexLodDistance},
        {"Terrain.Texture.LodAutoBiasEnabled", qVarID_bool, &c.TexLodAutoBias},
        {"Terrain.Texture.StitchTileBorders", qVarID_bool, &c.StitchTileBorders},
        {"Terrain.Texture.TotalVram", qVarID_int, &c.TotalVram},
        {"Terrain.Texture.MaxUsedVram", qVarID_int, &c.MaxUsedVram},
        {"Terrain.Texture.MinUsedVram", qVarID_int, &c.MinUsedVram},
        {"Terrain.Texture.UseRuntimeLight", qVarID_bool, &c.UseRuntimeLight},
        {"Terrain.Texture.SmoothRuntimeLightNormals", qVarID_bool, &c.SmoothRuntimeLightNormals},
    };
    for (const Plain& s : terrain)
        ReadPlain(list, s);

    // The list stores the colour as three bytes, the configuration as floats from 0 to 1, so it
    // cannot go through a table like the others.
    uint8_t rgb[3] = {};
    if (list.GetItemValueA("Terrain.DefaultColour", qVarID_colour, rgb))
    {
        for (int i = 0; i < 3; ++i)
            c.DefaultColour[i] = rgb[i] / 255.0f;
    }
    else
    {
        for (int i = 0; i < 3; ++i)
        {
            // Scaled and capped at 255 before the cast, as a float beyond the range of a byte must
            // not be converted. The fraction is cut off: 0.5 gives 127.5 and is stored as 127.
            const float v = std::fabs(c.DefaultColour[i] * 255.0f);
            rgb[i] = static_cast<uint8_t>(v > 255.0f ? 255.0f : v);
        }
        // Passes the converted bytes, not the floats, because the type given is a colour.
        ReadPlain(list, {"Terrain.DefaultColour", qVarID_colour, rgb});
    }

    const Plain more[] = {
        {"Terrain.ElevLUT.EnableFlag", qVarID_bool, &c.ElevLutEnabled},
        {"Terrain.ElevLUT.ElevRange", qVarID_float, &c.ElevLutRange},
        {"Terrain.ElevLUT.AutoElevRange", qVarID_bool, &c.ElevLutAutoRange},
        {"Terrain.DetailMap.IsShown", qVarID_bool, &c.DetailMapShown},
        {"Terrain.DetailMap.TextureScale", qVarID_float, &c.DetailMapScale},
        {"Atmosphere.SkyColour", qVarID_colour, c.SkyColour},
        {"Atmosphere.FogColour", qVarID_colour, c.FogColour},
        {"Atmosphere.FogDistanceFactor", qVarID_float, &c.FogEndFactor},
        {"Atmosphere.FogDistanceFactorMin", qVarID_float, &c.FogStartFactor},
        {"Atmosphere.FogEnabled", qVarID_bool, &c.FogEnabled},
        {"WaterMap.IsShown", qVarID_bool, &c.WaterShown},
        {"WaterMap.TextureScale", qVarID_float, &c.WaterTextureScale},
        {"WaterMap.TextureAlpha", qVarID_float, &c.WaterTextureAlpha},
        {"Lighting.EnableFlag", qVarID_bool, &c.LightingEnabled},
        {"Camera.ViewportAngle", qVarID_float, &c.ViewportAngle},
        {"Camera.FrustumCulling", qVarID_bool, &c.FrustumCulling},
        {"Camera.ShowPathsAndPresets", qVarID_bool, &c.ShowPathsAndPresets},
        {"Camera.Speed.Walk", qVarID_float, &c.SpeedWalk},
        {"Camera.Speed.WalkTurbo", qVarID_float, &c.SpeedWalkTurbo},
        {"Camera.Speed.Fly", qVarID_float, &c.SpeedFly},
        {"Camera.Speed.FlyTurbo", qVarID_float, &c.SpeedFlyTurbo},
        {"Camera.Speed.UnitMode", qVarID_int, &c.SpeedUnitMode},
        {"Skybox.IsShown", qVarID_bool, &c.SkyboxShown},
    };
    for (const Plain& s : more)
        ReadPlain(list, s);

    // From here on the defaults are files in the resource folders, used only where the list has no
    // selector yet. Except for the cursor mesh, they must exist to be taken.
    ReadFileSel(list, "Terrain.ElevLUT.FileName", c.ElevLutFile, Join(T, "elev.png"), kElevFilter, "png", true);
    ReadFileSel(list, "Terrain.DetailMap.FileName", c.DetailMapFile, Join(T, "detail.jpg"), kImageFilter, "jpg",
                true);
    ReadFileSel(list, "WaterMap.Texture", c.WaterTexture, Join(T, "water.jpg"), kImageFilter, "jpg", true);
    static const char* const faceFiles[6] = {"front_ypos.jpg", "back_yneg.jpg", "right_xpos.jpg",
                                             "left_xneg.jpg",  "top_zpos.jpg",  "bottom_zneg.jpg"};
    for (int i = 0; i < 6; ++i)
        ReadFileSel(list, kFaceKeys[i], c.SkyboxFaces[i],
                    Join(T, (std::string("Skybox/Default/") + faceFiles[i]).c_str()), kImageFilter, "jpg", true);

    for (int i = 0; i < 24; ++i)
        ReadPlain(list, {kKeyNames[i], qVarID_char, &c.Keys[i]});

    // Built from R, not T, as the meshes lie outside the renderer's folder. Existence is not
    // checked, so the name is stored even when the file is absent.
    ReadFileSel(list, "UI.CursorMesh.FileName", c.CursorMeshFile, Join(R, "Meshes/ArmyMan2.qmesh"), kMeshFilter,
                "qmesh", false);
    ReadPlain(list, {"UI.CursorMesh.IsShown", qVarID_bool, &c.CursorShown});
    ReadPlain(list, {"UI.CursorMesh.Scale", qVarID_vector3f, c.CursorScale});
    return true;
}

bool CTessaronSettings::LoadSettings()
{
    // Uses the stored handle instead of fetching the list itself; ReadSettings has called
    // GetSettingsList by then.
    if (!m_hList)
        return qelReportFailure("CTessaronWnd::LoadSettings", "invalid settings list handle");
    const std::string path = FilePath();
    if (path.empty())
        return qelReportFailure("CTessaronWnd::LoadSettings", "cannot get ini dir");
    // Having no settings file is not reported, unlike the failures around it.
    if (!qfile_FileExists(path.c_str()))
        return false;
    CqList file;
    // Loaded into a list of its own, so a file that fails to load or lacks "Settings" leaves the
    // shared list untouched.
    if (!qXML_Load(path.c_str(), file.GetHandle()))
        return qelReportFailure("CTessaronWnd::LoadSettings", "call to qXML_Load failed");
    qelVar settings = file.GetItemA("Settings");
    if (!settings)
        return qelReportFailure("CTessaronWnd::LoadSettings", "cannot get settings list from file");
    // Copies the value into the existing list rather than replacing the list, so the stored handle
    // stays in use.
    if (!qvar_CopyValue(m_hList, settings))
        return qelReportFailure("CTessaronWnd::LoadSettings", "cannot copy settings value");
    return true;
}

bool CTessaronSettings::SaveSettings()
{
    // Without a list nothing has been read or written through this object, so there is nothing to
    // save and no report is made.
    if (!m_hList)
        return false;
    CqList list;
    // Attached only as a check that the handle is a list; the save below works on the handle
    // itself.
    if (!list.Attach(m_hList))
        return qelReportFailure("CTessaronWnd::SaveSettings", "cannot attach settings list");
    const std::string path = FilePath();
    if (path.empty())
        return qelReportFailure("CTessaronWnd::SaveSettings", "cannot get ini dir");
    if (!qXML_Save(path.c_str(), m_hList))
        return qelReportFailure("CTessaronWnd::SaveSettings", "call to qXML_Save failed");
    return true;
}

// Changes the list only. The configuration follows at the next ReadSettings and the file at the
// next SaveSettings. As in the tables, value must point to data of the given type.
bool CTessaronSettings::WriteValue(const char* key, int32_t typeId, const void* value)
{
    CqList list;
    return GetSettingsList(list) && list.SetItemValueA(key, typeId, value);
}
