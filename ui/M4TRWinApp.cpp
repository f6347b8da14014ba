// The program's entry: the toolkit's application object. It installs the
// window implementations of the platform layer and hands over to the
// application object's start-up and shutdown sequences.
#include <cstdio>
#include <string>
#include <vector>
#include <wx/wx.h>

#include "app/CM4TRApp.h"
#include "platform/VersionInfo.h"
#include "platform/gui/ModalWindows.h"
#include "platform/gui/ToolkitLeakSuppressions.h"
#include "platform/gui/WindowDecorations.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/gui/WxMessageBox.h"
#include "platform/gui/WxWindowMetrics.h"
#include "ui/frame/MenuBitmaps.h"
#include "ui/program/ProgramCommandLine.h"
#include "ui/program/ProgramLifecycle.h"
#include "ui/program/ToolkitAsserts.h"

// The program file's version record, read back at start-up.
M4TR_EMBED_VERSION_RECORD();
M4TR_TOOLKIT_LEAK_SUPPRESSIONS()

namespace
{
// The command line as the bytes it was given. The toolkit converts the
// arguments into its own strings and drops one that is not in the system's
// encoding (a file name that is not UTF-8), so the program takes them from
// main instead.
std::vector<std::string> g_CommandLine;
} // namespace

class CM4TRWinApp : public wxApp
{
  public:
    bool OnInit() override
    {
        // The toolkit's own command-line parser is skipped on purpose: our
        // command line ("/restart", a file) is not in its syntax.
        platform::SetMessageBoxSink(&m_MessageBoxes);
        platform::SetWindowMetrics(&m_WindowMetrics);
        platform::gui::StartTrackingModalWindows();
        // Before any window is made: each takes the decoration known then.
        platform::gui::LearnWindowDecorations();
        platform::gui::StartPlacingDialogs();
        ProgramIcon_Install();
        if (Program_InitInstance(g_CommandLine))
            return true;
        // A failed start-up still runs the shutdown sequence (it saves
        // nothing, as start-up did not complete).
        if (wxWindow* top = GetTopWindow())
            top->Destroy();
        Program_ExitInstance();
        RemoveSinks();
        return false;
    }

    int OnExit() override
    {
        Program_ExitInstance();
        RemoveSinks();
        return wxApp::OnExit();
    }

  private:
    void RemoveSinks()
    {
        ProgramIcon_Remove();
        platform::gui::StopPlacingDialogs();
        platform::gui::StopTrackingModalWindows();
        platform::SetWindowMetrics(nullptr);
        platform::SetMessageBoxSink(nullptr);
    }

    platform::gui::CWxMessageBoxSink m_MessageBoxes;
    platform::gui::CWxWindowMetrics m_WindowMetrics;
};

wxIMPLEMENT_WX_THEME_SUPPORT
wxIMPLEMENT_APP_NO_MAIN(CM4TRWinApp);

int main(int argc, char** argv)
{
    // The help needs no display and starts nothing: it is answered before
    // the toolkit is brought up.
    g_CommandLine.assign(argv, argv + argc);
    if (Program_WantsHelp(g_CommandLine))
    {
        std::fputs(Program_UsageText(g_CommandLine.empty() ? std::string() : g_CommandLine[0]).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Before the toolkit starts: its checks go to the event log, never to a
    // box or a trap.
    wxSetAssertHandler(&Program_OnToolkitAssert);
    return wxEntry(argc, argv);
}
