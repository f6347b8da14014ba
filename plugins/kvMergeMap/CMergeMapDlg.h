#pragma once
// "Merge heightmaps": the overlay file and its mask, the offsets, the blend
// mode and the overlay's size. It opens with the choice of the overlay file;
// OK checks the entries and closes.
#include <wx/dialog.h>

#include "MergeCore.h"

class CMergeMapDlg : public wxDialog
{
  public:
    enum
    {
        IDC_FILE = 12000,
        IDC_BROWSE = 12001,
        IDC_XOFFSET = 12002,
        IDC_YOFFSET = 12003,
        IDC_ZOFFSET = 12004,
        IDC_MODE = 12005,
        IDC_MASK = 12006,
        IDC_BROWSE_MASK = 12007,
        IDC_RESIZE = 12010,
        IDC_WIDTH = 12011,
        IDC_HEIGHT = 12012,
        IDC_STRETCH = 12014,
    };

    explicit CMergeMapDlg(wxWindow* parent);
    ~CMergeMapDlg() override;

    // Builds the controls and fills them from Values (once).
    bool Create();
    // IDOK with Values filled in, else IDCANCEL. Opens with the overlay's
    // file choice.
    int DoModal();

    MergeOptions Values;

  private:
    // Connects the buttons and check boxes to their handlers, once, after
    // the dialog is built.
    void BindHandlers();
    void OnInitDialog();
    void UpdateStates();
    void OnStretch(wxCommandEvent& event);
    void OnResize(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnBrowseMask(wxCommandEvent& event);
    void Browse(int editId, const char* filter, const char* prompt);
    void OnOK(wxCommandEvent& event);
    // The height field's size into the width and height; false without one.
    bool FillFromHeightfield();

    wxWindow* m_pParent;
};
