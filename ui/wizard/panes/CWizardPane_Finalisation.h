#pragma once
// The wizard pane "Finalisation" (type 222): an ordered list of actions the
// project runs once the wizard's calculation has finished. On OK it hands
// the list to the project and asks the project to run it.
#include <string>

#include "ui/wizard/CWizardPane.h"
#include "ui/widgets/InPlaceCombo.h"

class wxListCtrl;
class wxListEvent;
class wxCommandEvent;

class CWizardPane_Finalisation : public CWizardPaneNoPresets
{
  public:
    CWizardPane_Finalisation();
    ~CWizardPane_Finalisation() override;

    void ShowPane(CWizardDlg* pWizard) override;
    void HidePane() override { HidePanePlain(); }
    void Commit() override;

    // The actions in run order; records as the project's finalisation
    // runner reads them.
    CVarList ActionList;
};

class CWizardPaneDlg_Finalisation : public CWizardPaneDlg
{
  public:
    enum : int
    {
        IDD = 383,
        IDC_LIST = 1260,
        IDC_NEWEDIT = 1145,
        IDC_DELETE = 1146,
        IDC_UP = 1397,
        IDC_DOWN = 1398,
    };
    explicit CWizardPaneDlg_Finalisation(CWizardPane_Finalisation* pPane);
    bool OnInitDialog() override;

    void RefreshList();
    void UpdateButtons();
    // The handlers, reachable by the window tests as the clicks reach them.
    void OnNewEdit();
    void OnDelete();
    void OnMove(int delta);
    // A type chosen in the chooser: appends its record and opens its editor.
    void AddAction(const std::string& type);
    // Runs the editor of the record's type (file dialog, script editor).
    void EditAction(CVarList& record);

    wxListCtrl* List() const;
    int SelectedRow() const;
    void SelectRow(int row);
    CInPlaceCombo& TypeChooser() { return m_TypeCombo; }

  private:
    static bool OnChooserEnd(void* pThis);
    CWizardPane_Finalisation* m_pPane;
    CInPlaceCombo m_TypeCombo;
};
