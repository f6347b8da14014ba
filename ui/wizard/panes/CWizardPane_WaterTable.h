#pragma once
// The water-table pane: the parameters of the water-table and salinity
// model, edited in a tree (a double click inverts a bool at once and opens
// the value editor for other values).
#include "ui/wizard/CWizardPane.h"
#include "vars/CVarList.h"

class CWizardPane_WaterTable : public CWizardPane
{
  public:
    CWizardPane_WaterTable();

    void ShowPane(CWizardDlg* pWizard) override;
    void SetPaneSize(int x, int y, int cx, int cy) override;
    void UpdateData(bool save) override;
    void Commit() override;
    bool SavePreset(const char* name) override;
    bool LoadPreset(const char* name) override;

    CVarList Params;
    // Set by the flooding pane that inserted this one: its calculation
    // models the water table.
    bool FollowsFlooding = false;
};
