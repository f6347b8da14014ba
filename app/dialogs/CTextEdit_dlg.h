#pragma once
// The general text prompt: asks for a name, a number or a text, or shows a
// read-only text. The caller fills the members, runs DoModal and reads the
// text back; the window remembers where and how large it was when it closed.
// A text beside the work (a guide page) is shown without a modal run, so
// that the other windows stay usable. The layout measures are dialog window
// settings at the main window's DPI. User-interface thread only.
#include <functional>
#include <string>

#include <wx/dialog.h>

class wxActivateEvent;
class wxCommandEvent;
class wxCloseEvent;
class wxSizeEvent;

class CTextEdit_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_TEXT = 1119,
        IDC_INFO = 1129,
    };

    // Reads the layout settings; the window is made by DoModal.
    explicit CTextEdit_dlg(wxWindow* parent = nullptr);

    void SetCaption(const std::string& text, bool applyNow);
    // IDOK or IDCANCEL. Either way Text, InfoText and the window rectangle
    // hold what the window showed when it closed.
    int DoModal();
    // Shows the window without a modal run: every other window stays usable,
    // a modal dialog's too. When the user closes it (OK, Cancel or the close
    // box) it hides, and `closed` gets IDOK or IDCANCEL once the closing
    // event is done, with the members read back as after DoModal. It may be
    // shown again; the caller destroys it (a heap object, Destroy()).
    void ShowModeless(std::function<void(int)> closed);

    std::string Caption = "Type something now!";
    bool Resizable = false;
    bool Multiline = false;
    bool ReadOnly = false;
    // False: activating the window removes the text selection.
    bool KeepSelection = true;
    std::string FontName = "StdFont";
    int WndX = 0;
    int WndY = 0;
    int WndCx = 0; // outer size; set to the minimum size by the constructor
    int WndCy = 0;
    std::string Text;
    std::string InfoText; // the one-line prompt below the text; hidden when empty

    // Layout in pixels.
    int MinCx = 280;
    int MinCy = 105;
    int LineHeight = 20;
    int ButtonCx = 75;
    int ButtonCy = 22;
    int Margin = 10;
    int Spacing = 8;

  private:
    void OnInitDialog();
    void LayoutControls();
    void ReadBack();
    // Ends the showing with the answer, modal or not.
    void Finish(int result);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnActivate(wxActivateEvent& event);

    // Makes the window from the table; false when the toolkit refuses.
    bool Build();

    wxWindow* m_pParent = nullptr;
    bool m_LaidOut = false;
    std::function<void(int)> m_Closed; // the modeless showing's answer
};
