#pragma once
// The steps of the new-project wizard for height fields generated directly:
// the fractal parameters (a square of 2^n pixels) and the Perlin noise
// parameters (for the size the height-field size pane chose).
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/PaneCommits.h"
#include "ui/wizard/panes/PaneSupport.h"

class CWizardPane_Fractal : public CWizardPaneTablePresets<wizpanes::FractalValues, wizpanes::kFractalValues>
{
  public:
    CWizardPane_Fractal();

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;
};

class CWizardPane_Perlin : public CWizardPaneTablePresets<wizpanes::PerlinValues, wizpanes::kPerlinValues>
{
  public:
    CWizardPane_Perlin();

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;

    // The height field's size: the project's height field when there is one,
    // else the size pane's defaults; the new-project wizard hands over its own.
    int HFWidth = 512;
    int HFHeight = 512;

    // Slider limits for the size; lowers the octaves and raises the feature
    // scale into them. True when a value changed.
    bool ApplyLimits(int& minScalePos, int& octaveLimit);
};
