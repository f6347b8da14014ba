/*
 * Builds a small modal dialog from a control table and carries two heights and a clip mode between
 * its members and its controls. DoModal fills the controls from the members before the modal loop
 * starts. The mode follows each choice event at once, while the heights are read back when OK
 * finds a number in both edits, so the members count as a result only after IDOK.
 */
#include "ui/resources/CClipHeight_dlg.h"

#include <iterator>

#include <wx/choice.h>

#include "platform/gui/DialogBuilder.h"
#include "ui/wizard/panes/PaneSupport.h"

using namespace platform::gui;

namespace
{
using ClipDlg = CClipHeight_dlg;

const DlgControl kControls[] = {
    {ClipDlg::IDC_MODE, DlgCtl::ComboList, nullptr, 7, 9, 62, 14},
    {ClipDlg::IDC_CLIPLEVEL, DlgCtl::Edit, nullptr, 74, 9, 44, 13},
    {IDC_STATIC, DlgCtl::Static, "m", 121, 11, 10, 8},
    {IDC_STATIC, DlgCtl::Static, "to height", 134, 11, 34, 8},
    {ClipDlg::IDC_NEWHEIGHT, DlgCtl::Edit, nullptr, 170, 9, 44, 13},
    {IDC_STATIC, DlgCtl::Static, "m", 217, 11, 10, 8},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 122, 34, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 177, 34, 50, 14},
};
const DlgTemplate kTemplate{"Clip heightfield", 234, 55, DF_NONE, kControls, std::size(kControls)};
} // namespace

CClipHeight_dlg::CClipHeight_dlg(wxWindow* parent)
{
    if (!BuildDialog(this, parent, kTemplate))
        return;
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent& e) { ClipMode = e.GetSelection(); }, DlgId(IDC_MODE));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

int CClipHeight_dlg::DoModal()
{
    // A dialog whose build failed in the constructor has no window, and the run then counts as a
    // cancel.
    if (!GetHandle())
        return platform::IDCANCEL;
    OnInitDialog();
    return RunModal(*this);
}

void CClipHeight_dlg::OnInitDialog()
{
    if (auto* pMode = GetDlgItemAs<wxChoice>(this, IDC_MODE))
    {
        pMode->Clear();
        pMode->Append("Clip below");
        pMode->Append("Clip above");
        // The row index is stored as the mode, so the two texts must be appended in the order of
        // the enum. A mode other than MODE_ABOVE, say 5, selects row 0 and becomes MODE_BELOW on
        // the next line.
        pMode->SetSelection(ClipMode == MODE_ABOVE ? MODE_ABOVE : MODE_BELOW);
        ClipMode = pMode->GetSelection();
    }
    wizpanes::SetEditFloat(this, IDC_CLIPLEVEL, ClipAlt);
    wizpanes::SetEditFloat(this, IDC_NEWHEIGHT, SetAlt);
}

void CClipHeight_dlg::OnOk()
{
    // A text that is no number keeps the dialog open on its edit.
    if (!wizpanes::CheckEditFloat(this, IDC_CLIPLEVEL) || !wizpanes::CheckEditFloat(this, IDC_NEWHEIGHT))
        return;
    ClipAlt = wizpanes::EditFloat(this, IDC_CLIPLEVEL);
    SetAlt = wizpanes::EditFloat(this, IDC_NEWHEIGHT);
    EndModal(wxID_OK);
}
