#pragma once
// The water flooding pane: clearing, a water plane at a level, automatic
// seas and lakes (only for design-map projects) and whether the water table
// is modelled afterwards, which keeps the water-table pane right after this
// one.
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/WaterPaneRules.h"

class CWizardPane_WaterFlood : public CWizardPane
{
  public:
    CWizardPane_WaterFlood();

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    void Commit() override;
    bool SavePreset(const char* name) override;
    bool LoadPreset(const char* name) override;

    // Inserts the water-table pane right after this one (once), marked as
    // following the flooding, or removes it.
    void UpdateNextPane(bool tableWanted);

    FloodValues Values;
    // Only design-map projects flood seas and lakes automatically.
    bool DesignMapProject = false;
};
