#pragma once
// The steps of the new-project wizard for height fields generated directly:
// the fractal parameters (a square of 2^n pixels) and the Perlin noise
// parameters (for the size the height-field size pane chose).
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/PaneCommits.h"

class CWizardPane_Fractal : public CWizardPane
{
  public:
    CWizardPane_Fractal();

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;
    bool SavePreset(const char* name) override;
    bool LoadPreset(const char* name) override;

    wizpanes::FractalValues Values;
};

class CWizardPane_Perlin : public CWizardPane
{
  public:
    CWizardPane_Perlin();

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;
    bool SavePreset(const char* name) override;
    bool LoadPreset(const char* name) override;

    wizpanes::PerlinValues Values;
    // The height field's size: the project's height field when there is one,
    // else the size pane's defaults; the new-project wizard hands over its own.
    int HFWidth = 512;
    int HFHeight = 512;

    // Slider limits for the size; lowers the octaves and raises the feature
    // scale into them. True when a value changed.
    bool ApplyLimits(int& minScalePos, int& octaveLimit);
};
