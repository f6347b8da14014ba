// The project file (".proj", an XML variable file with the root list
// "ProjectData") in its two versions, the ".qproj" variant read through a
// plug-in, and the project settings file "<base>.def.xml".
#include <cstdint>
#include <limits>
#include <string>

#include "app/CM4TRApp.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/OperationBox.h"
#include "base/MapTypes.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/SafeNames.h"
#include "project/CMapGroup.h"
#include "project/ProjectFileRead.h"
#include "project/ProjectFileUtil.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"

namespace
{
// SaveSettingsFile stamps this version on settings that carry none, and ApplySettingsFile warns
// about a file with a higher one.
constexpr int kSettingsVersion = 2540;
// A settings file without a version item counts as this one. The upgrade steps run on this exact
// number only, so a file marked 2535 would get neither the upgrade nor the warning.
constexpr int kOldSettingsVersion = 2530;

// The list of that very name below a list, created when missing. Map and
// climate names may hold dots, which are no path here.
CVarList* SubList(CVarList& parent, const std::string& name)
{
    CVar* pVar = nullptr;
    // The lookup goes by index and not by a dotted path as in "MapInfo.Terrain.nx", so a map named
    // "a.b" stays one item and does not become "b" below "a".
    if (!parent.GetItemI(parent.FindItemA(name.c_str()), &pVar) &&
        !parent.CreateAsStored(VarID_varlist, name.c_str(), &pVar))
        return nullptr;
    // Callers test the result for null before they write to it.
    return pVar->GetList();
}

// The type is compared first, so an item of another type counts as missing and leaves out
// untouched. Callers rely on this to preset a default. Nothing here ties T to id, so each call has
// to pair them itself, such as int with VarID_int.
template <typename T>
bool Read(const CVarList& list, const char* path, VarID id, T& out)
{
    return list.GetItemTypeA(path) == id && list.GetItemValueA(path, id, &out);
}

// Adds the climates of a list whose item names are climate names.
void AddListedClimates(CMapGroup& group, const CVarList& list, VarID itemType, const char* fileItem)
{
    for (int i = 0; i < list.nItems(); ++i)
    {
        CVar* item = nullptr;
        // An entry of another type is skipped without a message; only a climate that cannot be
        // added is told to the user, and the loop then goes on.
        if (!list.GetItemI(i, &item) || !item || !item->IsType(itemType))
            continue;
        // With a fileItem given, the entry must be a list holding a string of that name. The
        // string's value is not used, as the climate is found by the item's own name.
        if (fileItem && (!item->GetList() || item->GetList()->GetItemTypeA(fileItem) != VarID_string))
            continue;
        const std::string name = item->GetName();
        const int index = FindAppClimate(name);
        // The test for a negative index comes first, so AddClimate is not called for a climate
        // that was not found.
        if (index < 0 || !group.AddClimate(index))
            ShowNotification(FormatStr("Climate #%d ('%s') in the project file was not found in the application climate list", i, name.c_str()),
                             platform::MB_ICONINFORMATION);
    }
}

// A listed map is saved in its file: a mosaic by its extension, any other
// with that extension's format made the map's active one.
void SetSavedMapFile(CMapWrap& map, const std::string& name, int type, const std::string& fileName,
                     const std::string& filePath)
{
    const std::string ext = prjfile::MapFileExt(fileName, name.c_str(), type);
    const bool mosaic = EqualNoCase(ext, "mmf");
    // The flag is written for both outcomes, so a map that existed before the load does not keep a
    // mosaic flag from its earlier file.
    map.SetMapFlag(MAPFLAG_MOSAIC, mosaic);
    if (!mosaic)
        SetActiveFormatFor(name.c_str(), type, ext.c_str());
    map.SetFilePath(filePath);
    // SavePROJ lists only maps with this flag, so without it a loaded map would drop out of the
    // next saved project.
    map.SetMapFlag(MAPFLAG_SAVED, true);
}
} // namespace

// --- Writer ----------------------------------------------------------------------------

bool CMapGroup::SavePROJ(const char* path)
{
    // The whole project is built as a tree in memory and written in the last step, so an early
    // return leaves a project file already on disk as it was.
    CVar root;
    CVarList* data = root.Create(VarID_varlist, "ProjectData") ? root.GetList() : nullptr;
    if (!data)
        return false;
    const int version = 1;
    // ReadPROJFile takes a file without this item for version 0 and would then look for the maps
    // under "Files.Maps" instead of "Maps".
    data->SetItemValueA("FileVersion", VarID_int, &version);
    CMapWrap* pHF = nullptr;
    CMapWrap* pTX = nullptr;
    // Both maps have to exist in the group, though they may be uninitialised; in that case only
    // their size items are left out.
    if (!GetMap("HF", &pHF) || !GetMap("TX", &pTX))
        return false;
    if (pHF->IsInitialised())
    {
        const int nx = pHF->GetWidth();
        const int ny = pHF->GetHeight();
        data->SetItemValueA("MapInfo.Terrain.nx", VarID_int, &nx);
        data->SetItemValueA("MapInfo.Terrain.ny", VarID_int, &ny);
        // Only a range already known: working it out could rewrite tiles.
        float range[2] = {0.0f, 0.0f};
        if (pHF->IsMinMaxValid() && pHF->GetMinMaxAlt(&range[0], &range[1]))
        {
            data->SetItemValueA("MapInfo.Terrain.MinAlt", VarID_float, &range[0]);
            data->SetItemValueA("MapInfo.Terrain.MaxAlt", VarID_float, &range[1]);
        }
    }
    if (pTX->IsInitialised())
    {
        const int nx = pTX->GetWidth();
        const int ny = pTX->GetHeight();
        data->SetItemValueA("MapInfo.Texture.nx", VarID_int, &nx);
        data->SetItemValueA("MapInfo.Texture.ny", VarID_int, &ny);
    }
    const float scale = GetCurHorizScaleHF();
    // Scale and wrap flag are written whatever the state of the maps, because ApplyScaleAndWrap
    // reports either one when it is missing.
    data->SetItemValueA("MapInfo.Terrain.HorizScale", VarID_float, &scale);
    const bool wrap = ProjectWrapFlag;
    data->SetItemValueA("MapInfo.WrapFlag", VarID_bool, &wrap);

    CVarList* pMaps = nullptr;
    if (GetMapList(&pMaps) && pMaps)
    {
        CVarList* mapsOut = nullptr;
        for (int i = 0; i < pMaps->nItems(); ++i)
        {
            void* mapData = nullptr;
            std::string name;
            if (!pMaps->GetItemDataI(i, VarID_map, &mapData) || !mapData || !pMaps->GetItemNameI(i, name) || name.empty())
                continue;
            auto* pMap = static_cast<CMapWrap*>(mapData);
            // The nominal type steps in when the map has no type of its own. ApplyPROJ sets it
            // from the project file, so a version-1 map can be saved again with the type it was
            // listed with.
            const int type = pMap->GetMapType() ? pMap->GetMapType() : pMap->GetNominalType();
            // A map of type 0 is left out here; on reading, a type name that yields 0 makes
            // ReadMapEntry refuse the whole project.
            if (!pMap->GetMapFlag(MAPFLAG_SAVED) || type == 0 || !GetActiveFormat(name.c_str(), type))
                continue;
            std::string file;
            if (!GetFilenameFor(name.c_str(), file, true))
            {
                ReportError("CMapGroup::SavePROJ error:\r\n - cannot get filename for project map");
                // A map without a file name is reported and left out, but the save goes on and can
                // still return true.
                continue;
            }
            std::string typeName;
            GetMapTypeShortName(type, typeName);
            // The "Maps" list is created with the first map that qualifies. A project with none
            // gets no such list, which ReadMaps reports as "no maps in project".
            if (!mapsOut)
                mapsOut = SubList(*data, "Maps");
            CVarList* entry = mapsOut ? SubList(*mapsOut, name) : nullptr;
            if (!entry)
                continue;
            entry->SetItemValueA("Filename", VarID_string, &file);
            entry->SetItemValueA("MapType", VarID_string, &typeName);
            if (pMap->GetMipMapsEnabled())
            {
                CVar* pLevelVar = nullptr;
                void* levelData = nullptr;
                // The mip-map steps are recorded only if the level at the map's own increment
                // exists and is itself saved. The tests run in this order because each pointer is
                // used by the next one.
                if (mxMip_GetMipMapVar(pMap, pMap->GetMipIncrement(), &pLevelVar) && pLevelVar->GetData2(VarID_map, &levelData) &&
                    levelData && static_cast<CMapWrap*>(levelData)->GetMapFlag(MAPFLAG_SAVED))
                {
                    const int step = pMap->GetMipIncrement();
                    const int max = pMap->GetMipMaxStep();
                    entry->SetItemValueA("MipMaps.Step", VarID_int, &step);
                    entry->SetItemValueA("MipMaps.Max", VarID_int, &max);
                }
            }
        }
    }
    if (nClimates() > 0)
    {
        CVarList* climatesOut = SubList(*data, "Climates");
        for (int i = 0; climatesOut && i < m_ClimateList.nItems(); ++i)
        {
            std::string name;
            if (!m_ClimateList.GetItemNameI(i, name) || name.empty())
                continue;
            CVarList* entry = SubList(*climatesOut, name);
            // The climate's name is stored as its "Filename" too. AddListedClimates skips a
            // version-1 entry without that string, so leaving it out would lose the climate on
            // loading.
            if (entry)
                entry->SetItemValueA("Filename", VarID_string, &name);
        }
    }
    if (!M4TRxml_WriteFile(path, &root))
        return ReportFailure("CMapGroup::SavePROJ", "error saving XML file");
    return true;
}

// --- Readers -----------------------------------------------------------------------------

namespace
{
// The result is always false, so a reader can record the failure and leave in one return
// statement. The flags NotAProject and NoMaps are not touched here; the readers set them
// themselves.
bool Fail(ProjectReadFailure& failure, const char* heading, std::string reason)
{
    failure.Heading = heading;
    failure.Reason = std::move(reason);
    return false;
}

// One map entry, checked: a version-1 entry is a list with the file name, the
// type's name and the mip-map steps, a version-0 entry the file name.
bool ReadMapEntry(CVar& item, int version, const std::string& folder, const char* heading,
                  ProjectFileRead::Map& map, ProjectReadFailure& failure)
{
    map.Name = item.GetName();
    const CVarList* entry = item.GetList();
    // This check also guards the reads through entry below, which happen for a version other than
    // 0 only. A version-0 item needs no list, so entry may be null there.
    if (version == 0 ? !item.IsType(VarID_string) : !entry)
        return Fail(failure, heading,
                    version == 0 ? "incorrect var type for map filename" : "incorrect var type for map entry");
    // One name that IsSafeName turns down refuses the whole project, before the name has been used
    // to create a map.
    if (!IsSafeName(map.Name))
        return Fail(failure, heading, "invalid map name '" + map.Name + "'");
    if (version == 0 ? !item.GetValue(&map.FileName) : !Read(*entry, "Filename", VarID_string, map.FileName))
        return Fail(failure, heading, "error retrieving map filename");
    if (version != 0)
    {
        std::string typeText;
        if (!Read(*entry, "MapType", VarID_string, typeText))
            return Fail(failure, heading, "error retrieving map type string");
        map.Type = GetMapTypeFromName(typeText);
        if (map.Type == 0)
            return Fail(failure, heading, "unrecognised map type string '" + typeText + "'");
        // Both steps are optional, so the results are ignored. A missing one keeps the value the
        // Map started with, and ApplyPROJ turns mip maps on only when both are above zero.
        Read(*entry, "MipMaps.Step", VarID_int, map.MipStep);
        Read(*entry, "MipMaps.Max", VarID_int, map.MipMax);
    }
    // The stored name is resolved against the project's folder here, while reading, so a name that
    // does not resolve stops the load before the group is changed.
    if (!prjfile::ResolveStoredPath(folder, map.FileName, map.FilePath))
        return Fail(failure, heading, "map file name '" + map.FileName + "' is not a file of the project folder");
    return true;
}

// The map entries ("Maps" in version 1, "Files.Maps" in version 0) and the
// climate list.
bool ReadMaps(const std::string& folder, ProjectFileRead& out, ProjectReadFailure& failure)
{
    const bool v0 = out.Version == 0;
    const char* heading = v0 ? "CMapGroup::LoadPROJ_Aux0 error" : "CMapGroup::LoadPROJ_Aux1 error";
    void* mapsData = nullptr;
    // A missing list, one of another type and an empty one all end the same way, as a project
    // without maps.
    if (!out.Data->GetItemDataA(v0 ? "Files.Maps" : "Maps", VarID_varlist, &mapsData) || !mapsData ||
        static_cast<CVarList*>(mapsData)->nItems() == 0)
    {
        // This flag makes TellUnopenable show its milder "contains no maps" warning in place of
        // the general error.
        failure.NoMaps = true;
        return Fail(failure, heading, "no maps in project");
    }
    const CVarList& maps = *static_cast<CVarList*>(mapsData);
    for (int i = 0; i < maps.nItems(); ++i)
    {
        CVar* item = nullptr;
        if (!maps.GetItemI(i, &item) || !item)
            return Fail(failure, heading, "error retrieving map var");
        ProjectFileRead::Map map;
        // The first bad entry ends the read. The entries before it stay in out.Maps, so out must
        // not be applied after a failure.
        if (!ReadMapEntry(*item, out.Version, folder, heading, map, failure))
            return false;
        out.Maps.push_back(std::move(map));
    }
    void* climates = nullptr;
    // Version 0 looks under "Files.Climates" first and falls back to "Climates"; version 1 looks
    // under "Climates" only. Having neither is no failure, and ApplyPROJ then skips the climates.
    if ((v0 && out.Data->GetItemDataA("Files.Climates", VarID_varlist, &climates) && climates) ||
        (out.Data->GetItemDataA("Climates", VarID_varlist, &climates) && climates))
        out.Climates = static_cast<CVarList*>(climates);
    return true;
}

// The horizontal scale and the wrap flag, where both versions keep them; a
// missing one is reported under the heading.
void ApplyScaleAndWrap(CMapGroup& group, const CVarList& projectData, const char* heading, const char* noScale)
{
    float scale = 0.0f;
    // A missing scale leaves the group's current one in place, and the load goes on after the
    // report.
    if (Read(projectData, "MapInfo.Terrain.HorizScale", VarID_float, scale))
        group.SetCurHorizScaleHF(scale);
    else
        ReportFailureHeaded(heading, noScale);
    // Read leaves its target alone when the item is missing, so without this reset the flag of the
    // project loaded before would carry over.
    group.ProjectWrapFlag = false;
    if (!Read(projectData, "MapInfo.WrapFlag", VarID_bool, group.ProjectWrapFlag))
        ReportFailureHeaded(heading, "cannot retrieve wrap flag");
}

// A failure of a project file the user asked to open, told in one box that
// names the file; the reader's details go to the log file.
void TellUnopenable(const std::string& path, const ProjectReadFailure& failure)
{
    WriteLogStr(failure.ReportText());
    // The order matters little for the reader's flags, but the reason text is shown only when
    // neither flag is set; the two special cases have wording of their own.
    if (failure.NotAProject)
        ShowNotification("The file '" + path + "' is not a project M4TR can read.", platform::MB_ICONERROR);
    else if (failure.NoMaps)
        ShowNotification("The project '" + path + "' contains no maps.", platform::MB_ICONWARNING);
    else
        ShowNotification("The project '" + path + "' cannot be opened: " + failure.Reason + ".",
                         platform::MB_ICONERROR);
}
} // namespace

// Fills out and failure only and changes no map group, so a caller can test a file first and apply
// it later. The result is complete only when true is returned.
bool ReadPROJFile(const std::string& path, ProjectFileRead& out, ProjectReadFailure& failure)
{
    const char* heading = "CMapGroup::LoadPROJ error";
    // Set in advance, so that a file that does not load and one without "ProjectData" both count
    // as no project. It is cleared as soon as the list is found; later failures concern a real
    // project.
    failure.NotAProject = true;
    if (!M4TRxml_ReadFile(path.c_str(), &out.File, M4TRXML_LOG_STEPS | M4TRXML_LOG_TEXT))
        return Fail(failure, heading, "file load failed");
    void* data = nullptr;
    if (!out.File.GetItemDataA("ProjectData", VarID_varlist, &data) || !data)
        return Fail(failure, heading, "cannot find project data");
    failure.NotAProject = false;
    // Data, like Climates later, points to a list got from out.File, so out has to live as long as
    // either is used.
    out.Data = static_cast<CVarList*>(data);
    // The default stands when "FileVersion" is missing or not an int, so such a file is read as
    // version 0.
    out.Version = 0;
    Read(*out.Data, "FileVersion", VarID_int, out.Version);
    if (out.Version != 0 && out.Version != 1)
        return Fail(failure, heading, "unsupported file version (" + std::to_string(out.Version) + ")");
    return ReadMaps(GetFileDir(path), out, failure);
}

// A settings file that is missing or cannot be read is no failure: the result is true with
// Settings left null, and ApplySettingsFile gives the warning. Only a file that was read but has
// no "Settings" list returns false.
bool ReadProjectSettingsFile(const std::string& projectPath, ProjectFileRead& out, ProjectReadFailure& failure)
{
    out.Settings = nullptr;
    // For "island.proj" this gives "island.def.xml". SaveSettingsFile adds the same ending to the
    // project's base path, and the two must stay alike for saved settings to be found again.
    const std::string path = prjfile::StripLastDotExt(projectPath) + ".def.xml";
    if (!myPathFileExists(path) ||
        !M4TRxml_ReadFile(path.c_str(), &out.SettingsFile, M4TRXML_LOG_STEPS | M4TRXML_LOG_TEXT))
        return true;
    void* data = nullptr;
    if (!out.SettingsFile.GetItemDataA("Settings", VarID_varlist, &data) || !data)
        return Fail(failure, "CMapGroup::LoadProjectFile warning", "error loading map definition xml file");
    out.Settings = static_cast<CVarList*>(data);
    return true;
}

bool CMapGroup::ReadProjectForOpen(const char* path, ProjectFileRead& out)
{
    const std::string file = path ? path : "";
    ProjectReadFailure failure;
    bool read = false;
    {
        // The readers' own reports reach the log file only: the box below
        // tells the failure once.
        CLogOnlyReports logOnly;
        // The settings file is looked at only after the project file has been read in full, so
        // failure describes the first thing that went wrong.
        read = ReadPROJFile(file, out, failure) && ReadProjectSettingsFile(file, out, failure);
    }
    // logOnly has ended with its block by now, so the box is not shown while reports are being
    // held to the log file.
    if (!read)
        TellUnopenable(file, failure);
    return read;
}

bool CMapGroup::PeekPROJ(const char* path)
{
    // Reads both files as an open would and then drops the result. The group stays unchanged, but
    // a failure is still shown to the user in a box.
    ProjectFileRead read;
    return ReadProjectForOpen(path, read);
}

bool CMapGroup::LoadPROJ(const char* path)
{
    ProjectFileRead read;
    ProjectReadFailure failure;
    // The file is read and checked in full before ApplyPROJ touches the group, so a bad file
    // leaves the current maps alone. The settings file is not read on this path.
    if (!ReadPROJFile(path ? path : "", read, failure))
    {
        ReportError(failure.ReportText());
        return false;
    }
    return ApplyPROJ(read);
}

bool CMapGroup::ApplyPROJ(const ProjectFileRead& read)
{
    if (read.Version == 0)
        ApplyScaleAndWrap(*this, *read.Data, "CMapGroup::LoadPROJ_Aux0 warning", "cannot retrieve horiz scale");
    else
        ApplyScaleAndWrap(*this, *read.Data, "CMapGroup::LoadPROJ_Aux1 warning", "'HorizScale' is missing from PROJ file");
    const char* heading = read.Version == 0 ? "CMapGroup::LoadPROJ_Aux0 error" : "CMapGroup::LoadPROJ_Aux1 error";
    for (const ProjectFileRead::Map& entry : read.Maps)
    {
        CMapWrap* pMap = nullptr;
        // This failure comes midway: the scale, the wrap flag and the maps before this one have
        // already been changed and are not put back.
        if (!GetOrCreateMap(entry.Name.c_str(), &pMap) || !pMap)
            return ReportFailureHeaded(heading, "can neither get nor create map");
        if (read.Version == 0)
        {
            // Version-0 entries carry no map type, so 0 is passed and neither a nominal type nor
            // mip-map steps are set.
            SetSavedMapFile(*pMap, entry.Name, 0, entry.FileName, entry.FilePath);
            continue;
        }
        pMap->SetNominalType(entry.Type);
        SetSavedMapFile(*pMap, entry.Name, entry.Type, entry.FileName, entry.FilePath);
        // Both values must be positive. A step of 2 with a maximum of 0, for example, leaves the
        // map's mip-map settings as they were.
        if (entry.MipStep > 0 && entry.MipMax > 0)
        {
            pMap->SetMipMapsEnabled(true);
            pMap->SetMipIncrement(entry.MipStep);
            pMap->SetMipMaxStep(entry.MipMax);
        }
    }
    if (read.Climates)
    {
        // The entry shapes differ: in version 0 each climate is a plain string item, in version 1
        // a list that must hold a "Filename".
        if (read.Version == 0)
            AddListedClimates(*this, *read.Climates, VarID_string, nullptr);
        else
            AddListedClimates(*this, *read.Climates, VarID_varlist, "Filename");
    }
    return true;
}

bool CMapGroup::LoadQPROJ(const char* path)
{
    IQelFunc* pFunc = FN_GetQelFunc("file.QPROJ.Load");
    if (!pFunc)
        return ReportFailure("CMapGroup::LoadQPROJ", "plugin not found");
    CVar args;
    if (!args.Create(VarID_varlist, "args") || !args.GetList())
        return ReportFailure("CMapGroup::LoadQPROJ", "cannot create arg list");
    const std::string file = path ? path : "";
    if (!args.GetList()->SetItemValueA("FileName", VarID_string, &file))
        return ReportFailure("CMapGroup::LoadQPROJ", "cannot set filename arg");
    // The variable is given its type before the call, as the function's answer is read back from
    // it as a bool.
    CVar rval(VarID_bool);
    if (!pFunc->CallFunction(&args, &rval))
        return ReportFailure("CMapGroup::LoadQPROJ", "function call failed");
    bool result = false;
    if (!rval.GetValue2(VarID_bool, &result))
        return ReportFailure("CMapGroup::LoadQPROJ", "cannot get function rval");
    // A false here is the function's own answer and is passed on without a report, unlike the
    // failures above, where the call could not be made or its answer not be read.
    return result;
}

// --- Settings file -----------------------------------------------------------------------

bool CMapGroup::SaveSettingsFile()
{
    const std::string path = GetProjectBasePath() + ".def.xml";
    CVar root;
    CVarList* settings = root.Create(VarID_varlist, "Settings") ? root.GetList() : nullptr;
    // The work is done on a list of its own, so the version added and the items removed below do
    // not change the live settings.
    if (!settings || !settings->CopyList(&m_Settings.List()))
        return false;
    // ApplySettingsFile takes the version out of the live list, so settings that came from a file
    // are stamped with the current version here. A version still in the list is kept.
    if (!settings->ItemExistsA("SettingsVersion"))
    {
        const int version = kSettingsVersion;
        settings->SetItemValueA("SettingsVersion", VarID_int, &version);
    }
    // These two items belong to the running session and are kept out of the file.
    for (const char* name : {"temp-no-save", "Temp"})
        if (settings->ItemExistsA(name))
            settings->DeleteItemA(name);
    return M4TRxml_WriteFile(path.c_str(), &root);
}

bool CMapGroup::LoadSettingsFile(const char* projectPath)
{
    ProjectFileRead read;
    ProjectReadFailure failure;
    // A missing settings file does not end here, as the reader returns true for it; the call then
    // succeeds after a warning.
    if (!ReadProjectSettingsFile(projectPath ? projectPath : "", read, failure))
        return ReportFailureHeaded(failure.Heading, failure.Reason);
    ApplySettingsFile(read);
    return true;
}

void CMapGroup::ApplySettingsFile(const ProjectFileRead& read)
{
    if (!read.Settings)
    {
        ReportError("CMapGroup::LoadProjectFile warning\r\n - no map definition file was found (map may have lost settings)");
        // The group's settings stay as they were before the call, since nothing has been copied
        // yet.
        return;
    }
    // This is a reference to the live list, so the upgrade steps below change the group's settings
    // directly.
    CVarList& settings = m_Settings.List();
    settings.CopyList(read.Settings);
    int version = kOldSettingsVersion;
    Read(settings, "SettingsVersion", VarID_int, version);
    WriteLogStr(FormatStr("CMapGroup::LoadProjectFile report:\r\n - detected settings version %d", version));
    // A newer file is not refused: its items have been copied already, and the upgrade steps are
    // passed over.
    if (version > kSettingsVersion)
    {
        ShowNotification(FormatStr("CMapGroup::LoadProjectFile warning:\r\n - detected settings version %d, which is not supported. Some "
                                  "settings may be lost.",
                                  version),
                         platform::MB_ICONINFORMATION);
    }
    else if (version == kOldSettingsVersion)
    {
        WriteLogStr("CMapGroup::LoadProjectFile report:\r\n - updating settings from v2.5.3 or earlier");
        int factor = 64;
        std::string algorithm;
        if (Read(settings, "HF.Algorithm", VarID_string, algorithm) && EqualNoCase(algorithm, "InflateDM64"))
        {
            WriteLogStr(FormatStr(" - set 'DM.HF_in_DM' to %d", 64));
            Read(settings, "DM.HF_in_DM", VarID_int, factor);
        }
        for (const char* axis : {"nx", "ny"})
        {
            int value = 0;
            const std::string from = std::string("DM.") + axis;
            if (Read(settings, from.c_str(), VarID_int, value))
            {
                // Both come from the file: the product may not fit a size.
                const int64_t scaled = static_cast<int64_t>(value) * factor;
                // The product is formed in 64 bits so that it can be compared at all. With a
                // factor of 64, a value of 16 gives 1024, while 40000000 gives 2560000000, which
                // is above the int limit of 2147483647.
                if (scaled < std::numeric_limits<int>::min() || scaled > std::numeric_limits<int>::max())
                {
                    ReportError(FormatStr("CMapGroup::LoadProjectFile warning:\r\n - 'DM.%s' (%d) scaled by %d is out "
                                          "of range; 'HF.%s' is not set",
                                          axis, value, factor, axis));
                    // Only this axis is given up; its "HF." item stays as the file had it, and the
                    // other axis is still handled.
                    continue;
                }
                WriteLogStr(FormatStr(" - copied 'DM.%s' to 'HF.%s' with scaling", axis, axis));
                const int size = static_cast<int>(scaled);
                Settings().Set((std::string("HF.") + axis).c_str(), VarID_int, &size);
            }
        }
        for (const char* axis : {"nx", "ny"})
        {
            int value = 0;
            const std::string from = std::string("Perlin.") + axis;
            if (Read(settings, from.c_str(), VarID_int, value))
            {
                WriteLogStr(FormatStr(" - moved 'Perlin.%s' to 'Perlin.%s'", axis, axis));
                // This loop runs after the "DM." one, so where a file holds both "DM.nx" and
                // "Perlin.nx", the Perlin value ends up in "HF.nx". It is taken over without
                // scaling, and the old item is then removed.
                Settings().Set((std::string("HF.") + axis).c_str(), VarID_int, &value);
                settings.DeleteItemA(from.c_str());
            }
        }
        for (const char* key : {"DM.SeaLand", "DM.FlatSteep", "DM.FeatureScale", "DM.PeakRough", "DM.FracRough", "DM.Cliffs", "DM.Erosion",
                                "DM.Lakes"})
        {
            uint8_t value = 0;
            // Read compares the type, so a key that already holds an int is passed over and keeps
            // its value.
            if (!Read(settings, key, VarID_byte, value))
                continue;
            WriteLogStr(FormatStr(" - updated '%s' from byte to int", key));
            // The byte is already in value, so the old item can go before the int is set under the
            // same name; a byte of 200 becomes an int of 200.
            settings.DeleteItemA(key);
            const int widened = value;
            Settings().Set(key, VarID_int, &widened);
        }
    }
    // Older projects kept the water absorption under another name; the
    // light-map panes read the new one only.
    if (!settings.ItemExistsA("LM.AbsRGB") && settings.GetItemTypeA("LM.WaterAbs") == VarID_vector3f)
    {
        CVar* pOld = nullptr;
        // The old item supplies the data for the new one, so it is deleted only after Set has
        // succeeded; if Set fails, the old value is still there.
        if (settings.GetItemA("LM.WaterAbs", &pOld) && pOld &&
            Settings().Set("LM.AbsRGB", VarID_vector3f, pOld->GetDataPtr()))
        {
            WriteLogStr("CMapGroup::LoadProjectFile report:\r\n - moved 'LM.WaterAbs' to 'LM.AbsRGB'");
            settings.DeleteItemA("LM.WaterAbs");
        }
    }
    // Were the version kept, SaveSettingsFile would write it back unchanged. A file marked 2530
    // would then be upgraded again at the next load, and its "HF" sizes would be worked out anew
    // from "DM.nx" and "DM.ny", over any later change.
    if (settings.ItemExistsA("SettingsVersion"))
        settings.DeleteItemA("SettingsVersion");
}
