/*
 * Builds and runs the numbered menu items for scripts, graphs, climates and materials, and carries
 * out the commands that manage, create and edit these and masks. Scripts, graphs and masks are
 * lists of file entries in the settings tree, while climates and materials are read by index from
 * libraries. An item's id is its kind's first id plus the entry's position, so a menu must be
 * rebuilt after its list changes. The menu handler and the enabling handler ask the same rule,
 * which works on counts taken into the frame state.
 */
#include "ui/frame/ResourceCommands.h"

#include <string>
#include <utility>
#include <vector>

#include <wx/menu.h>

#include "app/CClimate.h"
#include "app/CMaskGen.h"
#include "app/CMaterial.h"
#include "app/AppShell.h"
#include "app/CallByName.h"
#include "app/ClimateFiles.h"
#include "app/ResourceLibraries.h"
#include "app/ResourceLists.h"
#include "app/ScriptLibraries.h"
#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "base/WndUnits.h"
#include "host/FunctionCalls.h"
#include "platform/MessageBox.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MainMenu.h"
#include "ui/program/ProgramSeams.h"
#include "ui/resources/CResManager_dlg.h"
#include "ui/resources/ResManagerRules.h"
#include "ui/resources/climates/CClimateManager_dlg.h"
#include "ui/resources/materials/CMaterialManager_dlg.h"
#include "ui/view/M4TRView.h"
#include "vars/CFileSelector.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/CSelectVarDlg.h"
#include "vars/dialogs/FileSelectorDlg.h"

namespace
{
const char* const kScriptsList = "Qelmite.mem.shared.scripts.files";
const char* const kGraphsList = "Qelmite.mem.shared.graphs.files";
// ResourceCmd_RescanMasks replaces this list by copying over its parent a list whose item is
// called "files", so the last part of this path must keep that name.
const char* const kMasksList = "Qelmite.mem.shared.masks.files";
const char* const kEditorSetting = "Local.PreferredApps.ScriptEditor";

// Looks the list up without creating it; null when the item is missing or holds no list. Reading
// the frame state therefore adds nothing to the settings.
CVarList* ResList(const char* path)
{
    CVar* pVar = nullptr;
    return SettingsTree().GetItemA(path, &pVar) && pVar ? pVar->GetList() : nullptr;
}

// For callers that show or edit the list: a list not stored yet is created, so they get an empty
// one instead of a failure.
CVarList* ResListOrCreate(const char* path)
{
    void* pData = nullptr;
    return SettingsTree().GetOrCreateDataEx(VarID_varlist, path, &pData) ? static_cast<CVarList*>(pData)
                                                                         : nullptr;
}

// A missing list gives -1 and an empty one 0. The rules compare with "at least 1" or "greater than
// the position", so both disable the items.
int CountOf(const char* path)
{
    const CVarList* list = ResList(path);
    return list ? list->nItems() : -1;
}

// Asked again inside the commands that change the climate and material libraries, because a
// calculation may have started after the menu item was enabled.
bool ProjectBusy()
{
    return ProgramProjectIsBusy();
}

bool ResourcesDir(std::string& out)
{
    VarID type = VarID_none;
    // An empty setting counts as no folder, so callers do not build paths from an empty root.
    return GetPathSetting("M4TR.Resources", out, type) && !out.empty();
}

// A stored entry as a file path: relative ones lie in the kind's folder.
std::string EntryPath(const std::string& value, const char* folder)
{
    std::string resDir;
    // A missing resources folder does not end the call; the flag tells ResolveValue whether resDir
    // can be used.
    const bool have = ResourcesDir(resDir);
    return resman::ResolveValue(value, resDir, have, folder);
}

// The "Select variable" dialog over the texts, its size kept under
// "<key>.cx"/"<key>.cy". The chosen position, or -1 when nothing was chosen;
// ok tells whether the dialog closed with OK.
int PickEntry(CMainFrame& frame, const char* caption, const std::vector<std::string>& texts, const char* op,
              const std::string& key, bool& ok)
{
    CSelectVarDlg dlg(&frame);
    dlg.MultiSelect = false;
    dlg.Sorted = true;
    dlg.Caption = caption;
    // Callers use the result as an index into these texts, so whatever the texts stand for must be
    // kept in the same order.
    for (const std::string& text : texts)
        dlg.AddItem(text.c_str(), false);
    // The stored size belongs to one DPI value, so a size chosen on one screen is not applied on a
    // screen of another density.
    const int dpi = M4TRfns::GetWndDPIOrDefault(op);
    const std::string cx = key + ".cx", cy = key + ".cy";
    GetWndSetting(WNDCLASS_DIALOGS, dpi, cx.c_str(), VarID_int, &dlg.Width, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, cy.c_str(), VarID_int, &dlg.Height, true, true);
    ok = dlg.DoModal() == platform::IDOK;
    // The size is stored after Cancel too, so a dialog that was resized and then dismissed opens
    // at the new size next time.
    SetWndSetting(WNDCLASS_DIALOGS, dpi, cx.c_str(), VarID_int, &dlg.Width);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, cy.c_str(), VarID_int, &dlg.Height);
    // OK with nothing selected gives -1 while ok is true. ResourceCmd_OnMasksEditmask needs both
    // to tell this case from Cancel.
    return ok ? dlg.GetNextSelItem(0) : -1;
}

// The names of a list's items, in order.
std::vector<std::string> NamesOf(const CVarList& list)
{
    // One name is added for each item, even when reading it fails and leaves it empty. Name
    // positions thus stay list positions, which the callers rely on when they turn a pick into an
    // entry.
    std::vector<std::string> names;
    for (int i = 0; i < list.nItems(); ++i)
    {
        std::string name;
        list.GetItemNameI(i, name);
        names.push_back(name);
    }
    return names;
}

// Removes the items from position "from" on.
void DeleteFrom(wxMenu* menu, size_t from)
{
    // Later items move up after each removal, so the same position is destroyed until the count is
    // down: 8 items with from = 5 take three rounds, all at position 5. A null menu is left alone.
    while (menu && menu->GetMenuItemCount() > from)
        menu->Destroy(menu->FindItemByPosition(from));
}

// Gives null when the menu bar, the Resources menu, the item or its submenu is missing. Callers
// pass 0 for climates and 1 for materials, so the order of these items in the menu matters.
wxMenu* ResourcesSubmenu(CMainFrame& frame, size_t position)
{
    wxMenuBar* bar = frame.GetMenuBar();
    wxMenu* resources = bar ? bar->GetMenu(MENU_RESOURCES) : nullptr;
    wxMenuItem* item = resources && resources->GetMenuItemCount() > position
                           ? resources->FindItemByPosition(position)
                           : nullptr;
    return item ? item->GetSubMenu() : nullptr;
}

std::string NumberedText(int number, const std::string& name)
{
    return std::to_string(number) + " - " + name;
}

// The numbered items of a menu: the file list they come from (none for a
// library), the first item's id, and the "more" item with its text.
struct NumberedItems
{
    const char* listPath;
    int firstId;
    int moreId;
    const char* moreText;
};

// Builds the numbered items of a file list; false after a reported failure.
bool AppendListItems(wxMenu* menu, const NumberedItems& items, const char* op)
{
    CVarList* list = ResListOrCreate(items.listPath);
    // An empty list adds nothing, not even the separator, so the menu ends with its fixed items.
    if (!list || list->nItems() == 0)
        return true;
    menu->AppendSeparator();
    for (int i = 0; i < list->nItems() && i < kResourceMenuItems; ++i)
    {
        CVar* pVar = nullptr;
        // An entry that cannot be read ends the build after the items already added. The text
        // counts from 1 but the id from 0: position 2 shows as "3 - name" with the id firstId + 2.
        if (!list->GetItemI(i, &pVar) || !pVar)
        {
            ReportError(std::string(op) + " error:\r\n - cannot get var");
            return false;
        }
        menu->Append(items.firstId + i, wxString::FromUTF8(NumberedText(i + 1, pVar->GetName())));
    }
    // Entries beyond the limit get no number of their own and are reached through the "more" item.
    if (list->nItems() > kResourceMenuItems)
    {
        menu->AppendSeparator();
        menu->Append(MenuIdFromCommand(items.moreId), items.moreText);
    }
    return true;
}

// A menu of the bar rebuilt from a file list: the first `keep` items stay.
void UpdateFileListMenu(CMainFrame& frame, int menuIndex, size_t keep, const NumberedItems& items,
                        const char* op, const char* notifyOp)
{
    const auto body = [&]
    {
        wxMenu* menu = frame.GetMenuBar() ? frame.GetMenuBar()->GetMenu(menuIndex) : nullptr;
        if (!menu)
            return;
        // The items of the last build must go first, or each update would add the entries a second
        // time.
        DeleteFrom(menu, keep);
        AppendListItems(menu, items, op);
        frame.GetMenuBar()->Refresh();
    };
    NotifyOnException(notifyOp, body);
}

// The count and the entries of a resource library (climates, materials).
template <typename Entry> struct Library
{
    int (*count)();
    bool (*get)(int index, Entry** ppEntry);
};

// A submenu of "Resources" rebuilt from a library: its first two items stay,
// and entries that cannot be had are left out.
template <typename Entry>
void UpdateLibraryMenu(CMainFrame& frame, size_t position, const Library<Entry>& library,
                       const NumberedItems& items, const char* op)
{
    const auto body = [&]
    {
        wxMenu* menu = ResourcesSubmenu(frame, position);
        if (!menu)
            return;
        // The first two items of the submenu are fixed commands, and everything behind them is
        // built anew.
        DeleteFrom(menu, 2);
        const int count = library.count();
        if (count > 0)
        {
            menu->AppendSeparator();
            // The number and the id come from the library index, not from the count of items
            // added. If the second of three entries cannot be had, the menu shows 1 and 3, and
            // item 3 still leads to the third entry.
            for (int i = 0; i < count && i < kResourceMenuItems; ++i)
                if (Entry* pEntry = nullptr; library.get(i, &pEntry) && pEntry)
                    menu->Append(items.firstId + i, wxString::FromUTF8(NumberedText(i + 1, pEntry->Name)));
            // Compares the size of the whole library, so entries left out above still count
            // towards the "more" item.
            if (count > kResourceMenuItems)
            {
                menu->AppendSeparator();
                menu->Append(items.moreId, items.moreText);
            }
        }
        frame.GetMenuBar()->Refresh();
    };
    NotifyOnException(op, body);
}

// A file list that the manager dialog edits, the menu that shows it (none
// for masks) and how it is saved; "op" names the command in the log and in
// failures, "noun" the entries.
struct ManagedList
{
    const char* op;
    const char* path;
    int kind;
    // Null when no menu shows the list; ManageFileList then skips the refresh.
    void (CMainFrame::*refreshMenu)();
    bool (*save)();
    const char* noun;
};

// The manager dialog over the list; after OK the menu follows and the list
// is saved.
void ManageFileList(CMainFrame& frame, const ManagedList& managed)
{
    WriteLogStr(std::string(managed.op) + " (CMainFrame)");
    CVarList* list = ResListOrCreate(managed.path);
    if (!list)
        return;
    CResManager_dlg dlg(&frame);
    // The dialog gets the list itself and not a copy. After Cancel neither the menu nor the stored
    // file is brought up to date here.
    dlg.SetList(list, managed.kind);
    if (dlg.DoModal() != platform::IDOK)
        return;
    // The menu is refreshed before the save, so it shows the edited list even when writing the
    // file fails.
    if (managed.refreshMenu)
        (frame.*managed.refreshMenu)();
    if (!managed.save())
        ReportError(std::string("CMainFrame::") + managed.op + " error:\r\n - cannot save the " +
                    managed.noun + " list");
}

void ShowTaken(const char* kind, const std::string& name)
{
    ShowNotification("The name '" + name + "' is already taken by another " + kind +
                         ".\r\nPlease enter a new name.",
                     platform::MB_ICONINFORMATION);
}

// The first of "<base>", "<base> (2)" ... "<base> (2046)" that find does not
// know; empty when all are taken.
template <typename Find> std::string UniqueName(const std::string& base, Find find)
{
    // A negative result of find means the name is free. With "New climate" and "New climate (2)"
    // taken, the loop returns "New climate (3)". On an empty result the callers leave the new
    // entry's name as it was.
    if (find(base.c_str()) < 0)
        return base;
    for (int n = 2; n <= 2046; ++n)
    {
        const std::string name = base + " (" + std::to_string(n) + ")";
        if (find(name.c_str()) < 0)
            return name;
    }
    return {};
}

// Whether another entry than "self" of a library has the name (any case).
template <typename Entry> bool NameTaken(const Library<Entry>& library, int self, const std::string& name)
{
    // The entry at self is passed over, so keeping one's own name is not a clash. Entries that
    // cannot be read count as no clash either.
    for (int i = 0; i < library.count(); ++i)
        if (Entry* pOther = nullptr;
            i != self && library.get(i, &pOther) && pOther && EqualNoCase(pOther->Name, name))
            return true;
    return false;
}

// Edits the entry until the user cancels (false) or gives it a name that no
// other entry of the library has (true).
template <typename Entry, typename Edit>
bool EditUntilNameFree(Entry& entry, int index, Edit edit, bool (*taken)(int, const std::string&),
                       const char* noun)
{
    // The entry keeps its edits from one round to the next, so after a clash the user has only the
    // name to change. After Cancel it may still hold edits of earlier rounds; callers must discard
    // it, either as a working copy or by deleting the new library entry.
    while (true)
    {
        if (!edit(entry))
            return false;
        if (!taken(index, entry.Name))
            return true;
        ShowTaken(noun, entry.Name);
    }
}

// A plain function, so that its address fits the function pointer which EditUntilNameFree takes.
bool ClimateNameTaken(int self, const std::string& name)
{
    return NameTaken<CClimate>({&GetClimateCount, &GetClimate}, self, name);
}

bool MaterialNameTaken(int self, const std::string& name)
{
    return NameTaken<CMaterial>({&GetMaterialCount, &GetMaterial}, self, name);
}

// The file lists of the Scripts and Graphs menus: "Name" stands in the
// operation names, "noun" in the texts.
struct RunnableList
{
    const char* name;
    const char* noun;
    const char* path;
    int firstId;
    void (*run)(CVar* pEntry);
};
// The run handler is called with the entry itself. The item id is used for finding the entry's
// position and is not passed on.
const RunnableList kScriptRuns{"Script", "script", kScriptsList, ID_SCRIPT_FIRST, &ResourceCmd_OnScriptRunEx};
const RunnableList kGraphRuns{"Graph", "graph", kGraphsList, ID_GRAPH_FIRST, &ResourceCmd_OnGraphRunEx};

// "More ...": the entry picked from the whole list runs.
void RunPickedEntry(CMainFrame& frame, const RunnableList& kind)
{
    const std::string name = kind.name;
    WriteLogStr("On" + name + "More (CMainFrame)");
    CVarList* list = ResList(kind.path);
    if (!list)
        return;
    bool ok = false;
    const std::string caption = std::string("Select ") + kind.noun + " to run";
    // The key becomes "ScriptPick" or "GraphPick". Picking a script to edit uses "ScriptPick" too,
    // so both dialogs share one remembered size.
    const int pick = PickEntry(frame, caption.c_str(), NamesOf(*list),
                               ("CMainFrame::On" + name + "More").c_str(), name + "Pick", ok);
    CVar* pEntry = nullptr;
    // A cancelled dialog gives -1 and ends here without a message. The names were taken in list
    // order, so the pick is the list position.
    if (pick >= 0 && list->GetItemI(pick, &pEntry))
        kind.run(pEntry);
}

// A numbered item: the entry at its place in the list runs.
void RunNumberedEntry(const RunnableList& kind, int id)
{
    const std::string op = std::string("CMainFrame::On") + kind.name + "Run";
    const auto body = [&kind, &op, id]
    {
        WriteLogStr(std::string("On") + kind.name + "Run (CMainFrame)");
        CVarList* list = ResList(kind.path);
        if (!list)
            return ReportError(op + " error:\r\n - cannot get " + kind.noun + " list");
        CVar* pEntry = nullptr;
        // The id gives the position: firstId + 2 is the third entry. If the list has become
        // shorter since the menu was built, the lookup fails here and is reported.
        if (!list->GetItemI(id - kind.firstId, &pEntry) || !pEntry)
            return ReportError(op + " error:\r\n - script not found");
        kind.run(pEntry);
    };
    NotifyOnException(op.c_str(), body);
}

void EditClimateNumber(CMainFrame& frame, int id)
{
    const auto body = [&frame, id]
    {
        WriteLogStr("OnClimateEdit (CMainFrame)");
        CClimate* pClimate = nullptr;
        // The project's state is tested before the entry is fetched. All three cases end without a
        // message, as does cancelling the editor.
        if (ProjectBusy() || !GetClimate(id - ID_CLIMATE_FIRST, &pClimate) || !pClimate)
            return;
        // The editor gets the library's own entry, not a copy.
        if (!AppShell().EditClimate(*pClimate))
            return;
        // A failed write of the climate's own file is reported but does not stop the rest: the
        // library's list is still saved and the menu still takes over a changed name.
        if (!SaveCLI_XML(pClimate->FilePath, *pClimate))
            ReportError("CMainFrame::OnClimateEdit error:\r\n - cannot save climate file");
        SaveClimateIni();
        frame.OnUpdateClimateMenu();
    };
    NotifyOnException("CMainFrame::OnClimateEdit", body);
}

void EditMaterialNumber(CMainFrame& frame, int id)
{
    const auto body = [&frame, id]
    {
        WriteLogStr("OnMaterialEdit (CMainFrame)");
        const int index = id - ID_MATERIAL_FIRST;
        CMaterial* pMaterial = nullptr;
        if (ProjectBusy() || !GetMaterial(index, &pMaterial) || !pMaterial)
            return;
        // The editor works on a copy: values reach the library only with a
        // name no other material has.
        CMaterial work;
        if (!pMaterial->CopyTo(&work))
            return ReportError("CMainFrame::OnMaterialEdit error:\r\n - cannot copy material");
        // Leaving the editor with Cancel drops the working copy and the library entry stays as it
        // was. The index is passed so that the material's own present name is not taken for a
        // clash.
        if (!EditUntilNameFree(
                work, index, [](CMaterial& m) { return m.EditUI(); }, &MaterialNameTaken, "material"))
            return;
        // The accepted values go into the existing entry, so its place in the library, and with it
        // the menu item's id, does not change.
        if (!work.CopyTo(pMaterial))
            return ReportError("CMainFrame::OnMaterialEdit error:\r\n - cannot copy material");
        if (!pMaterial->SaveMaterialFile())
            ReportError("CMainFrame::OnMaterialEdit error:\r\n - cannot save material file");
        SaveMaterialIni();
        frame.OnUpdateMaterialMenu();
    };
    NotifyOnException("CMainFrame::OnMaterialEdit", body);
}
} // namespace

// --- Menu builders -------------------------------------------------------------

void CMainFrame::OnUpdateScriptMenu()
{
    // The first five items of the menu are its fixed commands. If one is added or removed, this
    // number must follow, or the rebuild would delete a command or leave old entries standing.
    UpdateFileListMenu(*this, MENU_SCRIPTS, 5,
                       {kScriptsList, ID_SCRIPT_FIRST, ID_SCRIPT_MORE, "More scripts..."},
                       "CMainFrame::UpdateScriptList", "CMainFrame::OnUpdateScriptMenu");
}

void CMainFrame::OnUpdateGraphMenu()
{
    UpdateFileListMenu(*this, MENU_GRAPHS, 2, {kGraphsList, ID_GRAPH_FIRST, ID_GRAPH_MORE, "More graphs..."},
                       "CMainFrame::UpdateGraphList", "CMainFrame::UpdateGraphList");
}

void CMainFrame::OnUpdateClimateMenu()
{
    // A library has no settings path, hence the null list path. The 0 is the place of the climates
    // submenu within Resources.
    UpdateLibraryMenu<CClimate>(*this, 0, {&GetClimateCount, &GetClimate},
                                {nullptr, ID_CLIMATE_FIRST, ID_CLIMATE_MORE, "More climates..."},
                                "CMainFrame::OnUpdateClimateMenu");
}

void CMainFrame::OnUpdateMaterialMenu()
{
    UpdateLibraryMenu<CMaterial>(*this, 1, {&GetMaterialCount, &GetMaterial},
                                 {nullptr, ID_MATERIAL_FIRST, ID_MATERIAL_MORE, "More materials..."},
                                 "CMainFrame::OnUpdateMaterialMenu");
}

// --- Scripts -------------------------------------------------------------------

void ResourceCmd_OnScriptRunEx(CVar* pEntry)
{
    const auto body = [pEntry]
    {
        std::string value;
        // The null test matters because the entry comes from a list lookup in the caller. The
        // value is read as a string and made a full path below, with relative values placed in the
        // Scripts folder.
        if (!pEntry || !pEntry->GetValue2(VarID_string, &value))
            return ReportError("CMainFrame::OnScriptRun error:\r\n - cannot get script string");
        (void)RunScriptFile(EntryPath(value, "Scripts"), nullptr); // the run reports its own failure
    };
    NotifyOnException("CMainFrame::OnScriptRunEx", body);
}

void ResourceCmd_OnScriptManager(CMainFrame& frame)
{
    ManageFileList(frame, {"OnScriptManager", kScriptsList, resman::KIND_SCRIPTS,
                           &CMainFrame::OnUpdateScriptMenu, &SaveScriptsIni, "script"});
}

void ResourceCmd_OnScriptNew(CMainFrame& frame)
{
    WriteLogStr("OnScriptNew(CMainFrame)");
    CVarList* list = ResList(kScriptsList);
    // If the editor call returns false, the folder is not scanned and the menu stays as it is.
    if (!list || !M4TRfns::EditScript("", false, false))
        return;
    (void)M4TRfns::ScanScriptFolder(*list); // a failed rescan keeps the list as it was and is reported
    frame.OnUpdateScriptMenu();
}

void ResourceCmd_OnScriptEdit(CMainFrame& frame)
{
    WriteLogStr("OnScriptEdit(CMainFrame)");
    CVarList* list = ResList(kScriptsList);
    if (!list)
        return;
    bool ok = false;
    const int pick = PickEntry(frame, "Select script to edit", NamesOf(*list), "CMainFrame::OnScriptEdit",
                               "ScriptPick", ok);
    std::string value;
    // A cancelled dialog and an entry without a string value both end the command without a
    // message.
    if (pick < 0 || !list->GetItemValueI(pick, VarID_string, &value))
        return;
    const std::string path = EntryPath(value, "Scripts");
    std::string editor;
    // When a preferred editor is set and starts, the command ends here with no rescan and no menu
    // update. If none is set or it does not start, the program's own editor is used instead.
    if (resman::PreferredScriptEditor(editor) &&
        resman::StartScriptEditor(editor, path, "CMainFrame::OnScriptEdit"))
        return;
    (void)M4TRfns::EditScript(path, true, false); // the editor call reports its own failure
    (void)M4TRfns::ScanScriptFolder(*list); // a failed rescan keeps the list as it was and is reported
    frame.OnUpdateScriptMenu();
}

void ResourceCmd_OnScriptsSetpreferrededitor(CMainFrame&)
{
    // Must be asked before the next call, which creates the setting; afterwards it would exist in
    // every case and the defaults below would not be set.
    const bool existed = SettingsTree().ItemExistsA(kEditorSetting);
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_filesel, kEditorSetting, &pData) || !pData)
        return ReportError("CMainFrame::OnScriptsSetpreferrededitor error:\r\n - cannot get file selector");
    auto* selector = static_cast<CFileSelector*>(pData);
    if (!existed)
    {
        // Programs here carry no extension.
        selector->FilterStr = "Executable files (*)|*|";
        selector->DefaultExt.clear();
        selector->IsOpenDlg = true;
    }
    (void)FileSelector_DoDialog(*selector, "Select your preferred script editor"); // Cancel keeps the old one
}

// --- Graphs --------------------------------------------------------------------

void ResourceCmd_OnGraphRunEx(CVar* pEntry)
{
    const auto body = [pEntry]
    {
        std::string value;
        if (!pEntry || !pEntry->GetValue2(VarID_string, &value))
            return ReportError("CMainFrame::OnGraphRunEx error:\r\n - cannot get graph string");
        (void)RunGraph(EntryPath(value, "Graphs"), 1); // the run reports its own failure
    };
    NotifyOnException("CMainFrame::OnGraphRunEx", body);
}

void ResourceCmd_OnGraphsGraphmanager(CMainFrame& frame)
{
    ManageFileList(frame, {"OnGraphsGraphmanager", kGraphsList, resman::KIND_GRAPHS,
                           &CMainFrame::OnUpdateGraphMenu, &SaveGraphsIni, "graph"});
}

void ResourceCmd_OnGraphsGrapheditor(CMainFrame&)
{
    // This function stands for the plugin's presence: without it the user is told what is needed
    // and nothing else is tried.
    IQelFunc* isShown = FN_GetQelFunc("QelGraph.IsShown");
    if (!isShown)
    {
        ShowNotification("You must have the 'QelGraph' plugin installed/enabled to use this feature.",
                         platform::MB_ICONWARNING);
        return;
    }
    bool shown = false;
    // If the state cannot be read, nothing is toggled, because showing and hiding could not be
    // told apart.
    if (!FN_CallForBool(*isShown, shown))
        return;
    if (IQelFunc* toggle = FN_GetQelFunc(shown ? "QelGraph.HideWnd" : "QelGraph.ShowWnd"))
        toggle->CallFunction(nullptr, nullptr);
}

// --- Climates ------------------------------------------------------------------

void ResourceCmd_OnClimateManager(CMainFrame& frame)
{
    const auto body = [&frame]
    {
        WriteLogStr("OnClimateManager (CMainFrame)");
        CClimateManager_dlg dlg(&frame);
        if (dlg.DoModal() != platform::IDOK)
            return;
        WriteLogStr("CMainFrame::OnClimateManager - updating climate menu");
        frame.OnUpdateClimateMenu();
        WriteLogStr("CMainFrame::OnClimateManager - redrawing map");
        // The map is redrawn for display types 100 and 400 alone; in the others the view is left
        // as it is. A frame without a view skips the redraw.
        if (CM4TRView* view = frame.GetView())
            if (const int type = view->GetDisplayType(); type == 100 || type == 400)
                view->RedrawMap(true);
    };
    NotifyOnException("CMainFrame::OnClimatemanager", body);
}

void ResourceCmd_OnClimatesNewclimate(CMainFrame& frame)
{
    const auto body = [&frame]
    {
        WriteLogStr("OnClimatesNewclimate (CMainFrame)");
        if (ProjectBusy())
            return;
        CClimate* pClimate = nullptr;
        if (!AddClimate(&pClimate) || !pClimate)
            return;
        // The new climate is taken to be the last in the library. This index keeps it from
        // clashing with its own name and tells DeleteClimate what to remove after Cancel.
        const int index = GetClimateCount() - 1;
        if (std::string name = UniqueName("New climate", FindClimate); !name.empty())
            pClimate->Name = name;
        // Without a stored user name the author field stays as AddClimate left it.
        if (std::string author; GetAppValue("Local.User.Name", VarID_string, &author))
            pClimate->AuthorName = author;
        if (!EditUntilNameFree(
                *pClimate, index, [](CClimate& c) { return AppShell().EditClimate(c); }, &ClimateNameTaken,
                "climate"))
        {
            // The climate joined the library before it was edited, so Cancel has to take it out
            // again. The menu was not rebuilt in between and still fits the library.
            if (!DeleteClimate(index))
                ReportError("CMainFrame::OnClimatesNewclimate error:\r\n - cannot delete climate");
            return;
        }
        if (!SaveCLI_XML(pClimate->FilePath, *pClimate))
            ReportError("CMainFrame::OnClimatesNewclimate error:\r\n - cannot save climate file");
        // Reached also when the climate's own file could not be written: the entry stays in the
        // library, and the library's list and the menu include it.
        SaveClimateIni();
        frame.OnUpdateClimateMenu();
    };
    NotifyOnException("CMainFrame::OnClimatesNewclimate", body);
}

// --- Materials -----------------------------------------------------------------

void ResourceCmd_OnMaterialManager(CMainFrame& frame)
{
    const auto body = [&frame]
    {
        WriteLogStr("OnMaterialManager (CMainFrame)");
        CMaterialManager_dlg dlg(&frame);
        if (dlg.DoModal() != platform::IDOK)
            return;
        // After OK all materials are written, not just changed ones. A failure is reported for
        // that material and the loop goes on with the next.
        for (int i = 0; i < GetMaterialCount(); ++i)
        {
            CMaterial* pMaterial = nullptr;
            if (!GetMaterial(i, &pMaterial) || !pMaterial || !pMaterial->SaveMaterialFile())
                ReportError("CMainFrame::OnMaterialmanager error:\r\n - cannot save material file");
        }
        SaveMaterialIni();
        frame.OnUpdateMaterialMenu();
    };
    NotifyOnException("CMainFrame::OnMaterialmanager", body);
}

void ResourceCmd_OnMaterialsNewmaterial(CMainFrame& frame)
{
    const auto body = [&frame]
    {
        WriteLogStr("OnMaterialsNewmaterial (CMainFrame)");
        if (ProjectBusy())
            return;
        CMaterial* pMaterial = nullptr;
        if (!AddMaterial(&pMaterial) || !pMaterial)
            return;
        // As with a new climate, the added entry is expected at the end. Its index serves the name
        // test and the removal after Cancel.
        const int index = GetMaterialCount() - 1;
        if (std::string name = UniqueName("New material", FindMaterial); !name.empty())
            pMaterial->Name = name;
        if (!EditUntilNameFree(
                *pMaterial, index, [](CMaterial& m) { return m.EditUI(); }, &MaterialNameTaken, "material"))
        {
            // The material is already in the library while its editor is open, so leaving it there
            // after Cancel would keep an entry that the user declined.
            if (!DeleteMaterial(index))
                ReportError("CMainFrame::OnMaterialsNewmaterial error:\r\n - cannot delete material");
            return;
        }
        if (!pMaterial->SaveMaterialFile())
            ReportError("CMainFrame::OnMaterialsNewmaterial error:\r\n - cannot save material file");
        SaveMaterialIni();
        frame.OnUpdateMaterialMenu();
    };
    NotifyOnException("CMainFrame::OnMaterialsNewmaterial", body);
}

// --- Masks ---------------------------------------------------------------------

bool ResourceCmd_RescanMasks(bool fromNewMask)
{
    const std::string op = fromNewMask ? "CMainFrame::OnMasksNewmask" : "CMainFrame::OnMasksEditmask";
    std::string resDir;
    if (!ResourcesDir(resDir))
    {
        ReportError(op + " error:\r\n - cannot get ResDir");
        return false;
    }
    const std::string masksDir = Join(resDir, "Masks");
    // The new list is put together apart from the shared one. An early return therefore leaves the
    // program's present mask list untouched.
    CVarList fresh;
    void* pData = nullptr;
    if (!fresh.GetOrCreateData(VarID_varlist, "files", &pData) || !pData)
    {
        if (!fromNewMask)
            ReportError(op + " errorL:\r\n - cannot create temp file list");
        return false;
    }
    auto* files = static_cast<CVarList*>(pData);
    // Masks listed from other folders stay; the folder adds the ones not
    // listed yet.
    if (const CVarList* current = ResList(kMasksList))
        files->CopyList(current);
    (void)M4TRfns::ScanResourceFolder(*files, "Masks", "mask.xml"); // a failed scan is reported
    // Entries become full paths, so "rock/mask.xml" turns into the same path below the Masks
    // folder, and absolute entries stay as they are. The index advances only past a kept entry,
    // since a deletion moves the next one into its place.
    for (int i = 0; i < files->nItems();)
    {
        std::string path;
        if (files->GetItemValueI(i, VarID_string, &path) && !IsAbsolutePath(path))
        {
            path = Join(masksDir, path);
            files->SetItemValueI(i, VarID_string, &path);
        }
        // The path is also empty when the entry has no string value, so such an entry is dropped
        // together with those whose file is gone.
        if (!path.empty() && myPathFileExists(path))
        {
            ++i;
            continue;
        }
        WriteLogStr(op + " error:\r\n - mask '" + path + "' not found; removing from list");
        files->DeleteItemI(i);
    }
    // The parent of the mask list is fetched, because fresh is itself a list that holds the item
    // "files"; copying it there puts that item in its expected place.
    void* pShared = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, "Qelmite.mem.shared.masks", &pShared) || !pShared)
    {
        ReportError(op + " error:\r\n - get or create user masks list");
        return false;
    }
    if (!static_cast<CVarList*>(pShared)->CopyList(&fresh))
    {
        ReportError(op + " error:\r\n - could not copy masks data to app");
        return false;
    }
    // On false the new list is already in use in memory, and just the stored file is behind.
    if (!SaveMasksIni())
        return false;
    return true;
}

void ResourceCmd_OnMasksMaskmanager(CMainFrame& frame)
{
    // No menu lists the masks.
    ManageFileList(frame,
                   {"OnMasksMaskmanager", kMasksList, resman::KIND_MASKS, nullptr, &SaveMasksIni, "mask"});
}

void ResourceCmd_OnMasksNewmask(CMainFrame&)
{
    CMaskGen mask;
    (void)mask.EditUI(); // the editor saves the mask itself; the list follows the folder
    // Runs whatever the editor returned, so a mask that was saved before the editor was left is
    // found too.
    ResourceCmd_RescanMasks(true);
}

void ResourceCmd_OnMasksEditmask(CMainFrame& frame)
{
    WriteLogStr("OnMasksEditmask (CMainFrame)");
    CVarList* list = ResList(kMasksList);
    if (!list)
        return ReportError("CMainFrame::OnMasksEditmask error:\r\n - cannot get mask list");
    if (list->nItems() == 0)
    {
        ShowNotification("No masks found!", platform::MB_ICONINFORMATION);
        return;
    }
    // Each entry keeps its own path, so equal texts still edit their own file.
    std::vector<std::string> texts, paths;
    // An entry that cannot be read or loaded is reported and left out of both vectors. They stay
    // parallel, but their positions can differ from those in the settings list, which is why the
    // pick is looked up in paths.
    for (int i = 0; i < list->nItems(); ++i)
    {
        std::string path;
        if (!list->GetItemValueI(i, VarID_string, &path))
        {
            ReportError("CMainFrame::OnMasksEditmask error:\r\n - cannot get mask filename");
            continue;
        }
        path = EntryPath(path, "Masks");
        CMaskGen probe;
        // The mask is loaded here only for its name; the object ends with this round and the
        // chosen file is loaded again below.
        if (!probe.LoadFile(path.c_str()))
        {
            ReportError("CMainFrame::OnMasksEditmask error:\r\n - cannot load mask");
            continue;
        }
        std::string text = probe.Name;
        // The file name without its extension; dots cannot stand in names.
        const size_t slash = text.find_last_of("/\\");
        // The search starts behind the last slash, so a dot in a folder name does not cut the
        // text: "v1.0/rock.old.xml" is cut at the first dot of the file name and leaves
        // "v1.0/rock".
        const size_t dot = text.find('.', slash == std::string::npos ? 0 : slash + 1);
        if (dot != std::string::npos)
            text.erase(dot);
        // Dots can remain in the folder part at this point, so "v1.0/rock" is shown as
        // "v1_0/rock".
        for (char& c : text)
            if (c == '.')
                c = '_';
        texts.push_back(text);
        paths.push_back(path);
    }
    bool ok = false;
    const int pick =
        PickEntry(frame, "Select mask to edit", texts, "CMainFrame::OnMasksEditmask", "MaskPick", ok);
    // Cancel ends without a message, whereas OK with nothing selected is reported as an invalid
    // choice just below.
    if (!ok)
        return;
    if (pick < 0 || pick >= static_cast<int>(paths.size()))
        return ReportError("CMainFrame::OnMasksEditmask error:\r\n - invalid mask selected");
    CMaskGen mask;
    if (!mask.LoadFile(paths[static_cast<size_t>(pick)].c_str()))
        return ReportError("CMainFrame::OnMasksEditmask error:\r\n - cannot load mask");
    (void)mask.EditUI(); // the editor saves the mask itself
    ResourceCmd_RescanMasks(false);
}

// --- Built items ---------------------------------------------------------------

bool ResourceCmd_IsBuiltItem(int id)
{
    // For scripts and graphs the range runs up to and including the "more" id. The "more" ids of
    // climates and materials are tested by themselves, since their numbered ranges end at
    // kResourceMenuItems.
    return (id >= ID_SCRIPT_FIRST && id <= ID_SCRIPT_MORE) ||
           (id >= ID_CLIMATE_FIRST && id < ID_CLIMATE_FIRST + kResourceMenuItems) ||
           (id >= ID_MATERIAL_FIRST && id < ID_MATERIAL_FIRST + kResourceMenuItems) ||
           id == ID_CLIMATE_MORE || id == ID_MATERIAL_MORE || (id >= ID_GRAPH_FIRST && id <= ID_GRAPH_MORE);
}

void ResourceCmd_RunBuiltItem(CMainFrame& frame, int id)
{
    // The "more" items of the libraries run the manager's command through the frame instead of
    // calling it directly. The "more" ids are handled before the numbered ranges, and an id that
    // fits no branch does nothing.
    if (id == ID_CLIMATE_MORE || id == ID_MATERIAL_MORE)
        frame.RunCommand(id == ID_CLIMATE_MORE ? ID_CLIMATE_MANAGER : ID_MATERIAL_MANAGER);
    else if (id == ID_SCRIPT_MORE)
        RunPickedEntry(frame, kScriptRuns);
    else if (id == ID_GRAPH_MORE)
        RunPickedEntry(frame, kGraphRuns);
    else if (id >= ID_SCRIPT_FIRST && id < ID_SCRIPT_MORE)
        RunNumberedEntry(kScriptRuns, id);
    else if (id >= ID_GRAPH_FIRST && id < ID_GRAPH_MORE)
        RunNumberedEntry(kGraphRuns, id);
    else if (id >= ID_CLIMATE_FIRST && id < ID_CLIMATE_FIRST + kResourceMenuItems)
        EditClimateNumber(frame, id);
    else if (id >= ID_MATERIAL_FIRST && id < ID_MATERIAL_FIRST + kResourceMenuItems)
        EditMaterialNumber(frame, id);
}

CmdUi UpdateResourceCmd_BuiltItem(const CFrameState& s, int id)
{
    // These items open the managers, so they take their state from the manager's own table row and
    // cannot be enabled when that command is not.
    if (id == ID_CLIMATE_MORE || id == ID_MATERIAL_MORE)
        if (const CommandRow* row =
                FindCommandRow(id == ID_CLIMATE_MORE ? ID_CLIMATE_MANAGER : ID_MATERIAL_MANAGER))
            return EvaluateCommand(*row, s);
    // Scripts can be run while a calculation is going on; the graph items also ask that the
    // program is not busy.
    if (id == ID_SCRIPT_MORE)
        return Enabled(s.Ready && s.ScriptCount >= 1);
    if (id == ID_GRAPH_MORE)
        return Enabled(s.Ready && !s.Busy && s.GraphCount >= 1);
    // With three scripts the positions 0, 1 and 2 pass and position 3 does not. A count of -1 for
    // a missing list enables none.
    if (id >= ID_SCRIPT_FIRST && id < ID_SCRIPT_MORE)
        return Enabled(s.Ready && s.ScriptCount > id - ID_SCRIPT_FIRST);
    if (id >= ID_GRAPH_FIRST && id < ID_GRAPH_MORE)
        return Enabled(s.Ready && !s.Busy && s.GraphCount > id - ID_GRAPH_FIRST);
    if (id >= ID_CLIMATE_FIRST && id < ID_CLIMATE_FIRST + kResourceMenuItems)
        return Enabled(s.Ready && !s.Busy && id - ID_CLIMATE_FIRST < s.ClimateCount);
    if (id >= ID_MATERIAL_FIRST && id < ID_MATERIAL_FIRST + kResourceMenuItems)
        return Enabled(s.Ready && !s.Busy && id - ID_MATERIAL_FIRST < s.MaterialCount);
    return Enabled(false);
}

void ResourceCmd_BindBuiltItems(CMainFrame& frame)
{
    // Tells whether the id is in the menu bar now. The bound ranges are wider than the items
    // actually built, and ids without an item are passed on to other handlers.
    const auto inMenu = [&frame](int id) { return frame.GetMenuBar() && frame.GetMenuBar()->FindItem(id); };
    const auto onMenu = [&frame, inMenu](wxCommandEvent& event)
    {
        const int id = event.GetId();
        if (!ResourceCmd_IsBuiltItem(id) || !inMenu(id))
            return event.Skip();
        // A disabled item does nothing, also from a key.
        if (UpdateResourceCmd_BuiltItem(frame.TakeState(), id).Enable == CmdTri::On)
            ResourceCmd_RunBuiltItem(frame, id);
    };
    const auto onUpdate = [&frame, inMenu](wxUpdateUIEvent& event)
    {
        const int id = event.GetId();
        if (!ResourceCmd_IsBuiltItem(id) || !inMenu(id))
            return event.Skip();
        event.Enable(UpdateResourceCmd_BuiltItem(frame.TakeState(), id).Enable == CmdTri::On);
    };
    // The middle range spans climates and materials together. Ids in between that belong to
    // neither are caught by ResourceCmd_IsBuiltItem and skipped.
    const std::pair<int, int> ranges[] = {{ID_SCRIPT_FIRST, ID_SCRIPT_MORE},
                                          {ID_CLIMATE_FIRST, ID_MATERIAL_MORE},
                                          {ID_GRAPH_FIRST, ID_GRAPH_MORE}};
    for (const auto& range : ranges)
    {
        frame.Bind(wxEVT_MENU, onMenu, range.first, range.second);
        frame.Bind(wxEVT_UPDATE_UI, onUpdate, range.first, range.second);
    }
}

// Fills the counts that the rules below and UpdateResourceCmd_BuiltItem compare with, so it must
// run on a state before they are asked.
void ResourceCmd_AddState(CFrameState& s)
{
    s.ScriptCount = CountOf(kScriptsList);
    s.GraphCount = CountOf(kGraphsList);
    s.ClimateCount = GetClimateCount();
    s.MaterialCount = GetMaterialCount();
}

// --- Rules ---------------------------------------------------------------------

CmdUi UpdateResourceCmd_ScriptManager(const CFrameState& s)
{
    // Does not look at Busy, so the script manager stays open to the user during a calculation,
    // unlike the graph manager.
    return Enabled(s.Ready);
}

CmdUi UpdateResourceCmd_ScriptNew(const CFrameState& s)
{
    return Enabled(s.Ready && !s.ShuttingDown);
}

CmdUi UpdateResourceCmd_ScriptEdit(const CFrameState& s)
{
    return Enabled(s.Ready && !s.ShuttingDown && s.ScriptCount >= 1);
}

CmdUi UpdateResourceCmd_GraphManager(const CFrameState& s)
{
    return Enabled(s.Ready && !s.Busy);
}

CmdUi UpdateResourceCmd_GraphEditor(const CFrameState& s)
{
    const bool enabled = !s.ShuttingDown && s.HasProject && !s.Busy && s.FunctionExists("QelGraph.ShowWnd");
    // The check mark does not depend on a project or on Busy, so a shown editor stays checked
    // while its item is disabled. The function's existence is tested before its result is asked
    // for.
    const bool checked =
        !s.ShuttingDown && s.FunctionExists("QelGraph.IsShown") && s.CallResult("QelGraph.IsShown");
    return EnabledChecked(enabled, checked);
}

CmdUi UpdateResourceCmd_ProjectIdle(const CFrameState& s)
{
    return Enabled(s.Ready && s.HasProject && !s.Busy);
}

CmdUi UpdateResourceCmd_StartedIdle(const CFrameState& s)
{
    return Enabled(s.Ready && !s.Busy);
}

CmdUi UpdateResourceCmd_MaskEdit(const CFrameState& s)
{
    // Outside these cases the rule returns a default CmdUi instead of an explicit enabled state.
    // The number of masks plays no part; the command itself tells the user when there are none.
    if (s.ShuttingDown || !s.HasProject || s.Busy)
        return Enabled(false);
    return {};
}
