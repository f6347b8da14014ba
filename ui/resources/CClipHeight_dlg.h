#pragma once
// "Clip heightfield": reads as one sentence, [Clip below | Clip above]
// (level) m to height (new height) m. The caller reads the members after OK
// and clips the height field itself. User-interface thread only.
#include <wx/dialog.h>

class CClipHeight_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 214,
        IDC_NEWHEIGHT = 1152,
        IDC_CLIPLEVEL = 1274,
        IDC_MODE = 1275,
    };
    enum : int
    {
        MODE_BELOW = 0,
        MODE_ABOVE = 1,
    };

    explicit CClipHeight_dlg(wxWindow* parent = nullptr);

    // Fills the controls from the members and runs the dialog; IDOK or IDCANCEL.
    int DoModal();

    float ClipAlt = 0.0f; // metres
    float SetAlt = 0.0f;  // metres
    int ClipMode = MODE_BELOW;

  private:
    void OnInitDialog();
    void OnOk();
};
