/*
 * Runs the strip of label, combo box and three buttons through which the user saves, loads and
 * deletes a pane's presets. Show has to come first: it stores the wizard and the preset list,
 * reads the measures, creates the window if there is none and fills the combo; Place then
 * positions the controls as ComputeLayout works out. The button and combo events end in the On...
 * methods, which leave the storing itself to the wizard. They share m_Selection: an index below
 * the list's item count is a stored preset, and the index equal to that count is the entry for a
 * new one.
 */
#include "ui/wizard/CWizardPresetsDlg.h"

#include <algorithm>
#include <utility>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include "app/dialogs/CTextEdit_dlg.h"
#include "app/dialogs/StdFont.h"
#include "base/Log.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/wizard/CWizardDlg.h"
#include "vars/CVarList.h"

using namespace platform::gui;

namespace
{
const char* const kNewPreset = "New preset...";

// The places are replaced by Place.
const DlgControl kControls[] = {
    {CWizardPresetsDlg::IDC_LABEL, DlgCtl::Static, "Presets", 2, 4, 30, 12},
    {CWizardPresetsDlg::IDC_COMBO, DlgCtl::ComboList, nullptr, 40, 3, 80, 100},
    {CWizardPresetsDlg::IDC_SAVE, DlgCtl::PushButton, "Save", 125, 2, 28, 14},
    {CWizardPresetsDlg::IDC_LOAD, DlgCtl::PushButton, "Load", 155, 2, 28, 14},
    {CWizardPresetsDlg::IDC_DELETE, DlgCtl::PushButton, "Delete", 185, 2, 28, 14},
};
} // namespace

CWizardPresetsDlg::~CWizardPresetsDlg()
{
    Close();
}

// Defined here because the header only forward-declares wxPanel; turning it into a wxWindow
// pointer needs the full class.
wxWindow* CWizardPresetsDlg::GetWnd() const
{
    return m_pWnd;
}

void CWizardPresetsDlg::ReadLayoutSettings()
{
    const struct
    {
        const char* key;
        int* value;
    } items[] = {
        {"PresetBar.Height", &BarHeight},
        {"PresetBar.Border", &Border},
        {"PresetBar.Padding", &Gap},
        {"PresetBar.Label.Padding", &LabelGap},
        {"PresetBar.Combo.MinWidth", &ComboMinWidth},
        {"PresetBar.Combo.MaxWidth", &ComboMaxWidth},
        {"PresetBar.Combo.yPos", &ComboY},
        {"PresetBar.ButtonWidth", &ButtonWidth},
        {"PresetBar.Label.Width", &LabelWidth},
    };
    for (const auto& item : items)
        m_pWizard->GetWizardSetting(item.key, VarID_int, item.value, false);
    // The settings just read may have given the label a width again. A label dropped by
    // ComputeLayout has to stay away, so both measures go back to 0, which ComputeLayout takes as
    // "no label".
    if (m_LabelDropped)
        LabelWidth = LabelGap = 0;
}

bool CWizardPresetsDlg::Show(CWizardDlg* pWizard, CVarList* pPresetList)
{
    if (!pWizard)
        return false;
    m_pWizard = pWizard;
    m_pPresetList = pPresetList;
    ReadLayoutSettings();
    // The window is built once and reused by later calls, which then only read the settings again,
    // show it and refill the combo. After Close the pointer is null, so the next call builds a new
    // one.
    if (!m_pWnd)
    {
        auto* pWnd = new wxPanel;
        if (!pWnd->Create(pWizard, wxID_ANY, wxDefaultPosition, wxSize(100, BarHeight), wxTAB_TRAVERSAL | wxNO_BORDER))
        {
            // Create failed, so there is no window to destroy and the object is simply deleted.
            // m_pWnd is set only after success, which keeps the null tests in the other methods
            // valid.
            delete pWnd;
            return false;
        }
        m_pWnd = pWnd;
        BuildControls(m_pWnd, kControls, std::size(kControls));
        wxFont font;
        if (GetStdWxFont(nullptr, font))
            if (wxWindow* pCombo = GetDlgItem(m_pWnd, IDC_COMBO))
                pCombo->SetFont(font);
        // Must follow SetFont, because the combo is measured with the font it will show.
        FitToFont();
        // Command events of the controls travel up to the panel, so binding there by id is enough.
        // The lambdas hold this, so the window must not outlive the object; the destructor closes
        // it.
        m_pWnd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, DlgId(IDC_SAVE));
        m_pWnd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoad(); }, DlgId(IDC_LOAD));
        m_pWnd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, DlgId(IDC_DELETE));
        m_pWnd->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChange(); }, DlgId(IDC_COMBO));
    }
    m_pWnd->Show();
    // Has to be set before FillCombo, which returns at once, as UpdateButtons does, while the bar
    // counts as not shown.
    m_Shown = true;
    FillCombo();
    return true;
}

void CWizardPresetsDlg::FitToFont()
{
    // The stored measures are those of the system the settings came from;
    // this display's font may need more room for the texts.
    const auto best = [this](int id, const char* text) {
        wxWindow* pItem = GetDlgItem(m_pWnd, id);
        if (!pItem)
            return wxSize(0, 0);
        // The size of the resource table is no minimum here.
        pItem->SetMinSize(wxDefaultSize);
        // wxWidgets caches the best size, so the cached value is discarded before measuring. A
        // given text is put in only for the measurement, and the old label is restored afterwards.
        pItem->InvalidateBestSize();
        const wxString old = pItem->GetLabel();
        if (text)
            pItem->SetLabel(text);
        const wxSize size = pItem->GetBestSize();
        if (text)
            pItem->SetLabel(old);
        return size;
    };
    // Measuring a dropped label would raise LabelWidth from 0 and so bring the label back.
    if (!m_LabelDropped)
        LabelWidth = std::max(LabelWidth, best(IDC_LABEL, nullptr).x);
    int buttonCy = 0;
    // The save button is measured with both captions because UpdateButtons switches between them.
    // The widest caption of all becomes the common width of the three buttons, so nothing moves
    // when the caption changes.
    for (const auto& [id, text] : {std::pair<int, const char*>{IDC_SAVE, "Create"}, {IDC_SAVE, "Save"},
                                   {IDC_LOAD, nullptr}, {IDC_DELETE, nullptr}})
    {
        const wxSize size = best(id, text);
        ButtonWidth = std::max(ButtonWidth, size.x);
        buttonCy = std::max(buttonCy, size.y);
    }
    const int controlCy = std::max(buttonCy, best(IDC_COMBO, nullptr).y);
    // The bar only grows: controls 30 pixels high with a Border of 4 need 38, so a BarHeight of 32
    // becomes 38, while one of 50 stays.
    BarHeight = std::max(BarHeight, controlCy + 2 * Border);
}

void CWizardPresetsDlg::Close()
{
    if (m_pWnd)
    {
        // The member is cleared before Destroy, so code that runs during the destruction already
        // finds no window.
        wxWindow* pWnd = m_pWnd;
        m_pWnd = nullptr;
        pWnd->Destroy();
    }
    m_Shown = false;
}

void CWizardPresetsDlg::ToControls()
{
    if (!m_pWnd)
        return;
    SetDlgItemText(m_pWnd, IDC_LABEL, LabelText);
    // wxChoice sends no event for a selection made by code, so OnSelChange does not run and the
    // callers update the buttons themselves.
    if (auto* pCombo = GetDlgItemAs<wxChoice>(m_pWnd, IDC_COMBO))
        pCombo->SetSelection(m_Selection);
}

void CWizardPresetsDlg::FillCombo()
{
    if (!m_Shown || !m_pPresetList || !m_pWnd)
        return;
    auto* pCombo = GetDlgItemAs<wxChoice>(m_pWnd, IDC_COMBO);
    if (!pCombo)
        return;
    pCombo->Clear();
    // Entry i of the combo is item i of the list, which lets m_Selection index both. With three
    // presets they are 0 to 2 and "New preset..." is 3.
    for (int i = 0; i < m_pPresetList->nItems(); ++i)
    {
        std::string name;
        m_pPresetList->GetItemNameI(i, name);
        pCombo->Append(wxString::FromUTF8(name));
    }
    pCombo->Append(kNewPreset);
    // Selects the first preset, or "New preset..." when the list is empty, since that entry is
    // then at 0.
    m_Selection = 0;
    ToControls();
    UpdateButtons();
}

void CWizardPresetsDlg::UpdateButtons()
{
    if (!m_Shown || !m_pPresetList || !m_pWnd)
        return;
    // False for "New preset..." and also for -1, the combo's value for no selection; then there is
    // nothing to load or delete.
    const bool stored = m_Selection >= 0 && m_Selection < m_pPresetList->nItems();
    SetDlgItemText(m_pWnd, IDC_SAVE, stored ? "Save" : "Create");
    EnableDlgItem(m_pWnd, IDC_LOAD, stored);
    EnableDlgItem(m_pWnd, IDC_DELETE, stored);
}

void CWizardPresetsDlg::OnSelChange()
{
    if (auto* pCombo = m_pWnd ? GetDlgItemAs<wxChoice>(m_pWnd, IDC_COMBO) : nullptr)
        m_Selection = pCombo->GetSelection();
    UpdateButtons();
}

bool CWizardPresetsDlg::SelectedPreset(std::string& name) const
{
    if (!m_pPresetList || m_Selection < 0 || m_Selection >= m_pPresetList->nItems())
        return false;
    return m_pPresetList->GetItemNameI(m_Selection, name);
}

void CWizardPresetsDlg::OnSave()
{
    if (!m_pPresetList || !m_pWizard)
        return;
    std::string name;
    if (SelectedPreset(name))
    {
        const int answer = ShowQuery("Overwrite preset '" + name + "'?", platform::MB_OKCANCEL | platform::MB_ICONQUESTION,
                                     platform::IDOK);
        if (answer == platform::IDOK)
            m_pWizard->SavePreset(name.c_str());
        return;
    }
    if (!AskPresetName(m_pWizard, name))
        return;
    // FillCombo sets m_Selection back to 0, so the index is kept here. With three presets "New
    // preset..." was 3, and the fourth preset now has that index.
    const int selection = m_Selection;
    m_pWizard->SavePreset(name.c_str());
    FillCombo();
    // The new preset was appended where "New preset..." stood.
    m_Selection = selection;
    ToControls();
    UpdateButtons();
}

void CWizardPresetsDlg::OnLoad()
{
    std::string name;
    if (!m_pWizard || !SelectedPreset(name))
        return;
    m_pWizard->LoadPreset(name.c_str());
    ToControls();
    UpdateButtons();
}

void CWizardPresetsDlg::OnDelete()
{
    std::string name;
    if (!m_pWizard || !SelectedPreset(name))
        return;
    const int answer = ShowQuery("Are you sure you want to delete preset '" + name + "'?",
                                 platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDYES);
    if (answer != platform::IDYES)
        return;
    m_pWizard->DeletePreset(name.c_str());
    // The entries after the deleted one have moved up, so the combo is rebuilt, which also selects
    // its first entry.
    FillCombo();
}

PresetsBarLayout CWizardPresetsDlg::ComputeLayout(int clientWidth, int clientHeight)
{
    PresetsBarLayout out;
    // What is left for label and combo after borders, gaps and buttons. With the default measures
    // a client width of 300 leaves 300 - 8 - 6 - 120 = 166, and 120 for the combo beside the
    // label. A width of 250 leaves 116, which gives only 70 beside the label; that is below 80, so
    // the label goes and the combo gets all 116.
    const int room = clientWidth - 2 * Border - 3 * Gap - 3 * ButtonWidth;
    int comboRoom = room - LabelWidth - LabelGap;
    if (comboRoom < ComboMinWidth)
    {
        // Too narrow for both: the label goes, for the rest of the bar's life.
        m_LabelDropped = true;
        LabelWidth = 0;
        LabelGap = 0;
        comboRoom = room;
    }
    const int comboWidth = std::min(ComboMaxWidth, comboRoom);
    out.ControlCy = clientHeight - 2 * Border;
    // Half of the unused width goes to the left, which centres the row. At 300 this is 4, with the
    // combo at 50, the buttons at 172, 214 and 256, and the right edge at 296. At 400 the combo
    // stops at its maximum of 150 and the row starts at 39.
    int x = (clientWidth - LabelWidth - Gap - comboWidth - 3 * ButtonWidth - 2 * Gap - LabelGap) / 2;
    out.ShowLabel = LabelWidth != 0;
    if (out.ShowLabel)
    {
        out.LabelX = x;
        out.LabelY = Border + 3;
        out.LabelCx = LabelWidth;
        x += LabelWidth + LabelGap;
    }
    out.ComboX = x;
    out.ComboY = ComboY;
    out.ComboCx = comboWidth;
    out.ButtonCx = ButtonWidth;
    out.ButtonY = Border;
    out.SaveX = x + comboWidth + Gap;
    out.LoadX = out.SaveX + ButtonWidth + Gap;
    out.DeleteX = out.LoadX + ButtonWidth + Gap;
    return out;
}

void CWizardPresetsDlg::Place(int x, int y, int width)
{
    if (width <= 0 || BarHeight <= 0 || !m_Shown || !m_pWnd)
        return;
    m_pWnd->SetSize(x, y, width, BarHeight);
    const wxSize client = m_pWnd->GetClientSize();
    // Uses the client size that results from SetSize. The call can also change LabelWidth and
    // m_LabelDropped, so it is more than a calculation.
    const PresetsBarLayout l = ComputeLayout(client.x, client.y);
    if (wxWindow* pLabel = GetDlgItem(m_pWnd, IDC_LABEL))
    {
        pLabel->Show(l.ShowLabel);
        // A plain text, centred on the buttons' height.
        if (l.ShowLabel)
            MoveWindow(pLabel, l.LabelX, l.ButtonY + (l.ControlCy - pLabel->GetBestSize().y) / 2, l.LabelCx,
                       pLabel->GetBestSize().y);
    }
    // The combo is as tall as the buttons beside it.
    MoveWindow(GetDlgItem(m_pWnd, IDC_COMBO), l.ComboX, l.ComboY, l.ComboCx, l.ControlCy);
    MoveWindow(GetDlgItem(m_pWnd, IDC_SAVE), l.SaveX, l.ButtonY, l.ButtonCx, l.ControlCy);
    MoveWindow(GetDlgItem(m_pWnd, IDC_LOAD), l.LoadX, l.ButtonY, l.ButtonCx, l.ControlCy);
    MoveWindow(GetDlgItem(m_pWnd, IDC_DELETE), l.DeleteX, l.ButtonY, l.ButtonCx, l.ControlCy);
}

bool AskPresetName(wxWindow* pParent, std::string& name)
{
    std::string text;
    for (;;)
    {
        CTextEdit_dlg dlg(pParent);
        dlg.SetCaption("Enter preset name", false);
        // Each round makes a new dialog; the refused text is put back so that the user can correct
        // it. On cancel name stays as the caller passed it.
        dlg.Text = text;
        if (dlg.DoModal() != platform::IDOK)
            return false;
        text = dlg.Text;
        // A preset is a list item named after it: a '.' would split the name
        // into nested lists.
        if (!text.empty() && text.find('.') == std::string::npos)
        {
            name = text;
            return true;
        }
        if (text.empty())
            ShowNotification("Please enter a name for the preset.", platform::MB_ICONINFORMATION);
        else
            ShowNotification("Variable name '" + text + "' contains illegal character '.'",
                             platform::MB_ICONINFORMATION);
    }
}
