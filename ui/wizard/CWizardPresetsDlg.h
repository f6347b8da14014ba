#pragma once
// The presets bar under a wizard pane that has presets: a label, a combo box
// with the stored presets of the pane's preset group and "New preset...",
// and the buttons Save (Create), Load and Delete. The bar object lives while
// its pane is the active one; its window exists while shown.
//
// User-interface thread only.
#include <string>

class CVarList;
class CWizardDlg;
class wxCommandEvent;
class wxPanel;
class wxWindow;

// The bar's layout for a client size (Place): places in pixels of the bar.
struct PresetsBarLayout
{
    bool ShowLabel = true;
    int LabelX = 0, LabelY = 0, LabelCx = 0;
    int ComboX = 0, ComboY = 0, ComboCx = 0;
    int SaveX = 0, LoadX = 0, DeleteX = 0, ButtonY = 0, ButtonCx = 0;
    int ControlCy = 0;
};

class CWizardPresetsDlg
{
  public:
    enum : int
    {
        IDD = 207,
        IDC_LABEL = 1256,
        IDC_COMBO = 1255,
        IDC_SAVE = 1212,
        IDC_LOAD = 1213,
        IDC_DELETE = 1214,
    };

    CWizardPresetsDlg() = default;
    ~CWizardPresetsDlg();
    CWizardPresetsDlg(const CWizardPresetsDlg&) = delete;
    CWizardPresetsDlg& operator=(const CWizardPresetsDlg&) = delete;

    // Reads the layout values, creates the window as a child of the wizard
    // when needed, shows it and fills the combo.
    bool Show(CWizardDlg* pWizard, CVarList* pPresetList);
    void Place(int x, int y, int width);
    void Close();
    void FillCombo();
    void UpdateButtons();

    // The arithmetic of Place for a client size; drops the label for good
    // (LabelWidth and LabelGap become 0) when the combo would be too narrow.
    PresetsBarLayout ComputeLayout(int clientWidth, int clientHeight);

    bool IsShown() const { return m_Shown; }
    wxWindow* GetWnd() const;
    int GetSelection() const { return m_Selection; }

    // The user's commands (the buttons and the combo call these).
    void OnSave();
    void OnLoad();
    void OnDelete();
    void OnSelChange();

    std::string LabelText = "Presets";
    int BarHeight = 32;
    int Border = 4;
    int Gap = 2;
    int LabelGap = 8;
    int ComboMinWidth = 80;
    int ComboMaxWidth = 150;
    int ComboY = 4;
    int ButtonWidth = 40;
    int LabelWidth = 38;

  private:
    void ReadLayoutSettings();
    // Widens the measures where this display's font needs more room.
    void FitToFont();
    void ToControls();
    // The name of the selected stored preset; false for "New preset...".
    bool SelectedPreset(std::string& name) const;

    wxPanel* m_pWnd = nullptr;
    CWizardDlg* m_pWizard = nullptr;
    CVarList* m_pPresetList = nullptr;
    int m_Selection = -1;
    bool m_Shown = false;
    bool m_LabelDropped = false;
};

// Asks a preset name in the text entry dialog; refuses a name that is no
// valid variable name with the variable layer's message and asks again.
// False when the user cancels.
bool AskPresetName(wxWindow* pParent, std::string& name);
