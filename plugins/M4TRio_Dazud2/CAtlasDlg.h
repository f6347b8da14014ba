#pragma once
// "Export to TGEA Atlas": the export settings of the Atlas command. The
// command sets the tree depth and the height field before it runs the
// dialog and reads the fields after OK. Only the TGEA path outlives the
// dialog, in the local settings.
#include <string>
#include <wx/dialog.h>

#include "host/qel_api.h"

class CShellLinkCtrl;

class CAtlasDlg : public wxDialog
{
  public:
    enum
    {
        IDD = 23000,
        IDC_FILENAME = 23000,
        IDC_MAXERROR = 23001,
        IDC_TREEDEPTH = 23002,
        IDC_BROWSE = 23003,
        IDC_TEXRES = 23004,
        IDC_PROFILE = 23006,
        IDC_TGEAPATH = 23008,
        IDC_TREEDEPTH_SPIN = 23009,
        IDC_TEXRES_SPIN = 23010,
        IDC_MAXERROR_SPIN = 23011,
        IDC_USE8TEX = 23012,
    };

    CAtlasDlg() = default;
    ~CAtlasDlg() override = default;

    // IDOK only after every check of OK passed, else IDCANCEL.
    int DoModal();

    std::string m_FileName;
    int m_Profile = 0;
    float m_MaxError = 1.0f;
    int m_TreeDepth = 4;
    float m_TexRes = 8.0f;
    bool m_Use8Tex = false;
    // The project's height field, or null.
    qelVar m_hHF = nullptr;
    CShellLinkCtrl* m_HelpLink = nullptr; // a child window of the dialog

  private:
    bool Create();
    void OnInitDialog();
    void UpdateData(bool save);
    void EnableProfileControls();
    void OnSpin(int id, bool up);
    void OnBrowse();
    void OnTgeaPath();
    void OnOK();
    float HorizScale() const;
};
