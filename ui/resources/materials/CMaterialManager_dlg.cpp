#include "ui/resources/materials/CMaterialManager_dlg.h"

#include <wx/listbox.h>
#include <wx/wx.h>

#include "app/AppShell.h"
#include "app/CClimate.h"
#include "app/CMaterial.h"
#include "app/FileSearch.h"
#include "app/ResourceLists.h"
#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "platform/gui/WxWindowMetrics.h"
#include "ui/resources/materials/MaterialDlgSupport.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/FileSelectorDlg.h"

using namespace platform::gui;
using namespace materials;
using Dlg = CMaterialManager_dlg;

namespace
{
// The places are replaced by the layout.
const DlgControl kControls[] = {
    {Dlg::IDC_LIST, DlgCtl::ListBox, nullptr, 0, 0, 140, 180, DS_BORDER | DS_VSCROLL},
    {Dlg::IDC_CREATE, DlgCtl::PushButton, "Create/copy", 145, 5, 50, 14},
    {Dlg::IDC_LOAD, DlgCtl::PushButton, "Load", 145, 24, 50, 14},
    {Dlg::IDC_EDIT, DlgCtl::PushButton, "Edit", 145, 43, 50, 14},
    {Dlg::IDC_REMOVE, DlgCtl::PushButton, "Remove", 145, 62, 50, 14},
    {Dlg::IDC_UP, DlgCtl::PushButton, "Up", 145, 81, 24, 14},
    {Dlg::IDC_DOWN, DlgCtl::PushButton, "Dn", 171, 81, 24, 14},
    {Dlg::IDC_SCAN, DlgCtl::PushButton, "Scan folder", 145, 100, 50, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 145, 147, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 145, 166, 50, 14},
};
const DlgTemplate kTemplate{"Material Manager", 200, 185, DF_RESIZABLE, kControls, std::size(kControls)};

void Place(wxWindow* dlg, int id, const Rect& r)
{
    MoveWindow(GetDlgItem(dlg, id), r.x, r.y, r.cx, r.cy);
}
} // namespace

CMaterialManager_dlg::CMaterialManager_dlg(wxWindow* parent) : m_pParent(parent)
{
    const int dpi = M4TRfns::GetWndDPIOrDefault("CMaterialManager_dlg::CMaterialManager_dlg");
    const struct
    {
        const char* key;
        int* value;
    } items[] = {
        {"MatManager.WndSize.cx", &WndCx},          {"MatManager.WndSize.cy", &WndCy},
        {"MatManager.WndMin.cx", &MinCx},           {"MatManager.WndMin.cy", &MinCy},
        {"MatManager.Margin", &Layout.Margin},      {"MatManager.Padding", &Layout.Padding},
        {"MatManager.Buttons.cx", &Layout.ButtonCx}, {"MatManager.Buttons.cy", &Layout.ButtonCy},
    };
    // A value that cannot be had keeps its default.
    for (const auto& item : items)
        GetWndSetting(WNDCLASS_DIALOGS, dpi, item.key, VarID_int, item.value, true, true);
}

wxListBox* CMaterialManager_dlg::List() const
{
    return GetDlgItemAs<wxListBox>(this, IDC_LIST);
}

int CMaterialManager_dlg::DoModal()
{
    if (!GetHandle())
    {
        if (!BuildDialog(this, m_pParent, kTemplate))
            return platform::IDCANCEL;
        Bind(wxEVT_LISTBOX, &Dlg::OnSelect, this, DlgId(IDC_LIST));
        Bind(wxEVT_LISTBOX_DCLICK, &Dlg::OnDoubleClick, this, DlgId(IDC_LIST));
        Bind(wxEVT_BUTTON, &Dlg::OnCreate, this, DlgId(IDC_CREATE));
        Bind(wxEVT_BUTTON, &Dlg::OnLoad, this, DlgId(IDC_LOAD));
        Bind(wxEVT_BUTTON, &Dlg::OnEdit, this, DlgId(IDC_EDIT));
        Bind(wxEVT_BUTTON, &Dlg::OnRemove, this, DlgId(IDC_REMOVE));
        Bind(wxEVT_BUTTON, &Dlg::OnUp, this, DlgId(IDC_UP));
        Bind(wxEVT_BUTTON, &Dlg::OnDown, this, DlgId(IDC_DOWN));
        Bind(wxEVT_BUTTON, &Dlg::OnScan, this, DlgId(IDC_SCAN));
        Bind(wxEVT_BUTTON, &Dlg::OnOK, this, wxID_OK);
        Bind(wxEVT_BUTTON, &Dlg::OnCancel, this, wxID_CANCEL);
        Bind(wxEVT_CLOSE_WINDOW, &Dlg::OnClose, this);
        Bind(wxEVT_SIZE, &Dlg::OnSize, this);
    }
    OnInitDialog();
    return RunModal(*this);
}

void CMaterialManager_dlg::OnInitDialog()
{
    CVarList* pApp = nullptr;
    m_List.DeleteAll();
    if (GetMaterialList(&pApp) && pApp)
        m_List.CopyList(pApp);
    SetSizeHints(MinCx, MinCy);
    SetSize(WndCx, WndCy);
    m_LayoutReady = true;
    UpdateList();
    ArrangeControls();
}

int CMaterialManager_dlg::SelectedRow() const
{
    const wxListBox* list = List();
    return list ? list->GetSelection() : wxNOT_FOUND;
}

void CMaterialManager_dlg::SelectRow(int row)
{
    wxListBox* list = List();
    if (!list)
        return;
    list->SetSelection(row >= 0 && row < static_cast<int>(list->GetCount()) ? row : wxNOT_FOUND);
}

void CMaterialManager_dlg::UpdateList()
{
    wxListBox* list = List();
    if (!list)
        return;
    const int row = list->GetSelection();
    list->Clear();
    list->Append("<< new material >>");
    for (int i = 0; i < m_List.nItems(); ++i)
        if (const CMaterial* pMaterial = MaterialAt(m_List, i))
            list->Append(wxString::FromUTF8(pMaterial->Name));
    SelectRow(row);
    UpdateButtons();
}

void CMaterialManager_dlg::UpdateButtons()
{
    const ManagerButtonState s = ManagerButtons(SelectedRow(), m_List.nItems());
    SetDlgItemText(this, IDC_CREATE, s.FirstCaption);
    EnableDlgItem(this, IDC_EDIT, s.Edit);
    EnableDlgItem(this, IDC_REMOVE, s.Remove);
    EnableDlgItem(this, IDC_UP, s.Up);
    EnableDlgItem(this, IDC_DOWN, s.Down);
}

void CMaterialManager_dlg::ArrangeControls()
{
    if (!m_LayoutReady)
        return;
    const wxSize client = GetClientSize();
    const ManagerPlaces p = ArrangeManager(client.x, client.y, Layout);
    Place(this, IDC_LIST, p.List);
    Place(this, IDC_CREATE, p.Create);
    Place(this, IDC_LOAD, p.Load);
    Place(this, IDC_EDIT, p.Edit);
    Place(this, IDC_REMOVE, p.Remove);
    Place(this, IDC_UP, p.Up);
    Place(this, IDC_DOWN, p.Down);
    Place(this, IDC_SCAN, p.Scan);
    Place(this, platform::IDOK, p.OK);
    Place(this, platform::IDCANCEL, p.Cancel);
}

int CMaterialManager_dlg::AppendMaterial()
{
    void* pData = nullptr;
    if (!m_List.CreateData(VarID_material, nullptr, &pData) || !pData)
    {
        ReportError("CMaterialManager_dlg error:\r\n - cannot create material");
        return -1;
    }
    return m_List.nItems() - 1;
}

void CMaterialManager_dlg::OnSelect(wxCommandEvent&)
{
    UpdateButtons();
}

void CMaterialManager_dlg::OnDoubleClick(wxCommandEvent&)
{
    wxCommandEvent unused;
    const int row = SelectedRow();
    if (row == 0)
        OnCreate(unused);
    else if (row > 0)
        OnEdit(unused);
}

void CMaterialManager_dlg::OnCreate(wxCommandEvent&)
{
    const int row = SelectedRow();
    const CMaterial* pSource = row >= 1 ? MaterialAt(m_List, row - 1) : nullptr;
    const int index = AppendMaterial();
    CMaterial* pMaterial = index >= 0 ? MaterialAt(m_List, index) : nullptr;
    if (!pMaterial)
        return;
    if (pSource)
    {
        if (!pSource->CopyTo(pMaterial))
            ReportError("CMaterialManager_dlg::OnBnClickedCreate error:\r\n - cannot copy material");
        pMaterial->FileName.clear();
    }
    pMaterial->Name = NewMaterialName(m_List.nItems());
    bool kept = false;
    while (true)
    {
        if (!pMaterial->EditUI())
        {
            m_List.DeleteItemI(index);
            break;
        }
        if (!NameClashes(m_List, pMaterial))
        {
            kept = true;
            break;
        }
        ShowNotification(ClashMessage(pMaterial->Name), platform::MB_ICONINFORMATION);
    }
    UpdateList();
    if (kept)
    {
        SelectRow(index + 1);
        UpdateButtons();
    }
}

void CMaterialManager_dlg::OnLoad(wxCommandEvent&)
{
    std::string chosen;
    if (!ChooseFile(this, true, BrowseStart{ClimatesDir(), ""}, "M4TR Material files (*.mat.xml)|*.mat.xml|",
                    "mat.xml", chosen))
        return;
    LoadFile(chosen);
}

void CMaterialManager_dlg::LoadFile(const std::string& path)
{
    const int index = AppendMaterial();
    CMaterial* pMaterial = index >= 0 ? MaterialAt(m_List, index) : nullptr;
    if (!pMaterial)
        return;
    if (!pMaterial->LoadMaterialFile(path))
        m_List.DeleteItemI(index);
    else
        while (NameClashes(m_List, pMaterial))
        {
            ShowNotification(ClashMessage(pMaterial->Name), platform::MB_ICONINFORMATION);
            if (!pMaterial->EditUI())
            {
                m_List.DeleteItemI(index);
                break;
            }
        }
    UpdateList();
}

void CMaterialManager_dlg::OnEdit(wxCommandEvent&)
{
    const int row = SelectedRow();
    CMaterial* pMaterial = row >= 1 ? MaterialAt(m_List, row - 1) : nullptr;
    if (!pMaterial)
        return;
    CMaterial backup;
    if (!pMaterial->CopyTo(&backup))
        return;
    while (true)
    {
        if (!pMaterial->EditUI())
        {
            if (!backup.CopyTo(pMaterial))
                ReportError("CMaterialManager_dlg::OnBnClickedEdit error:\r\n - cannot restore material");
            break;
        }
        if (!NameClashes(m_List, pMaterial))
            break;
        ShowNotification(ClashMessage(pMaterial->Name), platform::MB_ICONINFORMATION);
    }
    UpdateList();
    SelectRow(row);
    UpdateButtons();
}

void CMaterialManager_dlg::OnRemove(wxCommandEvent&)
{
    const int row = SelectedRow();
    const CMaterial* pMaterial = row >= 1 ? MaterialAt(m_List, row - 1) : nullptr;
    if (!pMaterial)
        return;
    if (ShowQuery("Are you sure you want to delete material '" + pMaterial->Name + "'?",
                  platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES) != platform::IDYES)
        return;
    m_List.DeleteItemI(row - 1);
    UpdateList();
}

void CMaterialManager_dlg::OnUp(wxCommandEvent&)
{
    const int row = SelectedRow();
    if (row < 2 || !m_List.Sort(row - 1, row - 2))
        return;
    SelectRow(row - 1);
    UpdateList();
}

void CMaterialManager_dlg::OnDown(wxCommandEvent&)
{
    const int row = SelectedRow();
    if (row < 1 || row >= m_List.nItems() || !m_List.Sort(row - 1, row))
        return;
    SelectRow(row + 1);
    UpdateList();
}

void CMaterialManager_dlg::OnScan(wxCommandEvent&)
{
    std::string resources;
    VarID type = VarID_none;
    if (!GetPathSetting("M4TR.Resources", resources, type))
        return;
    std::string chosen;
    if (!BrowseForFolder(this, ClimatesDir(), chosen))
        return;
    ScanFolder(chosen);
}

void CMaterialManager_dlg::ScanFolder(const std::string& folder)
{
    CVarList found;
    if (RecursiveFindByExt(folder, "mat.xml", found) <= 0)
    {
        ShowNotification("No new materials found", platform::MB_ICONINFORMATION);
        return;
    }
    for (int i = 0; i < found.nItems(); ++i)
    {
        std::string path;
        if (!found.GetItemValueI(i, VarID_string, &path))
            continue;
        bool listed = false;
        for (int k = 0; k < m_List.nItems() && !listed; ++k)
            if (const CMaterial* pMaterial = MaterialAt(m_List, k))
                listed = EqualNoCase(pMaterial->FileName, path);
        if (listed)
            continue;
        CMaterial probe;
        if (!probe.LoadMaterialFile(path) || NameClashes(m_List, &probe))
            continue;
        const int answer = ShowQuery("Found new material '" + probe.Name + "'. Load?",
                                     platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, platform::IDCANCEL);
        if (answer == platform::IDCANCEL)
            return;
        if (answer != platform::IDYES)
            continue;
        const int index = AppendMaterial();
        CMaterial* pMaterial = index >= 0 ? MaterialAt(m_List, index) : nullptr;
        if (pMaterial && !pMaterial->LoadMaterialFile(path))
            m_List.DeleteItemI(index);
        UpdateList();
    }
}

void CMaterialManager_dlg::Cleanup()
{
    int dpi = 96;
    if (!M4TRfns::GetWndDPI(dpi, ToWindowHandle(this)))
    {
        dpi = 96;
        ReportError("CMaterialManager_dlg::Cleanup warning:\r\n - cannot get DPI");
    }
    WndCx = GetSize().x;
    WndCy = GetSize().y;
    // A size not stored is only a preference lost.
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "MatManager.WndSize.cx", VarID_int, &WndCx);
    SetWndSetting(WNDCLASS_DIALOGS, dpi, "MatManager.WndSize.cy", VarID_int, &WndCy);
}

void CMaterialManager_dlg::OnOK(wxCommandEvent&)
{
    // Tile workers read the materials while a calculation runs.
    if (AppShell().IsProjectBusy())
    {
        ShowNotification(kBusyMaterialMessage, platform::MB_ICONWARNING);
        return;
    }
    CVarList* pApp = nullptr;
    if (!GetMaterialList(&pApp) || !pApp)
    {
        ReportError("CMaterialManager_dlg::OnBnClickedOk error:\r\n - cannot get the material list");
        return;
    }
    // Land types keep pointers to the materials they resolved; the old ones
    // are freed now, so they must look their materials up again.
    for (int i = 0; i < pApp->nItems(); ++i)
        if (const CMaterial* pOld = MaterialAt(*pApp, i))
            for (int c = 0; c < GetClimateCount(); ++c)
            {
                CClimate* pClimate = nullptr;
                if (GetClimate(c, &pClimate) && pClimate)
                    pClimate->ForgetMaterial(pOld);
            }
    pApp->CopyList(&m_List);
    Cleanup();
    WriteLogStr("OnBnClickedOk (CMaterialManager_dlg)");
    EndModal(wxID_OK);
}

void CMaterialManager_dlg::OnCancel(wxCommandEvent&)
{
    Cleanup();
    EndModal(wxID_CANCEL);
}

void CMaterialManager_dlg::OnClose(wxCloseEvent&)
{
    Cleanup();
    EndModal(wxID_CANCEL);
}

void CMaterialManager_dlg::OnSize(wxSizeEvent& event)
{
    event.Skip();
    ArrangeControls();
}
