#pragma once
// The wizard step that sizes the height field: width and height, horizontal
// scale, mosaic tiling and edge wrapping, with the world size read out while
// the user edits. Its creator chooses one of three uses through the flags:
// plain sizing, design-map mode (sizes only) and the blank height field
// (its commit also makes the project and the empty height field).
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/PaneRules.h"
#include "ui/wizard/panes/PaneSupport.h"

class CWizardPaneDlg_HF;

class CWizardPane_HF : public CWizardPaneTablePresets<wizpanes::HFValues, wizpanes::kHFValues>
{
  public:
    CWizardPane_HF();
    ~CWizardPane_HF() override;

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;

    bool BlankHF = false;
    bool WrapOffered = true;
    bool DesignMode = false;
    wizpanes::HFAllLimits Limits;

  private:
    CWizardPaneDlg_HF* Dlg() const;
    void TakeOptions();
};
