/*
 * Asks for a pixel rectangle and keeps the typed numbers in the public members X1 to Y2. Each
 * keystroke goes through OnEditChange into a member and on to the extent texts, while OnOK parses
 * all four edits again and closes the dialog only if CheckMapCoords accepts them. m_Filling
 * separates the code's own writes to the edits from typing. Because the members follow the typing,
 * they are the caller's result only after IDOK.
 */
#include "ui/view/CMapCoords_dlg.h"

#include <iterator>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "ui/view/MouseRules.h"

using namespace platform::gui;

namespace
{
// Each row gives position, then size: Cancel starts at 149 and is 50 wide, so it ends at 199, 7
// short of the 206 width given in DoModal.
const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "X coords:", 7, 9, 40, 8},
    {CMapCoords_dlg::IDC_X1, DlgCtl::Edit, nullptr, 50, 7, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "to", 95, 9, 10, 8},
    {CMapCoords_dlg::IDC_X2, DlgCtl::Edit, nullptr, 108, 7, 40, 12, DS_BORDER},
    {CMapCoords_dlg::IDC_XEXTENT, DlgCtl::Static, "", 154, 9, 45, 8},
    {IDC_STATIC, DlgCtl::Static, "Y coords:", 7, 27, 40, 8},
    {CMapCoords_dlg::IDC_Y1, DlgCtl::Edit, nullptr, 50, 25, 40, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "to", 95, 27, 10, 8},
    {CMapCoords_dlg::IDC_Y2, DlgCtl::Edit, nullptr, 108, 25, 40, 12, DS_BORDER},
    {CMapCoords_dlg::IDC_YEXTENT, DlgCtl::Static, "", 154, 27, 45, 8},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 95, 46, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 149, 46, 50, 14},
};
} // namespace

CMapCoords_dlg::CMapCoords_dlg(wxWindow* parent) : m_pParent(parent) {}

// Only the size is copied, so a map that is resized later must be attached again.
void CMapCoords_dlg::AttachMap(CMapWrap* map)
{
    MapWidth = map ? map->GetWidth() : 0;
    MapHeight = map ? map->GetHeight() : 0;
}

int CMapCoords_dlg::DoModal()
{
    // The window is built and its handlers bound once; a second run reuses them, so no handler is
    // bound twice.
    if (!GetHandle())
    {
        const DlgTemplate tmpl{"Map coordinates", 206, 67, DF_NONE, kControls, std::size(kControls)};
        if (!BuildDialog(this, m_pParent, tmpl))
            return platform::IDCANCEL;
        // The pointers are used without a check, so every id here needs its row in kControls.
        for (int id : {IDC_X1, IDC_X2, IDC_Y1, IDC_Y2})
            GetDlgItem(this, id)->Bind(wxEVT_TEXT, &CMapCoords_dlg::OnEditChange, this);
        for (int id : {IDC_X2, IDC_Y2})
            GetDlgItem(this, id)->Bind(wxEVT_KILL_FOCUS, &CMapCoords_dlg::OnEndEditLeave, this);
        Bind(wxEVT_BUTTON, &CMapCoords_dlg::OnOK, this, wxID_OK);
    }
    // Runs on every call, so a caption or values changed between runs are shown.
    OnInitDialog();
    return RunModal(*this);
}

void CMapCoords_dlg::OnInitDialog()
{
    SetTitle(wxString::FromUTF8(Caption));
    ShowValues();
}

void CMapCoords_dlg::ShowValues()
{
    // Filling the edits is not typing: the values stay as they are.
    m_Filling = true;
    SetDlgItemInt(this, IDC_X1, X1);
    SetDlgItemInt(this, IDC_X2, X2);
    SetDlgItemInt(this, IDC_Y1, Y1);
    SetDlgItemInt(this, IDC_Y2, Y2);
    m_Filling = false;
    ShowExtents();
}

void CMapCoords_dlg::ShowExtents()
{
    SetDlgItemText(this, IDC_XEXTENT, CoordsExtentText(X1, X2));
    SetDlgItemText(this, IDC_YEXTENT, CoordsExtentText(Y1, Y2));
}

void CMapCoords_dlg::OnEditChange(wxCommandEvent& event)
{
    if (m_Filling)
        return;
    const std::string text = GetDlgItemText(this, event.GetId());
    switch (event.GetId())
    {
    case IDC_X1: X1 = ParseLeadingInt(text); break;
    case IDC_Y1: Y1 = ParseLeadingInt(text); break;
    // An end is worked out against the start held at this moment, which is why the start is passed
    // along.
    case IDC_X2: X2 = CoordsEndValue(text, X1); break;
    case IDC_Y2: Y2 = CoordsEndValue(text, Y1); break;
    default: break;
    }
    ShowExtents();
}

void CMapCoords_dlg::OnEndEditLeave(wxFocusEvent& event)
{
    // Skip lets the control do its own focus handling as well.
    event.Skip();
    const int id = event.GetId();
    // Matches at position 0 only: "+50" gives 0 and goes on, "150" gives npos and returns.
    if (GetDlgItemText(this, id).rfind('+', 0) != 0)
        return;
    m_Filling = true;
    SetDlgItemInt(this, id, id == IDC_X2 ? X2 : Y2);
    m_Filling = false;
}

void CMapCoords_dlg::OnOK(wxCommandEvent&)
{
    // An end still shown as "+n" counts from its start, as it does while typing.
    X1 = ParseLeadingInt(GetDlgItemText(this, IDC_X1));
    Y1 = ParseLeadingInt(GetDlgItemText(this, IDC_Y1));
    // Both starts must be parsed before the ends that may count from them.
    X2 = CoordsEndValue(GetDlgItemText(this, IDC_X2), X1);
    Y2 = CoordsEndValue(GetDlgItemText(this, IDC_Y2), Y1);
    std::string message;
    if (!CheckMapCoords(X1, Y1, X2, Y2, MapWidth, MapHeight, message))
    {
        platform::MessageBox(message, platform::MB_ICONINFORMATION);
        // Puts the parsed numbers in place of the typed text, and the dialog stays open for
        // another try.
        ShowValues();
        return;
    }
    EndModal(wxID_OK);
}
