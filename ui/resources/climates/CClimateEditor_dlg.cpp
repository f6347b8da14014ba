/*
 * Edits a climate in a modal dialog, working on a copy so that Cancel leaves the caller's climate
 * as it was. AttachCli fills m_Working and must come before DoModal, which shows it. The land-type
 * buttons change m_Working at once and refill the list, while the text fields reach it only
 * through TransferFields(true), called by Browse, Save and OK. Save writes the copy to its file;
 * OK copies it back to the attached climate. List row numbers double as land-type indices
 * throughout, with row 0 standing for a new land type.
 */
#include "ui/resources/climates/CClimateEditor_dlg.h"

#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/wx.h>

#include "app/AppShell.h"
#include "app/CLandType.h"
#include "app/ClimateFiles.h"
#include "app/WndSettings.h"
#include "app/dialogs/CTextEdit_dlg.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/ValueTypes.h"
#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/resources/climates/ClimateRules.h"
#include "ui/resources/materials/MaterialDlgSupport.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/VarTypes.h"
#include "vars/dialogs/CVarListTree_dlg.h"
#include "vars/dialogs/VarUI.h"

using namespace platform::gui;
using namespace climates;
using Dlg = CClimateEditor_dlg;

namespace
{
// The ids tie these rows to the Bind calls of the constructor and to the lookups in
// TransferFields, List and UpdateButtons, so a control removed here must go there too.
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Climate name:", 7, 8, 50, 8},
    {Dlg::IDC_NAME, DlgCtl::Edit, nullptr, 60, 6, 150, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "File name:", 7, 24, 50, 8},
    {Dlg::IDC_FILE, DlgCtl::Edit, nullptr, 60, 22, 210, 12, DS_BORDER},
    {Dlg::IDC_BROWSE, DlgCtl::PushButton, "...", 274, 22, 19, 12},
    {IDC_STATIC, DlgCtl::Static, "Author name:", 7, 40, 50, 8},
    {Dlg::IDC_AUTHOR, DlgCtl::Edit, nullptr, 60, 38, 150, 12, DS_BORDER},
    {Dlg::IDC_COLOUR, DlgCtl::PushButton, "Display colour", 7, 56, 64, 14},
    {Dlg::IDC_PARAMS, DlgCtl::PushButton, "Global params", 75, 56, 64, 14},
    {Dlg::IDC_NOTES, DlgCtl::PushButton, "Author's notes", 143, 56, 64, 14},
    {IDC_STATIC, DlgCtl::GroupBox, "Land types", 7, 76, 286, 140},
    {Dlg::IDC_LIST, DlgCtl::ListBox, nullptr, 14, 88, 200, 122, DS_BORDER | DS_VSCROLL},
    {Dlg::IDC_ADD, DlgCtl::PushButton, "Add/Copy", 220, 88, 66, 14},
    {Dlg::IDC_EDIT, DlgCtl::PushButton, "Edit", 220, 105, 66, 14},
    {Dlg::IDC_RENAME, DlgCtl::PushButton, "Rename", 220, 122, 66, 14},
    {Dlg::IDC_ENABLE, DlgCtl::PushButton, "Enable", 220, 139, 66, 14},
    {Dlg::IDC_DELETE, DlgCtl::PushButton, "Delete", 220, 156, 66, 14},
    {Dlg::IDC_UP, DlgCtl::PushButton, "Up", 220, 173, 32, 14},
    {Dlg::IDC_DOWN, DlgCtl::PushButton, "Dn", 254, 173, 32, 14},
    {Dlg::IDC_SAVE, DlgCtl::PushButton, "Save", 137, 224, 48, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 191, 224, 48, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 245, 224, 48, 14},
};
const DlgTemplate kTemplate{"Climate Editor", 300, 244, DF_NONE, kControls, std::size(kControls)};
} // namespace

CClimateEditor_dlg::CClimateEditor_dlg(wxWindow* parent)
{
    // If the build fails, no handler is bound; DoModal tests the window handle and answers as if
    // cancelled.
    if (!BuildDialog(this, parent, kTemplate))
        return;
    materials::AddHelpLink(this, 7, 6);
    Bind(wxEVT_LISTBOX, &Dlg::OnSelect, this, DlgId(IDC_LIST));
    Bind(wxEVT_LISTBOX_DCLICK, &Dlg::OnDoubleClick, this, DlgId(IDC_LIST));
    Bind(wxEVT_BUTTON, &Dlg::OnAdd, this, DlgId(IDC_ADD));
    Bind(wxEVT_BUTTON, &Dlg::OnEdit, this, DlgId(IDC_EDIT));
    Bind(wxEVT_BUTTON, &Dlg::OnRename, this, DlgId(IDC_RENAME));
    Bind(wxEVT_BUTTON, &Dlg::OnEnable, this, DlgId(IDC_ENABLE));
    Bind(wxEVT_BUTTON, &Dlg::OnDelete, this, DlgId(IDC_DELETE));
    Bind(wxEVT_BUTTON, &Dlg::OnUp, this, DlgId(IDC_UP));
    Bind(wxEVT_BUTTON, &Dlg::OnDown, this, DlgId(IDC_DOWN));
    Bind(wxEVT_BUTTON, &Dlg::OnColour, this, DlgId(IDC_COLOUR));
    Bind(wxEVT_BUTTON, &Dlg::OnParams, this, DlgId(IDC_PARAMS));
    Bind(wxEVT_BUTTON, &Dlg::OnNotes, this, DlgId(IDC_NOTES));
    Bind(wxEVT_BUTTON, &Dlg::OnBrowse, this, DlgId(IDC_BROWSE));
    Bind(wxEVT_BUTTON, &Dlg::OnSave, this, DlgId(IDC_SAVE));
    // Takes the place of the standard wxDialog handling of OK. As OnOK does not skip the event,
    // the dialog stays open unless OnOK itself reaches EndModal.
    Bind(wxEVT_BUTTON, &Dlg::OnOK, this, wxID_OK);
}

// Keeps the pointer besides the copy, because OnOK writes back through it. The climate must
// therefore outlive the dialog's modal run.
bool CClimateEditor_dlg::AttachCli(CClimate* pClimate)
{
    if (!pClimate)
        return ReportFailure("CClimateEditor_dlg::AttachCli", "invalid climate handle");
    m_pAttached = pClimate;
    return pClimate->CopyTo(&m_Working);
}

int CClimateEditor_dlg::DoModal()
{
    if (!GetHandle())
        return platform::IDCANCEL;
    TransferFields(false);
    FillLandTypeList();
    return RunModal(*this);
}

wxListBox* CClimateEditor_dlg::List() const
{
    return GetDlgItemAs<wxListBox>(this, IDC_LIST);
}

// One function for both directions, so the reading and the showing cover the same three fields:
// take = true moves the controls' text into m_Working, false shows m_Working in the controls.
void CClimateEditor_dlg::TransferFields(bool take)
{
    materials::ExchangeText(this, IDC_NAME, m_Working.Name, take);
    materials::ExchangeText(this, IDC_FILE, m_Working.FilePath, take);
    materials::ExchangeText(this, IDC_AUTHOR, m_Working.AuthorName, take);
}

int CClimateEditor_dlg::SelectedRow() const
{
    return materials::SelectedListRow(List());
}

void CClimateEditor_dlg::SelectRow(int row)
{
    materials::SelectListRow(List(), row);
}

void CClimateEditor_dlg::FillLandTypeList()
{
    std::vector<std::string> entries;
    // Index 0 is left out and its row taken by the new-land-type line, so land type i stands at
    // row i. With nLandTypes() = 4 the list shows indices 1 to 3 on rows 1 to 3. The handlers rely
    // on this match and pass rows as indices.
    for (int i = 1; i < m_Working.nLandTypes(); ++i)
    {
        CLandType* pLandType = nullptr;
        if (m_Working.GetLandType(i, &pLandType) && pLandType)
            entries.push_back(LandTypeEntry(i, *pLandType));
    }
    materials::RefillList(List(), "<< new land type >>", entries, 0);
    UpdateButtons();
}

// Must run after each change of selection or content. FillLandTypeList ends with it, so handlers
// that refill need no call of their own unless they move the selection afterwards, as OnAdd does.
void CClimateEditor_dlg::UpdateButtons()
{
    const int s = SelectedRow();
    // Null for row 0 and for no selection, which makes enabled false there.
    const CLandType* pLandType = LandTypeAt(s);
    const bool enabled = pLandType && pLandType->Enabled;
    const EditorButtonState b = EditorButtons(s, m_Working.nLandTypes(), enabled);
    SetDlgItemText(this, IDC_ADD, b.AddCaption);
    SetDlgItemText(this, IDC_ENABLE, b.EnableCaption);
    // Add works on row 0 (a blank land type) as well as on a land type (a copy of it), so any
    // selection will do.
    EnableDlgItem(this, IDC_ADD, s >= 0);
    EnableDlgItem(this, IDC_EDIT, b.Edit);
    EnableDlgItem(this, IDC_RENAME, b.Rename);
    EnableDlgItem(this, IDC_DELETE, b.Delete);
    EnableDlgItem(this, IDC_ENABLE, b.Enable);
    EnableDlgItem(this, IDC_UP, b.Up);
    EnableDlgItem(this, IDC_DOWN, b.Down);
}

// Asks until the name is free or the user cancels. A refused name is offered again for correction,
// so name may hold refused text when this returns false; callers pass a local copy. OnRename
// passes the row being renamed as index, OnAdd passes -1 because its land type does not exist yet.
bool CClimateEditor_dlg::AskLandTypeName(const std::string& caption, std::string& name, int index)
{
    while (true)
    {
        CTextEdit_dlg prompt(this);
        prompt.SetCaption(caption, false);
        prompt.Text = name;
        if (prompt.DoModal() != platform::IDOK)
            return false;
        name = prompt.Text;
        if (!IsLandTypeNameInUse(m_Working, name, index))
            return true;
        ShowNotification(kNameInUseMessage, platform::MB_ICONWARNING);
    }
}

void CClimateEditor_dlg::OnSelect(wxCommandEvent&)
{
    UpdateButtons();
}

void CClimateEditor_dlg::OnDoubleClick(wxCommandEvent&)
{
    // The handlers called here ignore their event, so an empty one is enough. Without a selection
    // (-1) nothing happens.
    wxCommandEvent unused;
    if (SelectedRow() == 0)
        OnAdd(unused);
    else if (SelectedRow() > 0)
        OnEdit(unused);
}

void CClimateEditor_dlg::OnAdd(wxCommandEvent&)
{
    const int s = SelectedRow();
    if (s < 0)
        return;
    CLandType fresh;
    CLandType* pSource = nullptr;
    // On row 0 the source lookup is skipped and fresh keeps its default values; on any other row
    // it becomes a copy of the selected land type.
    if (s >= 1 && m_Working.GetLandType(s, &pSource) && pSource && !pSource->CopyTo(&fresh))
        return;
    std::string name = fresh.Name;
    // The name is settled before anything is added, so a cancel here leaves the list unchanged.
    if (!AskLandTypeName("New land type name", name, -1))
        return;
    CLandType* pLandType = nullptr;
    if (!m_Working.AddLandType(&pLandType) || !pLandType)
    {
        ReportError("CClimateEditor_dlg::OnBnClickedAddButton error:\r\n - cannot add land type");
        return;
    }
    fresh.CopyTo(pLandType);
    // Name and owner are set after CopyTo, so that they hold whatever the copy brought along from
    // the source.
    pLandType->Name = name;
    pLandType->Owner = &m_Working;
    FillLandTypeList();
    // The new land type is the last one: when the count rises from 4 to 5 it has index and row 4.
    // The buttons are refreshed again because the selection moved after the refill.
    SelectRow(m_Working.nLandTypes() - 1);
    UpdateButtons();
    // Opens the land-type editor straight away. Cancelling there keeps the land type as added,
    // since EditRow only drops its own temporary copy.
    EditRow(m_Working.nLandTypes() - 1);
}

// Maps a row to its land type, with null for no selection, row 0 and rows past the end, so
// handlers need just one test. The pointer refers into m_Working and must not be used once that
// land type is deleted.
CLandType* CClimateEditor_dlg::LandTypeAt(int row)
{
    CLandType* pLandType = nullptr;
    if (row < 1 || row >= m_Working.nLandTypes() || !m_Working.GetLandType(row, &pLandType))
        return nullptr;
    return pLandType;
}

void CClimateEditor_dlg::EditRow(int row)
{
    CLandType* pLandType = LandTypeAt(row);
    if (!pLandType)
        return;
    // The editor works on a temporary copy, so a cancelled edit leaves the land type and the list
    // as they were.
    CLandType temp;
    if (!pLandType->CopyTo(&temp))
        return;
    if (AppShell().EditLandType(temp))
    {
        temp.CopyTo(pLandType);
        FillLandTypeList();
    }
}

void CClimateEditor_dlg::OnEdit(wxCommandEvent&)
{
    EditRow(SelectedRow());
}

void CClimateEditor_dlg::OnRename(wxCommandEvent&)
{
    const int s = SelectedRow();
    CLandType* pLandType = LandTypeAt(s);
    if (!pLandType)
        return;
    // A copy, since AskLandTypeName may change it and still return false.
    std::string name = pLandType->Name;
    if (!AskLandTypeName("Set land type name", name, s))
        return;
    pLandType->Name = name;
    FillLandTypeList();
}

void CClimateEditor_dlg::OnEnable(wxCommandEvent&)
{
    CLandType* pLandType = LandTypeAt(SelectedRow());
    if (!pLandType)
        return;
    // The refill also runs UpdateButtons, which picks the caption of the Enable button anew from
    // the changed flag.
    pLandType->Enabled = !pLandType->Enabled;
    FillLandTypeList();
}

void CClimateEditor_dlg::OnDelete(wxCommandEvent&)
{
    const int s = SelectedRow();
    CLandType* pLandType = LandTypeAt(s);
    if (!pLandType)
        return;
    // Any answer other than OK keeps the land type. The name is read for the question before the
    // deletion, after which pLandType is no longer used.
    if (ShowQuery("Are you sure you want to delete '" + pLandType->Name + "'?",
                  platform::MB_OKCANCEL | platform::MB_ICONQUESTION, platform::IDCANCEL) != platform::IDOK)
        return;
    if (CVarList* pList = m_Working.GetLandTypeList())
        pList->DeleteItemI(s);
    FillLandTypeList();
}

void CClimateEditor_dlg::OnUp(wxCommandEvent&)
{
    const int s = SelectedRow();
    CVarList* pList = m_Working.GetLandTypeList();
    // Row 1 cannot move up, as the index above it is 0, which is not listed. Row 2 is the first
    // that can, through Sort(2, 1). Unlike a list counted from 0, no offset is needed here.
    if (s < 2 || !pList || !pList->Sort(s, s - 1))
        return;
    SelectRow(s - 1);
    FillLandTypeList();
}

void CClimateEditor_dlg::OnDown(wxCommandEvent&)
{
    const int s = SelectedRow();
    CVarList* pList = m_Working.GetLandTypeList();
    // The last row is nLandTypes() - 1: with a count of 4, rows 1 and 2 can move down and row 3
    // cannot.
    if (s < 1 || s >= m_Working.nLandTypes() - 1 || !pList || !pList->Sort(s, s + 1))
        return;
    SelectRow(s + 1);
    FillLandTypeList();
}

void CClimateEditor_dlg::OnColour(wxCommandEvent&)
{
    // The general variable editor works on a CVar, so the stored COLORREF is converted to a colour
    // for it and back again, the latter only when the edit was accepted.
    colour c{};
    c.FromCOLORREF(m_Working.DisplayCol);
    CVar var;
    if (!var.Create(VarID_colour, "Display colour") || !var.SetValue(&c))
        return;
    if (VarUI_EditVar(&var, "Display colour", nullptr))
        m_Working.DisplayCol = static_cast<const colour*>(var.GetDataPtr())->ToCOLORREF();
}

void CClimateEditor_dlg::OnParams(wxCommandEvent&)
{
    CVarList params;
    // Pairs each key with the field of m_Working it stands for. The same table fills the list and
    // reads it back, so the two loops cannot disagree on a key. A further parameter needs just one
    // more row.
    struct
    {
        const char* key;
        float* value;
    } items[] = {{"GradCoeff", &m_Working.GlobalGrad},
                 {"CurvCoeff", &m_Working.GlobalCurv},
                 {"WaterCoeff", &m_Working.GlobalWater},
                 {"SalinCoeff", &m_Working.GlobalSalin}};
    for (const auto& item : items)
        params.SetItemValueA(item.key, VarID_float, item.value);
    CVarListTree_dlg dlg(this);
    dlg.Caption = "Global parameters for '" + m_Working.Name + "' climate";
    // Returning here leaves the four fields untouched, as the dialog edits only the params list.
    if (!dlg.AttachList(&params) || dlg.DoModal() != platform::IDOK)
        return;
    for (const auto& item : items)
        params.GetItemValueA(item.key, VarID_float, item.value);
}

void CClimateEditor_dlg::OnNotes(wxCommandEvent&)
{
    // The window size is stored per DPI value, so a size chosen on one display scale is not
    // applied to another. 450 by 240 is the starting size handed to the lookup.
    const int dpi = M4TRfns::GetWndDPIOrDefault("CClimateEditor_dlg::OnBnClickedNotesButton");
    int cx = 450, cy = 240;
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "Climate.AuthNotes.cx", VarID_int, &cx, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "Climate.AuthNotes.cy", VarID_int, &cy, true, true);
    CTextEdit_dlg prompt(this);
    prompt.SetCaption("Author's notes for '" + m_Working.Name + "'", false);
    prompt.Resizable = true;
    prompt.Multiline = true;
    prompt.ReadOnly = false;
    prompt.Text = m_Working.AuthorsNotes;
    prompt.WndCx = cx;
    prompt.WndCy = cy;
    if (prompt.DoModal() != platform::IDOK)
        return;
    m_Working.AuthorsNotes = prompt.Text;
    // Reached only after OK, so a cancel discards a new window size together with the text.
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "Climate.AuthNotes.cx", VarID_int, &prompt.WndCx);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "Climate.AuthNotes.cy", VarID_int, &prompt.WndCy);
}

void CClimateEditor_dlg::OnBrowse(wxCommandEvent&)
{
    // Takes over the typed text first. The proposal below uses the current name and file, and the
    // later TransferFields(false) would otherwise overwrite unsaved typing in all three fields
    // with old values.
    TransferFields(true);
    std::string resources;
    std::string initial;
    switch (ReadResourcesFolder(resources))
    {
    case ResourcesSetting::Folder:
        // A file name already set wins. Otherwise a climate "Alps" with resources in "/res" gives
        // "/res/Climates/Alps.cli.xml", split below into folder and file name. In the two other
        // cases initial stays empty and the file dialog opens without a proposal.
        initial = !m_Working.FilePath.empty() ? m_Working.FilePath
                                              : resources + "/Climates/" + m_Working.Name + ".cli.xml";
        break;
    case ResourcesSetting::Missing:
        ReportError("CClimateEditor_dlg::OnBnClickedBrowseButton warning:\r\n - cannot retrieve resources path "
                    "from AppVarList");
        break;
    case ResourcesSetting::WrongType:
        ReportError("CClimateEditor_dlg::OnBnClickedBrowseButton warning:\r\n - invalid resources path container "
                    "in AppVarList");
        break;
    }
    std::string chosen;
    if (!ChooseClimateFile(this, false, "Set climate filename", initial.empty() ? std::string() : GetFileDir(initial),
                           initial.empty() ? std::string() : GetFileName(initial), chosen))
        return;
    m_Working.FilePath = chosen;
    TransferFields(false);
}

// Tests m_Working, not the controls, so TransferFields(true) must run first. It stops at the first
// empty field and so shows one message at a time.
bool CClimateEditor_dlg::CheckFields()
{
    if (m_Working.Name.empty())
    {
        ShowNotification("Please specify a climate name", platform::MB_ICONINFORMATION);
        return false;
    }
    if (m_Working.FilePath.empty())
    {
        ShowNotification("Please specify a file name", platform::MB_ICONINFORMATION);
        return false;
    }
    return true;
}

void CClimateEditor_dlg::OnSave(wxCommandEvent&)
{
    // Only the working copy is written to the file. The dialog stays open and the attached climate
    // keeps its old content until OK.
    TransferFields(true);
    if (!CheckFields())
        return;
    (void)SaveCLI_XML(m_Working.FilePath, m_Working); // the writer reports its own failure
}

void CClimateEditor_dlg::OnOK(wxCommandEvent&)
{
    TransferFields(true);
    if (!CheckFields())
        return;
    std::string resources;
    // The call with an empty folder only serves to see whether the name is absolute. The resources
    // folder is looked up for relative names alone, so an absolute one raises no warning about a
    // missing setting. Either warning lets OK carry on.
    if (!IsAbsolutePath(NormaliseClimateFileName(m_Working.FilePath, "")))
        switch (ReadResourcesFolder(resources))
        {
        case ResourcesSetting::Folder: break;
        case ResourcesSetting::Missing:
            ReportError("CClimateEditor_dlg::OnOK warning:\r\n - cannot retrieve resources path from AppVarList");
            break;
        case ResourcesSetting::WrongType:
            ReportError("CClimateEditor_dlg::OnOK warning:\r\n - invalid resources path container in AppVarList");
            break;
        }
    m_Working.FilePath = NormaliseClimateFileName(m_Working.FilePath, resources);
    // A failed copy keeps the dialog open, with the edits still in m_Working.
    if (m_pAttached && !m_Working.CopyTo(m_pAttached))
    {
        ReportError("CClimateEditor_dlg::OnOK error:\r\n - cannot copy the climate");
        return;
    }
    EndModal(wxID_OK);
}

// Serves both opening and saving. The result in chosen counts only when this returns true.
bool ChooseClimateFile(wxWindow* parent, bool open, const std::string& title, const std::string& dir,
                       const std::string& file, std::string& chosen)
{
    const long style = open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    const char* wildcard = open ? "M4TR climate files (*.cli.xml)|*.cli.xml|All files (*.*)|*.*"
                                : "M4TR climate files (*.cli.xml)|*.cli.xml";
    wxFileDialog dlg(parent, wxString::FromUTF8(title), wxString::FromUTF8(dir), wxString::FromUTF8(file), wildcard,
                     style);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    chosen = dlg.GetPath().utf8_string();
    if (chosen.empty())
        return false;
    // A name typed without an extension gets the full double one: "alps" becomes "alps.cli.xml",
    // while a name that has an extension stays as typed.
    if (!open && GetFileExt(chosen).empty())
        chosen += ".cli.xml";
    return true;
}

// False means either that the climate could not be attached or that the dialog was not confirmed;
// true means OnOK has copied the edits into climate.
bool RunClimateEditor(CClimate& climate, wxWindow* parent)
{
    CClimateEditor_dlg dlg(parent);
    if (!dlg.AttachCli(&climate))
        return false;
    return dlg.DoModal() == platform::IDOK;
}

bool CProgramAppShell::EditClimate(CClimate& climate)
{
    return RunClimateEditor(climate, ProgramObjects().MainFrame);
}
