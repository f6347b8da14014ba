// The program's start-up and shutdown sequences. The steps that need no
// window live in app/AppStartup and app/AppShutdown; here they are called in
// their order together with the plug-in host, the project and the windows.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/font.h>
#include <wx/settings.h>

#include "app/AppShutdown.h"
#include "app/AppStartup.h"
#include "vars/SettingsTree.h"
#include "app/CM4TRApp.h"
#include "base/ProgramState.h"
#include "app/CmdLineFiles.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "app/ProjectAccess.h"
#include "app/SettingsFiles.h"
#include "base/TextUtils.h"
#include "base/WndUnits.h"
#include "app/dialogs/Wthru.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "platform/Environment.h"
#include "platform/Mailslot.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/CMapGroup.h"
#include "project/dialogs/ProjectDialogs.h"
#include "project/COrvelEngine.h"
#include "ui/frame/LogView.h"
#include "ui/frame/M4TRDoc.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/MenuScripts.h"
#include "ui/frame/UtilityWindows.h"
#include "ui/program/ProgramRegistration.h"
#include "ui/view/M4TRView.h"

namespace
{
// A stop of start-up: the process ends at once, without the shutdown
// sequence. The exit code says that the start failed.
[[noreturn]] void EndProcessNow()
{
    CM4TRApp& app = theApp();
    if (app.MailslotHandle >= 0)
        platform::CloseMailslot(app.MailslotHandle, app.ProcessID);
    app.MailslotHandle = -1;
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

// Runs one guarded step of start-up: an exception ends the process after a
// box naming the step.
template <class Step> auto Point(const char* label, Step&& step) -> decltype(step())
{
    try
    {
        return step();
    }
    catch (...)
    {
        platform::MessageBox(std::string("CM4TRApp::InitInstance exception point ") + label, platform::MB_ICONERROR);
        EndProcessNow();
    }
}

// A switch of the command line: "-..." or the restart mark. Anything else is
// a file, and absolute paths begin with '/' here.
bool IsSwitch(const std::string& arg)
{
    return (!arg.empty() && arg[0] == '-') || IsRestartArg(arg);
}
} // namespace

bool CM4TRApp::InitInstance(const std::vector<std::string>& args)
{
    // Steps 1 to 4: the tick count, the process, the restart mark.
    StartTick = platform::GetTickCount();
    ProcessID = platform::GetCurrentProcessId();
    const bool restart = HasRestartMark(args);

    // 5: this session's mailslot.
    int code = 0;
    MailslotHandle = platform::CreateMailslot(ProcessID, code);
    if (MailslotHandle < 0)
    {
        platform::MessageBox("CM4TRApp::InitInstance error:\r\n - CreateMailslot failed with " + std::to_string(code),
                             platform::MB_ICONERROR);
        EndProcessNow();
    }

    // 6: another session of the program.
    if (!restart && !CheckOtherSessions())
        EndProcessNow();

    // 7: the event log window object.
    EventLog().LogView = new CLogView(nullptr);

    // 8 to 10: the program folder and the version of the program file.
    std::string error;
    if (!Point("1", [&] { return StartupFindProgram(error); }))
    {
        platform::MessageBox(error, platform::MB_ICONERROR);
        EndProcessNow();
    }

    // 11 to 13: user folder, log folder, user name.
    if (!Point("1.2", [] { return StartupUserFolders(); }))
        EndProcessNow();

    // 14: the event log.
    if (!Point("2.1", [this] { return InitLogFile(); }))
        return false;
    StartupWriteFirstLogLines();

    // 15: the hardware report.
    StartupWriteHardwareReport();

    // Every type and seam, once, before the first settings file is read.
    RegisterProgramTypes();

    // 16 to 19: paths, temporary folder, session id.
    Point("1.3", [] { LoadPathsIni(); });
    Point("1.4", [] { StartupChooseTempDir(platform::GetEnvironmentVariable("TEMP")); });
    // The session works in its own sub-folder from the start, so that the
    // folder shutdown deletes is always the one this session made.
    Point("3.1", [this] {
        std::string sessionDir;
        GetTempDir(sessionDir, true);
    });

    // 20 to 22.
    WriteLogStr("Creating document and view");
    WriteLogStr("Seeding random number generator");
    Point("3.4", [] { mySRand(static_cast<unsigned>(std::time(nullptr))); });
    Point("3.5", [this] {
        ScriptEngine = new COrvelEngine;
        ExtManager = new CExtManager;
        (void)ScriptEngine->Init();
    });

    // 23: utility windows, without windows yet.
    Point("4.1", [this] {
        MemoryViewDlg = new ::CMemoryViewDlg(nullptr);
        RamChartDlg = new ::CRamChart_dlg(nullptr);
        CpuThrottleDlg = new ::CCpuThrottle_dlg(nullptr);
    });

    // 24: the project object and its standard maps.
    Point("4.2", [] {
        if (Project_CreateAppMapGroup())
            (void)theApp().MapGroup->InitMapList();
    });

    // 25, 26: document, main window and view; the file on the command line
    // is opened as the document, which keeps it for later.
    const bool shellOk = Point("4.3", [&] {
        auto* frame = new CMainFrame;
        MainFrame = frame;
        std::string file;
        for (std::size_t i = 1; i < args.size() && file.empty(); ++i)
            if (!IsSwitch(args[i]))
                file = args[i];
        if (file.empty())
            return frame->GetDocument()->NewDocument();
        std::error_code ec;
        const auto full = std::filesystem::absolute(file, ec);
        frame->GetDocument()->NewDocument();
        return frame->GetDocument()->OnOpenDocument(ec ? file : full.string());
    });
    if (!shellOk)
        return false;
    Point("4.4", [this] {
        wxTheApp->SetTopWindow(MainFrame);
        MainFrame->Show(true);
        // The progress windows belong to the main window.
        ProjectDialogs_Install();
    });

    // 28, 29: screen and font.
    int dpi = 96;
    if (!M4TRfns::GetWndDPI(dpi, platform::gui::ToWindowHandle(MainFrame)))
    {
        ReportError("CM4TRApp::InitInstance warning:\r\n - cannot get DPI");
        dpi = 96;
    }
    WriteLogStr("Windows DPI is " + std::to_string(dpi));
    const wxFont font = wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT);
    WriteLogStr("System font is '" + font.GetFaceName().utf8_string() + "' h" +
                std::to_string(font.GetPixelSize().y) + " w" + std::to_string(font.GetPixelSize().x) + " wt" +
                std::to_string(font.GetNumericWeight()));

    // 31 to 34.
    MainFrame->UpdateTitle("Untitled");
    LoadSettings();
    InitPart2();
    return true;
}

bool CM4TRApp::InitPart2()
{
    if (ProgramState().InitComplete.load())
        return true;
    ExtManager->Init();
    LoadMenuScripts();
    ProgramState().InitComplete = true;

    WriteLogStr("Updating extensions menu");
    if (MainFrame)
        MainFrame->UpdateExtensionMenu();

    CM4TRView* view = nullptr;
    if (!GetView(&view) || !view)
    {
        ShowNotification("CM4TRApp::InitPart2 error:\r\n - cannot get view handle", platform::MB_ICONERROR);
        return false;
    }
    WriteLogStr("Updating view");
    view->Refresh();
    view->Update();

    WriteLogStr("Initialisation complete\n");
    WriteLogStr("Processing command line");
    ProcessDeferredCmdLine();
    (void)wthru::ShowWthru(0);
    return true;
}

int CM4TRApp::ExitInstance()
{
    ProgramState().ShuttingDown = true;
    WriteLogStr("\r\n\r\nApplication shutdown");

    if (MailslotHandle >= 0)
    {
        WriteLogStr("CM4TRApp::ExitInstance - closing mailslot");
        platform::CloseMailslot(MailslotHandle, ProcessID);
        MailslotHandle = -1;
    }

    // Only a loaded one: asking for a plug-in that is not loaded is an error.
    CExtDLL* graph = nullptr;
    CVarList* handles = nullptr;
    if (ExtManager && ExtManager->GetDllHandleList(&handles) && handles && handles->FindItemA("QelGraph") >= 0 &&
        ExtManager->GetDllHandle("QelGraph", &graph) && graph)
    {
        WriteLogStr("CM4TRApp::ExitInstance - closing QelGraph");
        graph->Shutdown();
    }
    WriteLogStr("CM4TRApp::ExitInstance - calling DLL shutdown");
    if (ExtManager)
        ExtManager->ShutdownDlls();

    WriteLogStr("CM4TRApp::ExitInstance - releasing project");
    if (MapGroup)
        (void)MapGroup->FreeGroup(true);

    WriteLogStr("CM4TRApp::ExitInstance - calling DLL release");
    if (ExtManager)
        ExtManager->ReleaseDlls();

    bool deleteTemp = true;
    if (SettingsTree().GetItemTypeA("Local.File.DeleteTempDirOnExit") != VarID_bool ||
        !GetAppValue("Local.File.DeleteTempDirOnExit", VarID_bool, &deleteTemp))
    {
        deleteTemp = true;
        SettingsTree().DeleteItemA("Local.File.DeleteTempDirOnExit");
        (void)SetAppValue("Local.File.DeleteTempDirOnExit", VarID_bool, &deleteTemp);
    }

    if (ProgramState().InitComplete.load())
    {
        WriteLogStr("CM4TRApp::ExitInstance - saving settings");
        SaveSettings();
    }

    WriteLogStr("CM4TRApp::ExitInstance - deleting map group");
    Project_DeleteAppMapGroup();
    // The calculation thread has ended with the project.
    ProjectDialogs_Uninstall();

    if (RamMapBytes > 0)
    {
        std::string size;
        FormatByteSize(RamMapBytes, size);
        WriteLogStr("CM4TRApp::ExitInstance warning:\r\n - One or more maps have failed to release a total of " +
                    size);
    }

    WriteLogStr("CM4TRApp::ExitInstance - deleting window handles");
    delete MemoryViewDlg;
    MemoryViewDlg = nullptr;
    delete RamChartDlg;
    RamChartDlg = nullptr;
    delete CpuThrottleDlg;
    CpuThrottleDlg = nullptr;
    delete EventLog().LogView.exchange(nullptr);

    WriteLogStr("CM4TRApp::ExitInstance - releasing global handles");
    MapGroup = nullptr;
    View = nullptr;
    Document = nullptr;
    delete ExtManager;
    ExtManager = nullptr;
    delete ScriptEngine;
    ScriptEngine = nullptr;
    RemoveProgramSeams();

    if (deleteTemp && ProgramState().SID >= 0)
    {
        WriteLogStr("CM4TRApp::ExitInstance - deleting temporary directory");
        (void)DeleteSessionTempDir();
    }
    WriteLogStr("CM4TRApp::ExitInstance - releasing SID");
    ReleaseSID();

    WriteLogStr("Shutdown complete");
    EventLog().LogFileReady = false;

    if (RestartOnExit)
        (void)StartRestartProcess();
    std::fflush(nullptr);
    return 0;
}
