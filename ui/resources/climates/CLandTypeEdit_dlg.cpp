/*
 * Runs the modal editor for one land type, with a pane window that is made when its tab is shown
 * and destroyed when the tab is left. The panes work directly on the attached land type: their
 * ShowPane fills the controls from it and their HidePane writes them back, on Cancel too. A tab
 * change or OK first asks ValidatePane, and a refusal keeps the current pane. SaveState writes the
 * pane back and stores the last tab and the window position. The land type must be attached before
 * DoModal.
 */
#include "ui/resources/climates/CLandTypeEdit_dlg.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/choice.h>

#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/ResourceLibraries.h"
#include "app/ResourceLists.h"
#include "app/WndSettings.h"
#include "base/Log.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramSeams.h"
#include "ui/resources/climates/CLandTypePane2_dlg.h"
#include "ui/resources/climates/LandTypeRules.h"
#include "ui/resources/materials/CMaterialManager_dlg.h"
#include "ui/resources/materials/MaterialDlgSupport.h"
#include "ui/widgets/ClrButton.h"
#include "ui/widgets/MyTabCtrl.h"
#include "ui/widgets/ShellLinkCtrl.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "vars/CVar.h"
#include "vars/SettingsTree.h"
#include "vars/dialogs/VarUI.h"

using namespace platform::gui;

namespace
{
const DlgControl kControls[] = {
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 98, 222, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 152, 222, 50, 14},
};
const DlgTemplate kTemplate{"Land Type Editor", 208, 242, DF_NONE, kControls, std::size(kControls)};

// The index is the tab number, shared by the captions, the help pages, the switch in
// CLandTypeEdit_dlg::ShowPane and the stored last pane. A change of order has to be made in all of
// them.
const char* const kTabs[CLandTypeEdit_dlg::PANE_COUNT] = {"General", "Parameters", "Appearance"};
const char* const kHelpPages[CLandTypeEdit_dlg::PANE_COUNT] = {
    "/docs/doku.php?id=m4tr:userguide:res:climates:landtype1",
    "/docs/doku.php?id=m4tr:userguide:res:climates:landtype2",
    "/docs/doku.php?id=m4tr:userguide:res:climates:landtype3"};
const char* const kX0 = "Local.UI.Dialogs.LandTypeEdit.x0";
const char* const kY0 = "Local.UI.Dialogs.LandTypeEdit.y0";
const char* const kLastPane = "Local.UI.Dialogs.LandTypeEdit.LastPaneID";

bool ReadInt(const char* path, int& value)
{
    return GetAppValue(path, VarID_int, &value);
}

void WriteInt(const char* path, int value)
{
    SetAppValue(path, VarID_int, &value);
}

// The panes' place and size, kept in dialog units; with read, the stored
// values, created from the defaults where missing.
wxRect PaneRectFromSettings(const wxWindow* dlg, bool read)
{
    static const char* const kKeys[4] = {"LandTypeEdit.Pane.x0", "LandTypeEdit.Pane.y0", "LandTypeEdit.Pane.cx",
                                         "LandTypeEdit.Pane.cy"};
    // Left, top, width and height in dialog units, in the order of kKeys. The pixel result depends
    // on the font of dlg, so it holds for that dialog only.
    int rect[4] = {2, 14, 186, 189};
    if (read)
        for (int i = 0; i < 4; ++i)
            GetWndSetting(WNDCLASS_DIALOGS, -1, kKeys[i], VarID_int, &rect[i], true, false);
    int x = 0, y = 0, cx = 0, cy = 0;
    DlgRectToPixels(dlg, rect[0], rect[1], rect[2], rect[3], x, y, cx, cy);
    return wxRect(x, y, cx, cy);
}

// The colour button beside the last label is not in this table; ShowPane makes it as a CClrButton
// at 60, 46.
const DlgControl kGeneralControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Type name", 8, 12, 48, 8},
    {CLandTypePane1_dlg::IDC_NAME, DlgCtl::Edit, nullptr, 60, 10, 120, 12, DS_BORDER},
    {CLandTypePane1_dlg::IDC_ENABLED, DlgCtl::CheckBox, "Enabled", 60, 28, 80, 10},
    {IDC_STATIC, DlgCtl::Static, "Display col.", 8, 48, 48, 8},
};

// The three colour factor edits are missing here because ShowPane adds them through
// AddFactorEdits.
const DlgControl kAppearanceControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Material:", 8, 12, 40, 8},
    {CLandTypePane3_dlg::IDC_MATERIAL, DlgCtl::ComboList, nullptr, 50, 10, 134, 12},
    {CLandTypePane3_dlg::IDC_MATEDIT, DlgCtl::PushButton, "Edit", 50, 28, 40, 14},
    {CLandTypePane3_dlg::IDC_MATCOPY, DlgCtl::PushButton, "Copy", 94, 28, 40, 14},
    {CLandTypePane3_dlg::IDC_MATMANAGER, DlgCtl::PushButton, "Manager...", 138, 28, 46, 14},
    {IDC_STATIC, DlgCtl::Static, "Blend radius:", 8, 56, 48, 8},
    {CLandTypePane3_dlg::IDC_BLENDRADIUS, DlgCtl::Edit, nullptr, 60, 54, 40, 12, DS_BORDER | DS_CENTRE},
    {CLandTypePane3_dlg::IDC_COLMOD, DlgCtl::CheckBox, "Enable colour balancing", 8, 76, 120, 10},
};
// Red, green, blue: HidePane pairs these by index with the land type's factors, so the order must
// stay the same.
const int kFactorIds[3] = {CLandTypePane3_dlg::IDC_COLMOD_R, CLandTypePane3_dlg::IDC_COLMOD_G,
                           CLandTypePane3_dlg::IDC_COLMOD_B};
} // namespace

// --- Pane base ------------------------------------------------------------------------------

bool CLandTypePane_dlg::ShowPane(wxWindow*)
{
    // Reached when a pane class does not override ShowPane; the false makes the editor discard the
    // pane.
    ReportError("CLandTypePane1_dlg::ShowPane error:\r\n - base class method should not be called!");
    return false;
}

void CLandTypePane_dlg::HidePane()
{
    ReportError("CLandTypePane1_dlg::HidePane error:\r\n - base class method should not be called!");
}

// Second step of making a pane: the object is constructed without a window, the editor sets its
// fields, and only then is the window created here from m_Geometry.
bool CLandTypePane_dlg::CreatePaneWindow(wxWindow* host)
{
    if (!host)
        return false;
    // The host is a page of the tab control: the geometry counts from the
    // control's corner, the page from inside its frame and below its tabs.
    wxPoint at = m_Geometry.GetPosition();
    if (auto* pBook = dynamic_cast<wxBookCtrlBase*>(host->GetParent()))
    {
        // The size around an empty page gives the frame and tab heights. If it is 8 by 30, the
        // side border is 8 / 2 = 4 and the top part 30 - 4 = 26, so a pane meant for (10, 40) goes
        // to (6, 14) on the page.
        const wxSize frame = pBook->CalcSizeFromPage(wxSize(0, 0));
        at -= wxPoint(frame.x / 2, std::max(frame.y - frame.x / 2, 0));
    }
    // A stored place smaller than the frame would turn negative and cut the pane off, and
    // wxWidgets reads -1 as "default position".
    at.x = std::max(at.x, 0);
    at.y = std::max(at.y, 0);
    return Create(host, wxID_ANY, at, m_Geometry.GetSize(), wxTAB_TRAVERSAL | wxNO_BORDER);
}

// --- General --------------------------------------------------------------------------------

bool CLandTypePane1_dlg::ShowPane(wxWindow* host)
{
    // The window has to exist before its controls can be built, and the colour button before
    // PaintColour can find it.
    if (!m_pLandType || !CreatePaneWindow(host))
        return false;
    BuildControls(this, kGeneralControls, std::size(kGeneralControls));
    int x = 0, y = 0, cx = 0, cy = 0;
    DlgRectToPixels(this, 60, 46, 50, 14, x, y, cx, cy);
    new CClrButton(this, DlgId(IDC_COLOUR), wxEmptyString, wxPoint(x, y), wxSize(cx, cy));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditColour(); }, DlgId(IDC_COLOUR));

    // Keeps the name as it was when the pane opened; ValidatePane and HidePane both pass it to
    // NameClashes beside the edited text.
    m_ShownName = m_pLandType->Name;
    SetDlgItemText(this, IDC_NAME, m_pLandType->Name);
    CheckDlgButton(this, IDC_ENABLED, m_pLandType->Enabled);
    PaintColour();
    Show();
    Refresh();
    return true;
}

void CLandTypePane1_dlg::PaintColour()
{
    if (auto* button = GetDlgItemAs<CClrButton>(this, IDC_COLOUR))
    {
        const colour& c = m_pLandType->DisplayCol;
        button->SetColour(*wxBLACK, wxColour(c.r, c.g, c.b));
        button->Refresh();
    }
}

// Lends the colour to the general variable editor through a temporary CVar. The land type changes
// only after the edit was confirmed and read back, and then at once rather than in HidePane.
void CLandTypePane1_dlg::EditColour()
{
    if (!m_pLandType)
        return;
    CVar var;
    colour c = m_pLandType->DisplayCol;
    if (!var.Create(VarID_colour, "Display colour") || !var.SetValue(&c))
        return;
    if (!VarUI_EditVar(&var, nullptr, nullptr) || !var.GetValue(&c))
        return;
    m_pLandType->DisplayCol = c;
    PaintColour();
}

bool CLandTypePane1_dlg::ValidatePane()
{
    // Without a land type there is nothing to write, so nothing to refuse.
    if (!m_pLandType)
        return true;
    // A climate keeps one land type of a name (in any case); a copy of the
    // climate would drop the other.
    if (landtypes::NameClashes(m_pLandType->Owner, m_pLandType, m_ShownName, GetDlgItemText(this, IDC_NAME)))
    {
        ShowNotification(landtypes::kNameInUse, platform::MB_ICONWARNING);
        // Puts the cursor back into the field that has to change before the pane can be left.
        if (wxWindow* edit = GetDlgItem(this, IDC_NAME))
            edit->SetFocus();
        return false;
    }
    return true;
}

void CLandTypePane1_dlg::HidePane()
{
    if (!m_pLandType)
        return;
    const std::string name = GetDlgItemText(this, IDC_NAME);
    // A clashing name is not written (the editor refuses it on OK and on a
    // tab change; Cancel leaves the name as it was).
    if (!landtypes::NameClashes(m_pLandType->Owner, m_pLandType, m_ShownName, name))
        m_pLandType->Name = name;
    // Written even when the name was refused. The title is updated last because it is built from
    // the land type's name.
    m_pLandType->Enabled = IsDlgButtonChecked(this, IDC_ENABLED);
    if (m_pOwner)
        m_pOwner->UpdateTitle();
}

// --- Appearance -----------------------------------------------------------------------------

bool CLandTypePane3_dlg::ShowPane(wxWindow* host)
{
    if (!m_pLandType || !CreatePaneWindow(host))
        return false;
    BuildControls(this, kAppearanceControls, std::size(kAppearanceControls));
    materials::AddFactorEdits(this, kFactorIds, 8, 92, 40, 12, 44);
    // Raised by the user's choice only: wxChoice::SetSelection sends no event, so filling the list
    // does not count as a pick.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_Picked = true; }, DlgId(IDC_MATERIAL));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditMaterial(); }, DlgId(IDC_MATEDIT));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyMaterial(); }, DlgId(IDC_MATCOPY));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ManageMaterials(); }, DlgId(IDC_MATMANAGER));

    FillMaterialList();
    int radius = m_pLandType->BlendRadius;
    // With false the value goes from the variable into the control; ValidatePane passes true for
    // the other direction.
    ExchangeInt(this, IDC_BLENDRADIUS, radius, false);
    CheckDlgButton(this, IDC_COLMOD, m_pLandType->ColModEnabled);
    materials::ExchangeFloat(this, IDC_COLMOD_R, m_pLandType->ColModR, false);
    materials::ExchangeFloat(this, IDC_COLMOD_G, m_pLandType->ColModG, false);
    materials::ExchangeFloat(this, IDC_COLMOD_B, m_pLandType->ColModB, false);
    Show();
    return true;
}

// Entry 0 means no material, and entry i + 1 is material i of the library, so material 2 is entry
// 3. Selects the entry that MaterialComboIndex finds for the land type's material name and clears
// m_Picked.
void CLandTypePane3_dlg::FillMaterialList()
{
    auto* combo = GetDlgItemAs<wxChoice>(this, IDC_MATERIAL);
    if (!combo || !m_pLandType)
        return;
    combo->Clear();
    combo->Append(landtypes::kNoneSelected);
    std::vector<std::string> names;
    for (int i = 0; i < GetMaterialCount(); ++i)
    {
        CMaterial* pMaterial = nullptr;
        // A material that cannot be fetched still gets an empty entry; leaving it out would shift
        // the later entries away from their library index.
        names.push_back(GetMaterial(i, &pMaterial) && pMaterial ? pMaterial->Name : std::string());
        combo->Append(wxString::FromUTF8(names.back()));
    }
    combo->SetSelection(landtypes::MaterialComboIndex(names, m_pLandType->MaterialName));
    m_Picked = false;
}

int CLandTypePane3_dlg::Selection() const
{
    const auto* combo = GetDlgItemAs<wxChoice>(this, IDC_MATERIAL);
    return combo ? combo->GetSelection() : 0;
}

// Null for the "none" entry and for no selection, as both 0 and wxNOT_FOUND are below 1.
CMaterial* CLandTypePane3_dlg::SelectedMaterial() const
{
    const int sel = Selection();
    CMaterial* pMaterial = nullptr;
    if (sel < 1 || !GetMaterial(sel - 1, &pMaterial))
        return nullptr;
    return pMaterial;
}

// Only checks: the values are read into locals and dropped, and HidePane does the writing. The
// chain stops at the first field that fails.
bool CLandTypePane3_dlg::ValidatePane()
{
    int radius = 0;
    float r = 0, g = 0, b = 0;
    return ExchangeInt(this, IDC_BLENDRADIUS, radius, true) && materials::ExchangeFloat(this, IDC_COLMOD_R, r, true) &&
           materials::ExchangeFloat(this, IDC_COLMOD_G, g, true) && materials::ExchangeFloat(this, IDC_COLMOD_B, b, true);
}

void CLandTypePane3_dlg::HidePane()
{
    if (!m_pLandType)
        return;
    // A name that matches no material of the list stays until the user
    // picks another entry.
    if (m_Picked)
    {
        // Picking the first entry gives no material and so clears the stored name.
        CMaterial* pMaterial = SelectedMaterial();
        m_pLandType->MaterialName = pMaterial ? pMaterial->Name : std::string();
    }
    // Each value is written when its text is valid (Cancel writes what it can).
    std::string text = GetDlgItemText(this, IDC_BLENDRADIUS);
    int radius = 0;
    if (ParseStrictInt(text, radius))
        m_pLandType->BlendRadius = radius;
    float* factors[3] = {&m_pLandType->ColModR, &m_pLandType->ColModG, &m_pLandType->ColModB};
    for (int i = 0; i < 3; ++i)
    {
        const std::string t = GetDlgItemText(this, kFactorIds[i]);
        char* end = nullptr;
        const float v = std::strtof(t.c_str(), &end);
        // Accepts a number followed by nothing but blanks: for "0.5 " the parse ends at offset 3
        // and only a space is left. "0.5x" and an empty text are refused, and the factor keeps its
        // old value.
        if (end != t.c_str() && t.find_first_not_of(" \t", static_cast<size_t>(end - t.c_str())) == std::string::npos)
            *factors[i] = v;
    }
    m_pLandType->ColModEnabled = IsDlgButtonChecked(this, IDC_COLMOD);
}

// Edits the library's own material, so the change also reaches whatever else uses it.
void CLandTypePane3_dlg::EditMaterial()
{
    CMaterial* pMaterial = SelectedMaterial();
    if (!pMaterial)
        return;
    const std::string before = pMaterial->Name;
    if (!pMaterial->EditUI())
        return;
    // The material keeps its place in the list; the entry stays chosen, and
    // a renamed material takes the land type with it.
    const bool picked = m_Picked || pMaterial->Name != before;
    // FillMaterialList selects by the land type's stored name, which may be the old one after a
    // rename, and clears m_Picked. So the selection and the flag are taken before the refill and
    // put back after it.
    const int sel = Selection();
    FillMaterialList();
    if (auto* combo = GetDlgItemAs<wxChoice>(this, IDC_MATERIAL))
        combo->SetSelection(sel);
    m_Picked = picked;
    if (!pMaterial->SaveMaterialFile())
        ReportError("CLandTypePane3_dlg::OnBnClickedMateditButton error:\r\n - cannot save material file");
}

// Appends a copy of the selected material to the library, lets the user edit it and gives it to
// the land type. If the copy fails or the edit is cancelled, the appended item is removed again,
// which works because it is the last one.
void CLandTypePane3_dlg::CopyMaterial()
{
    CMaterial* pSource = SelectedMaterial();
    if (!pSource)
        return;
    // The test tells MaterialCopyName which names are taken; an empty result means that it found
    // no free one.
    const std::string name =
        landtypes::MaterialCopyName(pSource->Name, [](const std::string& n) { return FindMaterial(n.c_str()) >= 0; });
    if (name.empty())
    {
        ReportError("CLandTypePane3_dlg::OnBnClickedMatcopyButton error:\r\n - cannot get unique material name");
        return;
    }
    // Taken before the append, because the index still finds the source when the pointer no longer
    // does. The 1 removed is the "none" entry.
    const int sourceIndex = Selection() - 1;
    CMaterial* pNew = nullptr;
    if (!AddMaterial(&pNew) || !pNew)
    {
        ReportError("CLandTypePane3_dlg::OnBnClickedMatcopyButton error:\r\n - cannot create material");
        return;
    }
    // Appending may move the list's records; fetch the source again.
    if (!GetMaterial(sourceIndex, &pSource) || !pSource || !pSource->CopyTo(pNew))
    {
        (void)DeleteMaterial(GetMaterialCount() - 1); // undoes the append; reports its failure
        ReportError("CLandTypePane3_dlg::OnBnClickedMatcopyButton error:\r\n - cannot create material");
        return;
    }
    // Has to follow CopyTo, which would otherwise put the source's values over it. The file name
    // is cleared so that the copy is not tied to the source's file.
    pNew->Name = name;
    pNew->FileName.clear();
    if (!pNew->EditUI())
    {
        (void)DeleteMaterial(GetMaterialCount() - 1); // undoes the append; reports its failure
        return;
    }
    // Read after the edit, since the user may have renamed the copy there, and set before the
    // refill, which selects the entry by this name.
    m_pLandType->MaterialName = pNew->Name;
    FillMaterialList();
    if (!pNew->SaveMaterialFile())
        ReportError("CLandTypePane3_dlg::OnBnClickedMatcopyButton error:\r\n - cannot save material file");
    SaveMaterialIni();
}

void CLandTypePane3_dlg::ManageMaterials()
{
    WriteLogStr("OnMaterialManager (CMainFrame)");
    CMaterialManager_dlg dlg(this);
    if (dlg.DoModal() == platform::IDOK)
    {
        // A material that cannot be saved is reported and the loop goes on, so one failure does
        // not keep the others from being written.
        for (int i = 0; i < GetMaterialCount(); ++i)
        {
            CMaterial* pMaterial = nullptr;
            if (!GetMaterial(i, &pMaterial) || !pMaterial || !pMaterial->SaveMaterialFile())
                ReportError("CLandTypePane3_dlg::OnBnClickedMatmanagerButton error:\r\n - cannot save material file");
        }
        SaveMaterialIni();
    }
    // Done after Cancel as well, so that the entries match the library again in number and order.
    FillMaterialList();
}

// --- Editor ---------------------------------------------------------------------------------

CLandTypeEdit_dlg::CLandTypeEdit_dlg(wxWindow* parent)
{
    // An early return leaves the dialog without its tab control, which DoModal takes as a reason
    // to answer Cancel.
    if (!BuildDialog(this, parent, kTemplate))
        return;
    int x = 0, y = 0, cx = 0, cy = 0;
    DlgRectToPixels(this, 4, 4, 200, 212, x, y, cx, cy);
    m_pTabs = new CMyTabCtrl(this, DlgId(IDC_TAB), wxPoint(x, y), wxSize(cx, cy));
    // The tab order follows creation, and the buttons were built first; without this the tabs
    // would come after OK and Cancel.
    m_pTabs->MoveBeforeInTabOrder(GetDlgItem(this, platform::IDOK));
    // Only the built-in defaults at this point; OnInitDialog replaces them with the stored
    // settings.
    m_PaneRect = PaneRectFromSettings(this, false);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    // The title bar's close button takes the same way as Cancel, so the state is saved there too.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
}

CLandTypeEdit_dlg::~CLandTypeEdit_dlg()
{
    // A pane still present here is destroyed without its HidePane, so its controls are not written
    // to the land type. After OK or Cancel, SaveState has already removed it.
    if (m_pPane)
    {
        m_pPane->Destroy();
        m_pPane = nullptr;
    }
}

int CLandTypeEdit_dlg::DoModal()
{
    if (!GetHandle() || !m_pTabs)
        return platform::IDCANCEL;
    // Runs once for each dialog object, since a second run would add the tabs and the help link
    // again.
    if (!m_Initialised)
        OnInitDialog();
    return RunModal(*this);
}

bool CLandTypeEdit_dlg::OnInitDialog()
{
    m_Initialised = true;
    int x0 = 0, y0 = 0;
    // A stored 0 in either coordinate counts as no position: with x0 = 0 and y0 = 200 the window
    // is not moved.
    if (ReadInt(kX0, x0) && ReadInt(kY0, y0) && x0 != 0 && y0 != 0)
        Move(x0, y0);
    if (!m_pLandType)
    {
        ShowNotification("CLandTypeEdit_dlg::OnInitDialog error: no land type attached", platform::MB_ICONERROR);
        return false;
    }
    m_PaneRect = PaneRectFromSettings(this, true);
    // The pages are empty panels that serve as hosts; the pane's window is made inside one when
    // its tab is shown.
    for (const char* caption : kTabs)
        m_pTabs->AddPage(new wxPanel(m_pTabs), caption);
    int last = 0;
    // An index outside 0 to PANE_COUNT - 1 is ignored and the tab stays as it is. ChangeSelection,
    // unlike SetSelection, sends no page event.
    if (ReadInt(kLastPane, last) && last >= 0 && last < PANE_COUNT)
        m_pTabs->ChangeSelection(static_cast<size_t>(last));
    // Bound after the pages and the stored tab are set, so that OnTabChanged does not run during
    // the setup.
    m_pTabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CLandTypeEdit_dlg::OnTabChanged, this);

    // Made before ShowPane, which sets its target to the pane's help page. When it cannot be
    // created the pointer goes back to null, and ShowPane then leaves the help out.
    m_pLink = new CShellLinkCtrl;
    if (m_pLink->Create(this, "On-line help", ""))
    {
        m_pLink->Show();
        m_pLink->PlaceInDialog(7, 6, CShellLinkCtrl::PLACE_FROM_BOTTOM);
    }
    else
    {
        delete m_pLink;
        m_pLink = nullptr;
    }
    ShowPane();
    UpdateTitle();
    return true;
}

int CLandTypeEdit_dlg::SelectedTab() const
{
    return m_pTabs ? m_pTabs->GetSelection() : -1;
}

void CLandTypeEdit_dlg::OnTabChanged(wxBookCtrlEvent& event)
{
    // Page events travel up from child windows, so one from another book control inside a pane may
    // arrive here; it is passed on.
    if (event.GetEventObject() != m_pTabs)
    {
        event.Skip();
        return;
    }
    if (event.GetSelection() == m_PaneIndex)
        return;
    // A refused pane keeps the user on its tab.
    const int previous = m_PaneIndex;
    // The control has already switched by now, so the way back waits until this event is finished.
    // Going from tab 0 to 2 with pane 0 refusing leaves m_PaneIndex at 0, and the tab returns to
    // 0. If the old pane was left and the new one failed, the index is -1 and the tab is not moved
    // back.
    if (!ShowPane() && previous >= 0)
        CallAfter(
            [this, previous]
            {
                if (m_pTabs && m_PaneIndex == previous)
                    m_pTabs->ChangeSelection(static_cast<size_t>(previous));
            });
}

// The pane reads its values from its controls, so it must write them back before Destroy removes
// them.
void CLandTypeEdit_dlg::HidePane()
{
    if (!m_pPane)
        return;
    m_pPane->HidePane();
    m_pPane->Destroy();
    m_pPane = nullptr;
    m_PaneIndex = -1;
}

// Replaces the current pane with that of the selected tab. The old pane is checked first, as a
// refusal must leave it untouched, and written back before the new one is filled from the same
// land type.
bool CLandTypeEdit_dlg::ShowPane()
{
    if (m_pPane && !m_pPane->ValidatePane())
        return false;
    HidePane();
    const int index = SelectedTab();
    CLandTypePane_dlg* pPane = nullptr;
    switch (index)
    {
    case 0:
        pPane = new CLandTypePane1_dlg;
        break;
    case 1:
        pPane = new CLandTypePane2_dlg;
        break;
    case 2:
        pPane = new CLandTypePane3_dlg;
        break;
    default:
        ReportError("CLandTypeEdit_dlg::ShowPane error:\r\n - invalid pane ID");
        return false;
    }
    // Set before the pane's ShowPane, which refuses to open without a land type and takes its
    // place from m_Geometry.
    pPane->m_pOwner = this;
    pPane->m_pLandType = m_pLandType;
    pPane->m_Geometry = m_PaneRect;
    if (m_pLink)
        m_pLink->SetTarget(WizardPane_HelpUrl(kHelpPages[index]));
    if (!pPane->ShowPane(m_pTabs->GetPage(static_cast<size_t>(index))))
    {
        // A window that was made goes with its parent; one that was not is deleted here.
        if (pPane->GetHandle())
            pPane->Destroy();
        else
            delete pPane;
        return false;
    }
    // Recorded only once the pane is open; after a failure m_pPane stays null and m_PaneIndex -1.
    m_pPane = pPane;
    m_PaneIndex = index;
    return true;
}

void CLandTypeEdit_dlg::UpdateTitle()
{
    SetTitle(wxString::FromUTF8(landtypes::EditorTitle(m_pLandType ? m_pLandType->Name : std::string())));
}

void CLandTypeEdit_dlg::SaveState()
{
    // Taken first, because HidePane resets the index to -1. When no pane was open, the stored last
    // tab is left alone.
    const int tab = m_PaneIndex;
    HidePane();
    if (tab >= 0)
        WriteInt(kLastPane, tab);
    const wxPoint at = GetPosition();
    WriteInt(kX0, at.x);
    WriteInt(kY0, at.y);
}

void CLandTypeEdit_dlg::OnOK()
{
    // With no land type there is nothing to accept, so OK ends like Cancel and saves no state.
    if (!m_pLandType)
    {
        EndModal(wxID_CANCEL);
        return;
    }
    if (m_pPane && !m_pPane->ValidatePane())
        return;
    SaveState();
    EndModal(wxID_OK);
}

// Skips ValidatePane, so a wrong entry cannot hold the user back. SaveState still lets the pane
// write its valid values, so a caller that wants to drop them must hand in a copy.
void CLandTypeEdit_dlg::OnCancel()
{
    SaveState();
    // EndModal may be called only while the dialog runs modally; otherwise the window is just
    // hidden.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

// Edits landType in place, so it must outlive the call; true means that the dialog was closed with
// OK.
bool RunLandTypeEditor(CLandType& landType, wxWindow* parent)
{
    CLandTypeEdit_dlg dlg(parent);
    dlg.AttachLandType(&landType);
    return dlg.DoModal() == platform::IDOK;
}

// Lets callers that know only the application shell open the editor, with the main frame as its
// parent.
bool CProgramAppShell::EditLandType(CLandType& landType)
{
    return RunLandTypeEditor(landType, ProgramObjects().MainFrame);
}
