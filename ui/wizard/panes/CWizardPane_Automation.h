#pragma once
// The calculation queue: one check box per calculation the automatic run can
// do. The ticked boxes decide which parameter panes follow it in the wizard,
// and its commit queues one threaded run of the ticked steps (code 9). It
// serves the new-project wizard (after the size and algorithm panes) and the
// calculation wizard of an open project (as its start pane).
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/CalcQueueModel.h"

class CWizardPane_Automation : public CWizardPane
{
  public:
    CWizardPane_Automation();
    ~CWizardPane_Automation() override;

    void ShowPane(CWizardDlg* pWizard) override;
    void HidePane() override;
    bool OnNext() override;
    void Commit() override;

    wizpanes::CalcQueueModel& Model() { return m_Model; }
    // A click on an enabled option's box: ticks or unticks it.
    void ClickOption(const std::string& caption);

    int MarginLeft = 45;
    int MarginTop = 10;
    int Spacing = 5;
    int CheckWidth = 200;
    int CheckHeight = 22;

  private:
    void LayoutOptions();
    void SyncBoxes();
    void UpdateRequirements();
    void SetOption(wizpanes::QueueOption& o, bool ticked);

    wizpanes::CalcQueueModel m_Model;
};
