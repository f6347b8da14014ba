/*
 * Holds the state of the open project: its climate references, path, recent-projects entry and
 * document title, and the start and teardown of the whole group. The path lives in the working
 * list as "ProjectPath"; SetProjectPath stores it before calling AddProjectToMRU, which reads it
 * back from there. Climates are borrowed from the application, so their references are detached
 * before they are deleted. FreeGroup with its busy check first stops and joins the calculation
 * thread, then frees the maps and empties the working list, because the thread uses both.
 * InitGroup frees an open project before it sets up a new one.
 */
#include "app/CClimate.h"
#include "project/CMapGroup.h"

#include <ctime>
#include <memory>

#include "app/CM4TRApp.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/PathUtils.h"
#include "app/ProjectAccess.h"
#include "maps/ProjectMapList.h"
#include "app/UndoWrappers.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapHooks.h"
#include "platform/MessageBox.h"
#include "project/ProjectSeams.h"
#include "project/ProjectText.h"
#include "vars/SettingsTree.h"

namespace
{
// Project files are named by their last dot, so "alps.old.proj" is a
// ".proj" file and "my.a.proj" and "my.b.proj" stay apart.
std::string LastDotExt(const std::string& path)
{
    // Only the file name is searched, so a dot in a folder name does not count: "v1.2/alps" has no
    // extension.
    const std::string name = GetFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string StripLastDotExt(const std::string& path)
{
    const std::string name = GetFileName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return path;
    // Cuts the extension from the full path and keeps the folder. For "maps/alps.old.proj" the
    // name has 13 characters with its last dot at 8, so 5 of the 18 are dropped and
    // "maps/alps.old" remains.
    return path.substr(0, path.size() - (name.size() - dot));
}
} // namespace

CMapGroup::CMapGroup()
{
    // Hands out the address of a member, so the destructor has to withdraw it before the object is
    // gone.
    maps_SetCompactorStateSource(&Compactor);
    mySRand(static_cast<unsigned>(std::time(nullptr)));
}

// The thread is stopped and joined before anything is freed, as it works on the group's maps and
// working list.
CMapGroup::~CMapGroup()
{
    if (IsBusy())
        AbortCalc();
    JoinCalcThread();
    FreeGroup(true);
    DelGroupSetting(nullptr);
    // Withdrawn only if it is still this group's address; a group constructed later may have
    // registered its own, which must stay.
    if (maps_GetCompactorStateSource() == &Compactor)
        maps_SetCompactorStateSource(nullptr);
}

// --- Accessors ---------------------------------------------------------------

bool CMapGroup::SetCurTileSizeDM(int32_t size)
{
    // Zero and negative sizes are refused and the previous size stays in force.
    if (size <= 0)
        return false;
    m_CurTileSizeDM.store(size);
    return true;
}

bool CMapGroup::SetCurHorizScaleHF(float scale)
{
    // Written as a negated comparison so that NaN is refused too; "scale <= 0" would let it
    // through.
    if (!(scale > 0.0f))
        return false;
    m_CurHorizScaleHF.store(scale);
    return true;
}

// --- Climates -----------------------------------------------------------------------

int CMapGroup::nClimates() const
{
    return m_ClimateList.nItems();
}

// On failure the output pointer is left as it was, so callers must go by the return value. The
// climate stays the property of the application.
bool CMapGroup::GetClimate(int index, CClimate** ppClimate) const
{
    void* pData = nullptr;
    if (!ppClimate || !m_ClimateList.GetItemDataI(index, VarID_climate, &pData) || !pData)
        return false;
    *ppClimate = static_cast<CClimate*>(pData);
    return true;
}

// The match is exact, including case. A null, empty or unknown name gives -1.
int CMapGroup::GetClimateIndex(const char* name) const
{
    if (!name || !*name)
        return -1;
    for (int i = 0; i < m_ClimateList.nItems(); ++i)
    {
        std::string itemName;
        if (m_ClimateList.GetItemTypeI(i) == VarID_climate && m_ClimateList.GetItemNameI(i, itemName) &&
            itemName == name)
            return i;
    }
    return -1;
}

bool CMapGroup::GetClimateByName(const char* name, CClimate** ppClimate) const
{
    if (!ppClimate)
        return false;
    // An unknown name arrives as -1, so the lookup depends on GetClimate refusing that index.
    return GetClimate(GetClimateIndex(name), ppClimate);
}

namespace
{
// A missing application list counts as empty. AddClimate then rejects any index by its range
// check, before it would use the null list.
int AppClimateCount()
{
    CVarList* pList = theApp().ClimateList;
    return pList ? pList->nItems() : 0;
}
} // namespace

bool CMapGroup::AddClimate(int appIndex)
{
    const int count = AppClimateCount();
    if (appIndex < 0 || appIndex >= count)
    {
        ReportError(prj::Fmt("CMapGroup::AddClimate error:\r\n - Climate index out of range (%d/%d)", appIndex, count));
        return false;
    }
    void* pData = nullptr;
    std::string name;
    if (!theApp().ClimateList->GetItemDataI(appIndex, VarID_climate, &pData) || !pData)
    {
        ReportError(prj::Fmt("CMapGroup::AddClimate error:\r\n - Cannot retrieve all climate %d of %d", appIndex, count));
        return false;
    }
    name = static_cast<const CClimate*>(pData)->Name;
    // A climate already referenced is a success, so adding it twice leaves one entry. The test is
    // made by address first and by name after the loop, so a second climate of the same name is
    // not added either.
    for (int i = 0; i < m_ClimateList.nItems(); ++i)
    {
        void* pRef = nullptr;
        if (m_ClimateList.GetItemDataI(i, VarID_climate, &pRef) && pRef == pData)
            return true;
    }
    if (m_ClimateList.FindItemA(name.c_str()) >= 0)
        return true;
    // The reference is attached to the application's climate, never owning it.
    auto pRef = std::make_unique<CVar>();
    if (!pRef->Create(VarID_climate, nullptr, pData) || !pRef->Rename(name.c_str()) || !m_ClimateList.Add(pRef.get()))
    {
        // Detached before the unique_ptr destroys the failed reference, so that the application's
        // climate is not destroyed along with it.
        pRef->DetachData();
        ReportError(prj::Fmt("CMapGroup::AddClimate error:\r\n - Cannot create local reference to climate '%s'",
                             name.c_str()));
        return false;
    }
    // From here the list owns the reference, though not the climate behind it.
    pRef.release();
    return true;
}

bool CMapGroup::AddClimateByName(const char* name)
{
    const std::string wanted = name ? name : "";
    // A null name is looked up as an empty string, and a negative index means not found.
    if (const int index = FindAppClimate(wanted); index >= 0)
        return AddClimate(index);
    ReportError(prj::Fmt("CMapGroup::AddClimate error:\r\n - climate '%s' not found", wanted.c_str()));
    return false;
}

void CMapGroup::ClearClimates()
{
    // The references do not own the application's climates: detach first.
    while (m_ClimateList.nItems() > 0)
    {
        // Works on item 0 until the list is empty, since the rest move up after each deletion.
        CVar* pVar = nullptr;
        if (m_ClimateList.GetItemI(0, &pVar) && pVar)
            pVar->DetachData();
        m_ClimateList.DeleteItemI(0);
    }
}

// --- Project path and document ------------------------------------------------------------

bool CMapGroup::SetProjectPath(const char* path)
{
    WriteLogStr(prj::Fmt("Setting project path to '%s'", path ? path : ""));
    // Null clears the path and succeeds. Anything else must be a file name with one of the
    // accepted extensions, in any case.
    CVar* pVar = nullptr;
    if (!GetOrCreateWorkItem(VarID_string, "ProjectPath", &pVar) || !pVar)
    {
        ReportError("CMapGroup::SetProjectPath error:\r\n - can neither get nor create project path");
        return false;
    }
    // Cleared before the checks, so a refused path leaves the project without one instead of
    // keeping the old.
    const std::string empty;
    (void)pVar->SetValue(&empty);
    if (!path)
        return true;
    if (!*path)
    {
        ReportError("CMapGroup::SetProjectPath error:\r\n - zero-length file name");
        return false;
    }
    // Judged by the last dot: "alps.PROJ" passes, "alps.proj.bak" is refused.
    const std::string ext = LastDotExt(path);
    if (!prj::EqualsNoCase(ext, "PROJ") && !prj::EqualsNoCase(ext, "MGF") && !prj::EqualsNoCase(ext, "QPROJ"))
    {
        ReportError("CMapGroup::SetProjectPath error:\r\n - invalid file extension");
        return false;
    }
    const std::string value = path;
    if (!pVar->SetValue(&value))
    {
        ReportError("CMapGroup::SetProjectPath error:\r\n - can neither get nor create project path");
        return false;
    }
    // The path is already stored at this point, so a false return from here does not mean that it
    // was rejected.
    if (!AddProjectToMRU())
    {
        ReportError("CMapGroup::SetProjectPath error:\r\n - AddProjectToMRU failed");
        return false;
    }
    return true;
}

// Creates the item if it is missing, so even reading may change the working list. An empty result
// stands for both no path and a failed read.
std::string CMapGroup::GetProjectPath()
{
    CVar* pVar = nullptr;
    std::string path;
    if (!GetOrCreateWorkItem(VarID_string, "ProjectPath", &pVar) || !pVar || !pVar->GetValue(&path))
    {
        ReportError("CMapGroup::GetProjectPath error:\r\n - can neither get nor create project path");
        return std::string();
    }
    return path;
}

bool CMapGroup::HasProjectPath()
{
    return !GetProjectPath().empty();
}

std::string CMapGroup::GetProjectBasePath()
{
    return StripLastDotExt(GetProjectPath());
}

bool CMapGroup::AddProjectToMRU()
{
    WriteLogStr("Adding project to MRU");
    const std::string path = GetProjectPath();
    if (path.empty())
    {
        ReportError("CMapGroup::AddProjectToMRU error:\r\n - Project path is invalid");
        return false;
    }
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, "MRU", &pData) || !pData)
    {
        ReportError("CMapGroup::AddProjectToMRU error:\r\n - can neither get nore create MRU list");
        return false;
    }
    auto* pMRU = static_cast<CVarList*>(pData);
    // The display name has neither folder nor extension: "maps/alps.proj" becomes "alps".
    const std::string name = GetFileName(StripLastDotExt(path));
    if (name.empty())
    {
        ReportError(prj::Fmt("CMapGroup::AddProjectToMRU error:\r\n - Cannot get pathless name for '%s'", path.c_str()));
        return false;
    }
    // An entry stands for one project file: it is found by its full path, so
    // that same-named projects in other folders keep their own entries. A
    // new entry is named after the project, with a number when that name
    // is taken (names are looked up plainly: a project name may hold dots).
    CVar* pEntry = nullptr;
    // Stops at the first entry whose text equals the path exactly; a path written in another case
    // counts as a different project.
    for (int i = 0; i < pMRU->nItems() && !pEntry; ++i)
    {
        CVar* pItem = nullptr;
        std::string value;
        if (pMRU->GetItemI(i, &pItem) && pItem && pItem->IsType(VarID_string) && pItem->GetValue(&value) && value == path)
            pEntry = pItem;
    }
    if (!pEntry)
    {
        std::string entryName = name;
        // Numbering starts at 2: with "alps" and "alps (2)" taken, a third project of that name
        // becomes "alps (3)".
        for (int n = 2; pMRU->FindItemA(entryName.c_str()) >= 0; ++n)
            entryName = prj::Fmt("%s (%d)", name.c_str(), n);
        // Released only once the list has accepted it; if a step fails, the unique_ptr deletes the
        // new item and pEntry stays null.
        auto pNew = std::make_unique<CVar>();
        if (pNew->Create(VarID_string) && pNew->Rename(entryName.c_str()) && pMRU->Add(pNew.get()))
            pEntry = pNew.release();
    }
    if (!pEntry)
    {
        ReportError("CMapGroup::AddProjectToMRU error:\r\n - can neither get nor create string entry");
        return false;
    }
    // A new entry holds no path until this call, and later lookups find entries by path, so the
    // value is set before the list is reordered.
    if (!pEntry->SetValue(&path) || !pMRU->Sort(pMRU->GetItemIndex(pEntry), 0))
    {
        ReportError("CMapGroup::AddProjectToMRU error:\r\n - SortTo returned false in MRU list");
        return false;
    }
    return true;
}

void CMapGroup::ResetDocName()
{
    // Null is the clearing call of SetProjectPath, which returns before the extension check and
    // leaves the recent list alone.
    SetProjectPath(nullptr);
    if (IProjectDocument* pDoc = GetProjectDocument())
    {
        pDoc->DeleteContents();
        pDoc->OnNewDocument();
        pDoc->SetTitle("Untitled");
    }
}

bool CMapGroup::UpdateDocName()
{
    const std::string path = GetProjectPath();
    if (path.empty())
    {
        ReportError("CMapGroup::UpdateDocName error:\r\n - invalid doc name");
        return false;
    }
    // The document is optional: without one the call still succeeds, as the path itself is kept in
    // the working list.
    if (IProjectDocument* pDoc = GetProjectDocument())
    {
        pDoc->SetPathName(path);
        pDoc->SetTitle(GetFileName(path));
    }
    return true;
}

// The project counts as changed if an initialised map is flagged as modified or lacks the saved
// flag, so a map never saved counts even if untouched. False is also returned when the map list
// cannot be read.
bool CMapGroup::IsModified()
{
    WriteLogStr("Checking for project changes");
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
    {
        ReportError("CMapGroup::IsModified error:\r\n - cannot get map list");
        return false;
    }
    bool modified = false;
    for (int i = 0; i < pMaps->nItems(); ++i)
    {
        void* pData = nullptr;
        if (!pMaps->GetItemDataI(i, VarID_map, &pData) || !pData)
            continue;
        auto* pMap = static_cast<CMapWrap*>(pData);
        std::string name;
        pMaps->GetItemNameI(i, name);
        const char* state = " (not changed)";
        // Without map data there is nothing to save, so such a map does not make the project
        // modified.
        if (!pMap->IsInitialised())
            state = " (not initialised)";
        else if (pMap->GetMapFlag(MAPFLAG_MODIFIED) || !pMap->GetMapFlag(MAPFLAG_SAVED))
        {
            state = " (changed)";
            modified = true;
        }
        // The loop goes on after the first change, so that the log shows the state of each map it
        // could read.
        WriteLogStr(prj::Fmt(" - '%s'%s", name.c_str(), state));
    }
    return modified;
}

// --- Lifecycle ------------------------------------------------------------------------------

bool CMapGroup::InitGroup()
{
    WriteLogStr("Initialising project");
    // An open project is freed after the warning, with no chance to refuse; asking whether to save
    // is left to the caller.
    if (IsInit())
    {
        ShowNotification("CMapGroup::InitGroup warning\r\nProject is not empty",
                         platform::MB_ICONWARNING | platform::MB_OK);
        FreeGroup(true);
    }
    FitViewFlag.store(true);
    ProjectWrapFlag = false;
    // Has to come before the palette defaults below, which would otherwise be deleted again.
    DelGroupSetting(nullptr);
    ResetDocName();
    const std::string monochrome = "Monochrome", thermal = "Thermal", inverse = "InverseBoolean";
    (void)SetGroupSetting("MapViewOptions.HF.IndexedPalette", VarID_string, &monochrome);
    (void)SetGroupSetting("MapViewOptions.WS.IndexedPalette", VarID_string, &thermal);
    (void)SetGroupSetting("MapViewOptions.SH.IndexedPalette", VarID_string, &inverse);
    M4TRundo_ClearRecords();
    // Set near the end, once the settings, the document and the undo records are in their starting
    // state.
    m_IsInit.store(true);
    return true;
}

bool CMapGroup::FreeGroup(bool busyCheck)
{
    WriteLogStr("Freeing project");
    // A caller that passes false skips both the check and the join, so it has to make sure itself
    // that no calculation is running.
    if (busyCheck && IsBusy())
    {
        ReportError("CMapGroup::FreeGroup warning!\r\n - Calculation thread still active");
        AbortCalc();
        // The thread still works on the maps and the working list until it
        // notices the abort; freeing them under it would pull them away.
        JoinCalcThread();
    }
    CVarList* pMaps = nullptr;
    if (GetMapList(&pMaps) && pMaps)
    {
        // The map items stay in their list: only their contents are freed and the saved flag
        // cleared, so a map filled again later counts as changed until it is saved.
        for (int i = 0; i < pMaps->nItems(); ++i)
        {
            void* pData = nullptr;
            if (!pMaps->GetItemDataI(i, VarID_map, &pData) || !pData)
                continue;
            auto* pMap = static_cast<CMapWrap*>(pData);
            if (pMap->IsInitialised())
                (void)pMap->FreeMap(true);
            (void)pMap->SetMapFlag(MAPFLAG_SAVED, false);
        }
    }
    DeleteAllWorkItems();
    ClearClimates();
    // Follows the emptying of the working list, which also removed "ProjectPath"; clearing the
    // path creates that item again, now empty.
    ResetDocName();
    ProjectWrapFlag = false;
    m_IsInit.store(false);
    M4TRundo_ClearRecords();
    return true;
}

// --- Working list ---------------------------------------------------------------------------

void CMapGroup::DeleteAllWorkItems()
{
    // The finalisation list goes with the working list. The stage list lives
    // in the working list, so its lock is held while the list goes.
    m_Finalisation.Drop("FreeGroup");
    // The mutex is not recursive, so nothing called while this lock is held may use the stage
    // methods of the calculation thread.
    const std::unique_lock<std::mutex> stages = m_Calc.LockStages();
    // Removes the project path and the progress grid map as well, since both are items of this
    // list.
    m_WorkList.DeleteAll();
}
