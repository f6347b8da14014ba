#pragma once
// The climate manager: a working copy of the application's climate list in
// which climates are created, copied, loaded, edited, removed, reordered and
// found in a folder. OK (and "Go!", which then starts a calculation) writes
// the climate files, replaces the application's list and re-maps the
// project's climates; Cancel drops what was not applied. A resizable window
// that lays its controls out from the dialogs' window settings.
// User-interface thread only.
#include <string>

#include "ui/resources/CListManager_dlg.h"
#include "ui/resources/climates/ClimateRules.h"

class CClimate;

class CClimateManager_dlg : public CListManager_dlg
{
  public:
    enum : int
    {
        IDC_NEWCOPY = IDC_FIRST,
        IDC_GO = 1300,
        IDC_CALC = 1315,
    };

    // Reads the layout values for the main window's DPI.
    explicit CClimateManager_dlg(wxWindow* parent = nullptr);

    void LoadFile(const std::string& path) override;
    void ScanFolder(const std::string& folder) override;

    climates::ManagerLayoutValues Layout;

  private:
    bool AppList(CVarList** ppList) const override;
    const std::string* NameAt(int i) const override;
    void UpdateButtons() override;
    void LayoutControls() override;
    void BindKind() override;
    void InitKind() override;
    void OnFirst() override;
    void OnLoad() override;
    void OnEdit() override;
    std::string ScanStart(const std::string& resources) const override;
    void OnOK() override;

    bool Apply();
    int SelectedCalc() const;
    // Appends the climate (taking it) and makes the names unique.
    void Append(CClimate* pClimate);
    void OnGo();
};
