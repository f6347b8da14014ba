#pragma once
// The about box: the program's version and build date, a line of licence
// information, and a link to the licence text beside the program file.
#include <string>

#include <wx/dialog.h>

class CShellLinkCtrl;

// The text of the application box for a version text and a build date.
std::string FormatAboutAppText(const std::string& versionText, const std::string& buildDate);

class CAboutDlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_APP_TEXT = 1273,
        IDC_LICENSE_TEXT = 1150,
    };

    explicit CAboutDlg(wxWindow* parent = nullptr);
    ~CAboutDlg() override;

    // Fills the texts and places the link; called once the dialog exists.
    bool OnInitDialog();
    // Moves the texts into their controls (toDialog) or back.
    void DoDataExchange(bool toDialog);
    int DoModal();

    std::string AppText;
    std::string LicenseText;
    CShellLinkCtrl* Link = nullptr;
};
