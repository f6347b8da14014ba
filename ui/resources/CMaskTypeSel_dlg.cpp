/*
 * Edits one weight entry by keeping the public members in step with the controls: the handlers
 * update them as the user picks, types or slides, so they hold the current values before OK is
 * pressed. DoModal loads the controls from the members and runs the window. The climate name
 * drives the rest: changing it rebuilds the land-type list from the climate so named, and picks
 * and typing also set the exact-match flags. OnOk writes the members out, checks the weighting and
 * then reads the controls back. m_Updating is a plain flag, not a counter, so guarded sections
 * must not be nested.
 */
#include "ui/resources/CMaskTypeSel_dlg.h"

#include <algorithm>
#include <cstdio>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/slider.h>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/resources/MaskEditRules.h"
#include "ui/widgets/ShellLinkCtrl.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/PaneSupport.h"

using namespace platform::gui;

namespace
{
using Dlg = CMaskTypeSel_dlg;

// The two name boxes are editable combo boxes and the weighting has a
// slider; neither is a kind of the tables, so OnInitDialog adds them.
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Climate:", 7, 10, 42, 8},
    {Dlg::IDC_EXACTCLIMATE, DlgCtl::CheckBox, "Exact match", 178, 9, 60, 10},
    {IDC_STATIC, DlgCtl::Static, "Land type:", 7, 30, 42, 8},
    {Dlg::IDC_EXACTTYPE, DlgCtl::CheckBox, "Exact match", 178, 29, 60, 10},
    {IDC_STATIC, DlgCtl::Static, "Weighting:", 7, 51, 42, 8},
    {Dlg::IDC_WEIGHTING, DlgCtl::Edit, nullptr, 52, 49, 30, 12},
    {IDC_STATIC, DlgCtl::Static, "%", 84, 51, 8, 8},
    {IDC_STATIC, DlgCtl::Static, "Mode:", 7, 72, 42, 8},
    {Dlg::IDC_MODE, DlgCtl::ComboList, nullptr, 52, 70, 70, 14},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 134, 96, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 188, 96, 50, 14},
};
const DlgTemplate kTemplate{"Mask land type selector", 245, 117, DF_NONE, kControls, std::size(kControls)};

const char* const kHelpPage = "/docs/doku.php?id=m4tr:userguide:res:masks:masktypesel";

// Takes dialog units like the control tables and converts them to pixels. The height of 12 serves
// only the conversion; the box itself gets -1 and so its native height. Without wxCB_READONLY the
// text stays editable, which lets the user enter part of a name.
wxComboBox* MakeNameCombo(wxWindow* host, int id, int x, int y, int cx)
{
    int px = 0, py = 0, pcx = 0, pcy = 0;
    DlgRectToPixels(host, x, y, cx, 12, px, py, pcx, pcy);
    return new wxComboBox(host, DlgId(id), wxString(), wxPoint(px, py), wxSize(pcx, -1), 0, nullptr, wxCB_DROPDOWN);
}
} // namespace

CMaskTypeSel_dlg::CMaskTypeSel_dlg(wxWindow* parent)
{
    // A failed build leaves the object without controls or handlers; DoModal then finds no handle
    // and answers IDCANCEL.
    if (!BuildDialog(this, parent, kTemplate))
        return;
    MakeNameCombo(this, IDC_CLIMATE, 52, 8, 120);
    MakeNameCombo(this, IDC_LANDTYPE, 52, 28, 120);
    wizpanes::MakeSlider(this, IDC_WEIGHTSLIDER, 96, 47, 142, 16, 0, 100, 10);
    if (wxWindow* pEdit = GetDlgItem(this, IDC_WEIGHTING))
        pEdit->MoveAfterInTabOrder(GetDlgItem(this, IDC_EXACTTYPE));

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnClimatePicked(); }, DlgId(IDC_CLIMATE));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnClimateTyped(); }, DlgId(IDC_CLIMATE));
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnLandTypePicked(); }, DlgId(IDC_LANDTYPE));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnLandTypeTyped(); }, DlgId(IDC_LANDTYPE));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { ExactClimate = e.IsChecked() ? 1 : 0; },
         DlgId(IDC_EXACTCLIMATE));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { ExactLandType = e.IsChecked() ? 1 : 0; },
         DlgId(IDC_EXACTTYPE));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { Mode = e.GetSelection(); }, DlgId(IDC_MODE));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnWeightingTyped(); }, DlgId(IDC_WEIGHTING));
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnWeightingSlid(); }, DlgId(IDC_WEIGHTSLIDER));
}

CMaskTypeSel_dlg::~CMaskTypeSel_dlg() = default; // the link is a child window

// The handlers write straight into the members, so they may have changed even when the user
// cancels. The caller should take them over only after IDOK.
int CMaskTypeSel_dlg::DoModal()
{
    if (!GetHandle())
        return platform::IDCANCEL;
    OnInitDialog();
    return RunModal(*this);
}

bool CMaskTypeSel_dlg::OnInitDialog()
{
    // The link is made once and kept as a child window, so a second DoModal on the same object
    // doesn't add another.
    if (!m_pLink)
    {
        m_pLink = new CShellLinkCtrl;
        if (m_pLink->Create(this, "On-line help", WizardPane_HelpUrl(kHelpPage)))
        {
            m_pLink->Show();
            m_pLink->PlaceInDialog(7, 6, CShellLinkCtrl::PLACE_FROM_BOTTOM);
        }
    }
    wizpanes::SetSliderPos(this, IDC_WEIGHTSLIDER, static_cast<int>(WeightingPercent));
    if (auto* pMode = GetDlgItemAs<wxChoice>(this, IDC_MODE))
    {
        // The order of the entries is the meaning of Mode: index 0 is Replace and 1 is Multiply.
        // The list must be filled before DoDataExchange selects Mode in it.
        pMode->Clear();
        pMode->Append("Replace");
        pMode->Append("Multiply");
    }
    FillClimateList();
    FillLandTypeList();
    // Comes last because filling the lists clears the boxes; this puts the names from the members
    // back into them.
    DoDataExchange(true);
    return true;
}

wxComboBox* CMaskTypeSel_dlg::Combo(int id) const
{
    return GetDlgItemAs<wxComboBox>(this, id);
}

// Offers the installed climates by name and leaves out those that can't be fetched. The edit text
// isn't restored here; OnInitDialog does that afterwards.
void CMaskTypeSel_dlg::FillClimateList()
{
    wxComboBox* pBox = Combo(IDC_CLIMATE);
    if (!pBox)
        return;
    m_Updating = true;
    pBox->Clear();
    for (int i = 0; i < GetClimateCount(); ++i)
    {
        CClimate* pClimate = nullptr;
        if (GetClimate(i, &pClimate) && pClimate)
            pBox->Append(wxString::FromUTF8(pClimate->Name));
    }
    m_Updating = false;
}

// Lists the land types of the climate whose name matches ClimateName. With an empty name, or a
// mere part of a name that finds no climate, the list stays empty, but a land type can still be
// typed.
void CMaskTypeSel_dlg::FillLandTypeList()
{
    wxComboBox* pBox = Combo(IDC_LANDTYPE);
    if (!pBox)
        return;
    m_Updating = true;
    pBox->Clear();
    CClimate* pClimate = nullptr;
    if (!ClimateName.empty() && GetClimateByName(ClimateName.c_str(), &pClimate) && pClimate)
    {
        // Index 0 is the placeholder that unknown codes resolve to.
        for (int i = 1; i < pClimate->nLandTypes(); ++i)
        {
            CLandType* pType = nullptr;
            if (pClimate->GetLandType(i, &pType) && pType)
                pBox->Append(wxString::FromUTF8(pType->Name));
        }
    }
    // Clearing the list can take the edit text with it, so the name is written back from the
    // member even if the new climate has no such type. ChangeValue sends no text event.
    pBox->ChangeValue(wxString::FromUTF8(LandTypeName));
    m_Updating = false;
}

void CMaskTypeSel_dlg::DoDataExchange(bool toDialog)
{
    // Set only when writing to the controls. Otherwise the text event from the weighting box would
    // reach OnWeightingTyped, and a caller's 12.5 would become 12.
    m_Updating = toDialog;
    wxComboBox* pClimate = Combo(IDC_CLIMATE);
    wxComboBox* pType = Combo(IDC_LANDTYPE);
    auto* pMode = GetDlgItemAs<wxChoice>(this, IDC_MODE);
    if (toDialog)
    {
        if (pClimate)
            pClimate->ChangeValue(wxString::FromUTF8(ClimateName));
        if (pType)
            pType->ChangeValue(wxString::FromUTF8(LandTypeName));
        CheckDlgButton(this, IDC_EXACTCLIMATE, ExactClimate != 0);
        CheckDlgButton(this, IDC_EXACTTYPE, ExactLandType != 0);
        wizpanes::SetEditFloat(this, IDC_WEIGHTING, WeightingPercent);
        if (pMode)
            pMode->SetSelection(Mode);
    }
    else
    {
        if (pClimate)
            ClimateName = pClimate->GetValue().utf8_string();
        if (pType)
            LandTypeName = pType->GetValue().utf8_string();
        ExactClimate = IsDlgButtonChecked(this, IDC_EXACTCLIMATE) ? 1 : 0;
        ExactLandType = IsDlgButtonChecked(this, IDC_EXACTTYPE) ? 1 : 0;
        // Text that fails the check leaves the member at its former value.
        if (wizpanes::CheckEditFloat(this, IDC_WEIGHTING))
            WeightingPercent = wizpanes::EditFloat(this, IDC_WEIGHTING);
        // No selection is -1 in wxChoice and becomes 0, Replace.
        if (pMode)
            Mode = std::max(0, pMode->GetSelection());
    }
    m_Updating = false;
}

void CMaskTypeSel_dlg::OnOk()
{
    // The members are authoritative here, so the boxes are first made to show them. After typing
    // "12.7" the member holds 12, and that is what gets checked and read back, not the 12.7 still
    // in the box.
    DoDataExchange(true);
    const std::string message = maskedit::CheckWeighting(WeightingPercent);
    if (!message.empty())
    {
        ShowNotification(message, platform::MB_ICONINFORMATION);
        wizpanes::SetSliderPos(this, IDC_WEIGHTSLIDER, static_cast<int>(WeightingPercent));
        DoDataExchange(true);
        return;
    }
    DoDataExchange(false);
    EndModal(wxID_OK);
}

// Reads the list entry rather than the edit text, which needn't show the new pick yet when the
// selection event arrives.
bool CMaskTypeSel_dlg::TakePicked(int id, std::string& name)
{
    wxComboBox* pBox = Combo(id);
    if (m_Updating || !pBox)
        return false;
    const int sel = pBox->GetSelection();
    if (sel >= 0)
        name = pBox->GetString(static_cast<unsigned>(sel)).utf8_string();
    return true;
}

void CMaskTypeSel_dlg::OnClimatePicked()
{
    if (!TakePicked(IDC_CLIMATE, ClimateName))
        return;
    // A picked entry is a full name, so the exact flag is switched on. The user may still clear it
    // to match the name as a part.
    ExactClimate = 1;
    CheckDlgButton(this, IDC_EXACTCLIMATE, true);
    FillLandTypeList();
}

// Runs on each change of the text, so the flag follows it: it is set once the text finds an
// installed climate and dropped when a further letter breaks the match. This overrides a box the
// user ticked by hand.
void CMaskTypeSel_dlg::OnClimateTyped()
{
    wxComboBox* pBox = Combo(IDC_CLIMATE);
    if (m_Updating || !pBox)
        return;
    ClimateName = pBox->GetValue().utf8_string();
    CClimate* pClimate = nullptr;
    ExactClimate = !ClimateName.empty() && GetClimateByName(ClimateName.c_str(), &pClimate) ? 1 : 0;
    CheckDlgButton(this, IDC_EXACTCLIMATE, ExactClimate != 0);
    FillLandTypeList();
}

void CMaskTypeSel_dlg::OnLandTypePicked()
{
    if (!TakePicked(IDC_LANDTYPE, LandTypeName))
        return;
    ExactLandType = 1;
    CheckDlgButton(this, IDC_EXACTTYPE, true);
}

// Sets the exact flag when the text equals the full name of a land type in the current climate.
// Without a known climate there is nothing to compare with and the flag is cleared.
void CMaskTypeSel_dlg::OnLandTypeTyped()
{
    wxComboBox* pBox = Combo(IDC_LANDTYPE);
    if (m_Updating || !pBox)
        return;
    LandTypeName = pBox->GetValue().utf8_string();
    ExactLandType = 0;
    CClimate* pClimate = nullptr;
    if (!ClimateName.empty() && GetClimateByName(ClimateName.c_str(), &pClimate) && pClimate)
        for (int i = 1; i < pClimate->nLandTypes(); ++i)
        {
            CLandType* pType = nullptr;
            if (pClimate->GetLandType(i, &pType) && pType && pType->Name == LandTypeName)
            {
                ExactLandType = 1;
                break;
            }
        }
    CheckDlgButton(this, IDC_EXACTTYPE, ExactLandType != 0);
}

void CMaskTypeSel_dlg::OnWeightingTyped()
{
    if (m_Updating)
        return;
    // A whole number: the fraction of "12.7" is dropped.
    WeightingPercent = static_cast<float>(ParseLeadingInt(GetDlgItemText(this, IDC_WEIGHTING)));
    // Only the slider is limited. If 150 is typed, it stands at 100 while the member keeps 150, so
    // that OnOk checks the number the user entered.
    wizpanes::SetSliderPos(this, IDC_WEIGHTSLIDER, std::clamp(static_cast<int>(WeightingPercent), 0, 100));
}

void CMaskTypeSel_dlg::OnWeightingSlid()
{
    WeightingPercent = static_cast<float>(wizpanes::SliderPos(this, IDC_WEIGHTSLIDER));
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f", static_cast<double>(WeightingPercent));
    // Writing the text raises a text event; unguarded, OnWeightingTyped would parse it and move
    // the slider again during the user's drag.
    m_Updating = true;
    SetDlgItemText(this, IDC_WEIGHTING, text);
    m_Updating = false;
}
