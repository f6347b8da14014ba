#pragma once
// The two design-map steps: the size of the design map as a ratio of the
// height field (pane 206), and the parameters of the generated design map
// (pane 207). The new-project wizard and the design-map commands share them.
#include "ui/wizard/CWizardPane.h"
#include "ui/wizard/panes/PaneCommits.h"

class CWizardPane_Design : public CWizardPane
{
  public:
    CWizardPane_Design();

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    bool OnNext() override;
    void Commit() override;
    bool SavePreset(const char* name) override;
    bool LoadPreset(const char* name) override;

    int HFWidth = 512;
    int HFHeight = 512;
    int Ratio = 64;
    bool SkipCommit = false; // the opener appends its own calls
    bool Blank = false;      // the project starts from a blank design map
    bool FirstShow = true;
    // Next resized the height field (HFWidth x HFHeight) to a multiple of
    // the ratio, as the user accepted.
    bool SizeRounded = false;

    // The read-out of the window.
    std::string ReadOut() const;
};

class CWizardPane_Design2 : public CWizardPane
{
  public:
    CWizardPane_Design2();

    void ShowPane(CWizardDlg* pWizard) override;
    void UpdateData(bool save) override;
    void Commit() override;
    bool SavePreset(const char* name) override;
    bool LoadPreset(const char* name) override;

    wizpanes::DMParams Params;
    int ClimateIndex = 0;
    // Set by openers whose design map keeps an existing map's shape: average
    // altitude, altitude range and feature scale are left alone.
    bool ExistingMap = false;

  private:
    void ClimateSelected();
};
