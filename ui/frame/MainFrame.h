#pragma once
// The program's main window.
#include <wx/frame.h>

class CMainFrame : public wxFrame
{
  public:
    CMainFrame();
};
