#pragma once
// The wizard pane "Open project" (type 201), the start pane of the
// open-project wizard: a file name typed, browsed or picked from the recent
// projects, turned by its extension into the calls that open it.
#include <string>

#include "ui/wizard/CWizardPane.h"

class CWizardPane_Open : public CWizardPaneNoPresets
{
  public:
    CWizardPane_Open();
    ~CWizardPane_Open() override;

    void ShowPane(CWizardDlg* pWizard) override;
    void HidePane() override { HidePanePlain(); }
    void Commit() override;

    // The one way the window changes the pane: stores the name, inserts or
    // removes the import options pane, hands the name to the program and
    // lets the user go on only with a name the pane can open.
    void SetFilename(const std::string& fileName);
    const std::string& GetFilename() const { return m_FileName; }
    // Whether the pane can open the name (an empty name cannot be opened).
    static bool CanOpen(const std::string& fileName);

  private:
    std::string m_FileName;
};

class CWizardPaneDlg_Open : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 193,
        IDC_RECENT = 1224,
        IDC_FILENAME = 1219,
        IDC_BROWSE = 1210,
    };
    explicit CWizardPaneDlg_Open(CWizardPane_Open* pPane);
    bool OnInitDialog() override;
    // Shows the name without counting as typing.
    void ShowFilename(const std::string& fileName);
    void OnBrowse();
    void OnRecentSelected();

  private:
    void OnPaint(wxPaintEvent& event);
    CWizardPane_Open* m_pPane;
    bool m_Filling = false;
};
