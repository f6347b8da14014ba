/*
 * Carries out the Edit menu's commands and decides how its entries look. The commands call plug-in
 * functions by name or act on the current view, and those that could collide with a calculation
 * first ask whether the project is busy. The update rules read nothing but the CFrameState
 * snapshot, which EditCmd_AddState must have filled beforehand. It stores plain facts about the
 * view at once, but leaves clipboard and undo questions as callbacks, so that a plug-in is called
 * when a rule really needs the answer.
 */
#include "ui/frame/EditCommands.h"

#include <cstdint>
#include <string>

#include "app/UndoWrappers.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "ui/frame/MainFrame.h"
#include "ui/view/M4TRView.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
constexpr const char* kUndoFn = "M4TRio_Backup.Undo";
constexpr const char* kRestoreFn = "M4TRio_Backup.Restore";
constexpr const char* kClearFn = "M4TRio_Backup.ClearRecords";
constexpr const char* kAutoFlagFn = "M4TRio_Backup.GetAutoBackupFlag";

// An empty name and a failed lookup both give null, so callers have one case to handle.
CMapWrap* ShownMap(CM4TRView& view)
{
    const std::string name = view.GetShownMapName();
    CMapWrap* map = nullptr;
    return !name.empty() && GetMap(name.c_str(), &map) ? map : nullptr;
}

void CallClipboard(const char* function)
{
    IQelFunc* fn = FN_GetQelFunc(function);
    if (!fn)
    {
        ReportError("Error: Copy/Paste plugin not available!");
        return;
    }
    fn->CallFunction(nullptr, nullptr);
}

// Returns void so that a command can refuse and leave in one statement, as in "return
// Refuse(...)".
void Refuse(const char* text)
{
    ShowNotification(text, platform::MB_ICONERROR);
}

// Calls a backup function that makes a restore point; a missing one is told.
void CallBackupUI(const char* function, const char* missing)
{
    IQelFunc* fn = FN_GetQelFunc(function);
    if (!fn)
        return Refuse(missing);
    fn->CallFunction(nullptr, nullptr);
}

// Asks the plug-in for its clipboard map through a return variable that starts as a null handle.
// The type is checked again after the call, before the handle is read, and a null handle means
// that no map is held. Each failure on the way also counts as no map.
bool ClipboardHoldsMap()
{
    IQelFunc* fn = FN_GetQelFunc("UI.Clipboard.GetClipboardMap");
    if (!fn)
        return false;
    CVar rval;
    CVar* handle = nullptr;
    if (!rval.Create(VarID_hvar, "rval") || !rval.SetValue(&handle) || !fn->CallFunction(nullptr, &rval))
        return false;
    return rval.IsType(VarID_hvar) && rval.GetValue(&handle) && handle;
}

// The name of undo record index; empty when it cannot be had.
std::string UndoRecordName(int index)
{
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.GetRecordName");
    if (!fn)
        return {};
    CVar args;
    const int32_t i = index;
    // The function takes a list with one integer named "index". The order of the tests matters:
    // the list exists once Create has succeeded, and AddValue needs the list.
    if (!args.Create(VarID_varlist, "args") || !args.GetList() || !args.GetList()->AddValue(VarID_int, "index", &i))
        return {};
    CVar rval;
    std::string name;
    // The return variable is set to an empty string before the call, and its type is checked again
    // afterwards, before the text is read.
    if (!rval.Create(VarID_string, "rval") || !rval.SetValue(&name) || !fn->CallFunction(&args, &rval) ||
        !rval.IsType(VarID_string) || !rval.GetValue(&name))
        return {};
    return name;
}

// A snapshot without this callback counts as having no records.
int RecordCount(const CFrameState& s)
{
    return s.UndoRecordCount ? s.UndoRecordCount() : 0;
}

bool AutoBackupOn(const CFrameState& s)
{
    return s.AutoBackupOn && s.AutoBackupOn();
}

// Paste and Paste as new layer: the view shows a layer and the clipboard
// holds a map. Left alone while the program shuts down.
CmdUi PasteRule(const char* name, const CFrameState& s)
{
    // The clipboard question stands last in the chain, so the plug-in is not called when a simpler
    // condition already disables the entry.
    return NotifyOnException(name, [&] {
        if (s.ShuttingDown)
            return CmdUi{};
        return Enabled(s.HasProject && !s.Busy && s.ShownMapInitialised && s.ClipboardHasMap && s.ClipboardHasMap());
    });
}
} // namespace

void EditCmd_OnCopy(CMainFrame&)
{
    CallClipboard("UI.Clipboard.Copy");
}

void EditCmd_OnPaste(CMainFrame&)
{
    CallClipboard("UI.Clipboard.Paste");
}

void EditCmd_OnPasteAsNewLayer(CMainFrame&)
{
    CallClipboard("UI.Clipboard.PasteToNewLayerUI");
}

void EditCmd_OnSelectAll(CMainFrame& frame)
{
    CM4TRView* view = frame.GetView();
    CMapWrap* map = view ? ShownMap(*view) : nullptr;
    // The corners are zero-based and inclusive: a map 512 wide and 256 high is selected from 0, 0
    // to 511, 255. A map that is not initialised is left out. The view needs no test of its own,
    // since a map was found through it.
    if (map && map->IsInitialised())
        view->SetSelArea(0, 0, map->GetWidth() - 1, map->GetHeight() - 1);
}

void EditCmd_OnClearSelection(CMainFrame& frame)
{
    if (CM4TRView* view = frame.GetView())
        view->ClearSelArea();
}

void EditCmd_OnBackupActiveMap(CMainFrame& frame)
{
    // The checks go from the view to its map to the project, because each needs the one before or
    // gives the more exact message. The map's own busy flag and the project's calculation are
    // separate reasons to refuse.
    NotifyOnException("CMainFrame::OnEditBackupactivemap", [&] {
        CM4TRView* view = frame.GetView();
        if (!view)
            return Refuse("Backup failed: cannot get view handle.");
        CMapWrap* map = ShownMap(*view);
        if (!map)
            return Refuse("Backup failed: cannot get active map.");
        if (map->GetBusyFlag())
            return Refuse("Backup failed: active map is busy.");
        CMapGroup* group = MapGroupOrNull();
        if (!group)
            return Refuse("Backup failed: cannot get project.");
        if (group->Calc().IsBusy())
            return Refuse("Backup failed: project is busy.");
        // A selection made on another layer does not narrow this one's backup.
        std::string selMap;
        // The name is compared when the view reports a selection, and letter case is ignored. With
        // a selection on one layer while another is shown, the whole shown layer is backed up.
        if (view->GetSelAreaMapName(selMap) && EqualNoCase(selMap, map->GetName()))
            CallBackupUI("M4TRio_Backup.BackupSelAreaUI", "Backup failed: cannot get backup function (sel area).");
        else
            CallBackupUI("M4TRio_Backup.BackupActiveMapUI", "Backup failed: cannot get backup function (active map).");
    });
}

namespace
{
// Runs an undo step on an idle project; "<what> failed: ..." refuses it
// otherwise.
void RunOnIdleProject(const char* op, const std::string& what, void (*step)())
{
    // The project is checked when the command runs, not when the menu was drawn, as a calculation
    // may have started in between. The step is a plain function pointer, so the lambdas passed in
    // cannot capture anything. With "Undo" a refusal reads "Undo failed: project is busy."
    NotifyOnException(op,
                      [&what, step]
                      {
                          CMapGroup* group = MapGroupOrNull();
                          if (!group)
                              return Refuse((what + " failed: cannot get project.").c_str());
                          if (group->Calc().IsBusy())
                              return Refuse((what + " failed: project is busy.").c_str());
                          step();
                      });
}
} // namespace

void EditCmd_OnUndo(CMainFrame&)
{
    RunOnIdleProject("CMainFrame::OnEditUndo", "Undo", [] { M4TRundo_Undo(); });
}

void EditCmd_OnRestore(CMainFrame&)
{
    RunOnIdleProject("CMainFrame::OnEditRestore", "Restore", [] { M4TRundo_Restore(); });
}

void EditCmd_OnEnableUndo(CMainFrame&)
{
    // Works as a switch on the flag's present value. Turning undo off happens at once; turning it
    // on needs a confirmation, and any answer but OK leaves the flag as it was. Success is
    // reported after the setter has confirmed it.
    NotifyOnException("CMainFrame::OnEditEnableundo", [] {
        if (M4TRundo_GetAutoBackupFlag())
        {
            if (M4TRundo_SetAutoBackupFlag(false))
                ShowNotification("Undo is disabled.", platform::MB_ICONINFORMATION);
            else
                Refuse("Error: cannot disable undo.");
            return;
        }
        if (ShowQuery("Enable automatic backup/undo points for calculations and map brushes/tools?\r\n\r\n(this option "
                      "will make calculations slower, but will allow you to undo any changes they make.)",
                      platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDOK) != platform::IDOK)
            return;
        if (M4TRundo_SetAutoBackupFlag(true))
            ShowNotification("Undo is enabled.", platform::MB_ICONINFORMATION);
        else
            Refuse("Error: cannot enable undo.");
    });
}

void EditCmd_OnClearUndoHistory(CMainFrame&)
{
    NotifyOnException("CMainFrame::OnEditClearundohistory", [] { M4TRundo_ClearRecords(); });
}

CmdUi UpdateEditCopy(const CFrameState& s)
{
    // Offered without asking the plug-in: without one Copy only logs.
    if (s.ShuttingDown)
        return CmdUi{};
    return Enabled(s.HasProject && !s.Busy && s.HasSelection && s.ShownMapInitialised);
}

CmdUi UpdateEditPaste(const CFrameState& s)
{
    return PasteRule("CMainFrame::OnUpdateEditPaste", s);
}

CmdUi UpdateEditPasteAsNewLayer(const CFrameState& s)
{
    return PasteRule("CMainFrame::OnUpdateEditPasteAsNewLayer", s);
}

CmdUi UpdateEditSelectall(const CFrameState& s)
{
    return Enabled(s.ShownMapInitialised);
}

CmdUi UpdateEditClearselection(const CFrameState& s)
{
    return Enabled(s.HasSelection);
}

// EditCmd_AddState fills in ShownMap when there is a view, no calculation runs and the map was
// found, so an empty name covers all three cases.
CmdUi UpdateEditBackupactivemap(const CFrameState& s)
{
    return Enabled(!s.ShownMap.empty() && !s.ShownMapBusy && s.FunctionExists("M4TRio_Backup.BackupActiveMap") &&
                   s.FunctionExists("M4TRio_Backup.BackupSelArea") && s.HasProject && !s.Busy);
}

CmdUi UpdateEditRestore(const CFrameState& s)
{
    return NotifyOnException("CMainFrame::OnUpdateEditRestore", [&] {
        // UndoRecordFlags is a callback that may be unset, so it is tested before the loop calls
        // it.
        if (!s.HasProject || s.Busy || !s.FunctionExists(kRestoreFn) || !s.UndoRecordFlags)
            return Enabled(false);
        // Automatic undo points are not restore points.
        const int n = RecordCount(s);
        // One record with bit 2 set is enough and ends the search: flags of 3 give 3 & 2 = 2 and
        // enable the entry, flags of 1 give 0 and the search goes on.
        for (int i = 0; i < n; ++i)
            if (s.UndoRecordFlags(i) & 2u)
                return Enabled(true);
        return Enabled(false);
    });
}

CmdUi UpdateEditUndo(const CFrameState& s)
{
    return NotifyOnException("CMainFrame::OnUpdateEditUndo", [&] {
        // Starts as disabled with the plain text. Each later return gives its own reason in the
        // entry's text, while a missing project or a running calculation keeps the plain one.
        CmdUi ui{CmdTri::Off, CmdTri::Untouched, std::string("Undo\tCTRL+Z")};
        if (!s.HasProject || s.Busy)
            return ui;
        if (!s.FunctionExists(kUndoFn))
        {
            ui.Text = "Undo error (missing M4TRio_Backup)";
            return ui;
        }
        if (!AutoBackupOn(s))
        {
            ui.Text = "Undo is disabled\t CTRL+Z";
            return ui;
        }
        const int n = RecordCount(s);
        if (n == 0)
        {
            ui.Text = "Nothing to undo\t CTRL+Z";
            return ui;
        }
        ui.Enable = CmdTri::On;
        // The last record is the one named: with 3 records, index 2 is asked for. A name of
        // "Smooth" gives "Undo (Smooth)", and an empty name keeps the plain text.
        const std::string name = n > 0 && s.UndoRecordName ? s.UndoRecordName(n - 1) : std::string();
        if (!name.empty())
            ui.Text = "Undo (" + name + ")\tCTRL+Z";
        return ui;
    });
}

CmdUi UpdateEnableUndo(const CFrameState& s)
{
    return NotifyOnException("CMainFrame::OnUpdateEnableUndo", [&] {
        // The entry stays enabled in every case, so that the user can still choose it. Without the
        // flag function the check mark is left untouched.
        CmdUi ui{CmdTri::On, CmdTri::Untouched, std::nullopt};
        if (s.FunctionExists(kAutoFlagFn))
            ui.Check = Tri(AutoBackupOn(s));
        return ui;
    });
}

CmdUi UpdateEditClearundohistory(const CFrameState& s)
{
    return NotifyOnException("CMainFrame::OnUpdateEditClearundohistory", [&] {
        // A missing clear function counts as zero records, so the entry is disabled and reads
        // "Clear undo history (0)".
        const int n = s.FunctionExists(kClearFn) ? RecordCount(s) : 0;
        return CmdUi{Tri(n > 0), CmdTri::Untouched, "Clear undo history (" + std::to_string(n) + ")"};
    });
}

// s.Busy must be set before this call, because it decides whether the shown map is looked up.
// Without a view, the view, map and selection fields keep the values they came with, while the
// callbacks are set either way.
void EditCmd_AddState(CFrameState& s, CM4TRView* view)
{
    if (view)
    {
        s.HasView = true;
        s.ImageDrapeShown = view->IsImageDrapeShown();
        // The shown map is looked up in the project's map list, which a
        // running calculation may be changing.
        if (CMapWrap* map = s.Busy ? nullptr : ShownMap(*view))
        {
            s.ShownMap = map->GetName();
            s.ShownMapInitialised = map->IsInitialised();
            s.ShownMapBusy = map->GetBusyFlag();
        }
        std::string selMap;
        s.HasSelection = view->GetSelAreaMapName(selMap);
        // The name is taken over when the view reports a selection, and emptied otherwise.
        s.SelectionMap = s.HasSelection ? selMap : std::string();
    }
    // The function is stored here, not called; PasteRule calls it later.
    s.ClipboardHasMap = &ClipboardHoldsMap;
    s.UndoRecordCount = &M4TRundo_nRecords;
    // The wrapper reports a missing function; a rule only asks what is there.
    s.AutoBackupOn = [] { return FN_QelFuncExists(kAutoFlagFn) && M4TRundo_GetAutoBackupFlag(); };
    // Without the flags function each record gives 0, so the Restore rule finds no restore point.
    // Like the other callbacks here it captures nothing, so it does not depend on the view passed
    // in.
    s.UndoRecordFlags = [](int index) {
        return FN_QelFuncExists("M4TRio_Backup.GetRecordFlags") ? M4TRundo_GetRecordFlags(index) : 0u;
    };
    s.UndoRecordName = &UndoRecordName;
}
