/*
 * Lets the user create, copy, load, edit and scan for materials in m_List, a list apart from the
 * application's, and copies it over the application's list on OK. New entries are first appended
 * through AppendMaterial, then filled in place, and deleted again when loading fails or the edit
 * is cancelled. When creating, loading or editing, a clashing name sends the user back to the
 * material's editor until the name is free or the edit is cancelled. Row 0 of the list box is the
 * new-material row, so material i is in row i + 1.
 */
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
const CListManager_dlg::Kind kKind{
    .Title = "Material Manager",
    .FirstCaption = "Create/copy",
    .ListCy = 180,
    .Extra = nullptr,
    .ExtraCount = 0,
    .SettingsPrefix = "MatManager",
    .NewRow = "<< new material >>",
    .DeleteQuestion = "Are you sure you want to delete material ",
    .OpenCaller = "CMaterialManager_dlg::CMaterialManager_dlg",
    .CloseCaller = "CMaterialManager_dlg::Cleanup",
    .SelectBeforeRemoved = false,
    .SelectNewRowWhenNone = false,
    .ClearOnClose = false,
};
} // namespace

CMaterialManager_dlg::CMaterialManager_dlg(wxWindow* parent) : CListManager_dlg(parent, kKind, 300, 300)
{
    ReadSettings({{"Margin", &Layout.Margin},
                  {"Padding", &Layout.Padding},
                  {"Buttons.cx", &Layout.ButtonCx},
                  {"Buttons.cy", &Layout.ButtonCy}});
}

bool CMaterialManager_dlg::AppList(CVarList** ppList) const
{
    return GetMaterialList(ppList);
}

CMaterial* CMaterialManager_dlg::At(int index) const
{
    return MaterialAt(m_List, index);
}

const std::string* CMaterialManager_dlg::NameAt(int i) const
{
    const CMaterial* pMaterial = At(i);
    // The pointer reaches into the material itself, so it holds only while that item stays in
    // m_List.
    return pMaterial ? &pMaterial->Name : nullptr;
}

void CMaterialManager_dlg::UpdateButtons()
{
    ShowShared(ManagerButtons(SelectedRow(), m_List.nItems()));
}

void CMaterialManager_dlg::LayoutControls()
{
    const wxSize client = GetClientSize();
    const ManagerPlaces p = ArrangeManager(client.x, client.y, Layout);
    PlaceShared(p, p.Create);
}

int CMaterialManager_dlg::AppendMaterial()
{
    void* pData = nullptr;
    // The list creates the object and keeps it; pData only tells whether that worked. Callers
    // fetch the material with At and the returned index: the third item gives 2, a failure -1.
    if (!m_List.CreateData(VarID_material, nullptr, &pData) || !pData)
    {
        ReportError("CMaterialManager_dlg error:\r\n - cannot create material");
        return -1;
    }
    return m_List.nItems() - 1;
}

void CMaterialManager_dlg::OnFirst()
{
    const int row = SelectedRow();
    // Row 0 or no selection leaves no source, and a new material is made without copying.
    const CMaterial* pSource = row >= 1 ? At(row - 1) : nullptr;
    const int index = AppendMaterial();
    CMaterial* pMaterial = index >= 0 ? At(index) : nullptr;
    if (!pMaterial)
        return;
    if (pSource)
    {
        if (!pSource->CopyTo(pMaterial))
            ReportError("CMaterialManager_dlg::OnBnClickedCreate error:\r\n - cannot copy material");
        // The copy starts without a file name, so that it does not point at the file of its
        // source.
        pMaterial->FileName.clear();
    }
    pMaterial->Name = NewMaterialName(m_List.nItems());
    bool kept = false;
    while (true)
    {
        // The material is already in m_List while it is edited, so Cancel, even after a refused
        // name, has to delete it. After a clash the editor opens again on the same entry.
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
    FillList();
    if (kept)
    {
        SelectRow(index + 1);
        UpdateButtons();
    }
}

void CMaterialManager_dlg::OnLoad()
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
    CMaterial* pMaterial = index >= 0 ? At(index) : nullptr;
    if (!pMaterial)
        return;
    // Unlike creating, loading opens the editor only for a clashing name. The loop checks again
    // after each edit, and cancelling removes the loaded entry.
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
    FillList();
}

void CMaterialManager_dlg::OnEdit()
{
    const int row = SelectedRow();
    CMaterial* pMaterial = row >= 1 ? At(row - 1) : nullptr;
    if (!pMaterial)
        return;
    // The backup is needed because editing is in place: if OK stored the name "Rock" that another
    // material has, and the user then cancels the reopened editor, the clashing name would
    // otherwise stay. If no backup can be made, nothing is edited.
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
    FillList();
    SelectRow(row);
    UpdateButtons();
}

// Scanning starts in the climates folder, as loading does.
std::string CMaterialManager_dlg::ScanStart(const std::string&) const
{
    return ClimatesDir();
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
            if (const CMaterial* pMaterial = At(k))
                listed = EqualNoCase(pMaterial->FileName, path);
        if (listed)
            continue;
        // The probe tells the material's name before anything is added to m_List. Files that fail
        // to load or whose name is taken are passed over here. m_List grows during the scan, so of
        // two files both named "Rock" the second is still offered after a No to the first, but not
        // once the first was loaded.
        CMaterial probe;
        if (!probe.LoadMaterialFile(path) || NameClashes(m_List, &probe))
            continue;
        const int answer = ShowQuery("Found new material '" + probe.Name + "'. Load?",
                                     platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, platform::IDCANCEL);
        // Ends the scan only; materials accepted so far stay in the list.
        if (answer == platform::IDCANCEL)
            return;
        if (answer != platform::IDYES)
            continue;
        const int index = AppendMaterial();
        CMaterial* pMaterial = index >= 0 ? At(index) : nullptr;
        // The file is read again into the new entry, because the probe lasts only for this round.
        if (pMaterial && !pMaterial->LoadMaterialFile(path))
            m_List.DeleteItemI(index);
        FillList();
    }
}

void CMaterialManager_dlg::OnOK()
{
    // Tile workers read the materials while a calculation runs.
    if (RefuseWhileBusy(kBusyMaterialMessage))
        return;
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
    // Has to follow the loop above, which needs the addresses of the old materials. The dialog's
    // entries reach the application's list only here.
    pApp->CopyList(&m_List);
    WriteLogStr("OnBnClickedOk (CMaterialManager_dlg)");
    Finish(wxID_OK);
}
