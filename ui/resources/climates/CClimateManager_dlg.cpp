/*
 * Edits a working list of climates, m_List, behind a list box whose row 0 is the new-climate
 * entry, so that row s stands for list item s - 1. New, copied and loaded climates go through
 * Append, which copies them into the list and makes the names unique. The list reaches the
 * application only when Apply hands it to ApplyClimates, from OK or from "Go!". Both refuse to do
 * so while a calculation is running.
 */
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
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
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
const DlgControl kCalcControls[] = {
    {Dlg::IDC_CALC, DlgCtl::ComboList, nullptr, 5, 166, 60, 14},
    {Dlg::IDC_GO, DlgCtl::PushButton, "Go!", 70, 166, 25, 14},
};

const CListManager_dlg::Kind kKind{
    .Title = "Climate Manager",
    .FirstCaption = "New/Copy",
    .ListCy = 150,
    .Extra = kCalcControls,
    .ExtraCount = std::size(kCalcControls),
    .SettingsPrefix = "CliManager",
    .NewRow = "<< new climate >>",
    .DeleteQuestion = "Are you sure you want to delete ",
    .OpenCaller = "CClimateManager_dlg::CClimateManager_dlg",
    .CloseCaller = "CClimateManager_dlg::CleanUp",
    .SelectBeforeRemoved = true,
    .SelectNewRowWhenNone = true,
    .ClearOnClose = true,
};
} // namespace

CClimateManager_dlg::CClimateManager_dlg(wxWindow* parent) : CListManager_dlg(parent, kKind, 350, 300)
{
    ReadSettings({{"Buttons.cx", &Layout.ButtonCx},
                  {"Buttons.cy", &Layout.ButtonCy},
                  {"Margin", &Layout.Margin},
                  {"Padding", &Layout.Padding},
                  {"CalcCombo.cx", &Layout.ComboCx},
                  {"CalcCombo.cy", &Layout.ComboCy}});
}

bool CClimateManager_dlg::AppList(CVarList** ppList) const
{
    return GetClimateList(ppList);
}

const std::string* CClimateManager_dlg::NameAt(int i) const
{
    // The returned pointer goes into the list's own record, so it is good only while that record
    // exists.
    const CClimate* pClimate = ClimateAt(m_List, i);
    return pClimate ? &pClimate->Name : nullptr;
}

void CClimateManager_dlg::BindKind()
{
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateButtons(); }, DlgId(IDC_CALC));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGo(); }, DlgId(IDC_GO));
}

void CClimateManager_dlg::InitKind()
{
    wxChoice* calc = GetDlgItemAs<wxChoice>(this, IDC_CALC);
    if (!calc)
        return;
    calc->Clear();
    // The position of an entry is what CalcCodeOf later turns into a calculation code, so the
    // order of kCalcEntries matters.
    for (const char* entry : kCalcEntries)
        calc->Append(entry);
    calc->SetSelection(0);
}

int CClimateManager_dlg::SelectedCalc() const
{
    const wxChoice* calc = GetDlgItemAs<wxChoice>(this, IDC_CALC);
    return calc ? calc->GetSelection() : wxNOT_FOUND;
}

void CClimateManager_dlg::UpdateButtons()
{
    const ManagerButtonState b = ManagerButtons(SelectedRow(), m_List.nItems(), SelectedCalc());
    ShowShared(b);
    EnableDlgItem(this, IDC_GO, b.Go);
}

void CClimateManager_dlg::LayoutControls()
{
    int px = 0, py = 0, pcx = 0, g = 0;
    // Only the height is wanted: g becomes the pixel height of 13 dialog units, which follows the
    // dialog's font.
    DlgRectToPixels(this, 0, 0, 0, 13, px, py, pcx, g);
    const wxSize client = GetClientSize();
    const ManagerPlaces p = ArrangeClimateManager(client.x, client.y, g + 1, Layout);
    PlaceShared(p, p.NewCopy);
    // The toolkit's drop-down list sizes its own list: the closed control
    // takes the row's height.
    Place(IDC_CALC, Rect{p.Calc.x, p.Calc.y, p.Calc.cx, p.Go.cy});
    Place(IDC_GO, p.Go);
}

// Takes ownership at once, so the passed climate is freed on each way out; the list keeps its own
// copy.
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
        // CreateData has already put the new item at the end. Without this removal a failed copy
        // would leave a half-filled climate in the list.
        m_List.DeleteItemI(m_List.nItems() - 1);
        ReportError("CClimateManager_dlg error:\r\n - Copy failed");
        return;
    }
    MakeNamesUnique(m_List);
}

// Row 0 starts from an empty climate, a later row from a copy of its climate. The climate is
// edited before it is appended, so cancelling the editor leaves the list as it was.
void CClimateManager_dlg::OnFirst()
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
        // The copy must not stay tied to the source's file, so it starts without a path.
        pClimate->FilePath.clear();
        pClimate->AuthorName.clear();
        pClimate->AuthorsNotes = "Copied from '" + pSource->Name + "'";
    }
    else
        pClimate->Name.clear();
    std::string user;
    // The author is the local user where that setting exists; otherwise it stays empty for a copy.
    if (GetAppValue("Local.User.Name", VarID_string, &user))
        pClimate->AuthorName = user;
    if (!AppShell().EditClimate(*pClimate))
        return;
    Append(pClimate.release());
    FillList();
    // The count serves as a row number because of the extra row 0: with four climates the new one
    // is item 3 and sits in row 4.
    SelectRow(m_List.nItems());
    UpdateButtons();
}

// Edits the list's own record. Row 0 has no climate behind it and gives null, which ends the
// method. An accepted edit may have changed the name, hence the new check for unique names and the
// refill.
void CClimateManager_dlg::OnEdit()
{
    const int s = SelectedRow();
    CClimate* pClimate = s >= 1 ? ClimateAt(m_List, s - 1) : nullptr;
    if (!pClimate || !AppShell().EditClimate(*pClimate))
        return;
    MakeNamesUnique(m_List);
    FillList();
}

void CClimateManager_dlg::OnLoad()
{
    std::string resources;
    // Stays empty when the resources folder cannot be read; the chooser is opened all the same,
    // after the report.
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
    // Set again after loading, so that the climate carries the path it was read from whatever the
    // loader did to the field.
    pClimate->FilePath = path;
    Append(pClimate.release());
    FillList();
}

std::string CClimateManager_dlg::ScanStart(const std::string& resources) const
{
    return resources + "/Climates";
}

// Offers each file whose path and climate name are both absent from the list, compared without
// regard to case. The checks run against the live list, so a climate accepted earlier in the scan
// also counts for later files.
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
        // The probe is read only to learn the name. An accepted file is loaded again by LoadFile,
        // and one that cannot be read is passed over.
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
        // Cancel ends the scan but keeps the climates accepted so far; No goes on to the next
        // file.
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

void CClimateManager_dlg::OnGo()
{
    // Checked before Apply, so that without a map group the list is not applied either.
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
        return;
    if (RefuseWhileBusy(kBusyMessage) || !Apply())
        return;
    // Code 0 starts nothing, though the list has been applied by then. The calculation must come
    // after Apply in order to use the edited climates.
    if (const int code = CalcCodeOf(SelectedCalc()); code != 0)
        pGroup->Calc().Begin(code);
}

void CClimateManager_dlg::OnOK()
{
    // The running calculation reads the climates that Apply replaces.
    if (RefuseWhileBusy(kBusyMessage) || !Apply())
        return;
    SaveClimateIni();
    Finish(wxID_OK);
}
