#pragma once
// "Multithreading settings": whether the tile workers use several threads,
// whether the processor count is detected or set by hand, the thread count
// and whether to leave a processor free while the program is in the
// background. Edits four settings under "Local.Calc.ThreadManager".
// User-interface thread only.
#include <wx/dialog.h>

class wxCommandEvent;
class wxSpinEvent;

class CThreadSettingsDlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_ENABLE = 1148,
        IDC_OVERRIDE = 1149,
        IDC_CORECOUNT = 1152,
        IDC_YIELD = 1154,
        IDC_SPIN = 1361,
    };

    explicit CThreadSettingsDlg(wxWindow* parent = nullptr);
    int DoModal();

    bool Enable = false;
    bool ManualOverride = false;
    int CoreCount = 1;
    bool Yield = true;
    int GetProcessorCount() const { return m_nProcessors; }

  private:
    void OnInitDialog();
    // Controls to members (save) or members to controls; false when a
    // control holds no number.
    bool DoDataExchange(bool save);
    void UpdateControls();
    void OnCheckClicked(wxCommandEvent& event);
    void OnDeltaposCoreCountSpin(int delta);
    void OnOK(wxCommandEvent& event);

    wxWindow* m_pParent = nullptr;
    int m_nProcessors = 1;
};
