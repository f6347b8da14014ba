#pragma once
// A tab control whose background erasing can be switched off (windows that
// paint the whole area themselves avoid the flicker of a cleared background).
#include <wx/notebook.h>

class CMyTabCtrl : public wxNotebook
{
  public:
    CMyTabCtrl() { Bind(wxEVT_ERASE_BACKGROUND, &CMyTabCtrl::OnEraseBkgnd, this); }
    CMyTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0)
        : wxNotebook(parent, id, pos, size, style)
    {
        Bind(wxEVT_ERASE_BACKGROUND, &CMyTabCtrl::OnEraseBkgnd, this);
    }

    bool EraseBkgnd = true;

  private:
    void OnEraseBkgnd(wxEraseEvent& event)
    {
        // Skipping lets the default erase run; not skipping reports it done.
        if (EraseBkgnd)
            event.Skip();
    }
};
