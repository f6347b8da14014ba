/*
 * Collects the settings for exporting one map and, on Commit, writes them as arguments of a
 * function call added to the main block. The pane object holds the values and its dialog mirrors
 * them: Exchange moves values between controls and pane, and RefreshControls then adjusts what
 * depends on them. AttachMap has to run before the pane is shown, because the format list, the map
 * type and the starting size come from it. OnNext completes the file name and passes the size on
 * to the mosaic pane, whose own choices Commit reads later. The flag m_Writing tells the dialog's
 * own writes from the user's typing.
 */
#include "ui/wizard/panes/CWizardPane_Export.h"

#include <iterator>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/SafeNames.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectShell.h"
#include "ui/wizard/CWizardDlg.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_Mosaic.h"
#include "ui/wizard/panes/ImportExportRules.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "vars/CFileConfig.h"
#include "vars/dialogs/CVarListTree_dlg.h"

using namespace platform::gui;

namespace
{
// The handlers and Exchange find controls by these ids, so an id here has to match the enum of the
// dialog class. The labels share IDC_STATIC because no code addresses them.
const DlgControl kControls[] = {
    {CWizardPaneDlg_Export::IDC_MOSAIC, DlgCtl::CheckBox, "Split map into tiles (mosaic map)", 8, 6, 194, 10},
    {IDC_STATIC, DlgCtl::Static, "File format", 8, 24, 50, 8},
    {CWizardPaneDlg_Export::IDC_FORMAT, DlgCtl::ComboList, nullptr, 60, 22, 94, 14},
    {CWizardPaneDlg_Export::IDC_OPTIONS, DlgCtl::PushButton, "Options...", 158, 21, 44, 14},
    {IDC_STATIC, DlgCtl::Static, "File name", 8, 44, 50, 8},
    {CWizardPaneDlg_Export::IDC_FILENAME, DlgCtl::Edit, nullptr, 60, 42, 118, 12, DS_BORDER},
    {CWizardPaneDlg_Export::IDC_BROWSE, DlgCtl::PushButton, "...", 182, 41, 20, 14},
    {CWizardPaneDlg_Export::IDC_RESIZE, DlgCtl::CheckBox, "Re-size for export", 8, 66, 120, 10},
    {IDC_STATIC, DlgCtl::Static, "Width", 20, 84, 36, 8},
    {CWizardPaneDlg_Export::IDC_WIDTH, DlgCtl::Edit, nullptr, 60, 82, 50, 12, DS_BORDER | DS_CENTRE},
    {IDC_STATIC, DlgCtl::Static, "Height", 20, 102, 36, 8},
    {CWizardPaneDlg_Export::IDC_HEIGHT, DlgCtl::Edit, nullptr, 60, 100, 50, 12, DS_BORDER | DS_CENTRE},
    {CWizardPaneDlg_Export::IDC_LOCK, DlgCtl::CheckBox, "Lock aspect ratio", 120, 92, 82, 10},
};
// std::size keeps the control count in step when a row is added to the table above.
const DlgTemplate kTemplate{"", 210, 135, DF_NONE, kControls, std::size(kControls)};

void Info(const std::string& text)
{
    ShowNotification(text, platform::MB_OK | platform::MB_ICONINFORMATION);
}

bool CommitFail(const std::string& reason)
{
    return ReportFailure("CWizardPane_Export::Commit", reason);
}
} // namespace

CWizardPane_Export::CWizardPane_Export()
{
    InitFromType(VarID_WizardPane_Export);
}

// Hides the dialog here, while the fields that it reaches through its plain m_pPane pointer still
// exist.
CWizardPane_Export::~CWizardPane_Export()
{
    HidePanePlain();
}

// Resets the pane to the given map and rebuilds the format list with copies of the formats that
// can save. A null map gives size 0 x 0 and type 0. The result is true even when no format list is
// found; the pane then has an empty list and GetChosenFormat returns null.
bool CWizardPane_Export::AttachMap(CMapWrap* pMap)
{
    m_pMap = pMap;
    NewWidth = MapWidth = pMap ? pMap->GetWidth() : 0;
    NewHeight = MapHeight = pMap ? pMap->GetHeight() : 0;
    MapType = pMap ? pMap->GetMapType() : 0;
    Mosaic = false;
    FormatList.DeleteAll();
    CVarList* pApp = nullptr;
    const std::string name = pMap ? pMap->GetName() : std::string();
    // A map without a name is looked up with a null name, not with an empty string.
    if (!GetFormatListData(name.empty() ? nullptr : name.c_str(), MapType, &pApp) || !pApp)
        return true;
    int activeAt = -1, defaultAt = -1;
    for (int i = 0; i < pApp->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        const CFileConfig* pFormat = pApp->GetItemI(i, &pItem) ? FileConfigOf(pItem) : nullptr;
        // AddCopy comes last in the condition, so a format is copied only after it has proved
        // readable and able to save.
        if (!pFormat || !(pFormat->Flags & FILECFG_SAVE) || !FormatList.AddCopy(pItem))
            continue;
        // The index counts entries of FormatList, not of pApp, because skipped formats shift the
        // positions: if entry 1 of three cannot save, entry 2 lands at index 1. FormatIndex and
        // the choice box both count this way.
        const int at = FormatList.nItems() - 1;
        if (pFormat->IsActive)
            activeAt = at;
        if (pFormat->Default)
            defaultAt = at;
    }
    // An active format wins over a default one, and among several with the same mark the last
    // wins. With neither, FormatIndex keeps its value, which is 0 in a fresh pane.
    if (activeAt >= 0)
        FormatIndex = activeAt;
    else if (defaultAt >= 0)
        FormatIndex = defaultAt;
    return true;
}

// Returns the pane's own entry, not a copy, so option edits made through it reach the export. Null
// means that the index finds no entry or that the entry holds no file configuration.
CVar* CWizardPane_Export::GetChosenFormat() const
{
    CVar* pVar = nullptr;
    return FormatList.GetItemI(FormatIndex, &pVar) && FileConfigOf(pVar) ? pVar : nullptr;
}

// Mosaic is tested first because FormatIndex keeps its single-file choice while the map is
// exported as a mosaic.
std::string CWizardPane_Export::WantedExtension() const
{
    if (Mosaic)
        return "mmf";
    const CFileConfig* pFormat = FileConfigOf(GetChosenFormat());
    return pFormat ? pFormat->FileExt : "*";
}

// Does nothing while the pane already has a window, so a repeated call does not build a second
// dialog.
void CWizardPane_Export::ShowPane(CWizardDlg* pWizard)
{
    if (HasPaneWnd() || !pWizard)
        return;
    if (!ShowPaneDlg(pWizard, new CWizardPaneDlg_Export(this)))
        return;
    // The mosaic pane comes back when the box is still ticked.
    SetMosaic(Mosaic);
}

// With save true the controls are read into the pane; with false the pane is written out and the
// dependent controls follow. Without a dialog it does nothing and the pane's values stand. The
// cast holds because ShowPane creates no other dialog class for this pane.
void CWizardPane_Export::UpdateData(bool save)
{
    auto* pDlg = static_cast<CWizardPaneDlg_Export*>(m_pPaneDlg);
    if (!pDlg)
        return;
    pDlg->Exchange(save);
    if (!save)
        pDlg->RefreshControls();
}

// Adds or removes the mosaic pane behind this one and fills a newly added one from the map. It can
// be called repeatedly with the same value, as ShowPane and the check box both do.
void CWizardPane_Export::SetMosaic(bool on)
{
    CWizardDlg* pWizard = GetWizard();
    if (!pWizard)
        return;
    if (!on)
    {
        pWizard->KillNextPaneIf(VarID_WizardPane_Mosaic);
        return;
    }
    // When the mosaic pane is already next, the function ends here, so settings made in that pane
    // are not overwritten by the defaults below.
    if (pWizard->IsNextPane(VarID_WizardPane_Mosaic) || !pWizard->AddNextPane(VarID_WizardPane_Mosaic))
        return;
    std::string typeName;
    if (!GetMapTypeName(MapType, true, typeName))
    {
        ReportError("CWizardPane_Export::SetMosaic error:\r\n - cannot get map type name");
        return;
    }
    CWizardPane* pPane = nullptr;
    auto* pMosaic = pWizard->GetPaneByType(VarID_WizardPane_Mosaic, &pPane) ? dynamic_cast<CWizardPane_Mosaic*>(pPane)
                                                                            : nullptr;
    if (!pMosaic)
    {
        ReportError("CWizardPane_Export::SetMosaic error:\r\n - cannot get mosaic pane");
        return;
    }
    pMosaic->HelpPage = WizardPane_HelpPath("m4tr:userguide:io:export:active#splitting_the_map_into_a_mosaic");
    pMosaic->NameEditable = true;
    // A map that is already a mosaic keeps its own tile size; other maps start at 512.
    pMosaic->TileSize = m_pMap && m_pMap->IsMosaic() ? m_pMap->GetMosaicTileSize() : 512;
    pMosaic->MapName = m_pMap ? m_pMap->GetName() : std::string();
    pMosaic->MapTypeName = typeName;
    pMosaic->MapType = MapType;
    pMosaic->NativeFormatsOnly = false;
    // The lookup runs once the fields above are filled. If it fails, the user is warned but the
    // pane stays in the wizard.
    if (!pMosaic->LookupFormatList())
        ShowNotification("There are no mosaic-friendly file formats for this map type.",
                         platform::MB_OK | platform::MB_ICONWARNING);
}

// Hands over the size separately from SetMosaic, since the user can still change width and height
// after ticking the mosaic box. OnNext calls it at the last moment, when the numbers have been
// read from the controls.
bool CWizardPane_Export::PrepareMosaicPane()
{
    CWizardPane* pPane = nullptr;
    auto* pMosaic = GetWizard() && GetWizard()->GetPaneByType(VarID_WizardPane_Mosaic, &pPane)
                        ? dynamic_cast<CWizardPane_Mosaic*>(pPane)
                        : nullptr;
    if (!pMosaic)
    {
        ReportError("CWizardPane_Export::PrepareMosaicPane error:\r\n - cannot get mosaic pane");
        return false;
    }
    pMosaic->MapWidth = NewWidth;
    pMosaic->MapHeight = NewHeight;
    return true;
}

// Returns false when the name is empty, no usable folder is found, the user declines the proposed
// folder, or the mosaic pane cannot be reached. An absolute file name skips the whole folder part.
bool CWizardPane_Export::OnNext()
{
    UpdateData(true);
    if (FileName.empty())
    {
        Info("Please enter a file name");
        return false;
    }
    if (!IsAbsolutePath(FileName))
    {
        CMapGroup* pGroup = MapGroupOrNull();
        const std::string projectPath = pGroup ? pGroup->GetProjectPath() : std::string();
        const bool mapSaved = m_pMap && m_pMap->GetMapFlag(MAPFLAG_SAVED);
        // The result carries the folder and a word for its kind. That word is shown in the
        // question and also decides below whether the folder may be created.
        const ExportFolder folder = ExportDefaultFolder(projectPath, mapSaved, m_pMap ? m_pMap->GetFilePath() : "",
                                                        platform::GetUserProfileDir());
        // A relative folder is refused because the joined name has to be absolute.
        if (!IsAbsolutePath(folder.Path))
        {
            ReportFailure("CWizardPane_Export::OnNext", "cannot find a folder for '" + FileName + "'");
            return false;
        }
        const std::string question = "No folder was given. Do you want the file to be created in the " + folder.Kind +
                                     " folder?\r\n\r\n" + folder.Path + "/";
        if (ShowQuery(question, platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDOK) != platform::IDOK)
            return false;
        // Only the folder of kind "default" is created here, and only after the user has agreed to
        // it.
        if (folder.Kind == "default" && !CreateDir(folder.Path))
        {
            ReportFailure("CWizardPane_Export::OnNext", "cannot create folder '" + folder.Path + "'");
            return false;
        }
        // The folder goes into the name itself: the process's current folder
        // stays as it is.
        FileName = Join(folder.Path, FileName);
        // The full name must go back into the edit box: Commit reads the controls again, and
        // without this write it would replace the joined path with the short name still standing
        // there.
        UpdateData(false);
    }
    if (Mosaic && !PrepareMosaicPane())
        return false;
    return true;
}

// Adds the export call to the main block and fills its arguments by name. The mosaic and
// single-file functions differ in where the format comes from and in the extra MapName and
// TileSize; the four arguments at the end are common to both. The first failure is reported and
// ends the work.
void CWizardPane_Export::Commit()
{
    UpdateData(true);
    COrvelBlock* pMain = nullptr;
    if (!GetMainBlock(&pMain) || !pMain)
    {
        CommitFail("cannot create main");
        return;
    }
    COrvelFunc* pFunc = nullptr;
    if (!pMain->AddFuncCall(Mosaic ? "MemberFunc.map.ExportMosaic_int" : "MemberFunc.map.Export_int", &pFunc) ||
        !pFunc)
    {
        CommitFail("cannot create export function");
        return;
    }
    CVar* pConfigVar = nullptr;
    // The FileConfig argument is itself a list that receives a copy of the chosen format. A
    // failure at any step of this chain leaves pConfig null.
    CVarList* pConfig = pFunc->Args().GetItemI(pFunc->Args().FindItemA("FileConfig"), &pConfigVar) && pConfigVar
                            ? pConfigVar->GetList()
                            : nullptr;
    if (!pConfig)
    {
        CommitFail("cannot retrieve format ptr");
        return;
    }
    if (Mosaic)
    {
        CWizardPane* pPane = nullptr;
        auto* pMosaic = GetWizard() && GetWizard()->GetPaneByType(VarID_WizardPane_Mosaic, &pPane)
                            ? dynamic_cast<CWizardPane_Mosaic*>(pPane)
                            : nullptr;
        if (!pMosaic)
        {
            CommitFail("cannot get mosaic pane");
            return;
        }
        // For a mosaic the format is the one chosen in the mosaic pane; this pane's FormatIndex
        // plays no part.
        CVar* pFormat = pMosaic->GetChosenFormat();
        if (!pFormat || !pConfig->AddCopy(pFormat))
        {
            CommitFail("cannot retrieve mosaic format");
            return;
        }
        // The name becomes the tile files' names beside the master file.
        if (!IsSafeName(pMosaic->MapName))
        {
            CommitFail("the mosaic name '" + pMosaic->MapName + "' is no plain name");
            return;
        }
        const int32_t tileSize = pMosaic->TileSize;
        if (!pFunc->Args().SetItemValueA("MapName", VarID_string, &pMosaic->MapName))
        {
            CommitFail("cannot set MapName member");
            return;
        }
        if (!pFunc->Args().SetItemValueA("TileSize", VarID_int, &tileSize))
        {
            CommitFail("cannot set TileSize member");
            return;
        }
    }
    else
    {
        CVar* pFormat = GetChosenFormat();
        if (!pFormat || !pConfig->AddCopy(pFormat))
        {
            CommitFail("cannot retrieve format");
            return;
        }
    }
    // The argument carries the map's address together with its type, so the map has to outlive the
    // call that uses it.
    const TypePtr map{m_pMap, VarID_map};
    // The chain stops at the first argument that cannot be set. The size is passed whether or not
    // Resize is ticked: AttachMap starts it at the map's own size, and unticking the box restores
    // that.
    if (!pFunc->Args().SetItemValueA("pMap", VarID_typeptr, &map))
        CommitFail("cannot set pMap");
    else if (!pFunc->Args().SetItemValueA("FileName", VarID_string, &FileName))
        CommitFail("cannot set FileName");
    else if (!pFunc->Args().SetItemValueA("nxNew", VarID_int, &NewWidth))
        CommitFail("cannot set nxNew");
    else if (!pFunc->Args().SetItemValueA("nyNew", VarID_int, &NewHeight))
        CommitFail("cannot set nyNew");
}

CWizardPaneDlg_Export::CWizardPaneDlg_Export(CWizardPane_Export* pPane)
    : CWizardPaneDlg(IDD, kTemplate), m_pPane(pPane)
{
}

// Connects the controls to the handlers. The text events of the two size boxes also fire when code
// changes the text, which is why m_Writing exists.
bool CWizardPaneDlg_Export::OnInitDialog()
{
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnMosaicClicked(); }, DlgId(IDC_MOSAIC));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFormatChosen(); }, DlgId(IDC_FORMAT));
    // Focus events do not travel up to the parent window as command events do, so this one is
    // bound to the edit box itself.
    if (wxWindow* pName = GetDlgItem(this, IDC_FILENAME))
        pName->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            // Skipping lets the edit box do its own handling of the lost focus as well.
            e.Skip();
            OnFileNameDone();
        });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOptions(); }, DlgId(IDC_OPTIONS));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, DlgId(IDC_BROWSE));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnResizeClicked(); }, DlgId(IDC_RESIZE));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnLockClicked(); }, DlgId(IDC_LOCK));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSizeEdited(true); }, DlgId(IDC_WIDTH));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSizeEdited(false); }, DlgId(IDC_HEIGHT));
    return true;
}

// The format index is read before the mosaic box, while p.Mosaic still has its earlier value. Say
// FormatIndex is 3 and the mosaic box gets unticked: the choice box still holds its single mosaic
// entry at selection 0, the old Mosaic value blocks the read, and 3 survives for RefreshControls
// to select again.
void CWizardPaneDlg_Export::Exchange(bool save)
{
    CWizardPane_Export& p = *m_pPane;
    // The format list stands for single files: it counts only while the map
    // was not a mosaic.
    if (save && !p.Mosaic)
        if (auto* pFormat = GetDlgItemAs<wxChoice>(this, IDC_FORMAT); pFormat && pFormat->GetSelection() >= 0)
            p.FormatIndex = pFormat->GetSelection();
    // Writing the width raises a text event at once. Without the flag OnSizeEdited would answer it
    // by reading all controls, and those not yet written would put their old contents back into
    // the pane.
    if (!save)
        m_Writing = true;
    wizpanes::ExchangeControls(this,
                               {{IDC_WIDTH, &p.NewWidth},
                                {IDC_HEIGHT, &p.NewHeight},
                                {IDC_FILENAME, &p.FileName},
                                {IDC_RESIZE, &p.Resize},
                                {IDC_MOSAIC, &p.Mosaic},
                                {IDC_LOCK, &p.LockAspect}},
                               save);
    if (!save)
        m_Writing = false;
}

// Derives the state of the controls from the pane, so the pane has to be up to date first. The
// size boxes accept typing only while Resize is on.
void CWizardPaneDlg_Export::RefreshControls()
{
    const CWizardPane_Export& p = *m_pPane;
    for (const int id : {IDC_WIDTH, IDC_HEIGHT})
        if (auto* pEdit = GetDlgItemAs<wxTextCtrl>(this, id))
            pEdit->SetEditable(p.Resize);
    if (!p.Mosaic)
        FillChoiceWithNames(IDC_FORMAT, p.FormatList, p.FormatIndex);
    else if (auto* pFormat = GetDlgItemAs<wxChoice>(this, IDC_FORMAT))
    {
        // For a mosaic the box shows one fixed entry. FormatIndex is left alone, so the earlier
        // format returns when the mosaic is switched off.
        pFormat->Clear();
        pFormat->Append("M4TR mosaic map");
        pFormat->SetSelection(0);
    }
    UpdateOptionsState();
    Refresh();
}

// The button is enabled only for a single-file format whose option list exists and has at least
// one entry.
void CWizardPaneDlg_Export::UpdateOptionsState()
{
    const CFileConfig* pFormat = m_pPane->Mosaic ? nullptr : FileConfigOf(m_pPane->GetChosenFormat());
    CVarList* pOptions = nullptr;
    EnableDlgItem(this, IDC_OPTIONS, pFormat && pFormat->GetOptionList(&pOptions) && pOptions && pOptions->nItems() > 0);
}

// Matches the file name to the current choice and writes the pane to the controls. Typed text not
// yet read into the pane would be lost here, so callers read it first where it may have changed.
// An empty name stays empty instead of becoming a bare extension.
void CWizardPaneDlg_Export::FixExtension()
{
    CWizardPane_Export& p = *m_pPane;
    if (p.FileName.empty())
        return;
    p.FileName = ExportExtensionFix(p.FileName, p.WantedExtension());
    Exchange(false);
}

// The order matters: the tick has to be in the pane before SetMosaic and RefreshControls use it,
// and the extension comes last because it depends on Mosaic.
void CWizardPaneDlg_Export::OnMosaicClicked()
{
    Exchange(true);
    m_pPane->SetMosaic(m_pPane->Mosaic);
    RefreshControls();
    FixExtension();
}

// Only the index is taken over, and only for single files: in mosaic mode selection 0 is the fixed
// entry, not a format.
void CWizardPaneDlg_Export::OnFormatChosen()
{
    auto* pFormat = GetDlgItemAs<wxChoice>(this, IDC_FORMAT);
    if (!m_pPane->Mosaic && pFormat && pFormat->GetSelection() >= 0)
        m_pPane->FormatIndex = pFormat->GetSelection();
    FixExtension();
    UpdateOptionsState();
}

void CWizardPaneDlg_Export::OnFileNameDone()
{
    if (m_Writing)
        return;
    Exchange(true);
    FixExtension();
    UpdateOptionsState();
}

void CWizardPaneDlg_Export::OnOptions()
{
    // Only the pane's copy changes, and the copy is what the export gets.
    wizpanes::EditFormatOptions(this, m_pPane->Mosaic ? nullptr : FileConfigOf(m_pPane->GetChosenFormat()));
}

// Reads the controls first so that a name just typed is where the file dialog starts. Cancelling
// leaves the name as it was.
void CWizardPaneDlg_Export::OnBrowse()
{
    Exchange(true);
    CWizardPane_Export& p = *m_pPane;
    std::string name;
    std::string ext = "mmf";
    if (p.Mosaic)
        name = "M4TR mosaic master file";
    else
    {
        const CVar* pVar = p.GetChosenFormat();
        name = pVar ? pVar->GetName() : std::string();
        ext = p.WantedExtension();
    }
    std::string chosen;
    // The filter is a description and a pattern, such as "M4TR mosaic master file|*.mmf|". Without
    // a chosen format the name is empty and the extension is "*", which gives "|*.*|".
    if (!ProjectShell().FileDialog(false, ext, p.FileName, name + "|*." + ext + "|", chosen))
        return;
    p.FileName = chosen;
    Exchange(false);
}

// For a map type that cannot be resized the tick is taken back after a message.
void CWizardPaneDlg_Export::OnResizeClicked()
{
    Exchange(true);
    CWizardPane_Export& p = *m_pPane;
    if (ExportCanResize(p.MapType))
    {
        // Unticking throws typed sizes away and returns to the map's own, since the export
        // receives NewWidth and NewHeight in any case.
        if (!p.Resize)
        {
            p.NewWidth = p.MapWidth;
            p.NewHeight = p.MapHeight;
            Exchange(false);
        }
        RefreshControls();
        return;
    }
    Info("Sorry, this map type cannot be resized.");
    p.Resize = false;
    Exchange(false);
    RefreshControls();
}

// Switching the lock on keeps the width and adapts the height to it; switching it off changes
// neither.
void CWizardPaneDlg_Export::OnLockClicked()
{
    Exchange(true);
    CWizardPane_Export& p = *m_pPane;
    if (p.LockAspect)
        p.NewHeight = ExportLockedEdge(p.MapWidth, p.MapHeight, p.NewWidth, p.NewHeight);
    Exchange(false);
}

// Runs on each change of the text, so it sees half-typed numbers. The parameter tells which edge
// the user is typing, and with the lock on the other edge follows it.
void CWizardPaneDlg_Export::OnSizeEdited(bool width)
{
    if (m_Writing)
        return;
    CWizardPane_Export& p = *m_pPane;
    // Kept so that a negative entry can be undone in both the pane and the boxes.
    const int oldWidth = p.NewWidth, oldHeight = p.NewHeight;
    Exchange(true);
    if ((width ? p.NewWidth : p.NewHeight) < 0)
    {
        Info("Please enter a positive number");
        p.NewWidth = oldWidth;
        p.NewHeight = oldHeight;
        Exchange(false);
        return;
    }
    // Zero counts as 1, so the other edge is never worked out from a zero length.
    if (p.NewWidth == 0)
        p.NewWidth = 1;
    if (p.NewHeight == 0)
        p.NewHeight = 1;
    if (!p.LockAspect)
        return;
    // Only the other edge is written: the typed one keeps its caret.
    m_Writing = true;
    if (width)
    {
        // For a 400 x 200 map and a typed width of 100 the call gets 400, 200, 100 and the present
        // height. The flag set above stops the text event of the height box from being taken for
        // typing, which would recompute the width in turn.
        p.NewHeight = ExportLockedEdge(p.MapWidth, p.MapHeight, p.NewWidth, p.NewHeight);
        SetDlgItemInt(this, IDC_HEIGHT, p.NewHeight);
    }
    else
    {
        // The same with the edges exchanged: a typed height of 50 passes 200, 400, 50 and the
        // present width.
        p.NewWidth = ExportLockedEdge(p.MapHeight, p.MapWidth, p.NewHeight, p.NewWidth);
        SetDlgItemInt(this, IDC_WIDTH, p.NewWidth);
    }
    m_Writing = false;
}
