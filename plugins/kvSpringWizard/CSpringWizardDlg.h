#pragma once
// "Spring Mapping Wizard": a modeless window of four pages of step buttons
// that run the Spring plug-in's commands, each coloured by its step's state
// and refreshed every 500 ms while the window is shown.
#include <map>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "WizardRules.h"

class CClrButton;
class wxButton;
class wxNotebook;
class wxPanel;

class CSpringWizardDlg : public wxDialog
{
  public:
    enum
    {
        IDC_TABS = 9016,
        IDC_DRAPE = 9017,
        kTimerId = 31072008,
    };

    CSpringWizardDlg() = default;
    // Creates the window, hidden; false when the toolkit refuses.
    bool CreateWizard();

    // Shows it on the first page with the refresh running, or hides it.
    void ShowWizard();
    void HideWizard();
    bool IsWizardShown() const { return m_Shown; }

    // Lays out the selected page and refreshes its buttons.
    void ShowPage();
    void UpdateStatus();
    void SelectPage(int page);
    int SelectedPage() const;
    wxWindow* Button(int id) const;

  private:
    void OnStep(int id);
    void OnDrape();
    bool DrapeShown();

    wxNotebook* m_pTabs = nullptr;
    wxPanel* m_Pages[4] = {};
    std::map<int, wxWindow*> m_Buttons;
    wxTimer m_Timer;
    bool m_Shown = false;
};

// What the wizard reads of the project, through the host.
wizard::ProjectState HostProjectState();
