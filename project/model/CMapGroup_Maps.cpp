// The project's standard maps, the initialisation of each derived map from
// its reference map and the project settings, and the maps' file names.
#include <memory>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/SafeNames.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectFileUtil.h"
#include "vars/CFileConfig.h"


namespace
{
// A map every project has: the name it is looked up by and the type it is meant to hold before it
// has any data.
struct StandardMap
{
    const char* name;
    int type;
};
// The types of the derived maps must agree with those in kRules below. DM, HF and VM have no rule
// there.
const StandardMap kStandardMaps[] = {{"DM", 10}, {"HF", 20},     {"WM", 50}, {"WS", 20}, {"AuxWM", 52}, {"AM", 40},
                                     {"VM", 2},  {"TN", 30},     {"SH", 1},  {"LM", 3},  {"SpecLM", 3}, {"TX", 3}};

void NotifyNotForMosaics(const CFileConfig& cfg)
{
    ShowNotification(FormatStr("The file format '%s' is not supported for mosaic maps.\r\nPlease select a different file format.",
                              cfg.FileExt.c_str()),
                     platform::MB_ICONINFORMATION);
}

// How one derived map is made; the family differs only in these values.
struct DerivedMapRule
{
    const char* function;     // "AutoInitAM"
    // Used when no active format is found; formatPrefix2 is used when the format has no
    // configuration. The two differ only for AuxWM.
    const char* formatPrefix; // the function name in the format texts
    const char* formatPrefix2;
    // Serves as the lookup key, as the folder name and as the suffix of the mosaic's file name.
    const char* mapName;
    int type;
    // The reference must be initialised first; it supplies the size, scale and wrap flag of the
    // new map.
    const char* refName;
    const char* refMissing;
    const char* busyText;
    const char* question; // null: an existing map is freed without asking
    // Mosaic default: 0 ref is a file mosaic, 1 ref is any mosaic, 2 always.
    int mosaicDefault;
    const char* settingPrefix; // "AM" reads "AM.MosaicFlag" ...; null reads none
    // How many pixels of the new map lie along one pixel of the reference.
    const char* ratioSetting;  // "AM.AM_in_HF"
    bool required;             // TX: all three settings must exist
    // Refuses a mosaic whose tile size is 1 or less, which also catches the -1 used as "no
    // default" below.
    bool checkTileSize;
    int tileWithoutMosaicRef; // tile size when the reference is no mosaic
    // Mosaic path without a project path: 0 refused, 1 "<temp>/<name>/<name>",
    // 2 the user is asked to save the project first.
    int noPath;
    bool defaultFormatOfType; // AuxWM: the default format of its type
};

// The rows are filled by position, so a new field in the struct needs a value at the same place in
// each row. SH reads the LM settings, which gives shadow and light maps the same resolution and
// tiling.
const DerivedMapRule kRules[] = {
    {"AutoInitWM", "AutoWM", "AutoWM", "WM", 50, "HF", "heightfield not initialised", "Water map is busy", "Overwrite existing water map?", 0,
     nullptr, nullptr, false, false, -1, 1, false},
    {"AutoInitWS", "AutoWS", "AutoWS", "WS", 20, "WM", "water map not initialised", "Salinity map is busy",
     "Overwrite existing salinity map?", 0, nullptr, nullptr, false, false, -1, 0, false},
    {"AutoInitAuxWM", "AutoAuxWM", "AutoInitAuxWM", "AuxWM", 52, "WM", "water map not initialised", "Test water map is busy", nullptr, 2,
     nullptr, nullptr, false, false, 256, 1, true},
    {"AutoInitAM", "AutoInitAM", "AutoInitAM", "AM", 40, "HF", "heightfield not initialised", "Attributes map is busy",
     "Overwrite existing attributes map?", 0, "AM", "AM.AM_in_HF", false, true, -1, 0, false},
    {"AutoInitSH", "AutoInitSH", "AutoInitSH", "SH", 1, "HF", "heightfield not initialised", "Shadow map is busy",
     "Overwrite existing shadow map?", 1, "LM", "LM.LM_in_HF", false, true, -1, 0, false},
    {"AutoInitLM", "AutoInitLM", "AutoInitLM", "LM", 3, "HF", "heightfield not initialised", "Light map is busy",
     "Overwrite existing light map?", 1, "LM", "LM.LM_in_HF", false, true, -1, 0, false},
    {"AutoInitSpecLM", "AutoInitSpecLM", "AutoInitSpecLM", "SpecLM", 3, "LM", "light map not initialised", "Specular light map is busy",
     nullptr, 0, nullptr, nullptr, false, true, -1, 0, false},
    {"AutoInitTX", "AutoInitTX", "AutoInitTX", "TX", 3, "HF", "heightfield not initialised", "Texture map is busy",
     "Overwrite existing texture map?", 0, "TX", "TX.TX_in_HF", true, true, -1, 0, false},
    {"AutoInitTN", "AutoInitTN", "AutoInitTN", "TN", 30, "HF", "heightfield not initialised", "Normals map is busy",
     "Overwrite existing terrain normals?", 0, "TN", "TN.TN_in_HF", false, false, 512, 2, false},
};

// Compares the text, not the pointers. An unknown name yields the first row, the water map's, so a
// new map needs its row before anything asks for it.
const DerivedMapRule& Rule(const char* mapName)
{
    for (const DerivedMapRule& rule : kRules)
        if (std::string(rule.mapName) == mapName)
            return rule;
    return kRules[0];
}

// Makes one derived map in three stages: settle the mosaic flag, tile size and ratio; settle the
// path and format if it is a mosaic; then set the old map aside and initialise the new one.
bool AutoInitDerived(CMapGroup& group, const DerivedMapRule& rule)
{
    CMapWrap* pRef = nullptr;
    CMapWrap* pMap = nullptr;
    if (!GetMap(rule.refName, &pRef) || !GetMap(rule.mapName, &pMap))
        return false;
    if (!pRef->IsInitialised())
    {
        ReportError(FormatStr("CMapGroup::%s error\r\n - %s", rule.function, rule.refMissing));
        return false;
    }
    // A narrower test than IsMosaic, which the lines below use where any kind of mosaic will do.
    const bool refFileMosaic = pRef->GetAllocMode() == MAPALLOC_MOSAIC;
    // If the reference is a mosaic but not a file mosaic, a water map defaults to a plain map and
    // a light map to a mosaic; AuxWM is a mosaic whatever the reference is.
    bool mosaic = rule.mosaicDefault == 2 || (rule.mosaicDefault == 1 ? pRef->IsMosaic() : refFileMosaic);
    int tileSize = pRef->IsMosaic() ? pRef->GetMosaicTileSize() : rule.tileWithoutMosaicRef;
    // Normals take over the reference's tile size only from a file mosaic; any other reference
    // gives them 512, even one with tiles of its own.
    if (std::string(rule.mapName) == "TN" && !refFileMosaic)
        tileSize = 512;
    // Stays 1 for rules without settings and where the setting is absent, so the map gets the
    // reference's size.
    int ratio = 1;
    if (rule.settingPrefix)
    {
        const std::string flagKey = std::string(rule.settingPrefix) + ".MosaicFlag";
        const std::string sizeKey = std::string(rule.settingPrefix) + ".MosaicSize";
        // A stored setting overrides the default worked out above. When it is missing the default
        // stands, except for TX, which is refused.
        const bool hasFlag = group.Settings().Get(flagKey.c_str(), VarID_bool, &mosaic);
        if (!hasFlag && rule.required)
        {
            ReportError(FormatStr("CMapGroup::%s error:\r\n - cannot get MosaicFlag setting", rule.function));
            return false;
        }
        const bool hasSize = group.Settings().Get(sizeKey.c_str(), VarID_int, &tileSize);
        if (!hasSize && rule.required)
        {
            ReportError(FormatStr("CMapGroup::%s error:\r\n - cannot get MosaicSize setting", rule.function));
            return false;
        }
        const bool hasRatio = group.Settings().Get(rule.ratioSetting, VarID_int, &ratio);
        if (!hasRatio && rule.required)
        {
            ReportError(FormatStr("CMapGroup::%s error:\r\n - cannot get %s_in_HF setting", rule.function, rule.mapName));
            return false;
        }
    }
    if (mosaic && rule.checkTileSize && tileSize <= 1)
    {
        ReportError(FormatStr("CMapGroup::%s error\r\n - mosaic tile size is invalid", rule.function));
        return false;
    }
    // The ratio multiplies the size and divides the scale below, so zero or a negative value would
    // give an empty map or a division by zero.
    if (ratio < 1)
        ratio = 1;

    // Everything that can refuse is settled before an existing map is freed.
    std::string path;
    CVar* pFormatVar = nullptr;
    if (mosaic)
    {
        if (group.HasProjectPath())
        {
            // For a project "Alps" in "/p", the water map's path is "/p/WM/Alps_WM", with no
            // extension.
            path = Join(Join(group.GetProjectFolder(), rule.mapName), group.GetProjectName() + "_" + rule.mapName);
        }
        else if (rule.noPath == 1)
        {
            path = Join(Join(maps_GetSessionTempDir(), rule.mapName), rule.mapName);
        }
        else if (rule.noPath == 2)
        {
            // A successful save gives the project the folder and name that the path is built from;
            // if it fails, nothing has been changed yet.
            if (!group.DemandSaveGroup())
            {
                ShowNotification("Calculation aborted", platform::MB_ICONINFORMATION);
                return false;
            }
            path = Join(Join(group.GetProjectFolder(), rule.mapName), group.GetProjectName() + "_" + rule.mapName);
        }
        else
        {
            ReportError(FormatStr("CMapGroup::%s error\r\n - Group name is invalid", rule.function));
            return false;
        }
        // AuxWM takes the default format for its type, independent of the active format chosen for
        // a map.
        pFormatVar = rule.defaultFormatOfType ? GetDefaultFormat(nullptr, rule.type) : GetActiveFormat(rule.mapName, rule.type);
        if (!pFormatVar)
        {
            ReportError(FormatStr("CMapGroup::%s error\r\n - Cannot get active format", rule.formatPrefix));
            return false;
        }
        const CFileConfig* pCfg = FileConfigOf(pFormatVar);
        if (!pCfg)
        {
            ReportError(FormatStr("CMapGroup::%s error\r\n - Cannot retrieve config variable", rule.formatPrefix2));
            return false;
        }
        // Not each format can hold a mosaic, and the user is told to choose another one while the
        // old map still exists.
        if (!(pCfg->Flags & FILECFG_MOSAIC))
        {
            NotifyNotForMosaics(*pCfg);
            return false;
        }
    }

    if (pMap->IsInitialised())
    {
        // Checked before the question, so the user is not asked to overwrite a map that cannot be
        // replaced now.
        if (pMap->GetBusyFlag())
        {
            ShowNotification(rule.busyText, platform::MB_ICONINFORMATION);
            return false;
        }
        // AuxWM and SpecLM have no question, so they are replaced without asking.
        if (rule.question &&
            ShowQuery(rule.question, platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDOK) != platform::IDOK)
            return false;
        // Kept aside while a calculation makes the new map, and given back
        // when it does not end well.
        if (!group.Calc().KeepMap(rule.mapName, true))
            return false;
    }
    // The covered ground stays the same: a reference of 1024 pixels at scale 10 with a ratio of 2
    // becomes 2048 pixels at scale 5, both 10240 across.
    const int nx = pRef->GetWidth() * ratio;
    const int ny = pRef->GetHeight() * ratio;
    const float scale = pRef->GetHorizScale() / static_cast<float>(ratio);
    if (!mosaic)
        return pMap->InitMap(nx, ny, rule.type, scale, pRef->GetWrapFlag());
    // The local shared pointer keeps the format alive while InitMosaic works with the raw one. A
    // variable that yields no format makes the result false.
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pFormatVar);
    return format && pMap->InitMosaic(nx, ny, tileSize, rule.type, rule.mapName, path, format.get(), scale, pRef->GetWrapFlag(), true);
}
} // namespace

// Empty for a project without a path; the path builders in this file test HasProjectPath first.
std::string CMapGroup::GetProjectFolder()
{
    const std::string path = GetProjectPath();
    return path.empty() ? std::string() : GetFileDir(path);
}

std::string CMapGroup::GetProjectName()
{
    return GetFileName(GetProjectBasePath());
}

// Maps that already exist are reused, so only their nominal type is set again.
// GetDefaultFilenameFor falls back on that type when a map reports type 0.
bool CMapGroup::InitMapList()
{
    for (const StandardMap& entry : kStandardMaps)
    {
        CMapWrap* pMap = nullptr;
        if (!GetOrCreateMap(entry.name, &pMap) || !pMap)
            return ReportFailure("CMapGroup::InitMapList", "cannot create map");
        pMap->SetNominalType(entry.type);
    }
    return true;
}

bool CMapGroup::AutoInitWM()
{
    return AutoInitDerived(*this, Rule("WM"));
}
// Needs an initialised water map, so AutoInitWM has to come first.
bool CMapGroup::AutoInitWS()
{
    return AutoInitDerived(*this, Rule("WS"));
}
bool CMapGroup::AutoInitAuxWM()
{
    return AutoInitDerived(*this, Rule("AuxWM"));
}
bool CMapGroup::AutoInitAM()
{
    return AutoInitDerived(*this, Rule("AM"));
}
// Its size follows "LM.LM_in_HF", so changing the light map's ratio changes the shadow map too.
bool CMapGroup::AutoInitSH()
{
    return AutoInitDerived(*this, Rule("SH"));
}
bool CMapGroup::AutoInitLM()
{
    return AutoInitDerived(*this, Rule("LM"));
}
// Copies the light map's size and scale, so the light map must be initialised first.
bool CMapGroup::AutoInitSpecLM()
{
    return AutoInitDerived(*this, Rule("SpecLM"));
}
// Fails unless "TX.MosaicFlag", "TX.MosaicSize" and "TX.TX_in_HF" are all stored.
bool CMapGroup::AutoInitTX()
{
    return AutoInitDerived(*this, Rule("TX"));
}
bool CMapGroup::AutoInitTN()
{
    return AutoInitDerived(*this, Rule("TN"));
}

// Initialises a map from the caller's values instead of a rule. It neither asks before overwriting
// nor keeps the old map aside, so a caller that needs either must do so beforehand.
bool CMapGroup::AutoInitMap(CMapWrap* pMap, int nx, int ny, int type, float horizScale, bool wrapFlag, bool mosaicFlag,
                            int tileSize, CVar* pFormatVar)
{
    if (!pMap)
        return ReportFailureHeaded("CMapGroup::AutoInitMap error", "Invalid map handle");
    const std::string name = pMap->GetName();
    // The name becomes a folder and part of a file name further down, so it is checked before any
    // path is built.
    if (!IsSafeName(name))
        return ReportFailureHeaded("CMapGroup::AutoInitMap error", "Invalid map name");
    // The water bodies are the water map's: only a new water map empties them.
    if (EqualNoCase(name, "WM"))
        WBL_FreeList();
    if (!mosaicFlag)
        return pMap->InitMap(nx, ny, type, horizScale, wrapFlag);
    // A format passed by the caller takes precedence over the active one. Plain maps have returned
    // already, as they need no format.
    CVar* pVar = pFormatVar ? pFormatVar : GetActiveFormat(name.c_str(), type);
    if (!pVar)
        return ReportFailureHeaded("CMapGroup::AutoInitMap error", "Cannot get active format");
    const CFileConfig* pCfg = FileConfigOf(pVar);
    if (!pCfg)
        return ReportFailureHeaded("CMapGroup::AutoInitMap error", "Cannot retrieve config variable");
    if (!(pCfg->Flags & FILECFG_MOSAIC))
    {
        NotifyNotForMosaics(*pCfg);
        return false;
    }
    // Without a project path the mosaic goes to the session's temporary folder; this method does
    // not ask for the project to be saved.
    const std::string path = HasProjectPath() ? Join(Join(GetProjectFolder(), name), GetProjectName() + "_" + name)
                                              : Join(Join(maps_GetSessionTempDir(), name), name);
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pVar);
    return format && pMap->InitMosaic(nx, ny, tileSize, type, name.c_str(), path, format.get(), horizScale, wrapFlag, true);
}

// Works out where a map would be stored in the project's folder, without touching the disk. The
// result is cleared first and set last, so it is empty after a failure.
bool CMapGroup::GetDefaultFilenameFor(const char* mapName, std::string& out)
{
    out.clear();
    if (!HasProjectPath())
        return ReportFailure("CMapGroup::GetDefaultFilenameFor", "project has not been saved");
    const std::string name = mapName ? mapName : "";
    CMapWrap* pMap = nullptr;
    if (!GetMap(name.c_str(), &pMap))
    {
        ReportError(FormatStr("CMapGroup::GetDefaultFilenameFor error\r\n - Cannot get map '%s'", name.c_str()));
        return false;
    }
    // The name becomes part of a file and folder name inside the project's
    // folder: one holding a path step could reach another map's file.
    if (!IsSafeName(name))
    {
        ReportError(FormatStr("CMapGroup::GetDefaultFilenameFor error\r\n - map name '%s' cannot be a file name", name.c_str()));
        return false;
    }
    // The type selects the format and thereby the extension.
    const int type = pMap->GetMapType() ? pMap->GetMapType() : pMap->GetNominalType();
    CVar* pFormatVar = GetActiveFormat(name.c_str(), type);
    if (!pFormatVar)
        return ReportFailureHeaded("CMapGroup::GetDefaultFilenameFor error", "unrecognised map type");
    const CFileConfig* pCfg = FileConfigOf(pFormatVar);
    if (!pCfg)
        return ReportFailureHeaded("CMapGroup::GetDefaultFilenameFor error", "null data handle in config var");
    // Required even for a mosaic, although its name always ends in "mmf".
    if (pCfg->FileExt.empty())
        return ReportFailureHeaded("CMapGroup::GetDefaultFilenameFor error", "Invalid format file extension");
    const std::string project = GetProjectName();
    if (project.empty())
        return ReportFailureHeaded("CMapGroup::GetDefaultFilenameFor error", "mosaic name string is empty");
    if (!pMap->IsInitialised())
        return ReportFailure("CMapGroup::GetDefaultFilenameFor", "map is not initialised");
    // For a project "Alps" and the map TX, a file mosaic gives "TX/Alps_TX.mmf" in a folder of its
    // own, and another map with the extension "png" gives "Alps_TX.png" beside the project.
    const std::string file = pMap->GetAllocMode() == MAPALLOC_MOSAIC
                                 ? FormatStr("%s/%s_%s.mmf", name.c_str(), project.c_str(), name.c_str())
                                 : FormatStr("%s_%s.%s", project.c_str(), name.c_str(), pCfg->FileExt.c_str());
    out = Join(GetProjectFolder(), file);
    return true;
}

// Prefers the file a map was really saved to and builds the default name only when there is none.
// With relative set, the project's folder is cut off where the file lies inside it.
bool CMapGroup::GetFilenameFor(const char* mapName, std::string& out, bool relative)
{
    out.clear();
    const std::string name = mapName ? mapName : "";
    if (!HasProjectPath())
    {
        ReportError(FormatStr("CMapGroup::GetFilenameFor error:\r\n - Project is not initialised; cannot get file name for map '%s'",
                             name.c_str()));
        return false;
    }
    std::string file;
    CMapWrap* pMap = nullptr;
    if (!GetMap(name.c_str(), &pMap))
    {
        // WBL is not in the map list, so a failed lookup is normal for it, and its text file is
        // named after the project.
        if (name != "WBL")
        {
            ReportError(FormatStr("CMapGroup::GetFilenameFor error:\r\n - Cannot get map '%s'", name.c_str()));
            return false;
        }
        file = GetProjectBasePath() + "_WBL.txt";
    }
    else if (pMap->GetMapFlag(MAPFLAG_SAVED) && !pMap->GetFilePath().empty())
    {
        // A saved map may lie outside the project's folder, so its own path is kept as it is.
        file = pMap->GetFilePath();
    }
    else if (!GetDefaultFilenameFor(name.c_str(), file))
    {
        ReportError(FormatStr("CMapGroup::GetFilenameFor error:\r\n - call to GetDefaultFileName failed for map '%s'", name.c_str()));
        return false;
    }
    if (relative)
    {
        const std::string folder = GetProjectFolder();
        // With the folder "/p/alps", "/p/alps/TX/a.mmf" becomes "TX/a.mmf". The separator test
        // keeps "/p/alps2/a.mmf" whole, though it begins with the same letters, and the length
        // test makes sure something remains after the cut. Files elsewhere keep their full path,
        // and the comparison ignores case.
        if (!folder.empty() && file.size() > folder.size() + 1 && EqualNoCase(file.substr(0, folder.size()), folder) &&
            (file[folder.size()] == '/' || file[folder.size()] == '\\'))
            file = file.substr(folder.size() + 1);
    }
    out = file;
    return true;
}
