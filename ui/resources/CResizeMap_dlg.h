#pragma once
// "Resize map": a map's new width and height, with the aspect ratio of the
// original size kept while "Lock aspect ratio" is checked and each side shown
// as a percentage of the original. The caller sets the original size and the
// new size (normally the same), calls UpdateTexts, runs the dialog and reads
// the new size after OK; OK refuses a side of 0 or less. User-interface
// thread only.
#include <string>

#include <wx/dialog.h>

class CResizeMap_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 154,
        IDC_ORIGINAL = 1130,
        IDC_WIDTH = 1131,
        IDC_WIDTHPCT = 1132,
        IDC_HEIGHT = 1133,
        IDC_HEIGHTPCT = 1134,
        IDC_LOCK = 1135,
    };

    explicit CResizeMap_dlg(wxWindow* parent = nullptr);

    // The percentage and original-size texts from the sizes.
    void UpdateTexts();
    // Writes the members into the controls and runs the dialog; IDOK or IDCANCEL.
    int DoModal();

    bool LockAspect = true;
    int NewWidth = 0;
    int NewHeight = 0;
    std::string WidthPercent;
    std::string HeightPercent;
    std::string OriginalText;
    int OrigWidth = 0;
    int OrigHeight = 0;

  private:
    // Members into the controls (toDialog) or back; reading takes the
    // leading number of each edit, as typing goes on.
    void Exchange(bool toDialog);
    // A side was typed; with the aspect locked the other follows.
    void OnSideChanged(bool width);
    void OnLockClicked();
    void OnOk();

    bool m_Writing = false; // the dialog writes into its own controls
};
