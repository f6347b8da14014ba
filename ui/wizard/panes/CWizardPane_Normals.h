#pragma once
// The normals pane: bump mapping from the attributes map with an optional
// tangent-space layer, and the map's resolution and tiling, which in a
// queued calculation follow the attributes map's.
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/LightTexturePaneUtil.h"
#include "ui/wizard/panes/DerivedPaneRules.h"
#include "ui/wizard/panes/ResTiling.h"

class CWizardPane_Normals : public CWizardPaneEntryPresets, public CResTilingFields
{
  public:
    CWizardPane_Normals();

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;

    bool BumpMapping = true;
    bool TangentFlag = false;

  private:
    std::vector<PresetEntry> PresetEntries() override;
};
