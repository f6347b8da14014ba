// The program's entry: the toolkit's application object. It installs the
// window implementations of the platform layer and opens the main window.
#include "platform/VersionInfo.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "platform/gui/WxMessageBox.h"
#include "platform/gui/WxWindowMetrics.h"
#include "ui/frame/MainFrame.h"

#include <wx/wx.h>

// The program file's version record, read back at start-up.
M4TR_EMBED_VERSION_RECORD();
M4TR_TOOLKIT_LEAK_SUPPRESSIONS()

class CM4TRWinApp : public wxApp
{
  public:
    bool OnInit() override
    {
        // The toolkit's own command-line parser is skipped on purpose: our
        // command line ("/restart", a file) is not in its syntax.
        platform::SetMessageBoxSink(&m_MessageBoxes);
        platform::SetWindowMetrics(&m_WindowMetrics);
        auto* frame = new CMainFrame();
        SetTopWindow(frame);
        frame->Show();
        return true;
    }

    int OnExit() override
    {
        platform::SetWindowMetrics(nullptr);
        platform::SetMessageBoxSink(nullptr);
        return wxApp::OnExit();
    }

  private:
    platform::gui::CWxMessageBoxSink m_MessageBoxes;
    platform::gui::CWxWindowMetrics m_WindowMetrics;
};

wxIMPLEMENT_APP(CM4TRWinApp);
