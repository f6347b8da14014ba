// The project's lifecycle: initialising and freeing it, opening, re-reading,
// saving and saving-as, the save dialog and the demand for a saved project,
// and one map file as a project.
#include <string>
#include <utility>
#include <vector>

#include "app/CM4TRApp.h"
#include "app/SettingsFiles.h"
#include "app/UndoWrappers.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/SafeNames.h"
#include "platform/Time.h"
#include "project/CMapGroup.h"
#include "project/HostFnSeams.h"
#include "project/KeptMap.h"
#include "project/ProjectFileRead.h"
#include "project/ProjectFileUtil.h"
#include "project/ProjectShell.h"
#include "project/ProjectSummary.h"
#include "vars/SettingsTree.h"

namespace
{
// Gives the map held by item i, or null when the item is no map or holds none; name is written
// only when a map is found. The list's variable keeps the map, so the caller must not delete it.
CMapWrap* MapAt(const CVarList& list, int i, std::string* name = nullptr)
{
    void* data = nullptr;
    if (!list.GetItemDataI(i, VarID_map, &data) || !data)
        return nullptr;
    if (name)
        list.GetItemNameI(i, *name);
    return static_cast<CMapWrap*>(data);
}

// Null when there is no view or the view does not offer this interface, so each caller tests the
// result.
IProjectViewStatus* ViewStatus()
{
    return dynamic_cast<IProjectViewStatus*>(GetProjectView());
}

// The recent-projects list as it was before an open or a save that may fail:
// a failed one leaves the list as it found it.
class CRecentListKeeper
{
  public:
    // m_Existed becomes true only when there was a list and it was copied; Restore relies on it to
    // tell an absent list from an empty one.
    CRecentListKeeper()
    {
        CVar* pItem = nullptr;
        m_Existed = SettingsTree().GetItemA("MRU", &pItem) && pItem && pItem->GetList() &&
                    m_Saved.CopyList(pItem->GetList());
    }
    // A list that did not exist at the start is deleted if one has appeared since; one that did
    // exist gets its old contents back. If it has vanished in the meantime, it is not made again.
    void Restore()
    {
        CVar* pItem = nullptr;
        const bool exists = SettingsTree().GetItemA("MRU", &pItem) && pItem && pItem->GetList();
        if (!m_Existed)
        {
            if (exists)
                SettingsTree().DeleteItemA("MRU");
            return;
        }
        if (exists)
            pItem->GetList()->CopyList(&m_Saved);
    }

  private:
    CVarList m_Saved;
    bool m_Existed = false;
};

// What Save as changes before anything is written (the project path, the
// title, the recent list, the maps' saved flags), put back unless the save
// is kept.
class CSaveAsUndo
{
  public:
    // Must be built before the first change, as it takes its copies here; m_Recent copies the
    // recent list at the same moment. The maps are kept as plain pointers, not owned, so they must
    // stay in the map list until this object is gone.
    CSaveAsUndo(CMapGroup& group, std::string oldPath) : m_Group(group), m_OldPath(std::move(oldPath))
    {
        CVarList* pMaps = nullptr;
        if (!GetMapList(&pMaps) || !pMaps)
            return;
        for (int i = 0; i < pMaps->nItems(); ++i)
            if (CMapWrap* pMap = MapAt(*pMaps, i))
                m_Flags.push_back({pMap, pMap->GetMapFlag(MAPFLAG_SAVED), pMap->GetMapFlag(MAPFLAG_MODIFIED)});
    }
    // Runs on each early return of SaveGroupAs, which therefore needs no clean-up code of its own.
    // Files already written under the new name are not removed; only the state in memory goes
    // back.
    ~CSaveAsUndo()
    {
        if (m_Kept)
            return;
        WriteLogStr("CMapGroup::SaveGroupAs - restoring the project's name after the failed save");
        for (const MapFlags& f : m_Flags)
        {
            f.Map->SetMapFlag(MAPFLAG_SAVED, f.Saved);
            f.Map->SetMapFlag(MAPFLAG_MODIFIED, f.Modified);
        }
        // An empty old path means the project had never been saved, so there is no name to derive
        // a title from and the document goes back to "Untitled".
        if (m_OldPath.empty())
        {
            m_Group.SetProjectPath(nullptr);
            if (IProjectDocument* pDoc = GetProjectDocument())
            {
                pDoc->SetPathName("");
                pDoc->SetTitle("Untitled");
            }
        }
        else
        {
            m_Group.SetProjectPath(m_OldPath.c_str());
            m_Group.UpdateDocName();
        }
        // Put back last, so that entries added while the path and title were being restored go
        // too.
        m_Recent.Restore();
    }
    CSaveAsUndo(const CSaveAsUndo&) = delete;
    CSaveAsUndo& operator=(const CSaveAsUndo&) = delete;
    // To be called once nothing that can fail the save is left; from then on the destructor does
    // nothing.
    void Keep() { m_Kept = true; }

  private:
    struct MapFlags
    {
        CMapWrap* Map;
        bool Saved;
        bool Modified;
    };
    CMapGroup& m_Group;
    std::string m_OldPath;
    std::vector<MapFlags> m_Flags;
    CRecentListKeeper m_Recent;
    bool m_Kept = false;
};
} // namespace

// Leaves an open, empty project: settings cleared down to the palette defaults, no document name
// and no undo records. The contents of the maps are dealt with by FreeGroup, not here.
bool CMapGroup::InitGroup()
{
    WriteLogStr("Initialising project");
    // LoadProjectFile and the heightfield imports free an open project themselves, and LoadQMAP
    // comes here only without one, so they do not raise this warning.
    if (IsInit())
    {
        ShowNotification("CMapGroup::InitGroup warning\r\nProject is not empty",
                         platform::MB_ICONWARNING | platform::MB_OK);
        FreeGroup(true);
    }
    FitViewFlag.store(true);
    ProjectWrapFlag = false;
    // A null name clears the whole settings tree, so the palette defaults below have to be set
    // after it.
    Settings().Delete(nullptr);
    ResetDocName();
    const std::string monochrome = "Monochrome", thermal = "Thermal", inverse = "InverseBoolean";
    Settings().Set("MapViewOptions.HF.IndexedPalette", VarID_string, &monochrome);
    Settings().Set("MapViewOptions.WS.IndexedPalette", VarID_string, &thermal);
    Settings().Set("MapViewOptions.SH.IndexedPalette", VarID_string, &inverse);
    M4TRundo_ClearRecords();
    // Set last, so that code asking IsInit() sees the project as open only when its settings are
    // in place.
    m_IsInit.store(true);
    return true;
}

// Empties the maps but leaves their variables in the shared list, so pointers to the map objects
// stay valid. The project settings are not cleared here; InitGroup does that. With busyCheck false
// a calculation still running is neither aborted nor waited for, so the caller must have ended it.
bool CMapGroup::FreeGroup(bool busyCheck)
{
    WriteLogStr("Freeing project");
    // Nothing draws the maps while they go (a progress box of a mosaic's save
    // lets the window paint meanwhile): the project is no longer open from
    // here on, the view lets go of the maps, and a display preparation still
    // running on the calculation thread ends first (it is no calculation of
    // the user's, so it is not reported).
    m_IsInit.store(false);
    if (IProjectView* pView = GetProjectView())
        pView->ReleaseProjectMaps();
    Calc().EndDisplayRun();
    if (busyCheck && Calc().IsBusy())
    {
        ReportError("CMapGroup::FreeGroup warning!\r\n - Calculation thread still active");
        Calc().Abort();
        // The thread still works on the maps and the working list until it
        // notices the abort; freeing them under it would pull them away.
        Calc().Join();
    }
    CVarList* pMaps = nullptr;
    if (GetMapList(&pMaps) && pMaps)
    {
        for (int i = 0; i < pMaps->nItems(); ++i)
        {
            void* pData = nullptr;
            if (!pMaps->GetItemDataI(i, VarID_map, &pData) || !pData)
                continue;
            auto* pMap = static_cast<CMapWrap*>(pData);
            if (pMap->IsInitialised())
                pMap->FreeMap(true);
            // Also cleared for maps that are not loaded. OpenGroup and LoadAll load whatever
            // carries this flag, so one left over would make them look for a map of the old
            // project.
            pMap->SetMapFlag(MAPFLAG_SAVED, false);
        }
    }
    DeleteAllWorkItems();
    ClearClimates();
    ResetDocName();
    ProjectWrapFlag = false;
    M4TRundo_ClearRecords();
    return true;
}

// Works in two stages. Up to the call of ReadProjectForOpen a refusal changes nothing; after it
// the open project is freed, and failures go through the fail lambda, which leaves no project open
// and the recent list as before. The maps are only entered here, not loaded; OpenGroup and LoadAll
// do that.
bool CMapGroup::LoadProjectFile(const char* path)
{
    if (!path)
        return ReportFailure("CMapGroup::LoadProjectFile", "invalid filename handle");
    if (!*path)
        return ReportFailure("CMapGroup::LoadProjectFile", "zero-length filename");
    const std::string file = path;
    if (!myPathFileExists(file))
        return ReportFailure("CMapGroup::LoadProjectFile", "file not found");
    if (myPathIsDir(file))
    {
        ReportError("CMapGroup::LoadProjectFile error:\r\n - '" + file + "' is a folder, not a project file");
        return false;
    }
    // The extension picks the reader: proj uses ApplyPROJ on the data read ahead, qproj uses
    // LoadQPROJ. The extension mgf is refused like the rest, but with its own message.
    const std::string ext = prjfile::LastDotExt(file);
    const bool proj = EqualNoCase(ext, "proj");
    const bool qproj = EqualNoCase(ext, "qproj");
    if (!proj && !qproj)
    {
        if (EqualNoCase(ext, "mgf"))
            ReportError("CMapGroup::LoadProjectFile error:\r\n - unhandled file type");
        else
            ReportError(FormatStr("CMapGroup::LoadProjectFile error:\r\n - unsupported file extension '%s'", ext.c_str()));
        return false;
    }
    // The new project is read and checked whole while the open one still
    // stands: a file that cannot be opened leaves it as it was.
    ProjectFileRead read;
    // Only a .proj file is read ahead. A .qproj file is read by LoadQPROJ further down, when the
    // old project is already gone.
    if (proj && !ReadProjectForOpen(file.c_str(), read))
        return false;
    Settings().Delete(nullptr);
    if (IsInit())
        FreeGroup(true);
    InitGroup();
    // A project file that fails further on adds nothing to the recent list.
    CRecentListKeeper recent;
    // The recent list is restored after the project is freed, so that it ends as it was when the
    // keeper was built.
    auto fail = [this, &recent](const char* text) {
        ReportError(text);
        FreeGroup(true);
        recent.Restore();
        return false;
    };
    // The path comes before the contents, because the project folder and name used for the
    // recovery below are taken from it.
    if (!SetProjectPath(file.c_str()))
        return fail("CMapGroup::LoadProjectFile error:\r\n - SetGroupName failed");
    if (!UpdateDocName())
        return fail("CMapGroup::LoadProjectFile error:\r\n - UpdateDocName failed");
    if (!(proj ? ApplyPROJ(read) : LoadQPROJ(file.c_str())))
        return fail("CMapGroup::LoadProjectFile error:\r\n - load failed");
    // Before any map is loaded: a replacement a crash cut short is undone.
    CKeptMap::RecoverProject(GetProjectFolder(), GetProjectName());
    // A project without climates gets the first one of the application's list. When that list is
    // empty this is reported, but the load goes on without a climate.
    CVarList* appClimates = theApp().ClimateList;
    if (!appClimates || appClimates->nItems() == 0)
    {
        ReportError("CMapGroup::LoadProjectFile error\r\n - application climate list is empty!");
    }
    else if (nClimates() == 0 && AddClimate(0))
    {
        std::string name;
        CVar* pVar = nullptr;
        if (m_ClimateList.GetItemI(0, &pVar) && pVar)
            name = pVar->GetName();
        WriteLogStr(FormatStr("CMapGroup::LoadProjectFile warning:\r\n - No climates were listed in the project file (defaulting to '%s')",
                             name.c_str()));
    }
    // Applied last, so the values of the settings file land on top of those set by InitGroup and
    // ApplyPROJ.
    if (proj)
        ApplySettingsFile(read);
    return true;
}

// Reads the project file, loads the maps flagged as saved, brings scales, wrap flags and formats
// into line and shows one map. False does not always mean that no project is open: when only some
// maps failed, the project stays open with the others.
bool CMapGroup::OpenGroup(const char* path)
{
    WriteLogStr(FormatStr("CMapGroup::OpenGroup - loading project '%s'", path ? path : ""));
    const uint32_t start = platform::GetTickCount();
    if (!path)
        return ReportFailure("CMapGroup::OpenGroup", "NULL filename");
    // View and document are looked up before the project file is read, so that if either is
    // missing the open project is left alone.
    IProjectView* pView = GetProjectView();
    if (!pView)
        return ReportFailure("CMapGroup::OpenGroup", "Cannot retrieve view");
    if (!GetProjectDocument())
        return ReportFailure("CMapGroup::OpenGroup", "Cannot retrieve document");
    if (!LoadProjectFile(path))
        return ReportFailure("CMapGroup::OpenGroup", "Error loading project file");
    if (IProjectViewStatus* status = ViewStatus())
    {
        status->DrawScrText("Loading map files, please wait...");
        status->SetPaused(true);
    }
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
        return ReportFailure("CMapGroup::OpenGroup", "Cannot retrieve map list");
    std::string shown;
    int failed = 0;
    if (pMaps->nItems() > 0)
    {
        WriteLogStr("CMapGroup::OpenGroup - loading maps");
        // Runs backwards, so shown ends up as the loaded map with the lowest index: if maps 5, 3
        // and 0 load in that order, map 0 is shown. If none loads, shown stays empty.
        for (int i = pMaps->nItems() - 1; i >= 0; --i)
        {
            std::string name;
            CMapWrap* pMap = MapAt(*pMaps, i, &name);
            if (!pMap || !pMap->GetMapFlag(MAPFLAG_SAVED))
                continue;
            WriteLogStr(FormatStr("CMapGroup::OpenGroup - loading map '%s'", name.c_str()));
            // One map that fails is counted and passed over, so that the rest of the project still
            // opens.
            if (!AutoLoadMap(name.c_str()))
            {
                WriteLogStr("CMapGroup::OpenGroup error:\r\n - call to AutoLoadMap failed");
                ++failed;
                continue;
            }
            WriteLogStr("CMapGroup::OpenGroup - map loaded OK!");
            shown = name;
        }
        WriteLogStr("CMapGroup::OpenGroup - map loading complete");
    }
    WriteLogStr("CMapGroup::OpenGroup - checking map scales");
    // The three checks wait until the loop is done, since they bring the loaded maps into line
    // with one another.
    FixMapScales();
    WriteLogStr("CMapGroup::OpenGroup - checking wrap flags");
    FixWrapFlags();
    WriteLogStr("CMapGroup::OpenGroup - checking formats");
    CheckGroupFormats();
    if (IProjectViewStatus* status = ViewStatus())
        status->SetPaused(false);
    WriteLogStr("CMapGroup::OpenGroup - showing map in view");
    pView->ShowMap(shown, true, false);
    // Unsigned subtraction stays right when the 32-bit tick counter wraps: a start of 4294967290
    // and an end of 10 give 16 ms.
    WriteLogStr(FormatStr("CMapGroup::OpenGroup - done in %dms", static_cast<int>(platform::GetTickCount() - start)));
    if (failed > 0)
    {
        // The project is open, but not as it was saved: say so.
        ReportError(FormatStr("CMapGroup::OpenGroup error:\r\n - %d map(s) of the project could not be loaded", failed));
        return false;
    }
    return true;
}

// Returns to the state on disk, so unsaved changes are lost. Unlike OpenGroup it leaves out the
// consistency checks and the choice of a map to show, and a map that fails to load is only logged
// while the result stays true. A project without a path is refused by LoadProjectFile as a
// zero-length filename.
bool CMapGroup::LoadAll()
{
    WriteLogStr("CMapGroup::LoadAll");
    const std::string path = GetProjectPath();
    if (!LoadProjectFile(path.c_str()))
    {
        WriteLogStr("CMapGroup::LoadAll error:\r\n - call to LoadProjectFile failed");
        return false;
    }
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
    {
        WriteLogStr("CMapGroup::LoadAll error:\r\n - cannot get map list");
        return false;
    }
    for (int i = 0; i < pMaps->nItems(); ++i)
    {
        std::string name;
        CMapWrap* pMap = MapAt(*pMaps, i, &name);
        if (pMap && pMap->GetMapFlag(MAPFLAG_SAVED) && !AutoLoadMap(name.c_str()))
            WriteLogStr("CMapGroup::LoadAll error:\r\n - call to AutoLoadMap failed");
    }
    // InitGroup has set this already, but a draw during the loading may have used it up before the
    // maps had their sizes.
    FitViewFlag.store(true);
    WriteLogStr("CMapGroup::LoadAll - done");
    return true;
}

// The result depends on the project file alone. The recent list, the settings file and the summary
// follow only after SavePROJ has worked, so a failed save does not enter the recent list, and
// trouble with these extras does not turn a good save into a failure.
bool CMapGroup::SaveProjectFile()
{
    WriteLogStr("CMapGroup::SaveProjectFile");
    if (!HasProjectPath())
        return ReportFailure("CMapGroup::SaveProjectFile", "invalid project path");
    // Done before the file is written, so that it records the corrected extents.
    FixGeorefExtents();
    const std::string path = GetProjectPath();
    const std::string ext = prjfile::LastDotExt(path);
    std::string target;
    // A path ending in .mgf is written as .proj beside it, for example land.mgf as land.proj.
    // Other extensions, qproj among them, are refused.
    if (EqualNoCase(ext, "proj"))
        target = path;
    else if (EqualNoCase(ext, "mgf"))
        target = prjfile::StripLastDotExt(path) + ".proj";
    else
    {
        ReportError(FormatStr("CMapGroup::SaveProjectFile error:\r\n - Project file format not supported ('%s')", ext.c_str()));
        return false;
    }
    if (!SavePROJ(target.c_str()))
        return ReportFailure("CMapGroup::SaveProjectFile", "SavePROJ failed");
    AddProjectToMRU();
    SaveMruIni();
    (void)SaveSettingsFile(); // the XML writer reports a failed write; the project file is saved
    M4TRio_SaveProjectSummary(this);
    WriteLogStr("CMapGroup::SaveProjectFile - done!");
    return true;
}

// Saves the maps first and the project file after them. It stops at the first map that fails; maps
// before it are then already written, while the project file is not.
bool CMapGroup::SaveAll(bool saveAllMaps)
{
    WriteLogStr("CMapGroup::SaveAll");
    if (!HasProjectPath())
        return ReportFailure("CMapGroup::SaveAll", "no group name specified");
    if (!UpdateDocName())
        return ReportFailure("CMapGroup::SaveAll", "UpdateDocName failed");
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
        return ReportFailure("CMapGroup::SaveAll", "cannot get map list");
    for (int i = 0; i < pMaps->nItems(); ++i)
    {
        std::string name;
        CMapWrap* pMap = MapAt(*pMaps, i, &name);
        if (!pMap)
            return ReportFailure("CMapGroup::SaveAll", "cannot get map item");
        if (!pMap->IsInitialised())
            continue;
        // A map is written when it is modified, was never saved, or saveAllMaps asks for it;
        // otherwise its file is taken as up to date.
        if ((pMap->GetMapFlag(MAPFLAG_MODIFIED) || !pMap->GetMapFlag(MAPFLAG_SAVED) || saveAllMaps) && !AutoSaveMap(name.c_str()))
            return ReportFailure("CMapGroup::SaveAll", "call to AutoSaveMap failed");
        const int mode = pMap->GetAllocMode();
        // Mosaics are flushed even when the test above left them out. A failed flush is reported,
        // but the remaining maps are still saved.
        if ((mode == MAPALLOC_MOSAIC || mode == MAPALLOC_TEMPMOSAIC) && !pMap->FlushMosaic(true))
            ReportError(FormatStr("CMapGroup::SaveAll error:\r\n - call to PurgeMosaic failed for map '%s'", name.c_str()));
    }
    // Without its project file the saved maps cannot be opened again.
    const bool projectFile = SaveProjectFile();
    // The null path means the project's own water-body file. It is written before the project
    // file's result is looked at, so a failure there does not hold it back.
    WBL_SaveList(nullptr);
    if (!projectFile)
        return ReportFailure("CMapGroup::SaveAll", "call to SaveProjectFile failed");
    // Cleared only after a complete save; after a failure the undo records are still there.
    M4TRundo_ClearRecords();
    WriteLogStr("CMapGroup::SaveAll - done!");
    return true;
}

// Moves the project to the new path first, writes the maps there, and the project file last. The
// path has to change first because the map files are named from it; CSaveAsUndo takes the change
// back if a later step fails.
bool CMapGroup::SaveGroupAs(const char* path)
{
    WriteLogStr(FormatStr("CMapGroup::SaveGroupAs - saving project as '%s'", path ? path : ""));
    if (!CheckGroupFormats())
        return false;
    if (!path)
        return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "invalid name string");
    if (!*path)
        return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "new name string is empty");
    const std::string oldPath = GetProjectPath();
    std::string newPath = path;
    // Any extension other than proj leads to the question, and cancelling it returns before
    // anything has changed. On OK, isle.mgf becomes isle.proj.
    if (!EqualNoCase(prjfile::LastDotExt(newPath), "PROJ"))
    {
        if (ShowQuery("You have chosen to save the project in an old format that is not supported.\r\nUpdate to .proj format?",
                      platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDOK) != platform::IDOK)
            return false;
        newPath = prjfile::StripLastDotExt(newPath) + ".proj";
    }
    // From here on, each return before Keep() puts the old name, flags and recent list back.
    CSaveAsUndo undo(*this, oldPath);
    if (!SetProjectPath(newPath.c_str()))
        return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "SetGroupName failed");
    if (!UpdateDocName())
        return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "UpdateDocName failed");
    const std::string folder = GetFileDir(newPath);
    const std::string base = GetFileName(prjfile::StripLastDotExt(newPath));
    if (!CreateDir(folder))
        return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "Cannot create directory");
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
        return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "call to cannot get map handle");
    for (int i = 0; i < pMaps->nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (!pMaps->GetItemI(i, &pVar) || !pVar)
            return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "call to cannot get map handle");
        if (!pVar->IsType(VarID_map))
            continue;
        auto* pMap = static_cast<CMapWrap*>(pVar->GetDataPtr());
        if (!pMap)
            return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "invalid map handle");
        const std::string name = pVar->GetName();
        // A map that is neither loaded nor saved on disk has nothing to copy.
        if (name.empty() || (!pMap->GetMapFlag(MAPFLAG_SAVED) && !pMap->IsInitialised()))
            continue;
        // The load needs the old project path to find the map's file, so the path is switched back
        // just for that call. The new path must be in place again before the map is written.
        if (pMap->GetMapFlag(MAPFLAG_SAVED) && !pMap->IsInitialised())
        {
            // Still only on disk: it comes along from the old project.
            SetProjectPath(oldPath.empty() ? nullptr : oldPath.c_str());
            AutoLoadMap(name.c_str());
            SetProjectPath(newPath.c_str());
            // A map that could not be loaded is passed over, and the others are still saved.
            if (!pMap->IsInitialised())
                continue;
        }
        const int mode = pMap->GetAllocMode();
        if (mode == MAPALLOC_MOSAIC || mode == MAPALLOC_TEMPMOSAIC)
        {
            // Each mosaic gets a folder of its own named after the map: with base isle, the map WM
            // goes to WM/isle_WM inside the project folder.
            const std::string mapFolder = Join(folder, name);
            if (!CreateDir(mapFolder) || !pMap->SaveMosaic(Join(mapFolder, base + "_" + name)))
                return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "call to SaveMosaicAs failed");
        }
        else
        {
            // The flag stands for the old project's file, so it is dropped before the map is
            // written under the new path.
            pMap->SetMapFlag(MAPFLAG_SAVED, false);
            if (!AutoSaveMap(name.c_str()))
                return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "call to AutoSaaveMap failed");
        }
        if (!pMap->GetMipMapsEnabled())
            continue;
        // Each loaded mipmap level is a mosaic of its own and has to be saved separately. This
        // comes after the parent map's save, because the level's new path is derived from the
        // parent.
        for (int level = 0; level < mxMip_nMipMaps(pMap); ++level)
        {
            CVar* pLevelVar = nullptr;
            void* levelData = nullptr;
            if (!pMap->GetMipMapList().GetItemI(level, &pLevelVar) || !pLevelVar->GetData2(VarID_map, &levelData) || !levelData)
                continue;
            auto* pLevel = static_cast<CMapWrap*>(levelData);
            if (!pLevel->IsInitialised())
                continue;
            std::string levelName;
            std::string levelPath;
            if (!mxMip_GetMipMapNames(pMap, mxMip_GetResStep(pMap, level), levelName, levelPath))
                continue;
            // A level already stored at its new path needs no second save.
            if (prjfile::SamePath(levelPath, pLevel->GetFilePath()))
                continue;
            // A level that cannot be saved is reported by name but does not fail the whole save.
            if (!pLevel->SaveMosaic(levelPath))
                ReportError(FormatStr("CMapGroup::SaveGroupAs error\r\n - cannot save mipmap mosaic for map '%s'.\r\n - Old name: %s\r\n - New "
                                     "name: %s",
                                     name.c_str(), pLevel->GetFilePath().c_str(), levelPath.c_str()));
        }
    }
    // Written after the maps, so that it describes them as they now are on disk.
    if (!SaveProjectFile())
        return ReportFailureHeaded("CMapGroup::SaveGroupAs error", "SaveProjectFile failed");
    // The last step that could fail is done, so the new name stays.
    undo.Keep();
    UnifyMosaicScales();
    M4TRundo_ClearRecords();
    WriteLogStr("CMapGroup::SaveGroupAs - done!");
    return true;
}

bool CMapGroup::SaveGroupAsDialog()
{
    // Tested before the user is asked for a name; SaveGroupAs tests again, as it can also be
    // called directly.
    if (!CheckGroupFormats())
        return false;
    const bool autoDir = GetAppBoolOrStore("Local.File.AutoMakeProjDir", false);
    std::string path;
    if (!ProjectShell().FileDialog(false, "proj", "", "M4TR project files (*.proj)|*.proj|", path) || path.empty())
        return false;
    // For a typed name isle, the result is isle/isle.proj in a new folder when autoDir is set, and
    // isle.proj otherwise. A name with an extension is used as it stands.
    if (GetFileExt(path).empty())
    {
        if (autoDir)
        {
            const std::string name = GetFileName(path);
            if (name.empty())
            {
                ShowNotification("CMapGroup::SaveGroupAsDialog error: no name", platform::MB_ICONERROR);
                return false;
            }
            // The result is not needed here: SaveGroupAs creates the folder too and reports it
            // when that fails.
            CreateDir(path);
            path = Join(path, name + ".proj");
        }
        else
        {
            path += ".proj";
        }
    }
    // Has to exist before SaveGroupAs runs, since it collects the errors reported during the call.
    COperationReport report;
    if (!SaveGroupAs(path.c_str()))
    {
        // The box says why, in the words of the first report.
        const std::string reason = report.FirstErrorShown() ? std::string() : report.FirstError();
        // The reason is empty when nothing was reported, as after a cancelled format question, or
        // when the user has already seen the first error.
        ShowNotification(reason.empty() ? std::string("Save failed") : "Save failed\r\n\r\n" + reason,
                         platform::MB_ICONERROR);
        return false;
    }
    if (GetAppBoolOrStore("Local.File.ShowSaveAck", true))
        ShowNotification(FormatStr("Project saved as '%s'", path.c_str()), platform::MB_ICONINFORMATION);
    return true;
}

// Goes through the save dialog even when the project already has a path. False covers a cancelled
// question, a cancelled dialog and a failed save alike, so the caller must not go on.
bool CMapGroup::DemandSaveGroup()
{
    if (ShowQuery("The project must be saved before proceeding.", platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDOK) !=
        platform::IDOK)
        return false;
    return SaveGroupAsDialog();
}

// Asks a host function for the map name and type in the file's header, then loads the file into
// the project map of that name. An open project is kept and only that map is replaced; without
// one, a new project is started.
bool CMapGroup::LoadQMAP(const char* path, std::string& mapName)
{
    IQelFunc* pFunc = FN_GetQelFunc("file.QMAP.PeekHeaderA");
    if (!pFunc || !path)
        return false;
    CVar nameVar;
    CVar typeVar;
    CVar args;
    if (!nameVar.Create(VarID_string, "MapName") || !typeVar.Create(VarID_mapid, "MapTypeID") || !args.Create(VarID_varlist, "args"))
        return false;
    CVarList* list = args.GetList();
    const std::string file = path;
    // The arguments carry pointers to nameVar and typeVar, through which the function returns its
    // results; both must therefore outlive the call.
    CVar* hName = &nameVar;
    CVar* hType = &typeVar;
    if (!list || !list->SetItemValueA("FileName", VarID_string, &file) || !list->SetItemValueA("hMapName", VarID_hvar, &hName) ||
        !list->SetItemValueA("hMapTypeID", VarID_hvar, &hType))
        return false;
    CVar rval(VarID_bool);
    bool peeked = false;
    std::string name;
    int32_t type = 0;
    if (!pFunc->CallFunction(&args, &rval) || !rval.GetValue2(VarID_bool, &peeked) || !peeked || !nameVar.GetValue(&name) ||
        !typeVar.GetValue(&type) || name.empty())
        return false;
    // Handed out before the remaining checks, so the caller has the name even when the load fails.
    mapName = name;
    // The name comes from the file and becomes a project map.
    if (!IsSafeName(name))
    {
        ReportError(FormatStr("CMapGroup::LoadQMAP error:\r\n - invalid map name '%s' in '%s'", name.c_str(), path));
        return false;
    }
    if (!IsInit())
        InitGroup();
    CMapWrap* pMap = nullptr;
    if (!GetOrCreateMap(name.c_str(), &pMap) || !pMap)
        return false;
    // Old contents go before the new file is loaded, so a load that fails afterwards does not
    // bring them back.
    if (pMap->IsInitialised() && !pMap->FreeMap(true))
        return false;
    if (!LoadMapFile2(pMap, path, type, nullptr, true, true))
    {
        ReportError(FormatStr("CMapGroup::LoadQMAP error:\r\n - cannot load QMAP file '%s'", path));
        return false;
    }
    pMap->SetMapFlag(MAPFLAG_READY, true);
    return true;
}
