#pragma once
// "Import custom map layer": a file, the project layer's name and its type.
// It opens with the file selection; OK imports and closes, or stays open
// after a message.
#include <string>
#include <wx/dialog.h>

class CImportMapDlg : public wxDialog
{
  public:
    enum
    {
        IDC_FILE = 7000,
        IDC_BROWSE = 7001,
        IDC_NAME = 7002,
        IDC_TYPE = 7003,
        IDC_HELP_LINK = 7004,
    };

    explicit CImportMapDlg(wxWindow* parent) : m_pParent(parent) {}
    // IDOK when a layer was imported, else IDCANCEL.
    int DoModal();

  private:
    void OnInitDialog();
    void OnBrowse(wxCommandEvent& event);
    void Browse();
    void OnOK(wxCommandEvent& event);

    wxWindow* m_pParent;
};
