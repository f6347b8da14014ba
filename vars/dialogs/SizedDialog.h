#pragma once
// A resizable dialog that lays its controls out again whenever it is sized,
// once they are ready, and remembers its outer size in Width and Height when
// it ends. Cancel and closing the window end it with IDCANCEL.
// User-interface thread only.
#include <wx/dialog.h>

class wxCloseEvent;
class wxCommandEvent;
class wxSizeEvent;

class CSizedDialog : public wxDialog
{
  public:
    int Width;
    int Height;

  protected:
    CSizedDialog(int width, int height) : Width(width), Height(height) {}

    // Places the controls in the client area.
    virtual void LayoutControls() = 0;
    // Binds Cancel, closing and sizing; once the window exists.
    void BindSizing();
    // The controls are ready: lays them out now and at every size.
    void StartLayout();
    // Remembers the size and ends the dialog with the result.
    void Finish(int result);
    // What a kind keeps besides, once Width and Height hold the size.
    virtual void SizeRemembered() {}

  private:
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);

    bool m_LaidOut = false;
};
