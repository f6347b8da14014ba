/*
 * Carries out the main window's commands on the layers of the current project: create, show,
 * close, reload, save, import, resize and crop. Layers are known by name and looked up with GetMap
 * when needed; the commands for the shown layer pass its name to the per-layer operations, and the
 * saving list uses the same save operation. Questions go through the dialog interfaces of
 * ProgramWindows, so the commands hold no window code of their own. Where an undo backup is made,
 * it comes after the questions and before the layer changes. The update rules judge from
 * CFrameState alone, so handlers test the layers again.
 */
#include "ui/frame/LayerCommands.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include <wx/filedlg.h>
#include <wx/utils.h>

#include "app/CallByName.h"
#include "app/UndoWrappers.h"
#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/PathUtils.h"
#include "base/WndUnits.h"
#include "calc/steps/QueuedOps.h"
#include "host/CFileConfigTileFormat.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "project/KeptMap.h"
#include "project/ProjectFileUtil.h"
#include "ui/frame/CommandDialogRules.h"
#include "ui/frame/CommandDialogs.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/ModalExchange.h"
#include "ui/program/ProgramWindows.h"
#include "ui/program/ProgramSeams.h"
#include "ui/view/CMapCoords_dlg.h"
#include "ui/view/M4TRView.h"
#include "vars/CComboSelector.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/dialogs/CSelectVarDlg.h"

namespace
{
// LayerCmd_OnViewShowmap needs all three functions to toggle the plug-in's window. The IsShown
// name also serves the update rule, and the import name below is likewise shared by its handler
// and its rule, so each pair asks about the same function.
constexpr const char* kShowWnd = "UI.ShowMapLayer.ShowWnd";
constexpr const char* kHideWnd = "UI.ShowMapLayer.HideWnd";
constexpr const char* kIsShown = "UI.ShowMapLayer.IsShown";
constexpr const char* kImportCustom = "UI.ImportMap.ImportCustomMapUI";
// The heightfield and design-map resize commands take over their layers.
constexpr int kCmdResizeHF = 331;
constexpr int kCmdResizeDM = 261;

// --- The program's dialogs ---------------------------------------------------------

class CProgramLayerDialogs final : public ILayerDialogs
{
  public:
    bool ChooseLayers(CMainFrame& frame, const char* caller, const std::string& caption,
                      const std::vector<std::string>& entries, std::vector<bool>& selected) override
    {
        // The list window's size is stored per DPI value, so the value read here is used for both
        // loading and storing it.
        const int dpi = M4TRfns::GetWndDPIOrDefault(caller);
        CSelectVarDlg dlg(&frame);
        dlg.Caption = caption;
        dlg.MultiSelect = true;
        GetWndSetting(WNDCLASS_DIALOGS, dpi, "MapSel.cx", VarID_int, &dlg.Width, true, false);
        GetWndSetting(WNDCLASS_DIALOGS, dpi, "MapSel.cy", VarID_int, &dlg.Height, true, false);
        // A selected list shorter than the entries is allowed; the entries beyond its end start
        // unmarked.
        for (size_t i = 0; i < entries.size(); ++i)
            dlg.AddItem(entries[i].c_str(), i < selected.size() && selected[i]);
        const bool ok = dlg.DoModal() == platform::IDOK;
        // The size is stored after OK and after Cancel alike, hence before the answer is looked
        // at.
        SetWndSetting(WNDCLASS_DIALOGS, dpi, "MapSel.cx", VarID_int, &dlg.Width);
        SetWndSetting(WNDCLASS_DIALOGS, dpi, "MapSel.cy", VarID_int, &dlg.Height);
        if (!ok)
            return false;
        // The marks are replaced only after OK, and then have exactly one element per entry, so
        // the caller can use one index for both lists. After Cancel the caller's marks are
        // untouched.
        selected.assign(entries.size(), false);
        for (size_t i = 0; i < entries.size(); ++i)
            selected[i] = dlg.IsItemSelected(static_cast<int>(i));
        return true;
    }

    bool ChooseOption(const std::string& title, const std::vector<std::string>& options, const std::string& current,
                      std::string& chosen) override
    {
        CComboSelector selector;
        for (const std::string& option : options)
            if (selector.AddOptionA(option) < 0)
                return false;
        selector.SetTitle(title.c_str());
        selector.SetCurSelA(current.c_str());
        if (!selector.DoDialog())
            return false;
        // The first option marked as selected is the answer. When no marked option can be read,
        // the selector's current text is taken instead, and an empty text counts as no choice.
        for (int i = 0; i < selector.nOptions(); ++i)
            if (selector.GetSelI(i) && selector.GetOption(i, chosen))
                return true;
        return selector.GetCurSelA(chosen) && !chosen.empty();
    }

    bool AskMapArea(CMainFrame& frame, CMapWrap& map, const std::string& caption, int& x1, int& x2, int& y1,
                    int& y2) override
    {
        CMapCoords_dlg dlg(&frame);
        dlg.AttachMap(&map);
        dlg.Caption = caption;
        // AskModal supplies the copy operation, so each dialog field is paired with its variable
        // in one place. The pairs go X1, X2, Y1, Y2, the order that SelectedAreaOrWhole returns.
        return AskModal(dlg,
                        [&](auto copy)
                        {
                            copy(dlg.X1, x1);
                            copy(dlg.X2, x2);
                            copy(dlg.Y1, y1);
                            copy(dlg.Y2, y2);
                        });
    }

    bool AskFile(CMainFrame& frame, bool open, const std::string& /*defaultExt*/, const std::string& filter,
                 const std::string& title, std::string& path) override
    {
        // The stored filters end with a bar; the toolkit wants none there.
        std::string wildcard = filter;
        // For example, "text file (*.txt)|*.txt|" becomes "text file (*.txt)|*.txt". Left in
        // place, the last bar would begin another filter entry with no pattern. An empty filter is
        // passed on as it is.
        if (!wildcard.empty() && wildcard.back() == '|')
            wildcard.pop_back();
        // The dialog itself insists on an existing file when opening and asks before an existing
        // file is overwritten when saving, so the commands need no such checks.
        const long style = open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        wxFileDialog dlg(&frame, wxString::FromUTF8(title), wxString::FromUTF8(ProgramFileDialogFolder()), wxString(),
                         wxString::FromUTF8(wildcard), style);
        if (dlg.ShowModal() != wxID_OK)
            return false;
        path = dlg.GetPath().utf8_string();
        return !path.empty();
    }

    void OpenFile(const std::string& path) override
    {
        if (!wxLaunchDefaultApplication(wxString::FromUTF8(path)))
            ReportError("CMainFrame::OnCalcTextureList error:\r\n - cannot open '" + path + "'");
    }
};

CProgramLayerDialogs& ProgramDialogs()
{
    // Built on the first call and kept until the program ends, so the reference that LayerDialogs
    // hands out stays valid between commands.
    static CProgramLayerDialogs dialogs;
    return dialogs;
}

// --- Helpers ----------------------------------------------------------------------------

// The long name of a standard layer, else its name.
std::string LabelOf(const std::string& name)
{
    std::string label;
    return TranslateMapName(name, true, label) && !label.empty() ? label : name;
}

// The project's layers in list order.
std::vector<std::string> LayerNames()
{
    // The names are copied out, so a caller can walk through them while it frees or reloads
    // layers. Without a map list the result is empty, and the commands then have nothing to offer.
    std::vector<std::string> names;
    CVarList* pList = nullptr;
    if (!GetMapList(&pList) || !pList)
        return names;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pVar = nullptr;
        if (pList->GetItemI(i, &pVar) && pVar && !pVar->GetName().empty())
            names.push_back(pVar->GetName());
    }
    return names;
}

// The name of the layer the view shows; empty when none.
std::string ShownLayer(CMainFrame& frame)
{
    std::string name;
    // The name is cleared on failure, so callers can rely on an empty string meaning that no layer
    // is shown, whatever the view did with the argument.
    if (CM4TRView* view = frame.GetView(); !view || !view->GetActiveMapName(name))
        name.clear();
    return name;
}

// A layer that holds work the project has not saved: changed since its last
// save, or never saved.
bool HoldsUnsavedWork(CMapWrap& map)
{
    // An uninitialised layer has nothing to lose and does not count. A new layer with neither flag
    // set does count, because it has no saved version; a saved layer counts only once it is
    // modified.
    return map.IsInitialised() && (map.GetMapFlag(MAPFLAG_MODIFIED) || !map.GetMapFlag(MAPFLAG_SAVED));
}

void RedrawView(CMainFrame& frame)
{
    if (CM4TRView* view = frame.GetView())
        view->RedrawMap(true);
}

// One entry of a layer selection list.
struct LayerEntry
{
    // The key for GetMap. Text is only for display and may carry a star, so it must not be used to
    // look the layer up.
    std::string Name;
    std::string Text;
    bool Selected = false;
};

// Shows the list when it has entries; the chosen entries in list order.
bool ChooseFromList(CMainFrame& frame, const char* caller, const std::string& caption,
                    const std::vector<LayerEntry>& entries, std::vector<std::string>& chosen)
{
    // Cleared first, so a false result never leaves names of an earlier choice behind. False means
    // that there was nothing to offer or that the user cancelled; OK with no entry marked gives
    // true and an empty list.
    chosen.clear();
    if (entries.empty())
        return false;
    std::vector<std::string> texts;
    std::vector<bool> selected;
    for (const LayerEntry& entry : entries)
    {
        texts.push_back(entry.Text);
        selected.push_back(entry.Selected);
    }
    if (!ProgramWindows().LayerDialogs().ChooseLayers(frame, caller, caption, texts, selected))
        return false;
    // Both sizes bound the loop, since the marks come back from an interface whose implementation
    // may have changed their number.
    for (size_t i = 0; i < entries.size() && i < selected.size(); ++i)
        if (selected[i])
            chosen.push_back(entries[i].Name);
    return true;
}

// The shown layer with the project for the commands on it; null when one of
// them is missing or the layer may not be changed now (not initialised,
// busy, or a calculation runs).
CMapWrap* ChangeableShownLayer(CMainFrame& frame, CMapGroup*& group, std::string& name)
{
    // Group and name are filled in even when the result is null, so callers must go by the
    // returned pointer. It is tested before any dialog opens.
    group = MapGroupOrNull();
    name = ShownLayer(frame);
    CMapWrap* map = nullptr;
    if (!group || name.empty() || !GetMap(name.c_str(), &map) || !map)
        return nullptr;
    // Besides the layer's own busy flag the project's calculation is tested, because resize and
    // crop hand their work to the same project.
    if (!map->IsInitialised() || map->GetBusyFlag() || group->Calc().IsBusy())
        return nullptr;
    return map;
}

template <typename Pred>
bool AnyLayer(const CFrameState& s, Pred pred)
{
    // Stops at the first match; a project without layers gives false, which disables the commands
    // that need one.
    for (const auto& [name, map] : s.Layers)
        if (pred(map))
            return true;
    return false;
}

bool Idle(const CFrameState& s)
{
    return s.Ready && !s.Busy;
}
} // namespace

ILayerDialogs& CProgramWindows::LayerDialogs()
{
    return ProgramDialogs();
}

// --- Per-layer operations ------------------------------------------------------------

bool LayerCmd_CloseLayer(CMainFrame& frame, const std::string& name, bool confirm)
{
    WriteLogStr("OnFileClose(" + name + ") (CMainFrame)");
    CMapWrap* map = nullptr;
    if (!GetMap(name.c_str(), &map) || !map)
        return false;
    if (map->GetBusyFlag())
    {
        ShowNotification("Cannot close map: map is busy", platform::MB_ICONWARNING);
        return false;
    }
    // Noted before the layer is freed: only then does it tell whether the view was showing this
    // layer and has to be redrawn.
    const bool wasShown = ShownLayer(frame) == name;
    // A layer without a saved version has no file to ask about, so it keeps this value. For a
    // saved one, Yes below gives true, No gives false and frees the layer only, and Cancel leaves
    // everything as it is.
    bool dropLink = true;
    if (map->GetMapFlag(MAPFLAG_SAVED))
    {
        // Either answer below frees the layer: changes since its save would
        // be lost without a word.
        if (confirm && map->IsInitialised() && map->GetMapFlag(MAPFLAG_MODIFIED) &&
            ShowQuery("The map layer '" + name + "' has changes that are not saved.\nClose it anyway?",
                      platform::MB_ICONQUESTION | platform::MB_YESNO, platform::IDNO) != platform::IDYES)
            return false;
        // This question is asked even when confirm is false. That argument covers only the warning
        // about unsaved changes and, for a layer never saved, the plain "Really?".
        const int answer = ShowQuery("Do you wish to remove the saved version\nof this map from the project also?",
                                     platform::MB_ICONQUESTION | platform::MB_YESNOCANCEL, platform::IDYES);
        if (answer == platform::IDCANCEL)
            return false;
        dropLink = answer == platform::IDYES;
    }
    else if (confirm && platform::MessageBox("Really?", platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
        return false;
    // On failure the view is not redrawn, and ReportFailure's result is returned as this method's
    // own.
    if (!map->FreeMap(dropLink))
        return ReportFailure("CMainFrame::OnFileClose", "cannot free map '" + name + "'");
    if (wasShown)
        RedrawView(frame);
    return true;
}

void LayerCmd_ReloadLayer(CMainFrame& frame, const std::string& name, bool confirm)
{
    WriteLogStr("OnFileLoadMap(" + name + ") (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    CMapWrap* map = nullptr;
    if (!group || !frame.GetView() || !GetMap(name.c_str(), &map) || !map)
        return;
    if (map->GetBusyFlag())
    {
        ShowNotification("Cannot reload map: map is busy", platform::MB_ICONWARNING);
        return;
    }
    // The layer may be idle while the project still calculates, and the calculation could be using
    // it, so both are tested, each with its own message.
    if (group->Calc().IsBusy())
    {
        ShowNotification("Cannot reload map: project is busy", platform::MB_ICONWARNING);
        return;
    }
    // Only a ready layer that is still valid is worth a question. One that is invalidated or not
    // ready is reloaded at once, as there is no good content to give up.
    if (confirm && map->GetMapFlag(MAPFLAG_READY) && !map->GetMapFlag(MAPFLAG_INVALID) &&
        ShowQuery("Revert to saved version?", platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDOK) !=
            platform::IDOK)
        return;
    // After a failed load the saved version can't be relied on. Clearing the flag takes the layer
    // out of the reload list and makes HoldsUnsavedWork count it while it is initialised.
    if (!group->AutoLoadMap(name.c_str()))
        map->SetMapFlag(MAPFLAG_SAVED, false);
    else if (ShownLayer(frame) == name)
        RedrawView(frame);
}

void LayerCmd_SaveLayer(CMainFrame& frame, const std::string& name)
{
    WriteLogStr("OnFileSaveMap(" + name + ") (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    CMapWrap* map = nullptr;
    if (!group || !GetMap(name.c_str(), &map) || !map)
        return;
    if (map->GetBusyFlag())
    {
        ShowNotification("Cannot save map: map is busy", platform::MB_ICONWARNING);
        return;
    }
    // The format is settled before the user is asked anything, so a layer without one ends here
    // with a report and no needless question.
    CVar* pFormatVar = GetActiveFormat(name.c_str(), map->GetMapType());
    if (!pFormatVar)
    {
        ReportError("CMainFrame::OnFileSaveMap error:\r\n - cannot get active file format");
        return;
    }
    const CFileConfig* pFormat = FileConfigOf(pFormatVar);
    if (!pFormat)
    {
        ReportError("CMainFrame::OnFileSaveMap error:\r\n - cannot get active file config data");
        return;
    }
    // Answering No also clears the saved flag: the file on disk no longer stands for this layer,
    // and the closing list will warn about it.
    if (map->GetMapFlag(MAPFLAG_INVALID) &&
        platform::MessageBox("The map layer '" + name + "' has been invalidated.\nSave anyway?",
                             platform::MB_ICONQUESTION | platform::MB_YESNO) != platform::IDYES)
    {
        map->SetMapFlag(MAPFLAG_SAVED, false);
        return;
    }
    // With a project path the file's place follows from the project, and a mosaic takes this way
    // too. Only a plain layer of a project that has no path yet needs the file dialog below.
    if (group->HasProjectPath() || map->IsMosaic())
    {
        group->AutoSaveMap(name.c_str());
        return;
    }
    const std::string& ext = pFormat->FileExt;
    // A format named "PNG image" with the ending "png" gives "PNG image (*.png)|*.png|". The
    // closing bar is the stored form, which the file dialog strips.
    const std::string filter = pFormat->FullName + " (*." + ext + ")|*." + ext + "|";
    std::string path;
    if (!ProgramWindows().LayerDialogs().AskFile(frame, false, "*." + ext, filter, "Save map layer as...", path))
        return;
    // The extension is the format's ending, so dots in the chosen name stay.
    const std::string chosenExt = prjfile::MapFileExt(path, name.c_str(), map->GetMapType());
    group->SaveMapFile(path.c_str(), name.c_str(), chosenExt.c_str(), true);
}

LayerArea SelectedAreaOrWhole(CM4TRView& view, const CMapWrap& map, const std::string& name)
{
    // A selection on another layer is ignored; the names are compared without regard to case. The
    // order is x1, x2, y1, y2 and both ends belong to the area, so a whole layer of 512 by 256
    // gives 0, 511, 0, 255.
    if (std::string selMap; view.GetSelAreaMapName(selMap) && strcasecmp(selMap.c_str(), name.c_str()) == 0)
    {
        const rect32 sel = view.GetSelArea();
        return {sel.x1, sel.x2, sel.y1, sel.y2};
    }
    return {0, map.GetWidth() - 1, 0, map.GetHeight() - 1};
}

// --- Commands ---------------------------------------------------------------------------

void LayerCmd_OnFileNewmaplayer(CMainFrame& frame)
{
    const char* const caller = "CMainFrame::OnFileNewmaplayer";
    WriteLogStr("OnFileNewmaplayer (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    if (!group)
        return;
    NewMapLayerAnswer answer;
    if (!ProgramWindows().CommandDialogs().AskNewMapLayer(answer))
        return;
    // The name becomes a folder and file names of the project and is quoted
    // in restore scripts.
    if (!NewLayer_IsValidName(answer.Name))
    {
        ReportFailure(caller, "the layer name '" + answer.Name +
                                  "' must be a plain name (no folders, quotes, \"..\" or control characters)");
        return;
    }
    // Every question comes before anything changes, so that a refusal
    // leaves the project as it was.
    CMapWrap* existing = nullptr;
    // The question is left out when the dialog has already obtained the agreement, and when the
    // name belongs to a layer that is not initialised and so holds nothing to replace.
    if (!answer.OverwriteAgreed && GetMap(answer.Name.c_str(), &existing) && existing && existing->IsInitialised() &&
        ShowQuery("The map layer '" + answer.Name + "' exists already.\nReplace it with a new empty layer?",
                  platform::MB_ICONQUESTION | platform::MB_YESNO, platform::IDNO) != platform::IDYES)
        return;
    // Held for the rest of the method, because InitMosaic below is given only the bare pointer. It
    // stays null for a plain layer, which needs no file format here.
    std::shared_ptr<CFileConfigTileFormat> format;
    if (answer.Mosaic)
    {
        // A mosaic is stored in a folder below the project's, so the project needs a path first.
        // When there is none, the user is made to save the project, and a refusal ends the command
        // with nothing changed.
        if (!group->HasProjectPath() && !group->DemandSaveGroup())
            return;
        format = CFileConfigTileFormat::FromVar(
            GetFormatByExt(answer.Name.c_str(), answer.MapType, answer.FileFormat.c_str()));
        if (!format)
        {
            ReportError("CMainFrame::OnFileNewmaplayer error:\r\n - cannot retireve format");
            return;
        }
    }
    CMapWrap* map = nullptr;
    if (!GetOrCreateMap(answer.Name.c_str(), &map) || !map)
    {
        ReportError("CMainFrame::OnFileNewmaplayer error:\r\n - cannot create map");
        return;
    }
    // The backup is made while the former layer is still in place; after Keep below there would be
    // nothing left under this name to back up.
    M4TRundo_AutoBackup(answer.Name.c_str(), ("new layer '" + answer.Name + "'").c_str(), 0,
                              M4TRundo_ShowMapScript(answer.Name));
    // The layer it replaces is kept aside until the new one exists.
    CKeptMap former;
    if (!former.Keep(answer.Name, true))
    {
        ReportFailure(caller, "cannot free the layer it replaces");
        return;
    }
    if (answer.Mosaic)
    {
        const std::string folder = group->GetProjectFolder();
        // With the folder "/work", the project "Isle" and the layer "TX" this gives
        // "/work/TX/Isle_TX". The folder "/work/TX" is created before InitMosaic receives the
        // path.
        const std::string path = folder + "/" + answer.Name + "/" + group->GetProjectName() + "_" + answer.Name;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(folder) / answer.Name, ec);
        if (!map->InitMosaic(answer.Width, answer.Height, answer.TileSize, answer.MapType, answer.Name.c_str(), path,
                             format.get(), 1.0f, group->ProjectWrapFlag, true))
        {
            ReportError("CMainFrame::OnFileNewmaplayer error:\r\n - cannot initialise mosaic");
            (void)former.Restore(); // Restore reports its own failure
            return;
        }
    }
    else if (!map->InitMap(answer.Width, answer.Height, answer.MapType, 1.0f, group->ProjectWrapFlag))
    {
        ReportError("CMainFrame::OnFileNewmaplayer error:\r\n - cannot initialise map");
        (void)former.Restore(); // Restore reports its own failure
        return;
    }
    // From here on the former layer can't come back. That is why Drop follows the initialisation,
    // whose failures above still restore it.
    if (!former.Drop())
    {
        (void)former.Restore(); // both report their own failures
        return;
    }
    // Set last, once the layer is complete: the lists for showing and exporting leave out layers
    // without this flag. The scales are fixed afterwards because the new layer was initialised
    // with the plain scale 1.0.
    map->SetMapFlag(MAPFLAG_READY, true);
    group->FixMapScales();
    if (CM4TRView* view = frame.GetView())
        view->ShowMap(answer.Name, true, false);
}

void LayerCmd_OnFileCloseActiveMap(CMainFrame& frame)
{
    if (!frame.GetView() || !MapGroupOrNull())
        return;
    // The shown layer is closed with confirmation on, so unsaved work is asked about.
    if (const std::string name = ShownLayer(frame); !name.empty())
        LayerCmd_CloseLayer(frame, name, true);
}

void LayerCmd_OnFileLoadActive(CMainFrame& frame)
{
    if (!frame.GetView() || !MapGroupOrNull())
        return;
    if (const std::string name = ShownLayer(frame); !name.empty())
        LayerCmd_ReloadLayer(frame, name, true);
}

void LayerCmd_OnSaveSaveactivemap(CMainFrame& frame)
{
    if (!frame.GetView() || !MapGroupOrNull())
        return;
    if (const std::string name = ShownLayer(frame); !name.empty())
        LayerCmd_SaveLayer(frame, name);
}

void LayerCmd_OnCloseClosemap(CMainFrame& frame)
{
    // Noted before any layer is freed; it marks the entry in the list and decides at the end
    // whether the view needs a redraw.
    const std::string shown = ShownLayer(frame);
    std::vector<LayerEntry> entries;
    for (const std::string& name : LayerNames())
        if (CMapWrap* map = nullptr; GetMap(name.c_str(), &map) && map && map->IsInitialised())
            entries.push_back({name, LabelOf(name), name == shown});
    std::vector<std::string> chosen;
    if (!ChooseFromList(frame, "CMainFrame::OnCloseClosemap", "Select layers to close", entries, chosen))
        return;
    // Closing frees the layers: unsaved work is named and confirmed first.
    std::string unsaved;
    // Only the chosen layers are examined, so unsaved work in layers that stay open raises no
    // question. One warning names them all, and refusing it closes none of them.
    for (const std::string& name : chosen)
        if (CMapWrap* map = nullptr; GetMap(name.c_str(), &map) && map && HoldsUnsavedWork(*map))
            unsaved += "\r\n" + LabelOf(name);
    if (!unsaved.empty() &&
        ShowQuery("The following map layers hold changes that are not saved:\r\n" + unsaved +
                      "\r\n\r\nClose them anyway?",
                  platform::MB_ICONQUESTION | platform::MB_YESNO, platform::IDNO) != platform::IDYES)
        return;
    // The layers are looked up again by name. They are freed with false, the value that the answer
    // No gives in LayerCmd_CloseLayer, so this command never asks about removing saved versions.
    for (const std::string& name : chosen)
        if (CMapWrap* map = nullptr; GetMap(name.c_str(), &map) && map)
            map->FreeMap(false);
    CMapWrap* shownMap = nullptr;
    // The view is redrawn only when the layer it showed is gone or no longer initialised; closing
    // other layers leaves the picture as it is.
    if (!shown.empty() && (!GetMap(shown.c_str(), &shownMap) || !shownMap || !shownMap->IsInitialised()))
        RedrawView(frame);
}

void LayerCmd_OnFileLoadMap(CMainFrame& frame)
{
    CMapGroup* group = MapGroupOrNull();
    if (!group)
        return;
    if (group->Calc().IsBusy())
    {
        ShowNotification("Cannot reload layers: project is busy", platform::MB_ICONWARNING);
        return;
    }
    const std::string shown = ShownLayer(frame);
    std::vector<LayerEntry> entries;
    for (const std::string& name : LayerNames())
    {
        CMapWrap* map = nullptr;
        // Only a layer with a saved version can be read back, and mosaics are left out. Being
        // initialised is not required, so a layer that was closed with its saved version kept can
        // be loaded again here.
        if (!GetMap(name.c_str(), &map) || !map || !map->GetMapFlag(MAPFLAG_SAVED) || map->IsMosaic())
            continue;
        // Layers that differ from their file or were invalidated get a star and start out marked.
        // The shown layer starts marked too, but without a star unless one of these applies to it.
        const bool marked = map->GetMapFlag(MAPFLAG_MODIFIED) || map->GetMapFlag(MAPFLAG_INVALID);
        entries.push_back({name, LabelOf(name) + (marked ? "*" : ""), marked || name == shown});
    }
    std::vector<std::string> chosen;
    if (!ChooseFromList(frame, "CMainFrame::OnFileLoadMap", "Select layers to re-load", entries, chosen))
        return;
    for (const std::string& name : chosen)
    {
        CMapWrap* map = nullptr;
        if (!GetMap(name.c_str(), &map) || !map)
            continue;
        // Tested again after the dialog. One busy layer ends the whole run: those before it in the
        // list have been reloaded, those after it are left alone.
        if (map->GetBusyFlag())
        {
            ShowNotification("Cannot reload layer '" + name + "'; map is busy", platform::MB_ICONWARNING);
            return;
        }
        if (!group->AutoLoadMap(name.c_str()))
            map->SetMapFlag(MAPFLAG_SAVED, false);
    }
    RedrawView(frame);
}

void LayerCmd_OnSaveSavemap(CMainFrame& frame)
{
    const std::string shown = ShownLayer(frame);
    std::vector<LayerEntry> entries;
    for (const std::string& name : LayerNames())
    {
        CMapWrap* map = nullptr;
        if (!GetMap(name.c_str(), &map) || !map || !map->IsInitialised() || map->GetBusyFlag())
            continue;
        // Here the star means work to save: modified or never saved. The reload list uses the star
        // for modified or invalidated layers instead, so the same layer can be starred in one list
        // and not in the other.
        const bool marked = map->GetMapFlag(MAPFLAG_MODIFIED) || !map->GetMapFlag(MAPFLAG_SAVED);
        entries.push_back({name, LabelOf(name) + (marked ? "*" : ""), marked || name == shown});
    }
    std::vector<std::string> chosen;
    if (!ChooseFromList(frame, "CMainFrame::OnSaveSavemap", "Select layers to save", entries, chosen))
        return;
    // Each layer goes through the full save operation with its own questions, so a project without
    // a path asks for a file name per plain layer. Refusing one does not stop the rest.
    for (const std::string& name : chosen)
        LayerCmd_SaveLayer(frame, name);
}

void LayerCmd_OnFileImportTexturemap(CMainFrame& frame)
{
    WriteLogStr("OnFileImportTexturemap (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    CM4TRView* view = frame.GetView();
    if (!group || !view)
        return;
    if (group->Calc().IsBusy())
    {
        ShowNotification("Error: calcuation is in progress", platform::MB_ICONERROR);
        return;
    }
    CMapWrap* tx = nullptr;
    if (!GetMap("TX", &tx) || !tx)
    {
        ShowNotification("Error: cannot get texture map", platform::MB_ICONERROR);
        return;
    }
    if (tx->GetBusyFlag())
    {
        ShowNotification("Error: map is busy", platform::MB_ICONERROR);
        return;
    }
    // The group is set up before the format list and the loader are used, as a project may still
    // be uninitialised at this point.
    if (!group->IsInit())
        group->InitGroup();
    CVarList* formats = nullptr;
    if (!GetFormatListData("TX", MAPTYPE_RGB, &formats) || !formats)
    {
        ReportError("CMainFrame::OnImportTexturemap error:\r\n - cannot get format list for texture map");
        return;
    }
    if (tx->IsInitialised() &&
        ShowQuery("Overwrite existing texture?", platform::MB_ICONQUESTION | platform::MB_OKCANCEL, platform::IDOK) !=
            platform::IDOK)
        return;
    // For the endings png and tga the first entry becomes "Supported formats|*.png;*.tga;*.mmf|",
    // followed by one entry per format and the mosaic's own. The combined entry comes first so
    // that the dialog opens with all of them visible.
    std::string all = "Supported formats|";
    std::string each;
    for (CVar* pVar : GetFormatsForFiles("TX", MAPTYPE_RGB))
    {
        const CFileConfig* pFormat = FileConfigOf(pVar);
        if (!pFormat)
            continue;
        all += "*." + pFormat->FileExt + ";";
        each += pFormat->FullName + " (*." + pFormat->FileExt + ")|*." + pFormat->FileExt + "|";
    }
    const std::string filter = all + "*.mmf|" + each + "Mosaic map (*.mmf)|*.mmf|";
    std::string path;
    if (!ProgramWindows().LayerDialogs().AskFile(frame, true, std::string(), filter, "Import texture map", path))
        return;
    // Made after the last question and before TX is touched, so cancelling the file dialog leaves
    // no undo step behind.
    M4TRundo_AutoBackup("TX", "Import TX", 0, M4TRundo_ShowMapScript("TX"));

    // The file is read into a map of its own first: the texture in place
    // goes only once the new one has loaded.
    const bool mosaic = strcasecmp(GetFileExt(path).c_str(), "mmf") == 0;
    bool loaded = false;
    if (mosaic)
    {
        // The trial load only proves that the mosaic can be read. It is freed before TX opens the
        // same file, so the two never hold it at once.
        CMapWrap trial;
        if (trial.LoadMosaic(path))
        {
            trial.FreeMap(true);
            loaded = tx->FreeMap(true) && tx->LoadMosaic(path);
        }
    }
    else
    {
        CMapWrap loadedMap;
        CVar* pFormatVar = GetFormatByExt("TX", MAPTYPE_RGB, GetFileExt(path).c_str());
        // The order of the tests matters: TX is freed last, once the file has been read into a map
        // that is initialised. A file that fails to load leaves the present texture untouched.
        if (group->LoadMapFile2(&loadedMap, path.c_str(), MAPTYPE_RGB, pFormatVar, false, true) &&
            loadedMap.IsInitialised() && tx->FreeMap(true))
        {
            // TX is given the size of the loaded map, then takes over its pixels by a swap. The
            // full copy is made only when the swap is refused; it needs memory for both images at
            // the same time.
            loaded = tx->InitMap(loadedMap.GetWidth(), loadedMap.GetHeight(), MAPTYPE_RGB, 1.0f, group->ProjectWrapFlag) &&
                     (tx->SwapRamPixels(loadedMap) || tx->CopyMap(&loadedMap));
            // A TX that was set up but not filled is freed again, so no layer with undefined
            // content stays in the project.
            if (!loaded)
                tx->FreeMap(true);
        }
    }
    if (!loaded)
    {
        WriteLogStr("CMainFrame::OnImportTexturemap error:\r\n - load failed");
        return;
    }
    tx->SetMapFlag(MAPFLAG_READY, true);
    view->ShowMap("TX", true, false);
}

void LayerCmd_OnFileImportCustom(CMainFrame&)
{
    // Null when no plug-in supplies the function. The command then ends silently; its update rule
    // has already disabled the menu item in that case.
    IQelFunc* fn = FN_GetQelFunc(kImportCustom);
    if (!fn)
        return;
    NotifyOnException("CMainFrame::OnFileImportCustom", [&] {
        CVar rval;
        bool result = false;
        // The return value gets its type and a first value before the call, so that the function
        // has a place to write its result. The result itself is not used.
        if (rval.Create(VarID_bool, "rval") && rval.SetValue(&result))
            fn->CallFunction(nullptr, &rval);
    });
}

void LayerCmd_OnViewShowmap(CMainFrame& frame)
{
    IQelFunc* show = FN_GetQelFunc(kShowWnd);
    IQelFunc* hide = FN_GetQelFunc(kHideWnd);
    IQelFunc* isShown = FN_GetQelFunc(kIsShown);
    // With the plug-in present the command toggles its window. If one function is missing, the
    // state can't be read or the call fails, it goes on to the selection list below instead.
    if (show && hide && isShown)
    {
        bool shown = false;
        if (FN_CallForBool(*isShown, shown) && (shown ? hide : show)->CallFunction(nullptr, nullptr))
            return;
    }
    CM4TRView* view = frame.GetView();
    if (!view)
        return;
    std::vector<std::string> options;
    // Leads from the label the user picks back to the layer's name. Labels must be unique for
    // that: when two layers share one, emplace keeps the first in list order and the second is not
    // offered.
    std::map<std::string, std::string> nameOf;
    for (const std::string& name : LayerNames())
    {
        if (!GetMapFlag(name.c_str(), MAPFLAG_READY))
            continue;
        const std::string label = LabelOf(name);
        if (nameOf.emplace(label, name).second)
            options.push_back(label);
    }
    if (options.empty())
        return;
    // The shown layer is offered first.
    const std::string shown = ShownLayer(frame);
    std::string chosen;
    if (!ProgramWindows().LayerDialogs().ChooseOption("Select map to show", options, shown.empty() ? "" : LabelOf(shown), chosen))
        return;
    // An answer that is not one of the offered labels is ignored, and the view stays as it is.
    if (const auto it = nameOf.find(chosen); it != nameOf.end())
        view->ShowMap(it->second, true, false);
}

void LayerCmd_OnCalcActiveResize(CMainFrame& frame)
{
    WriteLogStr("OnCalcActiveResize (CMainFrame)");
    CMapGroup* group = nullptr;
    std::string name;
    CMapWrap* map = ChangeableShownLayer(frame, group, name);
    if (!map)
        return;
    // These two layers are handed to their own resize commands by number: 331 for HF and 261 for
    // DM. The method returns either way, so they never reach the plain resampling below.
    if (name == "HF" || name == "DM")
    {
        const int command = name == "HF" ? kCmdResizeHF : kCmdResizeDM;
        if (!frame.RunCommand(command))
            WriteLogStr("CMainFrame::OnCalcActiveResize - the resize command of '" + name + "' is not available");
        return;
    }
    // Starts with the present size, so the dialog's answer is defined from the outset. A width or
    // height of zero or less is treated like a cancelled dialog.
    ResizeMapAnswer answer{map->GetWidth(), map->GetHeight()};
    if (!ProgramWindows().CommandDialogs().AskResizeMap(map->GetWidth(), map->GetHeight(), answer) ||
        answer.NewWidth <= 0 || answer.NewHeight <= 0)
        return;
    M4TRundo_AutoBackup(name.c_str(), ("Resize " + name).c_str(), 1, M4TRundo_ShowMapScript(name));
    // The layer is both source and target, so it is resampled in place; the backup above holds the
    // old size.
    if (!MapGroup_ResampleThreaded(*group, map, map, answer.NewWidth, answer.NewHeight, -1.0f, true))
        ReportError("CMainFrame::OnCalcActiveResize error:\r\n - Resampling failed");
}

void LayerCmd_OnCalcActiveCrop(CMainFrame& frame)
{
    WriteLogStr("OnCalcActiveCrop (CMainFrame)");
    CMapGroup* group = nullptr;
    std::string name;
    CMapWrap* map = ChangeableShownLayer(frame, group, name);
    CM4TRView* view = frame.GetView();
    if (!map || !view)
        return;
    // These start as the selection on this layer or, without one, the whole layer, and the dialog
    // may change them before the crop.
    auto [x1, x2, y1, y2] = SelectedAreaOrWhole(*view, *map, name);
    if (!ProgramWindows().LayerDialogs().AskMapArea(frame, *map, "Crop map layer", x1, x2, y1, y2))
        return;
    // A selection would no longer fit after the crop. Cropping x from 100 to 199 leaves a layer
    // 100 wide, numbered 0 to 99, and the old corners would lie outside it.
    view->ClearSelArea();
    M4TRundo_AutoBackup(name.c_str(), ("Crop " + name).c_str(), 1, M4TRundo_ShowMapScript(name));
    // The layer is cropped in place. The result tells only whether the work was queued, so the
    // layer may still have its old size when this returns.
    if (!MapGroup_CropThreaded(*group, map, map, x1, x2, y1, y2))
        ReportError("CMainFrame::OnCalcActiveCrop error:\r\n - cannot queue the crop");
}

void LayerCmd_OnCalcTextureList(CMainFrame& frame)
{
    WriteLogStr("OnCalcTextureList (CMainFrame)");
    CMapGroup* group = MapGroupOrNull();
    if (!group)
        return;
    std::string path;
    if (!ProgramWindows().LayerDialogs().AskFile(frame, false, "*.txt", "text file (*.txt)|*.txt|", "Export texture list", path))
        return;
    // The file is opened for the user only after a successful export, so a failed one does not
    // bring up an old file of the same name.
    if (group->ExportTextureCodex(path.c_str()))
        ProgramWindows().LayerDialogs().OpenFile(path);
}

// --- Update rules ------------------------------------------------------------------------

CmdUi UpdateLayerCmd_Newmaplayer(const CFrameState& s)
{
    if (!s.HasProject)
        return {};
    return Enabled(Idle(s) && s.ProjectOpen);
}

CmdUi UpdateLayerCmd_CloseActiveMap(const CFrameState& s)
{
    const CMapState* shown = s.ShownLayer();
    return Enabled(Idle(s) && shown && shown->Initialised && !shown->Busy);
}

CmdUi UpdateLayerCmd_CloseClosemap(const CFrameState& s)
{
    return Enabled(Idle(s) && AnyLayer(s, [](const CMapState& m) { return m.Initialised; }));
}

CmdUi UpdateLayerCmd_LoadActive(const CFrameState& s)
{
    const CMapState* shown = s.ShownLayer();
    // Asks for a saved version and not for an initialised layer, so a layer whose data is not in
    // memory can still be read back. Mosaics are excluded, as in the reload list.
    return Enabled(Idle(s) && shown && shown->Saved && !shown->Mosaic && !shown->Busy);
}

CmdUi UpdateLayerCmd_LoadMap(const CFrameState& s)
{
    return Enabled(Idle(s) && AnyLayer(s, [](const CMapState& m) { return m.Saved && !m.Mosaic; }));
}

CmdUi UpdateLayerCmd_SaveActivemap(const CFrameState& s)
{
    // Saving needs the same state as closing: an idle project and a shown layer that is
    // initialised and not busy. A change to the closing rule therefore changes this one too.
    return UpdateLayerCmd_CloseActiveMap(s);
}

CmdUi UpdateLayerCmd_SaveSavemap(const CFrameState& s)
{
    return Enabled(Idle(s) && AnyLayer(s, [](const CMapState& m) { return m.Ready && !m.Mosaic; }));
}

CmdUi UpdateLayerCmd_ImportTexturemap(const CFrameState& s)
{
    return Enabled(Idle(s));
}

CmdUi UpdateLayerCmd_ImportCustom(const CFrameState& s)
{
    return Enabled(s.FunctionExists(kImportCustom) && Idle(s));
}

CmdUi UpdateLayerCmd_Showmap(const CFrameState& s)
{
    // The layer window plug-in's item toggles its window.
    if (s.FunctionExists(kIsShown))
        return EnabledChecked(true, s.CallResult(kIsShown));
    // Without the plug-in the command opens the selection list, which needs an idle project. With
    // it the item above stays enabled even during a calculation, since only a window is toggled.
    return Enabled(Idle(s));
}

CmdUi UpdateLayerCmd_ActiveResize(const CFrameState& s)
{
    const CMapState* shown = s.ShownLayer();
    return Enabled(!s.ShuttingDown && Idle(s) && shown && shown->Initialised && !shown->Busy);
}

CmdUi UpdateLayerCmd_TextureList(const CFrameState& s)
{
    // The rule depends on the AM layer alone, whichever layer is shown: it must exist, be
    // initialised and not be busy.
    const auto am = s.Layers.find("AM");
    if (am == s.Layers.end())
        return {};
    return Enabled(Idle(s) && am->second.Initialised && !am->second.Busy);
}
