/*
 * Reads and edits the stored list of recent projects and opens an entry from it. Names and paths
 * are copied out under the settings tree's lock, so menus and questions work on copies while the
 * list may change. Opening checks first that the file exists, then asks about unsaved changes, and
 * a refusal or failure at either step leaves the open project in place.
 */
#include "ui/frame/RecentProjects.h"

#include <wx/menu.h>

#include "app/SettingsFiles.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/ProjectCommands.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace
{
// The list belongs to the settings tree. Callers must hold the tree lock for as long as they use
// the pointer, and must expect null when the item is missing.
CVarList* RecentList()
{
    void* pData = nullptr;
    if (!SettingsTree().GetItemDataA("MRU", VarID_varlist, &pData))
        return nullptr;
    return static_cast<CVarList*>(pData);
}
} // namespace

std::vector<RecentProject> RecentProjectList()
{
    // A save on the calculation thread may add to the list meanwhile.
    const std::lock_guard<std::recursive_mutex> lock(CVarList::TreeLock());
    std::vector<RecentProject> list;
    const CVarList* pMru = RecentList();
    // Entries that are not strings or are empty are left out, so a position in the result need not
    // be the position in the stored list. Removal therefore goes by path.
    for (int i = 0; pMru && i < pMru->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        std::string path;
        if (pMru->GetItemI(i, &pItem) && pItem && pItem->IsType(VarID_string) && pItem->GetValue(&path) &&
            !path.empty())
            list.push_back({pItem->GetName(), path});
    }
    return list;
}

bool RemoveRecentProject(const std::string& path)
{
    bool removed = false;
    {
        // Entries are read through their pointers; the file is written and
        // any failure reported once the lock is released.
        const std::lock_guard<std::recursive_mutex> lock(CVarList::TreeLock());
        CVarList* pMru = RecentList();
        // After a deletion the next item moves into place i, so i must not advance: removing B
        // from A, B, B, C deletes twice at position 1.
        for (int i = 0; pMru && i < pMru->nItems();)
        {
            CVar* pItem = nullptr;
            std::string value;
            if (pMru->GetItemI(i, &pItem) && pItem && pItem->IsType(VarID_string) && pItem->GetValue(&value) &&
                value == path)
            {
                pMru->DeleteItemI(i);
                removed = true;
            }
            else
                ++i;
        }
    }
    // A failed write is reported but does not change the result, since the entry is already gone
    // from the list in memory.
    if (removed && !SaveMruIni())
        ReportError("RemoveRecentProject error:\r\n - cannot write the list of recent projects");
    return removed;
}

bool RecentProjectExists(const std::string& path, bool* removed)
{
    if (removed)
        *removed = false;
    if (myPathFileExists(path))
        return true;
    WriteLogStr(FormatStr("Recent project '%s' no longer exists", path.c_str()));
    const std::string question = "The project '" + path +
                                 "' no longer exists.\r\n\r\nRemove it from the list of recent projects?";
    if (ShowQuery(question, platform::MB_YESNO | platform::MB_ICONWARNING, platform::IDNO) == platform::IDYES)
    {
        const bool gone = RemoveRecentProject(path);
        if (removed)
            *removed = gone;
    }
    // False also after the entry was removed: the file is still missing, so the caller must not go
    // on to open it.
    return false;
}

bool FileCmd_OpenRecent(CMainFrame*, const std::string& path)
{
    WriteLogStr(FormatStr("Opening recent project '%s'", path.c_str()));
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup || !RecentProjectExists(path))
        return false;
    // A project that already has a path is saved in place; one without goes through the save-as
    // dialog.
    if (!FileCmd_SaveChangesFirst(*pGroup, [pGroup] {
            return pGroup->HasProjectPath() ? pGroup->SaveAll(false) : pGroup->SaveGroupAsDialog();
        }))
        return false;
    return pGroup->OpenGroup(path.c_str());
}

void FileCmd_OnRecentFile(CMainFrame& frame)
{
    const std::vector<RecentProject> list = RecentProjectList();
    if (list.empty())
        return;
    wxMenu menu;
    // Ids start just above wxID_HIGHEST, so entry 0 gets wxID_HIGHEST + 1. The same offset is
    // taken off again once the choice is known to lie in range.
    for (size_t i = 0; i < list.size(); ++i)
        menu.Append(static_cast<int>(wxID_HIGHEST + 1 + i),
                    wxString::Format("&%zu %s", i + 1, wxString::FromUTF8(list[i].Path)));
    const int chosen = frame.GetPopupMenuSelectionFromUser(menu);
    if (chosen == wxID_NONE || chosen <= wxID_HIGHEST || chosen > static_cast<int>(wxID_HIGHEST + list.size()))
        return;
    FileCmd_OpenRecent(&frame, list[static_cast<size_t>(chosen - wxID_HIGHEST - 1)].Path);
}

CmdUi UpdateFileRecent(const CFrameState& s)
{
    return Enabled(s.Ready && !s.Busy && s.RecentCount > 0);
}
