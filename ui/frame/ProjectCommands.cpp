/*
 * Carries out the project file commands: saving, reloading and closing the project, and running a
 * batch file. Commands that throw away the loaded maps pass through FileCmd_GroupToReplace first,
 * which offers to save changes through FileCmd_SaveGroup and returns null when the command has to
 * stop. A batch run loads the chosen file into the "BatchList" queue of the settings tree, adjusts
 * the queued definitions in place and then starts the calculation, so the queue is what the two
 * sides share. The update rules at the end decide from the frame state alone which commands are
 * enabled.
 */
#include "ui/frame/ProjectCommands.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "app/BatchFiles.h"
#include "app/CBatchDef.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectShell.h"
#include "ui/frame/FrameCommands.h"
#include "ui/frame/M4TRDoc.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramWindows.h"
#include "ui/view/M4TRView.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/FileSelectorDlg.h"

namespace fs = std::filesystem;

namespace
{
// File input and output compete with a running calculation for the maps:
// the user decides.
bool SaveWhileBusyAllowed(CMapGroup& group)
{
    // The question is asked only while a calculation is busy; otherwise the short circuit allows
    // the save silently.
    return !group.Calc().IsBusy() ||
           ShowQuery("File input / output operations are not recommended during calculations.\r\n\r\nDo you want to "
                     "save anyway?",
                     platform::MB_OKCANCEL, platform::IDOK) == platform::IDOK;
}

// Only the last extension tells the format: "island.b2.proj" is a project
// file of the current format.
bool IsCurrentProjectFormat(const std::string& path)
{
    return EqualNoCase(fs::path(path).extension().string(), ".proj");
}

// The queue held by the "BatchList" setting, or null when the setting is missing or holds no list.
// Callers look it up again after a load instead of keeping an earlier pointer.
CVarList* BatchQueue()
{
    CVar* pVar = nullptr;
    const int index = SettingsTree().FindItemA("BatchList");
    if (index < 0 || !SettingsTree().GetItemI(index, &pVar) || !pVar)
        return nullptr;
    return pVar->GetList();
}

// Borrowed pointers to the definitions in the queue; the vector owns none of them. Items without
// batch data are skipped, so a position here need not equal the queue index.
std::vector<CBatchDef*> BatchDefs(CVarList& queue)
{
    std::vector<CBatchDef*> defs;
    for (int i = 0; i < queue.nItems(); ++i)
    {
        void* pData = nullptr;
        if (queue.GetItemDataI(i, VarID_BatchDef, &pData) && pData)
            defs.push_back(static_cast<CBatchDef*>(pData));
    }
    return defs;
}

// A command that ends after loading a batch file takes its entries back out
// of the queue, so that a later run does not pick them up unchecked.
void DropLoadedEntries(int firstLoaded)
{
    // Deleting from the end keeps the remaining indexes valid. With 2 entries before the load and
    // 5 after it, items 4, 3 and 2 go and the first two stay. A negative firstLoaded deletes
    // nothing.
    if (CVarList* queue = BatchQueue())
        while (queue->nItems() > firstLoaded && firstLoaded >= 0)
            queue->DeleteItemI(queue->nItems() - 1);
}

// The relative output folder inside the chosen one; empty when it would
// lead outside it.
std::string OutputFolderInside(const std::string& chosen, std::string relative)
{
    // Where the backslash is no path separator, "maps\a" would count as one folder name and "..\a"
    // would slip past the ".." test below.
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const fs::path base = fs::path(chosen).lexically_normal();
    const fs::path joined = (base / relative).lexically_normal();
    // The comparison works on the path text, so the folder need not exist yet. With "/out" chosen,
    // "maps/../a" becomes "/out/a" and is accepted as "a", while "../a" becomes "/a", gives "../a"
    // and is refused.
    const fs::path rel = joined.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..")
        return {};
    std::string result = joined.string();
    // A relative path such as "maps/" keeps its trailing slash through normalization; it is cut
    // here, but a bare root "/" is left whole.
    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

// An empty path counts as a cancel, so callers can rely on a non-empty folder after true.
bool ChooseFolder(CMainFrame& frame, const std::string& start, std::string& chosen)
{
    return ProgramWindows().ChooseFolder(frame, start, chosen) && !chosen.empty();
}

// Output folders of a RUN file: relative or missing ones are put inside a
// folder the user chooses. False when the command ends.
bool SettleOutputFolders(CMainFrame& frame, const std::vector<CBatchDef*>& defs)
{
    bool needFolder = false;
    std::string start;
    for (CBatchDef* def : defs)
    {
        // One relative or missing folder is enough to ask. The last absolute folder found becomes
        // the starting point of the folder dialog.
        if (def->OutputDir.empty() || !IsAbsolutePath(def->OutputDir))
            needFolder = true;
        else
            start = def->OutputDir;
        // Missing root names are filled in before the early return below, so they are set even
        // when no folder has to be chosen.
        if (def->RootName.empty() && !def->MapDefinition.empty())
            def->RootName = FileCmd_BatchRootName(def->MapDefinition);
    }
    if (!needFolder)
        return true;
    if (platform::MessageBox("The output path of one or more batch definitions was not specified in the RUN file, or "
                             "was a relative path. Please specify the absolute output path.",
                             platform::MB_ICONWARNING | platform::MB_OKCANCEL) != platform::IDOK)
        return false;
    std::string chosen;
    if (!ChooseFolder(frame, start, chosen))
        return false;
    // New folders are collected first and assigned only after all of them passed. A refused path
    // therefore leaves every OutputDir as it was.
    std::vector<std::pair<CBatchDef*, std::string>> folders;
    for (CBatchDef* def : defs)
    {
        if (def->OutputDir.empty())
            folders.emplace_back(def, chosen);
        else if (!IsAbsolutePath(def->OutputDir))
        {
            const std::string inside = OutputFolderInside(chosen, def->OutputDir);
            if (inside.empty())
            {
                ShowNotification("Error: the output path '" + def->OutputDir + "' of a batch definition leads outside '" +
                                     chosen + "'.",
                                 platform::MB_ICONERROR);
                return false;
            }
            folders.emplace_back(def, inside);
        }
    }
    for (auto& [def, folder] : folders)
        def->OutputDir = folder;
    return true;
}

// A script named by a batch file runs only when the user agrees.
void ConfirmCompletionScripts(const std::vector<CBatchDef*>& defs)
{
    for (CBatchDef* def : defs)
    {
        if (def->CompletionScript.empty())
            continue;
        // Any answer but yes clears the script in the queued definition itself; the batch still
        // runs, without it.
        if (ShowQuery("The batch definition '" + def->MapDefinition + "' runs this script when it is done:\r\n\r\n" +
                          def->CompletionScript + "\r\n\r\nRun the script?",
                      platform::MB_ICONWARNING | platform::MB_YESNO, platform::IDNO) == platform::IDYES)
            continue;
        WriteLogStr("OnFileRunBatch - the completion script '" + def->CompletionScript + "' will not run");
        def->CompletionScript.clear();
    }
}

} // namespace

// Returns the group only when its contents may be discarded. Null means there is no group or view,
// the user cancelled, or the save did not succeed. Callers may use frame.GetView() unchecked after
// a non-null result.
CMapGroup* FileCmd_GroupToReplace(CMainFrame& frame, const char* log)
{
    WriteLogStr(log);
    CMapGroup* group = MapGroupOrNull();
    if (!group || !frame.GetView() ||
        !FileCmd_SaveChangesFirst(*group, [&frame] { return FileCmd_SaveGroup(&frame); }))
        return nullptr;
    return group;
}

bool FileCmd_SaveChangesFirst(CMapGroup& group, const std::function<bool()>& save)
{
    if (!group.IsModified())
        return true;
    const int answer = QuerySaveChanges();
    if (answer == platform::IDCANCEL)
        return false;
    // Answering no lets the command go on without saving. After yes, the result of save() decides,
    // so a failed or cancelled save also stops the command and the changes stay in memory.
    return answer != platform::IDYES || save();
}

bool FileCmd_CheckGroupFormatsBeforeSave()
{
    WriteLogStr("CMainFrame::CheckGroupFormatsBeforeSave - Checking project formats");
    CMapGroup* group = MapGroupOrNull();
    return group && group->CheckGroupFormats();
}

// The file name up to its first dot, so "maps/island.def.xml" gives "island". A name without a
// dot, or starting with one, gives an empty string.
std::string FileCmd_BatchRootName(const std::string& mapDefinition)
{
    const std::string name = GetFileName(mapDefinition);
    const size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(0, dot);
}

bool CProgramWindows::ChooseFolder(CMainFrame& frame, const std::string& startDir, std::string& chosen)
{
    return BrowseForFolder(&frame, startDir, chosen);
}

// True only when the save went through. FileCmd_GroupToReplace relies on this before maps are
// discarded, so every cancel or failure on the way has to return false.
bool FileCmd_SaveGroup(CMainFrame* pFrame)
{
    WriteLogStr("CMainFrame::OnFileSaveGroup");
    CMapGroup* group = MapGroupOrNull();
    if (!group || !SaveWhileBusyAllowed(*group))
        return false;
    // A format problem opens the preferences and ends this save; the user has to start it again
    // after changing the settings.
    if (!FileCmd_CheckGroupFormatsBeforeSave())
    {
        if (pFrame)
            OnFilePreferences(*pFrame);
        return false;
    }
    if (!group->HasProjectPath())
        return group->SaveGroupAsDialog();
    // Any last extension other than .proj comes here, not just .mgf. The project file is written
    // under its new name before the maps are saved, and a failure there stops the whole save.
    if (!IsCurrentProjectFormat(group->GetProjectPath()))
    {
        if (ShowQuery("M4TR no longer supports the .mgf file format.\r\nUpdate to .proj format?", platform::MB_OKCANCEL,
                      platform::IDOK) != platform::IDOK)
            return false;
        if (!group->SetProjectPath((group->GetProjectBasePath() + ".proj").c_str()) || !group->SaveProjectFile())
            return false;
    }
    // The forced save is offered only for an unmodified group with the setting switched on.
    // Declining does not end the command: it falls through to the ordinary SaveAll(false).
    if (!group->IsModified() && GetAppBoolOrStore("Local.File.AllowForceSave", false) &&
        ShowQuery("None of the maps have been modified since last saved.\r\nSave anyway?",
                  platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDCANCEL) == platform::IDOK)
        return group->SaveAll(true);
    if (!group->SaveAll(false))
        return false;
    WriteLogStr("CMainFrame::OnFileSaveGroup - done!");
    return true;
}

void FileCmd_OnSaveGroup(CMainFrame& frame)
{
    FileCmd_SaveGroup(&frame);
}

void FileCmd_OnSaveAs(CMainFrame& frame)
{
    WriteLogStr("OnFileSaveAs (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    // The key reaches this command also while a calculation runs.
    if (!group || !SaveWhileBusyAllowed(*group))
        return;
    if (!FileCmd_CheckGroupFormatsBeforeSave())
    {
        OnFilePreferences(frame);
        return;
    }
    (void)group->SaveGroupAsDialog(); // cancelled by the user or reported inside
}

void FileCmd_OnSaveProjectFile(CMainFrame&)
{
    WriteLogStr("OnFileSaveProjectFile (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    if (!group)
        return;
    // A known project path is written without asking; the dialog is only for a project that has
    // none yet.
    if (group->HasProjectPath())
    {
        group->SaveProjectFile();
        return;
    }
    std::string path;
    if (!ProjectShell().FileDialogCaptioned("Save project file as...", false, "proj", "",
                                            "M4TR project files (*.proj)|*.proj|", path) ||
        path.empty())
        return;
    // "island" becomes "island.proj"; a name typed with an extension is kept as it is.
    if (GetFileExt(path).empty())
        path += ".proj";
    if (group->SetProjectPath(path.c_str()))
        group->SaveProjectFile();
}

void FileCmd_OnLoadAll(CMainFrame& frame)
{
    CMapGroup* group = FileCmd_GroupToReplace(frame, "OnFileLoadAll (CMainFrame)");
    if (!group)
        return;
    group->LoadAll();
    frame.GetView()->RedrawMap(true);
}

void FileCmd_OnCloseProject(CMainFrame& frame)
{
    CMapGroup* group = FileCmd_GroupToReplace(frame, "OnFileCloseProject (CMainFrame)");
    if (!group)
        return;
    // FileCmd_GroupToReplace has already refused a missing view, so only the document needs a null
    // check. The redraw comes last, once the group has been emptied.
    CM4TRView* view = frame.GetView();
    if (CM4TRDoc* doc = frame.GetDocument())
        doc->NewDocument();
    group->FreeGroup(true);
    view->RedrawMap(true);
}

void FileCmd_OnRunBatch(CMainFrame& frame)
{
    WriteLogStr("OnFileRunBatch (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    if (!group)
        return;
    std::string path;
    if (!ProjectShell().FileDialog(true, "", "",
                                   "Supported file types|*.run;*.def;*.def.xml|Batch files (*.run)|*.run|"
                                   "XML map definitions (*.def.xml)|*.def.xml|",
                                   path) ||
        path.empty())
        return;
    // The count before loading marks where the new entries start, so that DropLoadedEntries can
    // remove just those. No queue yet counts as 0.
    const CVarList* before = BatchQueue();
    const int firstLoaded = before ? before->nItems() : 0;
    {
        // The reasons go in the box too: in the event log alone nobody sees them.
        CReportCollector reports;
        // The collector lives only in this block, so the ReportError calls further down are
        // outside its scope.
        if (!LoadBatchFile(path))
        {
            std::string text = "Error loading '" + path + "'";
            for (const std::string& report : reports.Texts())
                text += "\r\n\r\n" + report;
            ShowNotification(text, platform::MB_ICONERROR);
            return;
        }
    }
    CVarList* queue = BatchQueue();
    if (!queue)
    {
        ReportError("No batches defined");
        return;
    }
    if (queue->nItems() == 0)
    {
        ReportError("No batches found in queue");
        return;
    }
    // This covers the whole queue, including entries that were waiting before this file was
    // loaded, so the questions below can concern those too.
    const std::vector<CBatchDef*> defs = BatchDefs(*queue);
    // Only RUN files have their output folders and root names settled; definitions loaded from
    // other file types keep what they contain.
    if (EqualNoCase(GetFileExt(path), "run") && !SettleOutputFolders(frame, defs))
    {
        DropLoadedEntries(firstLoaded);
        return;
    }
    // Scripts are asked about only after the folders are settled, so a command cancelled there
    // does not bother the user with them. It must stay ahead of Begin, since the answers change
    // the queued definitions.
    ConfirmCompletionScripts(defs);
    group->Calc().Begin(CALC_RUNBATCHQUEUE);
}

CmdUi UpdateFileLoadGroup(const CFrameState& s)
{
    return Enabled(s.Ready && !s.Busy && s.AnyMapSaved);
}

// Unlike the neighbouring rules this one ignores Busy: FileCmd_SaveGroup asks the user itself when
// a calculation is running.
CmdUi UpdateFileSaveGroup(const CFrameState& s)
{
    return Enabled(s.Ready && s.ProjectOpen);
}

CmdUi UpdateFileSaveRename(const CFrameState& s)
{
    return Enabled(s.Ready && s.ProjectOpen && !s.Busy);
}

CmdUi UpdateFileSaveMGF(const CFrameState& s)
{
    return Enabled(s.Ready && s.ProjectOpen && !s.Busy);
}

CmdUi UpdateFileCloseGroup(const CFrameState& s)
{
    return Enabled(s.Ready && s.ProjectOpen && !s.Busy);
}

CmdUi UpdateCalcRunBatch(const CFrameState& s)
{
    return Enabled(s.Ready && !s.Busy);
}

// Stops at the first map with the saved flag; a missing or empty map list gives false.
bool FileCmd_AnyMapSaved()
{
    CVarList* maps = nullptr;
    if (!GetMapList(&maps) || !maps)
        return false;
    for (int i = 0; i < maps->nItems(); ++i)
    {
        void* pData = nullptr;
        if (maps->GetItemDataI(i, VarID_map, &pData) && pData &&
            static_cast<CMapWrap*>(pData)->GetMapFlag(MAPFLAG_SAVED))
            return true;
    }
    return false;
}
