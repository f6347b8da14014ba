#include "ui/frame/MainFrame.h"

CMainFrame::CMainFrame() : wxFrame(nullptr, wxID_ANY, "Untitled - M4TR", wxDefaultPosition, wxSize(1024, 768))
{
}
