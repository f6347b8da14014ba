/*
 * Lets the user pick entries from a list of texts or variables. EntryList is the model: the caller
 * fills it with AddItem or AddVarItem, DoModal shows it, and the selection is read back from its
 * flags with GetNextSelItem or GetSelCount. The flags follow the list box at every selection
 * change, not only on OK. Each list box line carries the index of its entry, because line and
 * entry numbers can differ once the box sorts.
 */
#include "vars/dialogs/CSelectVarDlg.h"

#include <cstdint>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/wx.h>

#include "app/WndSettings.h"
#include "base/Log.h"
#include "base/WndUnits.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/ListBoxLines.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/gui/WxWindowMetrics.h"
#include "vars/VarFactory.h"

using namespace platform::gui;

namespace
{
// DoModal changes the style of the list box through position 2, so the order of these rows
// matters.
const DlgControl kControls[] = {
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 205, 162, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 260, 162, 50, 14},
    {CSelectVarDlg::IDC_LIST, DlgCtl::ListBox, nullptr, 7, 7, 303, 151, DS_BORDER | DS_VSCROLL},
};

// Appends an entry of "hText" (a value of textType) and "SelFlag"; its
// index, or -1 when it cannot be made.
int AddEntry(CVarList& entries, VarID textType, const void* pText, bool selected)
{
    CVar* pEntry = nullptr;
    if (!entries.Create(VarID_varlist, nullptr, &pEntry) || !pEntry || !pEntry->GetList())
        return -1;
    const uint8_t flag = selected ? 1 : 0;
    CVarList* pList = pEntry->GetList();
    // "hText" has to be added first: FillList reads it as item 0.
    if (!pList->AddValue(textType, "hText", pText) || !pList->AddValue(VarID_bool, "SelFlag", &flag))
    {
        // The new entry is the last one; removing it keeps half-made entries out of the list.
        entries.DeleteItemI(entries.nItems() - 1);
        return -1;
    }
    return entries.nItems() - 1;
}

CVarList* EntryAt(const CVarList& entries, int index)
{
    CVar* pEntry = nullptr;
    if (!entries.GetItemI(index, &pEntry) || !pEntry)
        return nullptr;
    return pEntry->GetList();
}
} // namespace

CSelectVarDlg::CSelectVarDlg(wxWindow* parent) : CSizedDialog(-1, -1), m_pParent(parent) {}

int CSelectVarDlg::AddItem(const char* text, bool selected)
{
    const std::string str = text ? text : "";
    return AddEntry(EntryList, VarID_string, &str, selected);
}

int CSelectVarDlg::AddVarItem(CVar* pVar, bool selected)
{
    // The value of a VarID_hvar is the pointer itself, hence the address of pVar. The variable is
    // not owned and has to exist until the list is filled.
    return pVar ? AddEntry(EntryList, VarID_hvar, &pVar, selected) : -1;
}

bool CSelectVarDlg::IsItemSelected(int index) const
{
    const CVarList* pEntry = EntryAt(EntryList, index);
    uint8_t flag = 0;
    // An entry that is missing or has no boolean flag counts as not selected.
    if (!pEntry || pEntry->GetItemTypeA("SelFlag") != VarID_bool || !pEntry->GetItemValueA("SelFlag", VarID_bool, &flag))
        return false;
    return flag != 0;
}

// Index of the first selected entry at or after start, -1 when there is none. To walk the
// selection, go on from the result + 1: with entries 1 and 2 of three selected, starts 0, 2 and 3
// give 1, 2 and -1.
int CSelectVarDlg::GetNextSelItem(int start) const
{
    for (int i = start < 0 ? 0 : start; i < EntryList.nItems(); ++i)
        if (IsItemSelected(i))
            return i;
    return -1;
}

int CSelectVarDlg::GetSelCount() const
{
    int count = 0;
    for (int i = 0; i < EntryList.nItems(); ++i)
        count += IsItemSelected(i) ? 1 : 0;
    return count;
}

bool CSelectVarDlg::SetEntryFlag(int index, bool selected)
{
    CVarList* pEntry = EntryAt(EntryList, index);
    const uint8_t flag = selected ? 1 : 0;
    return pEntry && pEntry->SetItemValueA("SelFlag", VarID_bool, &flag);
}

int CSelectVarDlg::DoModal()
{
    // Built once, so the window takes MultiSelect, Sorted and Resizable as they stand at that
    // call.
    if (!GetHandle())
    {
        // Selection mode, sorting and the frame are fixed when the toolkit
        // makes the windows, so the table is adjusted before building.
        DlgControl controls[std::size(kControls)];
        std::copy(std::begin(kControls), std::end(kControls), controls);
        if (MultiSelect)
            controls[2].style |= DS_EXTENDED;
        if (Sorted)
            controls[2].style |= DS_SORTED;
        const DlgTemplate tmpl{"Select variable", 317, 183, Resizable ? DF_RESIZABLE : DF_NONE, controls,
                               std::size(controls)};
        if (!BuildDialog(this, m_pParent, tmpl))
            return platform::IDCANCEL;
        Bind(wxEVT_LISTBOX, &CSelectVarDlg::OnSelChange, this, IDC_LIST);
        Bind(wxEVT_LISTBOX_DCLICK, &CSelectVarDlg::OnDoubleClick, this, IDC_LIST);
        Bind(wxEVT_BUTTON, &CSelectVarDlg::OnOK, this, wxID_OK);
        BindSizing();
    }
    OnInitDialog();
    return RunModal(*this);
}

void CSelectVarDlg::OnInitDialog()
{
    // Button size, margin and spacing are kept in dialog units.
    int cx = 50, cy = 18, margin = 7, spacing = 5;
    // Unset sizes keep their defaults.
    GetWndSetting(WNDCLASS_DIALOGS, -1, "StdDlg.Buttons.cx", VarID_int, &cx, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, -1, "StdDlg.Buttons.cy", VarID_int, &cy, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, -1, "StdDlg.Margin", VarID_int, &margin, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, -1, "StdDlg.Spacing", VarID_int, &spacing, true, true);
    const platform::WindowHandle wnd = ToWindowHandle(this);
    int unused = 0;
    DlgUnitsToPixels(wnd, cx, cy, m_ButtonCx, m_ButtonCy);
    DlgUnitsToPixels(wnd, margin, 0, m_Margin, unused);
    DlgUnitsToPixels(wnd, spacing, 0, m_Spacing, unused);

    const int dpi = M4TRfns::GetWndDPIOrDefault("CSelectVarDlg::OnInitDialog", wnd);
    m_MinCx = 185;
    m_MinCy = 180;
    // Unset sizes keep their defaults.
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "SelVar.WndMin.cx", VarID_int, &m_MinCx, true, true);
    GetWndSetting(WNDCLASS_DIALOGS, dpi, "SelVar.WndMin.cy", VarID_int, &m_MinCy, true, true);
    if (!ButtonsAtRight)
    {
        const int frame = GetSize().x - GetClientSize().x;
        // Buttons below the list stand side by side and must fit. With margin 10, button 75,
        // spacing 8 and frame 16 this is 2 * 85 + 8 + 16 = 194, which wins over 185.
        m_MinCx = std::max(m_MinCx, 2 * (m_Margin + m_ButtonCx) + m_Spacing + frame);
    }

    SetTitle(wxString::FromUTF8(Caption));
    // Only when the caller gave neither width nor height does FitContent grow the window to show
    // all lines.
    m_OwnSize = Width < 1 && Height < 1;
    SetSize(Width < 1 ? m_MinCx : Width, Height < 1 ? m_MinCy : Height);
    if (Resizable)
        SetSizeHints(m_MinCx, m_MinCy);
    else
        SetSizeHints(GetSize(), GetSize());

    StartLayout();
    FillList();
    UpdateOKButton();
    // Again once the list is drawn: its lines are measured then.
    FitContent();
    CallAfter([this] { FitContent(); });
}

// Enlarges a resizable window to its contents and never shrinks it. Here others is the height
// outside the list box, fit the height for all lines within the screen, and least the height for
// at most 8 lines. If a line took 20 pixels, others were 100 and the screen 1000 high, 20 entries
// would give fit 500 and least 260: a window without a given size grows to 500, one set to 300
// stays at 300.
void CSelectVarDlg::FitContent()
{
    auto* pBox = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    if (!pBox || !Resizable)
        return;
    const int count = static_cast<int>(pBox->GetCount());
    constexpr int kLeastLines = 8;
    const int others = GetSize().y - pBox->GetSize().y;
    const wxRect area = ScreenWorkArea(GetParent() ? GetParent() : this);
    const int fit = std::min(area.height, others + ListHeightForLines(pBox, count));
    const int least = std::min(fit, others + ListHeightForLines(pBox, std::min(count, kLeastLines)));
    const int minCx = std::min(area.width, std::max(m_MinCx, FrameWidthForTitle(this, GetTitle())));
    SetSizeHints(minCx, std::max(m_MinCy, least));
    const wxSize now = GetSize();
    const wxSize want(std::max(now.x, minCx), std::max(now.y, m_OwnSize ? fit : least));
    if (want != now)
        SetSize(want);
}

void CSelectVarDlg::FillList()
{
    auto* pBox = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    if (!pBox)
        return;
    pBox->Clear();
    for (int i = 0; i < EntryList.nItems(); ++i)
    {
        const CVarList* pEntry = EntryAt(EntryList, i);
        uint8_t flag = 0;
        // An entry that cannot be read ends the filling; those after it are not shown.
        if (!pEntry || !pEntry->GetItemValueA("SelFlag", VarID_bool, &flag))
            break;
        std::string text;
        const VarID textType = pEntry->GetItemTypeI(0);
        if (textType == VarID_string)
            pEntry->GetItemValueI(0, VarID_string, &text);
        else if (textType == VarID_hvar)
        {
            CVar* pVar = nullptr;
            if (!pEntry->GetItemValueI(0, VarID_hvar, &pVar) || !pVar)
                break;
            text = pVar->GetName();
            // A variable "width" of type int shows as "width [int]" with ShowTypeNames. One
            // without a name shows its type in any case, so the line is not blank.
            if (text.empty() || ShowTypeNames)
            {
                std::string typeName;
                VARFAC_GetTypeName(pVar->GetTypeID(), typeName, false);
                text += (text.empty() ? "[" : " [") + typeName + "]";
            }
            if (ShowValues && pVar->GetTypeID() != VarID_none && pVar->GetTypeID() != VarID_void)
            {
                std::string value;
                if (VARFAC_FormatDataStr(pVar, value, false))
                    text += " = " + value;
            }
        }
        const int line = pBox->Append(wxString::FromUTF8(text));
        pBox->SetClientData(static_cast<unsigned>(line), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        if (flag)
        {
            pBox->SetSelection(line);
            pBox->EnsureVisible(line);
        }
    }
}

// Places the buttons and gives the list the rest. The list starts at -1 and reaches past the
// client area on its free sides, which keeps its border out of view there. For a 300 by 200 client
// with margin 10, buttons 75 by 25 and spacing 8, the bottom layout puts Cancel at x 216 and OK at
// x 133, both at y 166, and makes the list 158 high.
void CSelectVarDlg::LayoutControls()
{
    const wxSize client = GetClientSize();
    const int W = client.x + 1;
    const int H = client.y;
    wxWindow* pOK = GetDlgItem(this, platform::IDOK);
    wxWindow* pCancel = GetDlgItem(this, platform::IDCANCEL);
    wxWindow* pList = GetDlgItem(this, IDC_LIST);
    if (ButtonsAtRight)
    {
        MoveWindow(pOK, W - m_Margin - m_ButtonCx, m_Margin, m_ButtonCx, m_ButtonCy);
        MoveWindow(pCancel, W - m_Margin - m_ButtonCx, m_Margin + m_Spacing + m_ButtonCy, m_ButtonCx, m_ButtonCy);
        MoveWindow(pList, -1, -1, W - m_Spacing - m_ButtonCx - m_Margin, H + 3);
    }
    else
    {
        const int y = H - m_Margin - m_ButtonCy + 1;
        MoveWindow(pCancel, W - m_Margin - m_ButtonCx, y, m_ButtonCx, m_ButtonCy);
        MoveWindow(pOK, W - 2 * m_ButtonCx - m_Spacing - m_Margin, y, m_ButtonCx, m_ButtonCy);
        MoveWindow(pList, -1, -1, W + 2, H + 1 - m_Spacing - m_ButtonCy - m_Margin);
    }
    Refresh();
}

void CSelectVarDlg::UpdateOKButton()
{
    if (!AllowNoSelection)
        EnableDlgItem(this, platform::IDOK, GetSelCount() > 0);
}

void CSelectVarDlg::OnSelChange(wxCommandEvent&)
{
    auto* pBox = GetDlgItemAs<wxListBox>(this, IDC_LIST);
    if (!pBox)
        return;
    // Both are taken before the loop, which overwrites the flags with the new state of the box.
    const int before = MultiSelect ? GetSelCount() : 0;
    const int lastBefore = MultiSelect ? GetNextSelItem(0) : -1;
    int selected = 0;
    int last = -1;
    for (unsigned line = 0; line < pBox->GetCount(); ++line)
    {
        const int entry = static_cast<int>(reinterpret_cast<intptr_t>(pBox->GetClientData(line)));
        const bool on = pBox->IsSelected(static_cast<int>(line));
        SetEntryFlag(entry, on);
        if (on)
        {
            ++selected;
            last = static_cast<int>(line);
        }
    }
    // Clicking the only selected line again clears it.
    if (MultiSelect && selected == 1 && before == 1 && last >= 0)
    {
        const int entry = static_cast<int>(reinterpret_cast<intptr_t>(pBox->GetClientData(static_cast<unsigned>(last))));
        // If entry 3 was the only one selected and is clicked again, lastBefore is 3 and it is
        // cleared; a click on entry 5 instead does not match and 5 stays selected.
        if (entry == lastBefore)
        {
            pBox->Deselect(last);
            SetEntryFlag(entry, false);
        }
    }
    UpdateOKButton();
}

void CSelectVarDlg::OnDoubleClick(wxCommandEvent& event)
{
    // With multiple selection a double click does not close the dialog; otherwise it goes through
    // OnOK and its check.
    if (!MultiSelect)
        OnOK(event);
}

void CSelectVarDlg::OnOK(wxCommandEvent&)
{
    // Tested again because a double click gets here without the OK button; the dialog then stays
    // open.
    if (!AllowNoSelection && GetSelCount() == 0)
    {
        ShowNotification("No items selected!", platform::MB_ICONINFORMATION);
        return;
    }
    Finish(wxID_OK);
}
