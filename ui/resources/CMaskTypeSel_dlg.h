#pragma once
// "Mask land type selector": one land-type weight entry of a mask, that is
// which climates and land types it matches (a part of a name, or the exact
// name), its weighting in percent and whether it replaces or multiplies the
// weight. The caller fills the members before DoModal and reads them after
// OK. The lists offered are the application's installed climates.
//
// User-interface thread only.
#include <string>

#include <wx/dialog.h>

class CShellLinkCtrl;
class wxComboBox;

class CMaskTypeSel_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 367,
        IDC_WEIGHTING = 1130,
        IDC_EXACTCLIMATE = 1148,
        IDC_EXACTTYPE = 1149,
        IDC_CLIMATE = 1325,
        IDC_LANDTYPE = 1326,
        IDC_MODE = 1327,
        IDC_WEIGHTSLIDER = 1390,
    };

    explicit CMaskTypeSel_dlg(wxWindow* parent = nullptr);
    ~CMaskTypeSel_dlg() override;

    // Builds the window and fills it from the members, then runs it; IDOK or
    // IDCANCEL.
    int DoModal();

    std::string ClimateName;
    std::string LandTypeName;
    int ExactClimate = 0;
    int ExactLandType = 0;
    float WeightingPercent = 0.0f;
    int Mode = 0; // 0 "Replace", 1 "Multiply"

  private:
    bool OnInitDialog();
    void FillClimateList();
    void FillLandTypeList();
    // Members into the controls (toDialog) or back.
    void DoDataExchange(bool toDialog);
    void OnOk();
    void OnClimatePicked();
    void OnClimateTyped();
    void OnLandTypePicked();
    void OnLandTypeTyped();
    void OnWeightingTyped();
    void OnWeightingSlid();
    wxComboBox* Combo(int id) const;
    // The picked entry of a combo into name (kept when none is picked);
    // false while the dialog fills its controls.
    bool TakePicked(int id, std::string& name);

    CShellLinkCtrl* m_pLink = nullptr;
    // Set while the dialog writes into its own controls, whose notifications
    // are then not the user's.
    bool m_Updating = false;
};
