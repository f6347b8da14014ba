/*
 * Shows and edits the criteria of a mask, one per pane. Four panes share the range class and
 * differ in their kind, the CMaskGen range they point at and their caption; the fifth edits the
 * list of land types. A range pane loads m_Fields from the mask in ShowPane, reads the controls
 * into them in ValidatePane and writes them to the mask in HidePane, so a caller that wants typed
 * values must validate before hiding. The land-type pane has no such buffer: its buttons change
 * the working mask's list at once.
 */
#include "ui/resources/CMaskEditPane_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/slider.h>

#include "app/CMaskGen.h"
#include "base/Log.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/resources/CMaskEditDlg.h"
#include "ui/resources/CMaskTypeSel_dlg.h"
#include "ui/wizard/panes/PaneSupport.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

using namespace platform::gui;
using maskedit::RangeKind;

// --- Base ---------------------------------------------------------------------------------

bool CMaskEditPane_dlg::CreatePaneWindow(wxWindow* host)
{
    if (m_Created)
        return true;
    // Without a host the pane stays uncreated and unshown, so a later ShowPane tries again.
    if (!host || !Create(host, wxID_ANY, wxPoint(0, 0), host->GetClientSize(), wxTAB_TRAVERSAL | wxNO_BORDER))
        return false;
    // The tab's page gets its size once the tab control is laid out, which
    // may be after the first pane was made: the pane fills it through a
    // sizer (which forgets the pane when the pane goes).
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pSizer->Add(this, 1, wxEXPAND);
    // The host takes over the sizer and deletes the one it had before, so a tab page can hold one
    // pane only.
    host->SetSizer(pSizer);
    host->Layout();
    m_Created = true;
    return true;
}

// Null until ShowPane has set the owner, so each caller has to check the result.
CMaskGen* CMaskEditPane_dlg::WorkingMask() const
{
    CMaskGen* pMask = nullptr;
    return m_pOwner && m_pOwner->GetMaskGen(&pMask) ? pMask : nullptr;
}

// --- Range panes ----------------------------------------------------------------------------

namespace
{
using Range = CMaskRangePane_dlg;

// Rows of the minimum and the maximum; the gradient and salinity panes put
// a slider under each edit.
std::vector<DlgControl> RangeControls(const char* group)
{
    // The caption is kept as a pointer, so its text must live until the controls are built. The
    // rows at y 18 and y 54 leave room for the sliders that OnInitDialog places at y 32 and y 68.
    return {
        {IDC_STATIC, DlgCtl::GroupBox, group, 4, 2, 232, 122},
        {Range::IDC_MINFLAG, DlgCtl::CheckBox, "Minimum:", 12, 18, 50, 10},
        {Range::IDC_MIN, DlgCtl::Edit, nullptr, 64, 17, 44, 12},
        {IDC_STATIC, DlgCtl::Static, "Ramp:", 118, 19, 26, 8},
        {Range::IDC_MINRAMP, DlgCtl::Edit, nullptr, 146, 17, 44, 12},
        {Range::IDC_MAXFLAG, DlgCtl::CheckBox, "Maximum:", 12, 54, 50, 10},
        {Range::IDC_MAX, DlgCtl::Edit, nullptr, 64, 53, 44, 12},
        {IDC_STATIC, DlgCtl::Static, "Ramp:", 118, 55, 26, 8},
        {Range::IDC_MAXRAMP, DlgCtl::Edit, nullptr, 146, 53, 44, 12},
        {IDC_STATIC, DlgCtl::Static, "Weighting:", 12, 96, 48, 8},
        {Range::IDC_WEIGHTING, DlgCtl::Edit, nullptr, 64, 94, 30, 12},
        {IDC_STATIC, DlgCtl::Static, "%", 96, 96, 8, 8},
    };
}

void SetWholeNumber(wxWindow* host, int id, float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f", static_cast<double>(value));
    SetDlgItemText(host, id, text);
}

// Clamped before the cast, because converting a float outside the range of int is undefined. The
// cast then cuts off the fraction: within 0 to 100, 45.9 gives 45 and 120 gives 100.
int SliderValue(float value, int lo, int hi)
{
    return static_cast<int>(std::clamp(value, static_cast<float>(lo), static_cast<float>(hi)));
}
} // namespace

// The range is a pointer to a member, not an address. It is applied to whatever mask WorkingMask
// returns at the time, so the pane holds no pointer into the mask itself.
CMaskRangePane_dlg::CMaskRangePane_dlg(RangeKind kind, CMaskRange CMaskGen::*range, const char* group)
    : m_Kind(kind), m_pRange(range), m_Group(group)
{
}

CMaskEditPane1_dlg::CMaskEditPane1_dlg() : CMaskRangePane_dlg(RangeKind::Plain, &CMaskGen::AltRange, "Altitude (metres)")
{
}

CMaskEditPane2_dlg::CMaskEditPane2_dlg()
    : CMaskRangePane_dlg(RangeKind::Gradient, &CMaskGen::GradRange, "Gradient (degrees)")
{
}

CMaskEditPane3_dlg::CMaskEditPane3_dlg()
    : CMaskRangePane_dlg(RangeKind::Plain, &CMaskGen::WtableRange, "Water depth (metres)")
{
}

CMaskEditPane4_dlg::CMaskEditPane4_dlg()
    : CMaskRangePane_dlg(RangeKind::Salinity, &CMaskGen::SalinRange, "Salinity (percent)")
{
}

void CMaskRangePane_dlg::ShowPane(CMaskEditDlg* pOwner)
{
    // A call for a pane already on show is ignored; reloading the fields would overwrite edits not
    // yet stored.
    if (!pOwner || m_Shown)
        return;
    m_pOwner = pOwner;
    // Loaded before the window is made, because OnInitDialog sets the sliders and the enabled
    // states from these fields.
    if (CMaskGen* pMask = WorkingMask())
        maskedit::RangeToFields(m_Kind, pMask->*m_pRange, m_Fields);
    if (!m_Created)
    {
        if (!CreatePaneWindow(pOwner->PaneHost(this)))
            return;
        OnInitDialog();
    }
    // Needed on each show: a window that already exists still has the texts from before, while the
    // fields were just reloaded.
    DoDataExchange(true);
    UpdateSliders();
    Show();
    m_Shown = true;
    UpdateControls();
}

void CMaskRangePane_dlg::HidePane()
{
    // This goes from the fields to the controls. Text that has not reached m_Fields by now is
    // dropped, and the edits end up showing what is stored in the mask below.
    if (m_Created)
        DoDataExchange(true);
    if (CMaskGen* pMask = WorkingMask())
        maskedit::FieldsToRange(m_Kind, m_Fields, pMask->*m_pRange);
    if (m_Created)
        Hide();
    m_Shown = false;
}

bool CMaskRangePane_dlg::ValidatePane()
{
    // Without a window nothing can have been typed, so there is nothing to refuse.
    if (!m_Created)
        return true;
    DoDataExchange(false);
    bool swapped = false;
    const std::string message = maskedit::CheckRangeFields(m_Kind, m_Fields, &swapped);
    if (message.empty())
        return true;
    ShowNotification(message, platform::MB_ICONINFORMATION);
    // Shows the fields again, including any change the check made to them, and brings the sliders
    // and enabled states into line. The pane the user stays on then shows the values that the next
    // attempt starts from.
    DoDataExchange(true);
    UpdateSliders();
    UpdateControls();
    // Refused even if the check has put the fields in order, so the user sees the result and has
    // to repeat the step.
    return false;
}

bool CMaskRangePane_dlg::OnInitDialog()
{
    const std::vector<DlgControl> controls = RangeControls(m_Group.c_str());
    BuildControls(this, controls.data(), controls.size());
    wizpanes::MakeSlider(this, IDC_WEIGHTSLIDER, 108, 92, 122, 16, 0, 100, 10);
    if (HasLimitSliders())
    {
        // Slider positions are whole numbers, so the limit is cast here; OnLimitTyped clamps
        // against the float itself.
        const int limit = static_cast<int>(maskedit::RangeLimit(m_Kind));
        wizpanes::MakeSlider(this, IDC_MINSLIDER, 60, 32, 170, 16, 0, limit, 10);
        wizpanes::MakeSlider(this, IDC_MAXSLIDER, 60, 68, 170, 16, 0, limit, 10);
        // The tab order follows the rows, not the order of creation.
        GetDlgItem(this, IDC_MINSLIDER)->MoveAfterInTabOrder(GetDlgItem(this, IDC_MINRAMP));
        GetDlgItem(this, IDC_MAXSLIDER)->MoveAfterInTabOrder(GetDlgItem(this, IDC_MAXRAMP));
    }

    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFlagClicked(IDC_MINFLAG); }, DlgId(IDC_MINFLAG));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFlagClicked(IDC_MAXFLAG); }, DlgId(IDC_MAXFLAG));
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnWeightingTyped(); }, DlgId(IDC_WEIGHTING));
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnSliderMoved(IDC_WEIGHTSLIDER); }, DlgId(IDC_WEIGHTSLIDER));
    // The limits need text handlers only where a slider has to follow the typing. In the other
    // panes the minimum and maximum are read when ValidatePane runs.
    if (HasLimitSliders())
    {
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnLimitTyped(IDC_MIN); }, DlgId(IDC_MIN));
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnLimitTyped(IDC_MAX); }, DlgId(IDC_MAX));
        Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnSliderMoved(IDC_MINSLIDER); }, DlgId(IDC_MINSLIDER));
        Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnSliderMoved(IDC_MAXSLIDER); }, DlgId(IDC_MAXSLIDER));
    }
    UpdateSliders();
    UpdateControls();
    return true;
}

// Works from m_Fields, not from the check boxes, so the flags must be in the fields first.
// Disabled edits keep their numbers, and setting the flag again brings them back into use.
void CMaskRangePane_dlg::UpdateControls()
{
    if (!m_Created)
        return;
    for (int id : {IDC_MIN, IDC_MINRAMP, IDC_MINSLIDER})
        EnableDlgItem(this, id, m_Fields.MinFlag);
    for (int id : {IDC_MAX, IDC_MAXRAMP, IDC_MAXSLIDER})
        EnableDlgItem(this, id, m_Fields.MaxFlag);
}

void CMaskRangePane_dlg::UpdateSliders()
{
    if (!m_Created)
        return;
    // The slider shows a rounded-down copy: a weighting of 62.5 puts it at 62, while the field
    // keeps 62.5.
    wizpanes::SetSliderPos(this, IDC_WEIGHTSLIDER, SliderValue(m_Fields.WeightingPercent, 0, 100));
    if (HasLimitSliders())
    {
        const int limit = static_cast<int>(maskedit::RangeLimit(m_Kind));
        wizpanes::SetSliderPos(this, IDC_MINSLIDER, SliderValue(m_Fields.Min, 0, limit));
        wizpanes::SetSliderPos(this, IDC_MAXSLIDER, SliderValue(m_Fields.Max, 0, limit));
    }
}

void CMaskRangePane_dlg::DoDataExchange(bool toDialog)
{
    if (!m_Created)
        return;
    struct Item
    {
        int Id;
        float* Value;
    };
    // Pairs each edit with its field for both directions. A new number needs a line here, or it is
    // neither shown nor read.
    const Item numbers[] = {{IDC_MIN, &m_Fields.Min},         {IDC_MAX, &m_Fields.Max},
                            {IDC_MINRAMP, &m_Fields.MinRamp}, {IDC_MAXRAMP, &m_Fields.MaxRamp},
                            {IDC_WEIGHTING, &m_Fields.WeightingPercent}};
    if (toDialog)
    {
        // Filling an edit can send the same text event as typing. Without this flag
        // OnWeightingTyped and OnLimitTyped would read the text back and clamp the field in the
        // middle of the fill.
        m_Updating = true;
        CheckDlgButton(this, IDC_MINFLAG, m_Fields.MinFlag);
        CheckDlgButton(this, IDC_MAXFLAG, m_Fields.MaxFlag);
        for (const Item& item : numbers)
            wizpanes::SetEditFloat(this, item.Id, *item.Value);
        m_Updating = false;
        return;
    }
    m_Fields.MinFlag = IsDlgButtonChecked(this, IDC_MINFLAG);
    m_Fields.MaxFlag = IsDlgButtonChecked(this, IDC_MAXFLAG);
    // A text that is no number is refused with the prompt and its value
    // stays as it was.
    for (const Item& item : numbers)
        if (wizpanes::CheckEditFloat(this, item.Id))
            *item.Value = wizpanes::EditFloat(this, item.Id);
}

void CMaskRangePane_dlg::OnFlagClicked(int id)
{
    // Stored at once, because UpdateControls takes the flags from the fields.
    const bool checked = IsDlgButtonChecked(this, id);
    (id == IDC_MINFLAG ? m_Fields.MinFlag : m_Fields.MaxFlag) = checked;
    UpdateControls();
}

void CMaskRangePane_dlg::OnWeightingTyped()
{
    if (m_Updating)
        return;
    // Typing 150 stores 100 and puts the slider at its end, while the edit keeps the typed text,
    // as rewriting it here would disturb the user's typing. ValidatePane later reads the edit
    // again, without this clamp.
    m_Fields.WeightingPercent = std::clamp(wizpanes::EditFloat(this, IDC_WEIGHTING), 0.0f, 100.0f);
    wizpanes::SetSliderPos(this, IDC_WEIGHTSLIDER, SliderValue(m_Fields.WeightingPercent, 0, 100));
}

void CMaskRangePane_dlg::OnLimitTyped(int editId)
{
    if (m_Updating)
        return;
    const float limit = maskedit::RangeLimit(m_Kind);
    // A reference, so the clamped value goes straight into m_Fields and the slider is set from
    // that same value.
    float& value = editId == IDC_MIN ? m_Fields.Min : m_Fields.Max;
    value = std::clamp(wizpanes::EditFloat(this, editId), 0.0f, limit);
    wizpanes::SetSliderPos(this, editId == IDC_MIN ? IDC_MINSLIDER : IDC_MAXSLIDER,
                           SliderValue(value, 0, static_cast<int>(limit)));
}

void CMaskRangePane_dlg::OnSliderMoved(int sliderId)
{
    const float pos = static_cast<float>(wizpanes::SliderPos(this, sliderId));
    // An id that is neither the weighting nor the minimum slider is taken as the maximum slider. A
    // further slider would have to be added to this choice and the next one.
    const int editId = sliderId == IDC_WEIGHTSLIDER ? IDC_WEIGHTING : sliderId == IDC_MINSLIDER ? IDC_MIN : IDC_MAX;
    float& value = sliderId == IDC_WEIGHTSLIDER ? m_Fields.WeightingPercent
                   : sliderId == IDC_MINSLIDER  ? m_Fields.Min
                                                : m_Fields.Max;
    // The whole position replaces the field's value, so a typed 62.5 becomes 63 when the slider is
    // dragged there.
    value = pos;
    // Keeps the edit's text event from running the typed-text handlers, which would set the slider
    // again while the user is dragging it.
    m_Updating = true;
    SetWholeNumber(this, editId, pos);
    m_Updating = false;
}

// --- Land-type pane -------------------------------------------------------------------------

namespace
{
using Types = CMaskEditPane5_dlg;

const DlgControl kTypeControls[] = {
    {Types::IDC_LIST, DlgCtl::ListView, nullptr, 4, 4, 180, 120, DS_BORDER | DS_GRIDLINES | DS_SINGLESEL},
    {Types::IDC_NEW, DlgCtl::PushButton, "New", 190, 4, 46, 14},
    {Types::IDC_EDIT, DlgCtl::PushButton, "Edit", 190, 22, 46, 14},
    {Types::IDC_DELETE, DlgCtl::PushButton, "Delete", 190, 40, 46, 14},
    {Types::IDC_UP, DlgCtl::PushButton, "Up", 190, 66, 46, 14},
    {Types::IDC_DOWN, DlgCtl::PushButton, "Down", 190, 84, 46, 14},
};

// An entry's item by position, as an empty text or 0 when it cannot be read.
template <typename T> T EntryItem(const CVarList& entry, int index, VarID id)
{
    // The type is compared before the read because the value is written through a pointer to T.
    // The id passed must therefore be the one that belongs to T, such as VarID_float with float.
    T value{};
    if (entry.GetItemTypeI(index) == id)
        entry.GetItemValueI(index, id, &value);
    return value;
}
} // namespace

void CMaskEditPane5_dlg::ShowPane(CMaskEditDlg* pOwner)
{
    if (!pOwner || m_Shown)
        return;
    m_pOwner = pOwner;
    if (!m_Created)
    {
        if (!CreatePaneWindow(pOwner->PaneHost(this)))
            return;
        OnInitDialog();
    }
    else
    {
        // The first show has this done by OnInitDialog; a later one must refill the rows, as the
        // pane may have been hidden in the meantime.
        PrepareTypeList();
        UpdateButtons();
    }
    Show();
    m_Shown = true;
}

void CMaskEditPane5_dlg::HidePane()
{
    if (m_Created)
        Hide();
    m_Shown = false;
}

bool CMaskEditPane5_dlg::OnInitDialog()
{
    BuildControls(this, kTypeControls, std::size(kTypeControls));
    if (auto* pList = GetDlgItemAs<wxListCtrl>(this, IDC_LIST))
    {
        pList->InsertColumn(0, "Climate", wxLIST_FORMAT_LEFT, 100);
        pList->InsertColumn(1, "Land type", wxLIST_FORMAT_LEFT, 100);
        pList->InsertColumn(2, "Value", wxLIST_FORMAT_CENTRE, 50);
        pList->InsertColumn(3, "Mode", wxLIST_FORMAT_LEFT, 80);
        // Both events are needed: a click that clears the selection sends no selected event, and
        // the buttons would keep the state of the old row.
        pList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
        pList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
        // A double click or Enter on a row opens the editor without going through the Edit button.
        pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnBnClickedEditButton(); });
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedNewButton(); }, DlgId(IDC_NEW));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedEditButton(); }, DlgId(IDC_EDIT));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedDeleteButton(); }, DlgId(IDC_DELETE));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedUpButton(); }, DlgId(IDC_UP));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedDownButton(); }, DlgId(IDC_DOWN));
    PrepareTypeList();
    UpdateButtons();
    return true;
}

void CMaskEditPane5_dlg::PrepareTypeList()
{
    auto* pList = GetDlgItemAs<wxListCtrl>(this, IDC_LIST);
    CMaskGen* pMask = WorkingMask();
    if (!pList)
        return;
    // This drops the selection too, so a handler that wants to keep a row calls Select after the
    // refill.
    pList->DeleteAllItems();
    CVarList* pParams = pMask ? pMask->GetLandTypeParams() : nullptr;
    for (int i = 0; pParams && i < pParams->nItems(); ++i)
    {
        CVar* pEntry = nullptr;
        // Stops at the first entry that is no list and keeps the rows before it. Skipping it
        // instead would shift the later rows, and the handlers use the row number as the index
        // into the mask's list.
        if (!pParams->GetItemI(i, &pEntry) || !pEntry || !pEntry->GetList())
        {
            ReportFailure("CMaskEditPane5_dlg::PrepareTypeList", "land type entry is no var list");
            return;
        }
        const CVarList& entry = *pEntry->GetList();
        // Items are read by position: climate, land type, weight and flags are items 0 to 3. One
        // of another type shows as an empty text or as 0.
        const maskedit::LandTypeRow row = maskedit::LandTypeRowTexts(
            EntryItem<std::string>(entry, 0, VarID_string), EntryItem<std::string>(entry, 1, VarID_string),
            EntryItem<float>(entry, 2, VarID_float), EntryItem<uint32_t>(entry, 3, VarID_uint));
        const long at = pList->InsertItem(i, wxString::FromUTF8(row.Climate));
        pList->SetItem(at, 1, wxString::FromUTF8(row.LandType));
        pList->SetItem(at, 2, wxString::FromUTF8(row.Value));
        pList->SetItem(at, 3, wxString::FromUTF8(row.Mode));
    }
}

int CMaskEditPane5_dlg::Selected() const
{
    auto* pList = GetDlgItemAs<wxListCtrl>(this, IDC_LIST);
    // The list allows a single selection, so the first selected row is the only one. No selection
    // gives -1, the same as a missing list.
    return pList ? static_cast<int>(pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) : -1;
}

void CMaskEditPane5_dlg::Select(int row)
{
    // A row outside the list is ignored. The row gets the focus as well as the selection, so the
    // arrow keys go on from there.
    if (auto* pList = GetDlgItemAs<wxListCtrl>(this, IDC_LIST); pList && row >= 0 && row < pList->GetItemCount())
    {
        pList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        pList->EnsureVisible(row);
    }
}

void CMaskEditPane5_dlg::UpdateButtons()
{
    auto* pList = GetDlgItemAs<wxListCtrl>(this, IDC_LIST);
    // The count is passed beside the row because the last row can be told only from both.
    const maskedit::ListButtons buttons = maskedit::ListButtonsFor(Selected(), pList ? pList->GetItemCount() : 0);
    EnableDlgItem(this, IDC_EDIT, buttons.Edit);
    EnableDlgItem(this, IDC_DELETE, buttons.Delete);
    EnableDlgItem(this, IDC_UP, buttons.Up);
    EnableDlgItem(this, IDC_DOWN, buttons.Down);
}

void CMaskEditPane5_dlg::OnBnClickedNewButton()
{
    CMaskGen* pMask = WorkingMask();
    CMaskTypeSel_dlg dlg(m_pOwner);
    // A new entry is offered with full weight, which is stored as 1.0.
    dlg.WeightingPercent = 100.0f;
    if (dlg.DoModal() != platform::IDOK)
        return;
    CMaskLandTypeEntry entry;
    entry.CliName = dlg.ClimateName;
    entry.TypeName = dlg.LandTypeName;
    // The selector works in percent and the entry in fractions, so 75 is stored as 0.75.
    entry.Param = dlg.WeightingPercent / 100.0f;
    entry.Flags = maskedit::LandTypeFlags(dlg.ExactClimate != 0, dlg.ExactLandType != 0, dlg.Mode);
    if (!pMask || !pMask->GetLandTypeParams() || !entry.AddTo(*pMask->GetLandTypeParams()))
    {
        ReportFailure("CMaskEditPane5_dlg::OnBnClickedNewButton", "cannot create mask item");
        return;
    }
    PrepareTypeList();
    UpdateButtons();
}

void CMaskEditPane5_dlg::OnBnClickedEditButton()
{
    const int row = Selected();
    CMaskGen* pMask = WorkingMask();
    CVarList* pParams = pMask ? pMask->GetLandTypeParams() : nullptr;
    CVar* pEntry = nullptr;
    // Activating a row does not depend on the Edit button's state, so the selection and the entry
    // are checked here.
    if (row < 0 || !pParams || !pParams->GetItemI(row, &pEntry) || !pEntry || !pEntry->GetList())
        return;
    CVarList& entry = *pEntry->GetList();
    // The flags are read first, because turning the stored names into the selector's form depends
    // on whether each match is exact.
    const uint32_t flags = EntryItem<uint32_t>(entry, 3, VarID_uint);
    const bool exactClimate = (flags & maskedit::LTFLAG_EXACTCLIMATE) != 0;
    const bool exactType = (flags & maskedit::LTFLAG_EXACTTYPE) != 0;

    CMaskTypeSel_dlg dlg(m_pOwner);
    dlg.ClimateName = maskedit::NameForSelector(EntryItem<std::string>(entry, 0, VarID_string), exactClimate);
    dlg.LandTypeName = maskedit::NameForSelector(EntryItem<std::string>(entry, 1, VarID_string), exactType);
    // The reverse of the conversion on storing: 0.75 appears as 75.
    dlg.WeightingPercent = EntryItem<float>(entry, 2, VarID_float) * 100.0f;
    dlg.Mode = (flags & maskedit::LTFLAG_MULTIPLY) ? 1 : 0;
    dlg.ExactClimate = exactClimate ? 1 : 0;
    dlg.ExactLandType = exactType ? 1 : 0;
    // Nothing has been written to the entry up to here, so a cancel leaves it as it was.
    if (dlg.DoModal() != platform::IDOK)
        return;

    const uint32_t newFlags = maskedit::LandTypeFlags(dlg.ExactClimate != 0, dlg.ExactLandType != 0, dlg.Mode);
    // The exact settings just chosen in the selector decide how the names are turned back, not the
    // flags read above, since the user may have changed them.
    const std::string climate = maskedit::NameFromSelector(dlg.ClimateName, dlg.ExactClimate != 0);
    const std::string landType = maskedit::NameFromSelector(dlg.LandTypeName, dlg.ExactLandType != 0);
    const float param = dlg.WeightingPercent / 100.0f;
    // Written by name, although EntryItem reads by position. The two agree as long as CliName,
    // TypeName, Param and Flags are items 0 to 3 in that order.
    entry.SetItemValueA("CliName", VarID_string, &climate);
    entry.SetItemValueA("TypeName", VarID_string, &landType);
    entry.SetItemValueA("Param", VarID_float, &param);
    entry.SetItemValueA("Flags", VarID_uint, &newFlags);
    PrepareTypeList();
    // The refill dropped the selection; setting it again lets the buttons be worked out for the
    // edited row.
    Select(row);
    UpdateButtons();
}

void CMaskEditPane5_dlg::OnBnClickedDeleteButton()
{
    const int row = Selected();
    CMaskGen* pMask = WorkingMask();
    CVarList* pParams = pMask ? pMask->GetLandTypeParams() : nullptr;
    if (row < 0 || !pParams || row >= pParams->nItems())
        return;
    // The entry goes from the working copy only, so cancelling the mask editor leaves it in the
    // caller's mask. After the refill no row is selected.
    pParams->DeleteItemI(row);
    PrepareTypeList();
    UpdateButtons();
}

void CMaskEditPane5_dlg::Move(int from, int to)
{
    CMaskGen* pMask = WorkingMask();
    CVarList* pParams = pMask ? pMask->GetLandTypeParams() : nullptr;
    // Both positions must exist, so callers need not check the far end: with five entries, Down on
    // row 4 asks for position 5 and nothing happens.
    if (!pParams || from < 0 || to < 0 || from >= pParams->nItems() || to >= pParams->nItems())
        return;
    // Called with neighbouring positions only. If the list refuses, the rows on show still match
    // it and need no refill.
    if (!pParams->Sort(from, to))
        return;
    PrepareTypeList();
    // Selects the entry at its new place, so pressing Up or Down repeatedly keeps moving the same
    // entry.
    Select(to);
    UpdateButtons();
}

void CMaskEditPane5_dlg::OnBnClickedUpButton()
{
    const int row = Selected();
    if (row > 0)
        Move(row, row - 1);
}

void CMaskEditPane5_dlg::OnBnClickedDownButton()
{
    const int row = Selected();
    // Excludes only the missing selection, which as -1 would otherwise ask for position 0; the end
    // of the list is left to Move.
    if (row >= 0)
        Move(row, row + 1);
}
