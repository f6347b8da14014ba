/*
 * Runs two view-effects commands: one opens a modal options dialog on the frame's view, the other
 * only logs and shows a notice.
 */
#include "ui/frame/SchemeCommands.h"

#include "base/Log.h"
#include "platform/MessageBox.h"
#include "ui/frame/MainFrame.h"
#include "ui/view/CDisplayOptions_DM_dlg.h"
#include "ui/view/M4TRView.h"

void SchemeCmd_OnViewDMEffects(CMainFrame& frame)
{
    WriteLogStr("OnViewDM_Effects (CMainFrame)");
    CM4TRView* view = frame.GetView();
    if (!view)
        return;
    CDisplayOptions_DM_dlg dlg(&frame);
    // Attach comes first because DoModal returns only after the dialog closes.
    dlg.AttachView(view);
    dlg.DoModal();
}

void SchemeCmd_OnViewHFEffects(CMainFrame&)
{
    WriteLogStr("OnViewHF_Effects");
    ShowNotification("This option is currently unavailable", platform::MB_ICONWARNING);
}
