#pragma once
// "Export to OpenSim": the file name, sea level and Y flip of the OpenSim
// export. The browse dialog opens as soon as the dialog is shown.
#include <string>
#include <wx/dialog.h>

class COpenSimDlg : public wxDialog
{
  public:
    enum
    {
        IDD = 2000,
        IDC_FILENAME = 2000,
        IDC_BROWSE = 2001,
        IDC_SEALEVEL = 2002,
        IDC_INVERTY = 2003,
    };

    COpenSimDlg() = default;
    ~COpenSimDlg() override = default;

    // IDOK only after every check of OK passed, else IDCANCEL.
    int DoModal();

    float m_SeaLevel = 20.0f;
    std::string m_FileName;
    bool m_InvertY = false;

  private:
    bool Create();
    void OnInitDialog();
    void OnBrowse();
    void OnBnClickedOk();
};
