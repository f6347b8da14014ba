/*
 * Collects a file, a layer name and a type, and passes them to IMPORTMAP_Import, which does the
 * checking and the work. Browse picks the file and lets IMPORTMAP_Suggest fill in name and type.
 * The type travels as an index into the table from IMPORTMAP_LayerTypes, so the list must show
 * that table complete and in order.
 */
#include "CImportMapDlg.h"

#include <filesystem>
#include <iterator>
#include <wx/choice.h>
#include <wx/filedlg.h>

#include "ImportMapCore.h"
#include "platform/MessageBox.h"
#include "platform/gui/DialogBuilder.h"
#include "sdk/qelFileFuncs.h"

using namespace platform::gui;

namespace
{
const char* const kHelpPage = "https://m4tr.example.org/help/kvImportMap/";

const DlgControl kControls[] = {
    {IDC_STATIC, DlgCtl::Static, "Layer file:", 7, 9, 45, 8},
    {CImportMapDlg::IDC_FILE, DlgCtl::Edit, nullptr, 55, 7, 160, 12, DS_BORDER},
    {CImportMapDlg::IDC_BROWSE, DlgCtl::PushButton, "...", 219, 7, 20, 12},
    {IDC_STATIC, DlgCtl::Static, "Layer name:", 7, 27, 45, 8},
    {CImportMapDlg::IDC_NAME, DlgCtl::Edit, nullptr, 55, 25, 100, 12, DS_BORDER},
    {IDC_STATIC, DlgCtl::Static, "Layer type:", 7, 45, 45, 8},
    {CImportMapDlg::IDC_TYPE, DlgCtl::ComboList, nullptr, 55, 43, 100, 14},
    {CImportMapDlg::IDC_HELP_LINK, DlgCtl::Link, "On-line help", 7, 71, 50, 8, DS_NONE, kHelpPage},
    {platform::IDOK, DlgCtl::DefPushButton, "OK", 135, 67, 50, 14},
    {platform::IDCANCEL, DlgCtl::PushButton, "Cancel", 189, 67, 50, 14},
};
} // namespace

// The window is built and its handlers bound only once. File and name therefore survive a second
// call, while OnInitDialog resets the type.
int CImportMapDlg::DoModal()
{
    if (!GetHandle())
    {
        const DlgTemplate tmpl{"Import custom map layer", 246, 88, DF_NONE, kControls, std::size(kControls)};
        if (!BuildDialog(this, m_pParent, tmpl))
            return platform::IDCANCEL;
        Bind(wxEVT_BUTTON, &CImportMapDlg::OnBrowse, this, DlgId(IDC_BROWSE));
        // Takes the place of wxDialog's own OK handling, which would close the dialog even after a
        // failed import.
        Bind(wxEVT_BUTTON, &CImportMapDlg::OnOK, this, wxID_OK);
    }
    OnInitDialog();
    // The dialog opens with the file selection.
    Browse();
    return RunModal(*this);
}

void CImportMapDlg::OnInitDialog()
{
    if (auto* types = GetDlgItemAs<wxChoice>(this, IDC_TYPE))
    {
        // Cleared first, or a second DoModal would append all types again.
        types->Clear();
        int count = 0;
        const ImportLayerType* list = IMPORTMAP_LayerTypes(count);
        for (int i = 0; i < count; ++i)
            types->Append(list[i].Text);
        // Entry 0 is the "[ select type ]" prompt, which IMPORTMAP_Import refuses, so a type has
        // to be chosen or suggested.
        types->SetSelection(0);
    }
}

void CImportMapDlg::OnBrowse(wxCommandEvent&)
{
    Browse();
}

// Cancelling the chooser changes nothing, and the dialog still opens when DoModal made the call.
void CImportMapDlg::Browse()
{
    const std::string current = GetDlgItemText(this, IDC_FILE);
    // Like opening and saving a project, the choice starts in the project's
    // folder, unless a file was chosen already.
    std::string folder;
    if (current.empty())
    {
        const char* project = qproj_GetProjectFilename();
        // An unsaved project has no path; the folder then stays empty and the chooser picks its
        // own start.
        if (project && *project)
            folder = std::filesystem::path(project).parent_path().string();
    }
    wxFileDialog chooser(this, "Open", wxString::FromUTF8(folder), wxString::FromUTF8(current),
                         "All files (*.*)|*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK)
        return;
    // Paths are UTF-8 in the controls and in the calls to the core, hence the conversion here and
    // the reverse one above.
    const std::string file(chooser.GetPath().utf8_str());
    SetDlgItemText(this, IDC_FILE, file);
    std::string name = GetDlgItemText(this, IDC_NAME);
    auto* types = GetDlgItemAs<wxChoice>(this, IDC_TYPE);
    int typeIndex = types ? types->GetSelection() : 0;
    // Name and type go in as they stand and may come back changed. A name already in the field
    // stops both suggestions, so choosing another file keeps the earlier name and type.
    IMPORTMAP_Suggest(file, name, typeIndex);
    SetDlgItemText(this, IDC_NAME, name);
    if (types)
        types->SetSelection(typeIndex);
}

// A false result means the import was refused, cancelled or failed, so the dialog stays open with
// its entries for another try.
void CImportMapDlg::OnOK(wxCommandEvent&)
{
    auto* types = GetDlgItemAs<wxChoice>(this, IDC_TYPE);
    if (IMPORTMAP_Import(GetDlgItemText(this, IDC_FILE), GetDlgItemText(this, IDC_NAME),
                         types ? types->GetSelection() : 0))
        EndModal(wxID_OK);
}
