/*
 * Runs small commands of the main window: about and exit are passed on to the application and the
 * frame, while the two bars and the log window are switched by reading whether they are shown now,
 * so no separate flag has to be kept in step.
 */
#include "ui/frame/FrameCommands.h"

#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "ui/frame/LogView.h"
#include "ui/frame/MainFrame.h"

namespace
{
void ToggleBar(CMainFrame& frame, wxWindow* bar)
{
    if (!bar)
        return;
    bar->Show(!bar->IsShown());
    // Makes the frame lay out its contents again, so that the bar's space is given up or taken
    // back.
    frame.SendSizeEvent();
}
} // namespace

void OnAppAbout(CMainFrame&)
{
    theApp().OnAppAbout();
}

void OnAppExit(CMainFrame& frame)
{
    frame.Close();
}

void OnViewToolbar(CMainFrame& frame)
{
    ToggleBar(frame, frame.GetToolBar());
}

void OnViewStatusBar(CMainFrame& frame)
{
    ToggleBar(frame, frame.GetStatusBar());
}

void OnOptionsErrorlog(CMainFrame&)
{
    CLogView* log = TheLogView();
    if (!log)
        return;
    if (log->IsShown())
        log->HideLog();
    else
        log->ShowLog();
}

void ViewHandlesCommand(CMainFrame&)
{
}
