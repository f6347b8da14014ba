#pragma once
// The attributes-map pane: the climate whose land types the map is made
// from (chosen only outside design-map projects, which keep their design
// map's climate), and the map's resolution and tiling.
#include <string>

#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/LightTexturePaneUtil.h"
#include "ui/wizard/panes/ResTiling.h"

class CWizardPane_AM : public CWizardPaneEntryPresets, public CResTilingFields
{
  public:
    CWizardPane_AM();

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;

    std::string DefaultClimate; // matched against the application's climates in any letter case
    bool ClimateSelectable = false; // decided on every showing

  private:
    std::vector<PresetEntry> PresetEntries() override;
};
