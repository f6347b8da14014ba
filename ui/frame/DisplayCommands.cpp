/*
 * Opens the image overlay through the current view, and the overlay manager as a modal dialog of
 * its own; the two update rules enable these commands from the frame's state snapshot.
 */
#include "ui/frame/DisplayCommands.h"

#include "base/Log.h"
#include "ui/frame/MainFrame.h"
#include "ui/view/COverlayManager_dlg.h"
#include "ui/view/M4TRView.h"

void DisplayCmd_OnViewImageOverlay(CMainFrame& frame)
{
    if (CM4TRView* view = frame.GetView())
        view->OnViewImageOverlay();
}

void DisplayCmd_OnOverlayManager(CMainFrame& frame)
{
    WriteLogStr("OnOverlayManager (CMainFrame)");
    COverlayManager_dlg dlg(&frame);
    dlg.DoModal();
}

CmdUi UpdateDisplayCmd_ImageDrape(const CFrameState& s)
{
    const bool enabled = s.Ready && s.HasProject && s.ProjectOpen && !s.Busy;
    // The check mark follows the drape even while the command is disabled.
    return EnabledChecked(enabled && s.HasView, s.ImageDrapeShown);
}

CmdUi UpdateDisplayCmd_OverlayManager(const CFrameState& s)
{
    return Enabled(s.Ready && s.HasProject && !s.Busy);
}
