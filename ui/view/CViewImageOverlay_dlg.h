#pragma once
// The image drape's settings: the source (a project map or an image file),
// the transparency, the two key colours and blinking, with the last used
// values kept in the application's settings. OK asks the view to load the
// drape; "Clear drape" (the dialog's cancel) clears it. User-interface
// thread only.
#include <cstdint>
#include <functional>
#include <string>

#include <wx/dialog.h>

class wxCommandEvent;
class wxSpinEvent;

class CViewImageOverlay_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 218,
        IDC_USEMAP = 1148,
        IDC_MAPLIST = 1164,
        IDC_USEFILE = 1149,
        IDC_FILENAME = 1219,
        IDC_BROWSE = 1210,
        IDC_TRANSPARENCY = 1152,
        IDC_SPIN = 1366,
        IDC_DRAPEKEY = 1150,
        IDC_DRAPECOLOUR = 1146,
        IDC_MAPKEY = 1151,
        IDC_MAPCOLOUR = 1147,
        IDC_BLINK = 1154,
        IDC_BLINKDELAY = 1153,
        IDC_CLEAR = 2,
    };

    explicit CViewImageOverlay_dlg(wxWindow* parent = nullptr);
    // IDOK or IDCANCEL ("Clear drape", closing the window).
    int DoModal();

    int SrcMode = 0; // 0 project map, 1 file
    std::string FileName;
    std::string MapName = "HF";
    float Transparency = 0.0f;
    bool DrapeKey = false;
    uint32_t DrapeKeyColour = 0xFFFFFF;
    bool MapKey = false;
    uint32_t MapKeyColour = 0;
    bool Blink = false;
    int BlinkDelayMs = 0;

    // The colour and file choosers; tests put their own answers here.
    std::function<bool(uint32_t& colour)> ChooseColour;
    std::function<bool(std::string& path)> ChooseFile;

    // One step of the transparency spin (negative: more transparent).
    void Spin(int step);

  private:
    void OnInitDialog();
    void ReadLastUsed();
    void WriteLastUsed();
    void UpdateRadioState();
    void FillMapList();
    void ColourButtons();
    void ReadControls();
    void ShowTransparency();

    void OnSourceMode(wxCommandEvent& event);
    void OnMapChosen(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnColour(wxCommandEvent& event);
    void OnSpinUp(wxSpinEvent& event);
    void OnSpinDown(wxSpinEvent& event);
    void OnOK(wxCommandEvent& event);

    wxWindow* m_pParent = nullptr;
};
