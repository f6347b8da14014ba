// The project's construction, its plain accessors, the project path and
// document, and the deletion of the whole working list.
#include "project/model/CMapGroup.h"

#include <ctime>
#include <memory>
#include <mutex>

#include "app/UndoWrappers.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/ProjectFileUtil.h"
#include "project/model/ProjectShell.h"
#include "project/model/WaterBodyIndex.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

CMapGroup::CMapGroup()
{
    mySRand(static_cast<unsigned>(std::time(nullptr)));
}

CMapGroup::~CMapGroup()
{
    if (Calc().IsBusy())
        Calc().Abort();
    Calc().Join();
    FreeGroup(true);
    Settings().Delete(nullptr);
}

// --- Accessors ---------------------------------------------------------------

bool CMapGroup::SetCurTileSizeDM(int32_t size)
{
    if (size <= 0)
        return false;
    m_CurTileSizeDM.store(size);
    return true;
}

bool CMapGroup::SetCurHorizScaleHF(float scale)
{
    if (!(scale > 0.0f))
        return false;
    m_CurHorizScaleHF.store(scale);
    return true;
}

// --- Project path and document ------------------------------------------------------------

bool CMapGroup::SetProjectPath(const char* path)
{
    WriteLogStr(FormatStr("Setting project path to '%s'", path ? path : ""));
    CVar* pVar = nullptr;
    if (!WorkList().GetOrCreateItem(VarID_string, "ProjectPath", &pVar) || !pVar)
        return ReportFailure("CMapGroup::SetProjectPath", "can neither get nor create project path");
    const std::string empty;
    pVar->SetValue(&empty);
    if (!path)
        return true;
    if (!*path)
        return ReportFailure("CMapGroup::SetProjectPath", "zero-length file name");
    const std::string ext = prjfile::LastDotExt(path);
    if (!EqualNoCase(ext, "PROJ") && !EqualNoCase(ext, "MGF") && !EqualNoCase(ext, "QPROJ"))
        return ReportFailure("CMapGroup::SetProjectPath", "invalid file extension");
    const std::string value = path;
    if (!pVar->SetValue(&value))
        return ReportFailure("CMapGroup::SetProjectPath", "can neither get nor create project path");
    if (!AddProjectToMRU())
        return ReportFailure("CMapGroup::SetProjectPath", "AddProjectToMRU failed");
    return true;
}

std::string CMapGroup::GetProjectPath()
{
    CVar* pVar = nullptr;
    std::string path;
    if (!WorkList().GetOrCreateItem(VarID_string, "ProjectPath", &pVar) || !pVar || !pVar->GetValue(&path))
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
    return prjfile::StripLastDotExt(GetProjectPath());
}

namespace
{
// Puts the project's path first in the recent-project list; the reason when
// it cannot. An entry stands for one project file: it is found by its full
// path, so that same-named projects in other folders keep their own
// entries. A new entry is named after the project, with a number when that
// name is taken (names are looked up plainly: a project name may hold dots).
const char* UpdateRecentEntry(const std::string& path, const std::string& name)
{
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, "MRU", &pData) || !pData)
        return "can neither get nore create MRU list";
    auto* pMRU = static_cast<CVarList*>(pData);
    CVar* pEntry = nullptr;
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
        for (int n = 2; pMRU->FindItemA(entryName.c_str()) >= 0; ++n)
            entryName = FormatStr("%s (%d)", name.c_str(), n);
        auto pNew = std::make_unique<CVar>();
        if (pNew->Create(VarID_string) && pNew->Rename(entryName.c_str()) && pMRU->Add(pNew.get()))
            pEntry = pNew.release();
    }
    if (!pEntry)
        return "can neither get nor create string entry";
    if (!pEntry->SetValue(&path) || !pMRU->Sort(pMRU->GetItemIndex(pEntry), 0))
        return "SortTo returned false in MRU list";
    return nullptr;
}
} // namespace

bool CMapGroup::AddProjectToMRU()
{
    WriteLogStr("Adding project to MRU");
    const std::string path = GetProjectPath();
    if (path.empty())
        return ReportFailure("CMapGroup::AddProjectToMRU", "Project path is invalid");
    const std::string name = GetFileName(prjfile::StripLastDotExt(path));
    if (name.empty())
    {
        ReportError(FormatStr("CMapGroup::AddProjectToMRU error:\r\n - Cannot get pathless name for '%s'", path.c_str()));
        return false;
    }
    // A save on the calculation thread comes here while the window thread
    // reads the list for its File menu: entries' values are read and
    // written through their pointers, under the settings tree's lock (the
    // report, if any, follows once it is released).
    const char* failure = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock(CVarList::TreeLock());
        failure = UpdateRecentEntry(path, name);
    }
    if (failure)
    {
        ReportError(std::string("CMapGroup::AddProjectToMRU error:\r\n - ") + failure);
        return false;
    }
    return true;
}

void CMapGroup::ResetDocName()
{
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
        return ReportFailure("CMapGroup::UpdateDocName", "invalid doc name");
    if (IProjectDocument* pDoc = GetProjectDocument())
    {
        pDoc->SetPathName(path);
        pDoc->SetTitle(GetFileName(path));
    }
    return true;
}

bool CMapGroup::IsModified()
{
    WriteLogStr("Checking for project changes");
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
        return ReportFailure("CMapGroup::IsModified", "cannot get map list");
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
        if (!pMap->IsInitialised())
            state = " (not initialised)";
        else if (pMap->GetMapFlag(MAPFLAG_MODIFIED) || !pMap->GetMapFlag(MAPFLAG_SAVED))
        {
            state = " (changed)";
            modified = true;
        }
        WriteLogStr(FormatStr(" - '%s'%s", name.c_str(), state));
    }
    return modified;
}

// --- Working list ---------------------------------------------------------------------------

void CMapGroup::DeleteAllWorkItems()
{
    // The finalisation list goes with the working list. The stage list lives
    // in the working list, so its lock is held while the list goes.
    m_Finalisation.Drop("FreeGroup");
    const std::unique_lock<std::mutex> stages = m_Calc.LockStages();
    m_WorkList.DeleteAll();
}
