#include "ui/resources/climates/CClimateManager_dlg.h"

#include <memory>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/wx.h>

#include "app/AppShell.h"
#include "app/CClimate.h"
#include "app/ClimateFiles.h"
#include "app/ResourceLibraries.h"
#include "app/ResourceLists.h"
#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"
#include "ui/resources/climates/CClimateEditor_dlg.h"
#include "vars/SettingsTree.h"
#include "vars/VarTypes.h"
#include "vars/dialogs/FileSelectorDlg.h"

using namespace platform::gui;
using namespace climates;
using Dlg = CClimateManager_dlg;

namespace
{
// The places are replaced by the layout.
const DlgControl kControls[] = {
    {Dlg::IDC_LIST, DlgCtl::ListBox, nullptr, 0, 0, 140, 150, DS_BORDER | DS_VSCROLL},
    {Dlg::IDC_NEWCOPY, DlgCtl::PushButton, "New/Copy", 145, 5, 50, 14},
    {Dlg::IDC_LOAD, DlgCtl::PushButton, "Load", 145, 24, 50, 14},
    {Dlg::IDC_EDIT, DlgCtl::PushButton, "Edit", 145, 43, 50, 14},
    {Dlg::IDC_REMOVE, DlgCtl::PushButton, "Remove", 145, 62, 50, 14},
    {Dlg::IDC_UP, DlgCtl::PushButton, "Up", 145, 81, 24, 14},
    {Dlg::IDC_DOWN, DlgCtl::PushButton, "Dn", 171, 81, 24, 14},
    {Dlg::IDC_SCAN, DlgCtl::PushButton, "Scan folder", 145, 100, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 145, 147, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 145, 166, 50, 14},
    {Dlg::IDC_CALC, DlgCtl::ComboList, nullptr, 5, 166, 60, 14},
    {Dlg::IDC_GO, DlgCtl::PushButton, "Go!", 70, 166, 25, 14},
};
const DlgTemplate kTemplate{"Climate Manager", 200, 185, DF_RESIZABLE, kControls, std::size(kControls)};

void Place(wxWindow* dlg, int id, const Rect& r)
{
    MoveWindow(GetDlgItem(dlg, id), r.x, r.y, r.cx, r.cy);
}
} // namespace

CClimateManager_dlg::CClimateManager_dlg(wxWindow* parent) : m_pParent(parent)
{
    const int dpi = M4TRfns::GetWndDPIOrDefault("CClimateManager_dlg::CClimateManager_dlg");
    const struct
    {
        const char* key;
        int* value;
    } items[] = {
        {"CliManager.WndSize.cx", &WndCx},           {"CliManager.WndSize.cy", &WndCy},
        {"CliManager.WndMin.cx", &MinCx},            {"CliManager.WndMin.cy", &MinCy},
        {"CliManager.Buttons.cx", &Layout.ButtonCx}, {"CliManager.Buttons.cy", &Layout.ButtonCy},
        {"CliManager.Margin", &Layout.Margin},       {"CliManager.Padding", &Layout.Padding},
        {"CliManager.CalcCombo.cx", &Layout.ComboCx}, {"CliManager.CalcCombo.cy", &Layout.ComboCy},
    };
    // A value that cannot be had keeps its default.
    for (const auto& item : items)
        GetWndSetting(WNDCLASS_DIALOGS, dpi, item.key, VarID_int, item.value, true, true);
}

wxListBox* CClimateManager_dlg::List() const
{
    return GetDlgItemAs<wxListBox>(this, IDC_LIST);
}

int CClimateManager_dlg::DoModal()
{
    if (!GetHandle())
    {
        if (!BuildDialog(this, m_pParent, kTemplate))
            return platform::IDCANCEL;
        Bind(wxEVT_LISTBOX, &Dlg::OnSelect, this, DlgId(IDC_LIST));
        Bind(wxEVT_LISTBOX_DCLICK, &Dlg::OnDoubleClick, this, DlgId(IDC_LIST));
        Bind(wxEVT_CHOICE, &Dlg::OnCalcSelect, this, DlgId(IDC_CALC));
        Bind(wxEVT_BUTTON, &Dlg::OnNewCopy, this, DlgId(IDC_NEWCOPY));
        Bind(wxEVT_BUTTON, &Dlg::OnBnClickedLoadButton, this, DlgId(IDC_LOAD));
        Bind(wxEVT_BUTTON, &Dlg::OnEdit, this, DlgId(IDC_EDIT));
        Bind(wxEVT_BUTTON, &Dlg::OnRemove, this, DlgId(IDC_REMOVE));
        Bind(wxEVT_BUTTON, &Dlg::OnUp, this, DlgId(IDC_UP));
        Bind(wxEVT_BUTTON, &Dlg::OnDown, this, DlgId(IDC_DOWN));
        Bind(wxEVT_BUTTON, &Dlg::OnScan, this, DlgId(IDC_SCAN));
        Bind(wxEVT_BUTTON, &Dlg::OnGo, this, DlgId(IDC_GO));
        Bind(wxEVT_BUTTON, &Dlg::OnOK, this, wxID_OK);
        Bind(wxEVT_BUTTON, &Dlg::OnCancel, this, wxID_CANCEL);
        Bind(wxEVT_CLOSE_WINDOW, &Dlg::OnClose, this);
        Bind(wxEVT_SIZE, &Dlg::OnSize, this);
    }
    OnInitDialog();
    return RunModal(*this);
}

void CClimateManager_dlg::OnInitDialog()
{
    CVarList* pApp = nullptr;
    m_List.DeleteAll();
    if (GetClimateList(&pApp) && pApp)
        m_List.CopyList(pApp);
    FillList();
    FillCalcCombo();
    UpdateButtons();
    SetSizeHints(MinCx, MinCy);
    SetSize(WndCx, WndCy);
    m_LayoutReady = true;
    LayoutControls();
}

int CClimateManager_dlg::SelectedRow() const
{
    const wxListBox* list = List();
    return list ? list->GetSelection() : wxNOT_FOUND;
}

int CClimateManager_dlg::SelectedCalc() const
{
    const wxChoice* calc = GetDlgItemAs<wxChoice>(this, IDC_CALC);
    return calc ? calc->GetSelection() : wxNOT_FOUND;
}

void CClimateManager_dlg::SelectRow(int row)
{
    wxListBox* list = List();
    if (list)
        list->SetSelection(row >= 0 && row < static_cast<int>(list->GetCount()) ? row : wxNOT_FOUND);
}

void CClimateManager_dlg::FillList()
{
    wxListBox* list = List();
    if (!list)
        return;
    const int row = list->GetSelection();
    list->Clear();
    list->Append("<< new climate >>");
    for (int i = 0; i < m_List.nItems(); ++i)
        if (const CClimate* pClimate = ClimateAt(m_List, i))
            list->Append(wxString::FromUTF8(pClimate->Name));
    SelectRow(row >= 0 && row < static_cast<int>(list->GetCount()) ? row : 0);
    UpdateButtons();
}

void CClimateManager_dlg::FillCalcCombo()
{
    wxChoice* calc = GetDlgItemAs<wxChoice>(this, IDC_CALC);
    if (!calc)
        return;
    calc->Clear();
    for (const char* entry : kCalcEntries)
        calc->Append(entry);
    calc->SetSelection(0);
}

void CClimateManager_dlg::UpdateButtons()
{
    const ManagerButtonState b = ManagerButtons(SelectedRow(), m_List.nItems(), SelectedCalc());
    SetDlgItemText(this, IDC_NEWCOPY, b.FirstCaption);
    EnableDlgItem(this, IDC_EDIT, b.Edit);
    EnableDlgItem(this, IDC_REMOVE, b.Remove);
    EnableDlgItem(this, IDC_UP, b.Up);
    EnableDlgItem(this, IDC_DOWN, b.Down);
    EnableDlgItem(this, IDC_GO, b.Go);
}

void CClimateManager_dlg::LayoutControls()
{
    if (!m_LayoutReady)
        return;
    int px = 0, py = 0, pcx = 0, g = 0;
    DlgRectToPixels(this, 0, 0, 0, 13, px, py, pcx, g);
    const wxSize client = GetClientSize();
    const ManagerPlaces p = ArrangeClimateManager(client.x, client.y, g + 1, Layout);
    Place(this, IDC_LIST, p.List);
    Place(this, IDC_NEWCOPY, p.NewCopy);
    Place(this, IDC_LOAD, p.Load);
    Place(this, IDC_EDIT, p.Edit);
    Place(this, IDC_REMOVE, p.Remove);
    Place(this, IDC_UP, p.Up);
    Place(this, IDC_DOWN, p.Down);
    Place(this, IDC_SCAN, p.Scan);
    Place(this, platform::IDOK, p.OK);
    Place(this, platform::IDCANCEL, p.Cancel);
    // The toolkit's drop-down list sizes its own list: the closed control
    // takes the row's height.
    Place(this, IDC_CALC, Rect{p.Calc.x, p.Calc.y, p.Calc.cx, p.Go.cy});
    Place(this, IDC_GO, p.Go);
}

void CClimateManager_dlg::Append(CClimate* pClimate)
{
    void* pData = nullptr;
    std::unique_ptr<CClimate> owned(pClimate);
    if (!m_List.CreateData(VarID_climate, nullptr, &pData) || !pData)
    {
        ReportError("CClimateManager_dlg error:\r\n - cannot create climate");
        return;
    }
    if (!owned->CopyTo(static_cast<CClimate*>(pData)))
    {
        m_List.DeleteItemI(m_List.nItems() - 1);
        ReportError("CClimateManager_dlg error:\r\n - Copy failed");
        return;
    }
    MakeNamesUnique(m_List);
}

void CClimateManager_dlg::OnSelect(wxCommandEvent&)
{
    UpdateButtons();
}

void CClimateManager_dlg::OnCalcSelect(wxCommandEvent&)
{
    UpdateButtons();
}

void CClimateManager_dlg::OnDoubleClick(wxCommandEvent&)
{
    wxCommandEvent unused;
    if (SelectedRow() == 0)
        OnNewCopy(unused);
    else if (SelectedRow() > 0)
        OnEdit(unused);
}

void CClimateManager_dlg::OnNewCopy(wxCommandEvent&)
{
    const int s = SelectedRow();
    if (s < 0)
        return;
    auto pClimate = std::make_unique<CClimate>();
    if (s >= 1)
    {
        const CClimate* pSource = ClimateAt(m_List, s - 1);
        if (!pSource)
        {
            ReportError("Invalid climate handle");
            return;
        }
        if (!pSource->CopyTo(pClimate.get()))
        {
            ReportError("Copy failed");
            return;
        }
        pClimate->Name += " (copy)";
        pClimate->FilePath.clear();
        pClimate->AuthorName.clear();
        pClimate->AuthorsNotes = "Copied from '" + pSource->Name + "'";
    }
    else
        pClimate->Name.clear();
    std::string user;
    if (GetAppValue("Local.User.Name", VarID_string, &user))
        pClimate->AuthorName = user;
    if (!AppShell().EditClimate(*pClimate))
        return;
    Append(pClimate.release());
    FillList();
    SelectRow(m_List.nItems());
    UpdateButtons();
}

void CClimateManager_dlg::OnEdit(wxCommandEvent&)
{
    const int s = SelectedRow();
    CClimate* pClimate = s >= 1 ? ClimateAt(m_List, s - 1) : nullptr;
    if (!pClimate || !AppShell().EditClimate(*pClimate))
        return;
    MakeNamesUnique(m_List);
    FillList();
}

void CClimateManager_dlg::OnRemove(wxCommandEvent&)
{
    const int s = SelectedRow();
    const CClimate* pClimate = s >= 1 ? ClimateAt(m_List, s - 1) : nullptr;
    if (!pClimate)
        return;
    if (ShowQuery("Are you sure you want to delete '" + pClimate->Name + "'?",
                  platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) != platform::IDYES)
        return;
    m_List.DeleteItemI(s - 1);
    SelectRow(s - 1);
    FillList();
}

void CClimateManager_dlg::OnUp(wxCommandEvent&)
{
    const int s = SelectedRow();
    if (s < 2 || !m_List.Sort(s - 1, s - 2))
        return;
    SelectRow(s - 1);
    FillList();
}

void CClimateManager_dlg::OnDown(wxCommandEvent&)
{
    const int s = SelectedRow();
    if (s < 1 || s >= m_List.nItems() || !m_List.Sort(s - 1, s))
        return;
    SelectRow(s + 1);
    FillList();
}

void CClimateManager_dlg::OnBnClickedLoadButton(wxCommandEvent&)
{
    std::string resources;
    std::string dir;
    switch (ReadResourcesFolder(resources))
    {
    case ResourcesSetting::Folder: dir = resources + "/Climates"; break;
    case ResourcesSetting::Missing:
        ReportError("CClimateManager_dlg::OnBnClickedLoadButton warning:\r\n - cannot retrieve resources path from "
                    "AppVarList");
        break;
    case ResourcesSetting::WrongType:
        ReportError("CClimateManager_dlg::OnBnClickedLoadButton warning:\r\n - invalid resources path container in "
                    "AppVarList");
        break;
    }
    std::string chosen;
    if (!ChooseClimateFile(this, true, "Load climate file", dir, "", chosen))
        return;
    LoadFile(chosen);
}

void CClimateManager_dlg::LoadFile(const std::string& path)
{
    auto pClimate = std::make_unique<CClimate>();
    pClimate->FilePath = path;
    if (!LoadCLI_XML(path, *pClimate, true))
    {
        ShowNotification("Error loading climate file", platform::MB_ICONERROR);
        return;
    }
    pClimate->FilePath = path;
    Append(pClimate.release());
    FillList();
}

void CClimateManager_dlg::OnScan(wxCommandEvent&)
{
    std::string resources;
    VarID type = VarID_none;
    if (!GetPathSetting("M4TR.Resources", resources, type))
        return;
    std::string chosen;
    if (!BrowseForFolder(this, resources + "/Climates", chosen))
        return;
    ScanFolder(chosen);
}

void CClimateManager_dlg::ScanFolder(const std::string& folder)
{
    const std::vector<std::string> found = FindClimateFiles(folder);
    if (found.empty())
    {
        ShowNotification("No new climates found", platform::MB_ICONINFORMATION);
        return;
    }
    for (const std::string& path : found)
    {
        bool listed = false;
        for (int k = 0; k < m_List.nItems() && !listed; ++k)
            if (const CClimate* pClimate = ClimateAt(m_List, k))
                listed = EqualNoCase(pClimate->FilePath, path);
        if (listed)
            continue;
        CClimate probe;
        if (!LoadCLI_XML(path, probe, false))
            continue;
        bool named = false;
        for (int k = 0; k < m_List.nItems() && !named; ++k)
            if (const CClimate* pClimate = ClimateAt(m_List, k))
                named = EqualNoCase(pClimate->Name, probe.Name);
        if (named)
            continue;
        const int answer = ShowQuery("Found new climate '" + probe.Name + "'. Load?",
                                     platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, platform::IDCANCEL);
        if (answer == platform::IDCANCEL)
            return;
        if (answer == platform::IDYES)
            LoadFile(path);
    }
}

bool CClimateManager_dlg::Apply()
{
    return ApplyClimates(m_List);
}

void CClimateManager_dlg::CleanUp()
{
    m_List.DeleteAll();
    int dpi = 96;
    if (!M4TRfns::GetWndDPI(dpi, nullptr))
    {
        dpi = 96;
        ReportError("CClimateManager_dlg::CleanUp warning:\r\n - cannot get DPI");
    }
    WndCx = GetSize().x;
    WndCy = GetSize().y;
    // A size not stored is only a preference lost.
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "CliManager.WndSize.cx", VarID_int, &WndCx);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "CliManager.WndSize.cy", VarID_int, &WndCy);
}

void CClimateManager_dlg::OnGo(wxCommandEvent&)
{
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
        return;
    if (AppShell().IsProjectBusy())
    {
        ShowNotification(kBusyMessage, platform::MB_ICONWARNING);
        return;
    }
    if (!Apply())
        return;
    if (const int code = CalcCodeOf(SelectedCalc()); code != 0)
        pGroup->Calc().Begin(code);
}

void CClimateManager_dlg::OnOK(wxCommandEvent&)
{
    // The running calculation reads the climates that Apply replaces.
    if (AppShell().IsProjectBusy())
    {
        ShowNotification(kBusyMessage, platform::MB_ICONWARNING);
        return;
    }
    if (!Apply())
        return;
    SaveClimateIni();
    CleanUp();
    EndModal(wxID_OK);
}

void CClimateManager_dlg::OnCancel(wxCommandEvent&)
{
    CleanUp();
    EndModal(wxID_CANCEL);
}

void CClimateManager_dlg::OnClose(wxCloseEvent&)
{
    CleanUp();
    EndModal(wxID_CANCEL);
}

void CClimateManager_dlg::OnSize(wxSizeEvent& event)
{
    event.Skip();
    LayoutControls();
}
