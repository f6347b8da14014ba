#pragma once
// The first pane of the new-project wizard: the user picks one of five
// project types, and the pane appends the panes that type needs after
// itself. It commits nothing itself; the panes it adds do.
#include "ui/wizard/CWizardPane.h"

class CWizardPaneDlg_Algorithms;

class CWizardPane_Algorithms : public CWizardPane
{
  public:
    CWizardPane_Algorithms();
    ~CWizardPane_Algorithms() override;

    void ShowPane(CWizardDlg* pWizard) override;
    void SetPaneSize(int x, int y, int cx, int cy) override;
    void HidePane() override;

    // Chooses a project type: an index other than the chosen one replaces
    // every pane after this one by the panes of the new type.
    void SetAlgorithm(int index);
    int GetSelectedType() const { return m_SelectedType; }
    const CVarList& GetTypeList() const { return m_TypeList; }

    enum : int
    {
        TYPE_DESIGN = 0,
        TYPE_BLANK_DESIGN = 1,
        TYPE_PERLIN = 2,
        TYPE_FRACTAL = 3,
        TYPE_BLANK_HF = 4,
    };

  private:
    friend class CWizardPaneDlg_Algorithms;
    // Appends the panes of a type with their help pages and options.
    void AddTypePanes(int index);

    CVarList m_TypeList; // name = type name, value = description
    int m_SelectedType = -1;
    int m_InfoHeight = 0; // pixels
};

class CWizardPaneDlg_Algorithms : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 194,
        IDC_LIST = 1226,
        IDC_INFO = 1165,
    };
    explicit CWizardPaneDlg_Algorithms(CWizardPane_Algorithms* pPane);

    bool OnInitDialog() override;
    void FormatWindow();
    // The list box's selection changed (the user's click, or a test).
    void OnSelChange();

    std::string InfoText = "Please select an algorithm.";

  private:
    void UpdateInfo();
    CWizardPane_Algorithms* m_pPane;
};
