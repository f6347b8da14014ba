/*
 * Lets the user edit one text, with an optional information line below it, either modally or in a
 * window that reports its result through a callback. The constructor loads the measures, Build
 * makes the window once, and OnInitDialog carries the members into the controls at each showing.
 * Every way of closing ends in Finish, which reads texts and window place back into the members
 * before the result is delivered. LayoutControls places the controls whenever the size changes,
 * but not before OnInitDialog has allowed it through m_LaidOut.
 */
#include "app/dialogs/CTextEdit_dlg.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include "app/WndSettings.h"
#include "app/dialogs/StdFont.h"
#include "base/Log.h"
#include "base/WndUnits.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/ModalWindows.h"
#include "platform/gui/WindowDecorations.h"
#include "platform/gui/WindowPlacement.h"

using namespace platform::gui;

namespace
{
// The places are replaced by the layout; they only give the first size.
const DlgControl kControls[] = {
    {CTextEdit_dlg::IDC_TEXT, DlgCtl::Edit, nullptr, 7, 7, 140, 12, DS_BORDER},
    {CTextEdit_dlg::IDC_INFO, DlgCtl::Edit, nullptr, 7, 24, 140, 12, DS_READONLY},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 154, 7, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 154, 24, 50, 14},
};
} // namespace

CTextEdit_dlg::CTextEdit_dlg(wxWindow* parent) : m_pParent(parent)
{
    const int dpi = M4TRfns::GetWndDPIOrDefault("CTextEdit_dlg::CTextEdit_dlg");
    const struct
    {
        const char* name;
        int* value;
    } items[] = {
        {"TextEdit.WndMin.cx", &MinCx}, {"TextEdit.WndMin.cy", &MinCy}, {"TextEdit.LineHeight", &LineHeight},
        {"StdDlg.Buttons.cx", &ButtonCx}, {"StdDlg.Buttons.cy", &ButtonCy}, {"StdDlg.Margin", &Margin},
        {"StdDlg.Spacing", &Spacing},
    };
    // Each member goes in as the default for a missing item and comes back with the stored or
    // scaled value. The result is not checked, so a failed setting does not stop the dialog.
    for (const auto& item : items)
        GetWndSetting(WNDCLASS_DIALOGS, dpi, item.name, VarID_int, item.value, true, true);
    WndCx = MinCx;
    WndCy = MinCy;
}

// The text is kept in either case, and OnInitDialog sets it as the title at the next showing;
// applyNow matters only once the window exists.
void CTextEdit_dlg::SetCaption(const std::string& text, bool applyNow)
{
    Caption = text;
    if (applyNow && GetHandle())
        SetTitle(wxString::FromUTF8(Caption));
}

// Runs its course once per object: Multiline, ReadOnly and Resizable must be set before the first
// showing to take part in the styles chosen here.
bool CTextEdit_dlg::Build()
{
    if (GetHandle())
        return true;
    // Multi-line and read-only are styles the toolkit fixes at creation,
    // so the main edit is made as the members ask.
    DlgControl controls[std::size(kControls)];
    // The styles are added to a copy, because kControls is shared by all dialogs of this class.
    // Index 0 below relies on the main edit being the first entry.
    std::copy(std::begin(kControls), std::end(kControls), controls);
    if (Multiline)
        controls[0].style |= DS_MULTILINE | DS_VSCROLL;
    if (ReadOnly)
        controls[0].style |= DS_READONLY;
    const DlgTemplate tmpl{"Dialog", 211, 45, DF_STAYONTOP | (Resizable ? DF_RESIZABLE : DF_NONE), controls, std::size(controls)};
    if (!BuildDialog(this, m_pParent, tmpl))
        return false;
    Bind(wxEVT_BUTTON, &CTextEdit_dlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CTextEdit_dlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CTextEdit_dlg::OnClose, this);
    Bind(wxEVT_SIZE, &CTextEdit_dlg::OnSize, this);
    Bind(wxEVT_ACTIVATE, &CTextEdit_dlg::OnActivate, this);
    return true;
}

int CTextEdit_dlg::DoModal()
{
    if (!Build())
        return platform::IDCANCEL;
    // Drops the callback of an earlier modeless showing. OnInitDialog also takes the empty
    // callback as its cue to arrange the move after showing, which ShowModeless does itself.
    m_Closed = nullptr;
    OnInitDialog();
    return RunModal(*this);
}

void CTextEdit_dlg::ShowModeless(std::function<void(int)> closed)
{
    if (!Build())
    {
        // Here the callback runs before ShowModeless returns, unlike the later answer from Finish.
        if (closed)
            closed(platform::IDCANCEL);
        return;
    }
    // A modal dialog's hold on the input (a wizard's) does not reach it.
    KeepUsableWhileModal(this);
    m_Closed = std::move(closed);
    OnInitDialog();
    Show();
    // A place counts as given when either coordinate is above zero: (0, 30) is used, (0, 0) means
    // none.
    if (WndX > 0 || WndY > 0)
        MoveWhenShown(this, wxPoint(WndX, WndY));
    else
        PlaceWhenShown(this, Placement::NearOwner);
}

void CTextEdit_dlg::OnInitDialog()
{
    auto* pText = GetDlgItemAs<wxTextCtrl>(this, IDC_TEXT);
    auto* pInfo = GetDlgItemAs<wxTextCtrl>(this, IDC_INFO);
    // ChangeValue, unlike SetValue, sends no text-changed event.
    pText->ChangeValue(wxString::FromUTF8(Text));
    pInfo->ChangeValue(wxString::FromUTF8(InfoText));

    // Width and height are taken separately, so 400 by 0 sets the width and keeps the present
    // height. The size must be set before the centring and the size limits below, which both start
    // from it.
    if (WndCx > 0 || WndCy > 0)
        SetOuterSize(this, wxSize(WndCx > 0 ? WndCx : GetSize().x, WndCy > 0 ? WndCy : GetSize().y));
    if (WndX > 0 || WndY > 0)
    {
        Move(WndX, WndY);
        // A window manager may ignore a place asked for before the window
        // shows: it is moved there once shown.
        if (!m_Closed)
            MoveWhenShown(this, wxPoint(WndX, WndY));
    }
    else
        CentreOnParent(); // where a dialog opens by default
    SetTitle(wxString::FromUTF8(Caption));

    wxFont font;
    if (GetStdWxFont(FontName.c_str(), font))
        pText->SetFont(font);
    pText->SetEditable(!ReadOnly);

    // The user cannot make the window smaller than the minimum; a fixed
    // window keeps its size, a single-line one its height.
    if (!Resizable)
        SetSizeHints(GetSize(), GetSize());
    else if (!Multiline)
        SetSizeHints(wxSize(MinCx, GetSize().y), wxSize(-1, GetSize().y));
    else
        SetSizeHints(wxSize(MinCx, MinCy));

    // Until now, at the first showing, size events caused by the steps above found this false and
    // left the controls alone.
    m_LaidOut = true;
    LayoutControls();
    pText->SetFocus();
}

void CTextEdit_dlg::LayoutControls()
{
    if (!m_LaidOut)
        return;
    const wxSize client = GetClientSize();
    const int W = client.x + 1;
    const int H = client.y + 1;
    const int m = Margin;
    const int s = Spacing;
    // The text takes the width left beside the buttons. With W 301, margin 10, spacing 5 and
    // buttons 75 wide, w is 201: the text ends at 211 and the buttons start at 216.
    const int w = W - 2 * m - s - ButtonCx;
    if (wxWindow* pOK = GetDlgItem(this, platform::IDOK))
        MoveWindow(pOK, W - m - ButtonCx, m, ButtonCx, ButtonCy);
    if (wxWindow* pCancel = GetDlgItem(this, platform::IDCANCEL))
        MoveWindow(pCancel, W - m - ButtonCx, m + s + ButtonCy, ButtonCx, ButtonCy);
    wxWindow* pText = GetDlgItem(this, IDC_TEXT);
    wxWindow* pInfo = GetDlgItem(this, IDC_INFO);
    const bool showInfo = !InfoText.empty();
    pInfo->Show(showInfo);
    if (!Multiline)
    {
        MoveWindow(pText, m, m, w, LineHeight);
        if (showInfo)
            MoveWindow(pInfo, m, H - m - LineHeight, w, LineHeight);
    }
    else if (showInfo)
    {
        // The text gives up one line and one spacing for the information line. With H 201, margin
        // 10, spacing 5 and line height 20 it is 156 high and ends at 166, and the line starts at
        // 171.
        MoveWindow(pText, m, m, w, H - 2 * m - s - LineHeight);
        MoveWindow(pInfo, m, H - m - LineHeight, w, LineHeight);
    }
    else
        MoveWindow(pText, m, m, w, H - 2 * m);
    Refresh();
}

// Also runs on Cancel, so the caller must go by the result and not by a changed Text. The stored
// place and size let the next showing open where this one closed.
void CTextEdit_dlg::ReadBack()
{
    Text = GetDlgItemText(this, IDC_TEXT);
    InfoText = GetDlgItemText(this, IDC_INFO);
    const wxRect rect = GetRect();
    WndX = rect.x;
    WndY = rect.y;
    WndCx = rect.width;
    WndCy = rect.height;
}

// The controls are read before the window is ended or hidden, since the receiver of the result
// looks at the members.
void CTextEdit_dlg::Finish(int result)
{
    ReadBack();
    if (IsModal())
    {
        EndModal(result == platform::IDOK ? wxID_OK : wxID_CANCEL);
        return;
    }
    Hide();
    // The answer goes once this event is handled: the receiver may show the
    // window again or destroy it.
    if (m_Closed)
        CallAfter([this, result] {
            if (m_Closed)
                m_Closed(result);
        });
}

void CTextEdit_dlg::OnOK(wxCommandEvent&)
{
    Finish(platform::IDOK);
}

void CTextEdit_dlg::OnCancel(wxCommandEvent&)
{
    Finish(platform::IDCANCEL);
}

// The event is not passed on, so the window is hidden or its modal loop ended, but it is not
// destroyed and can be shown again.
void CTextEdit_dlg::OnClose(wxCloseEvent&)
{
    Finish(platform::IDCANCEL);
}

void CTextEdit_dlg::OnSize(wxSizeEvent& event)
{
    event.Skip();
    LayoutControls();
}

// Unless KeepSelection is set, each activation drops the selection and leaves only the caret,
// scrolled into view, so that typing does not replace selected text.
void CTextEdit_dlg::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive() || KeepSelection)
        return;
    if (auto* pText = GetDlgItemAs<wxTextCtrl>(this, IDC_TEXT))
    {
        const long pos = pText->GetInsertionPoint();
        pText->SetSelection(pos, pos);
        pText->ShowPosition(pos);
    }
}
