/*
 * Runs the export dialog and keeps its values in the public members, which the caller sets before
 * DoModal and reads after it. Opening fills the controls from the members, and OK reads them back
 * once the file name has passed its checks. The file name lives both in the edit field and in
 * m_FileName, and each handler takes the field's text first, so typed changes count.
 */
#include "COpenSimDlg.h"

#include <iterator>

#include "OpenSimRules.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "platform/gui/DialogOnce.h"
#include "sdk/qelSDK.h"

using namespace platform::gui;

namespace
{
using O = COpenSimDlg;

const DlgControl kOpenSimControls[] = {
    {IDC_STATIC, DlgCtl::Static, "File name", 7, 9, 31, 8},
    {O::IDC_FILENAME, DlgCtl::Edit, nullptr, 51, 7, 139, 12, DS_BORDER},
    {O::IDC_BROWSE, DlgCtl::PushButton, "...", 192, 6, 16, 14},
    {IDC_STATIC, DlgCtl::Static, "Sea level (m)", 7, 24, 42, 8},
    {O::IDC_SEALEVEL, DlgCtl::Edit, nullptr, 51, 22, 40, 12, DS_BORDER | DS_CENTRE},
    {O::IDC_INVERTY, DlgCtl::CheckBox, "Invert Y axis", 51, 41, 57, 10},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 103, 74, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 158, 74, 50, 14},
};
} // namespace

bool COpenSimDlg::Create()
{
    // The template and its control table supply the layout; the handlers are bound before
    // OnInitDialog runs.
    const DlgTemplate tmpl{"Export to OpenSim", 215, 95, DF_NONE, kOpenSimControls, std::size(kOpenSimControls)};
    return BuildDialogOnce(this, nullptr, tmpl, [this] {
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, DlgId(IDC_BROWSE));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedOk(); }, wxID_OK);
        OnInitDialog();
    });
}

int COpenSimDlg::DoModal()
{
    // A dialog that cannot be built looks like a cancel to the caller.
    if (!Create())
        return platform::IDCANCEL;
    return RunModal(*this);
}

void COpenSimDlg::OnInitDialog()
{
    SetDlgItemText(this, IDC_SEALEVEL, opensim::SeaLevelText(m_SeaLevel));
    // The proposed name must be in the field before OnBrowse, which reads its starting name from
    // there.
    if (m_FileName.empty())
    {
        const char* project = qproj_GetProjectFilename();
        const std::string proposed = opensim::ProposedFileName(project ? project : "");
        if (!proposed.empty())
            SetDlgItemText(this, IDC_FILENAME, proposed);
        // The file is chosen first, every time: the chooser opens now,
        // before this dialog is shown.
        OnBrowse();
    }
    else
        SetDlgItemText(this, IDC_FILENAME, m_FileName);
    CheckDlgButton(this, IDC_INVERTY, m_InvertY);
}

void COpenSimDlg::OnBrowse()
{
    m_FileName = GetDlgItemText(this, IDC_FILENAME);
    const std::optional<std::string> path =
        CqFileSel::Ask(false, m_FileName.c_str(), "32-bit float RAW files (*.r32)|*.r32|All files (*.*)|*.*|",
                       "r32", "", "Export to OpenSim");
    // Cancelling the chooser keeps the field's text, and the dialog stays open.
    if (!path)
        return;
    m_FileName = *path;
    SetDlgItemText(this, IDC_FILENAME, m_FileName);
}

// A name that is empty, not absolute or without a base name opens the chooser and returns, so OK
// has to be pressed again. The sea level and the flip are read only after these checks.
void COpenSimDlg::OnBnClickedOk()
{
    m_FileName = GetDlgItemText(this, IDC_FILENAME);
    if (m_FileName.empty())
        return OnBrowse();
    m_FileName = opensim::WithR32Extension(m_FileName);
    // Shows the name with its extension, so a chooser opened by the next checks starts from it.
    SetDlgItemText(this, IDC_FILENAME, m_FileName);
    if (!qfile_IsAbsolutePath(m_FileName.c_str()))
        return OnBrowse();
    if (opensim::BaseNameOf(m_FileName).empty())
        return OnBrowse();
    m_SeaLevel = opensim::ParseSeaLevel(GetDlgItemText(this, IDC_SEALEVEL));
    m_InvertY = IsDlgButtonChecked(this, IDC_INVERTY);
    EndModal(wxID_OK);
}
