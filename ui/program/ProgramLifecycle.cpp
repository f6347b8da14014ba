// The program's start-up and shutdown sequences, on the application object.
// The steps that need no window live in app/AppStartup and app/AppShutdown;
// here they are called in their order together with the plug-in host, the
// project and the windows.
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/font.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include "app/AppShutdown.h"
#include "app/AppStartup.h"
#include "app/CM4TRApp.h"
#include "project/CmdLineFiles.h"
#include "app/SettingsFiles.h"
#include "app/dialogs/Wthru.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "base/WndUnits.h"
#include "host/CExtDLL.h"
#include "host/CExtManager.h"
#include "maps/PerfMon.h"
#include "platform/Environment.h"
#include "platform/Mailslot.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "platform/gui/WxWindowMetrics.h"
#include "project/CMapGroup.h"
#include "project/COrvelEngine.h"
#include "project/CurrentProject.h"
#include "project/dialogs/ProjectDialogs.h"
#include "ui/frame/LogView.h"
#include "ui/frame/M4TRDoc.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/UpdateNoticeWindows.h"
#include "app/MenuScripts.h"
#include "ui/frame/UtilityWindows.h"
#include "ui/program/ProgramLifecycle.h"
#include "ui/program/ProgramObjects.h"
#include "ui/program/ProgramRegistration.h"
#include "ui/view/M4TRView.h"
#include "ui/view/Palettes.h"
#include "vars/SettingsTree.h"

namespace
{
// A stop of start-up: the process ends at once, without the shutdown
// sequence. The exit code says that the start failed.
[[noreturn]] void EndProcessNow()
{
    CM4TRApp& app = theApp();
    if (app.MailslotHandle >= 0)
        platform::CloseMailslot(app.MailslotDir, app.MailslotHandle, app.ProcessID);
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

// The main window is going: the program ends. Windows of plug-ins still shown
// are closed as their close box would close them (the renderer stores its
// settings and frees its scene while the view it redraws still exists), and
// the event loop ends even though a plug-in keeps a hidden window for its
// next show; the plug-ins destroy those in their shutdown.
void OnMainWindowGone(wxWindow* mainWindow)
{
    WriteLogStr("Closing the windows of plug-ins");
    std::vector<wxWindow*> shown;
    for (wxWindow* w : wxTopLevelWindows)
        if (w != mainWindow && w->IsShown() && !w->IsBeingDeleted())
            shown.push_back(w);
    for (wxWindow* w : shown)
        w->Close(false);
    if (wxTheApp)
        wxTheApp->ExitMainLoop();
}
} // namespace

bool Program_InitInstance(const std::vector<std::string>& args)
{
    CM4TRApp& app = theApp();
    // Steps 1 to 4: the tick count, the process, the restart mark.
    app.StartTick = platform::GetTickCount();
    app.ProcessID = platform::GetCurrentProcessId();
    const bool restart = HasRestartMark(args);

    // 5: this session's mailslot.
    int code = 0;
    app.MailslotHandle = platform::CreateMailslot(app.MailslotDir, app.ProcessID, code);
    if (app.MailslotHandle < 0)
    {
        platform::MessageBox("CM4TRApp::InitInstance error:\r\n - CreateMailslot failed with " + std::to_string(code),
                             platform::MB_ICONERROR);
        EndProcessNow();
    }

    // 6: another session of the program.
    if (!restart && !app.CheckOtherSessions())
        EndProcessNow();

    // 7: the event log window object, and with it every shell through which
    // the lower layers reach the program.
    InstallProgramShells(new CLogView(nullptr));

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
    if (!Point("2.1", [] { return EventLog().InitLogFile(); }))
        return false;
    StartupWriteFirstLogLines();

    // 15: the hardware report.
    StartupWriteHardwareReport();

    // Every type and named function, once, before the first settings file is
    // read.
    if (!RegisterProgramTypes())
        ReportError("CM4TRApp::InitInstance error:\r\n - a type or function could not be registered");

    // 16 to 19: paths, temporary folder, session id.
    Point("1.3", [] { LoadPathsIni(); });
    if (!Point("1.4", [] { return StartupChooseTempDir(platform::GetEnvironmentVariable("TEMP")); }))
        return false;
    // The session works in its own sub-folder from the start, so that the
    // folder shutdown deletes is always the one this session made.
    Point("3.1", [&app] {
        std::string sessionDir;
        app.GetTempDir(sessionDir, true);
    });

    // 20 to 22.
    WriteLogStr("Creating document and view");
    WriteLogStr("Seeding random number generator");
    Point("3.4", [] { mySRand(static_cast<unsigned>(std::time(nullptr))); });
    Point("3.5", [&app] {
        app.ExtManager = new CExtManager;
        Project_CreateScriptEngine();
    });

    // 23: utility windows, without windows yet.
    Point("4.1", [] {
        ProgramObjects().MemoryViewDlg = new ::CMemoryViewDlg(nullptr);
        ProgramObjects().RamChartDlg = new ::CRamChart_dlg(nullptr);
        ProgramObjects().CpuThrottleDlg = new ::CCpuThrottle_dlg(nullptr);
    });

    // 24: the project object and its standard maps.
    Point("4.2", [] {
        if (Project_CreateAppMapGroup())
            MapGroupOrNull()->InitMapList();
    });

    // 25, 26: document, main window and view; the file on the command line
    // is opened as the document, which keeps it for later.
    const bool shellOk = Point("4.3", [&] {
        auto* frame = new CMainFrame;
        ProgramObjects().MainFrame = frame;
        frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& e) {
            e.Skip();
            if (e.GetEventObject() == frame)
                OnMainWindowGone(frame);
        });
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
    Point("4.4", [] {
        wxTheApp->SetTopWindow(ProgramObjects().MainFrame);
        ProgramObjects().MainFrame->ShowAtStart();
        // The progress windows belong to the main window.
        ProjectDialogs_Create();
    });

    // 28, 29: screen and font.
    int dpi = 96;
    if (!M4TRfns::GetWndDPI(dpi, platform::gui::ToWindowHandle(ProgramObjects().MainFrame)))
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
    ProgramObjects().MainFrame->UpdateTitle("Untitled");
    LoadSettings();
    // The update channels, and the Help menu's count of unread messages,
    // before the plug-ins load.
    Point("5.1", [] {
        TheUpdateManager().SetWindows(&ProgramUpdateWindows());
        TheUpdateManager().InitChannels();
        ProgramObjects().MainFrame->UpdateAlertMenuText();
    });
    // A failure there has been reported; the main window stays usable.
    (void)Program_InitPart2(); // its failure is reported; the main window stays usable
    return true;
}

namespace
{
// Notes the first paint of a window it watches.
struct PaintWatch
{
    bool Painted = false;
    void OnPaint(wxPaintEvent& event)
    {
        Painted = true;
        event.Skip();
    }
};

// The main window is mapped and drawn before the command line's file is
// read: until the message loop runs the toolkit draws nothing, and a large
// import would leave the screen without the window until it ends. Only the
// window events are handled here (drawing, sizes), no input and no timers.
void DrawMainWindowNow()
{
    CMainFrame* frame = ProgramObjects().MainFrame;
    CM4TRView* view = frame ? frame->GetView() : nullptr;
    if (!frame || !view || !frame->IsShown())
        return;
    PaintWatch watch;
    view->Bind(wxEVT_PAINT, &PaintWatch::OnPaint, &watch);
    {
        wxEventLoopGuarantor loop;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!watch.Painted && std::chrono::steady_clock::now() < deadline)
        {
            if (wxEventLoopBase* active = wxEventLoopBase::GetActive())
                active->YieldFor(wxEVT_CATEGORY_UI);
            frame->Update();
            if (!watch.Painted)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    view->Unbind(wxEVT_PAINT, &PaintWatch::OnPaint, &watch);
    WriteLogStr(watch.Painted ? "Main window drawn" : "Main window not drawn yet");
}
} // namespace

bool Program_InitPart2()
{
    CM4TRApp& app = theApp();
    if (ProgramState().InitComplete.load())
        return true;
    app.ExtManager->Init();
    LoadMenuScripts();
    ProgramState().InitComplete = true;

    if (CMainFrame* frame = ProgramObjects().MainFrame)
    {
        WriteLogStr("Updating climate menu");
        frame->OnUpdateClimateMenu();
        WriteLogStr("Updating material menu");
        frame->OnUpdateMaterialMenu();
        WriteLogStr("Updating extensions menu");
        frame->UpdateExtensionMenu();
        WriteLogStr("Updating script menu");
        frame->OnUpdateScriptMenu();
        WriteLogStr("Updating graph menu");
        frame->OnUpdateGraphMenu();
    }

    CM4TRView* view = nullptr;
    if (!GetView(&view) || !view)
    {
        ShowNotification("CM4TRApp::InitPart2 error:\r\n - cannot get view handle", platform::MB_ICONERROR);
        return false;
    }
    // After the plug-ins, whose image formats read the palette files.
    WriteLogStr("Loading palettes");
    View_LoadPalettes();
    WriteLogStr("Updating view");
    view->Refresh();
    view->Update();

    WriteLogStr("Initialisation complete\n");
    DrawMainWindowNow();
    WriteLogStr("Processing command line");
    ProcessDeferredCmdLine();
    wthru::ShowWthru(0);
    return true;
}

int Program_ExitInstance()
{
    CM4TRApp& app = theApp();
    ProgramState().ShuttingDown = true;
    WriteLogStr("\r\n\r\nApplication shutdown");

    if (app.MailslotHandle >= 0)
    {
        WriteLogStr("CM4TRApp::ExitInstance - closing mailslot");
        platform::CloseMailslot(app.MailslotDir, app.MailslotHandle, app.ProcessID);
        app.MailslotHandle = -1;
    }

    // Only a loaded one: asking for a plug-in that is not loaded is an error.
    CExtDLL* graph = nullptr;
    CVarList* handles = nullptr;
    if (app.ExtManager && app.ExtManager->GetDllHandleList(&handles) && handles && handles->FindItemA("QelGraph") >= 0 &&
        app.ExtManager->GetDllHandle("QelGraph", &graph) && graph)
    {
        WriteLogStr("CM4TRApp::ExitInstance - closing QelGraph");
        graph->Shutdown();
    }
    WriteLogStr("CM4TRApp::ExitInstance - calling DLL shutdown");
    if (app.ExtManager)
        app.ExtManager->ShutdownDlls();

    WriteLogStr("CM4TRApp::ExitInstance - releasing project");
    if (MapGroupOrNull())
        MapGroupOrNull()->FreeGroup(true);

    WriteLogStr("CM4TRApp::ExitInstance - calling DLL release");
    if (app.ExtManager)
        app.ExtManager->ReleaseDlls();

    bool deleteTemp = true;
    if (SettingsTree().GetItemTypeA("Local.File.DeleteTempDirOnExit") != VarID_bool ||
        !GetAppValue("Local.File.DeleteTempDirOnExit", VarID_bool, &deleteTemp))
    {
        deleteTemp = true;
        SettingsTree().DeleteItemA("Local.File.DeleteTempDirOnExit");
        SetAppValue("Local.File.DeleteTempDirOnExit", VarID_bool, &deleteTemp);
    }

    if (ProgramState().InitComplete.load())
    {
        WriteLogStr("CM4TRApp::ExitInstance - saving settings");
        SaveSettings();
    }

    WriteLogStr("CM4TRApp::ExitInstance - deleting map group");
    Project_DeleteAppMapGroup();
    // The calculation thread has ended with the project.
    ProjectDialogs_Destroy();

    if (const int64_t leaked = GetGlobalMemCounter(1); leaked > 0)
    {
        std::string size;
        FormatByteSize(leaked, size);
        WriteLogStr("CM4TRApp::ExitInstance warning:\r\n - One or more maps have failed to release a total of " +
                    size);
    }

    WriteLogStr("CM4TRApp::ExitInstance - deleting window handles");
    delete ProgramObjects().MemoryViewDlg;
    ProgramObjects().MemoryViewDlg = nullptr;
    delete ProgramObjects().RamChartDlg;
    ProgramObjects().RamChartDlg = nullptr;
    delete ProgramObjects().CpuThrottleDlg;
    ProgramObjects().CpuThrottleDlg = nullptr;

    WriteLogStr("CM4TRApp::ExitInstance - releasing global handles");
    ProgramObjects().View = nullptr;
    ProgramObjects().Document = nullptr;
    delete app.ExtManager;
    app.ExtManager = nullptr;
    Project_DeleteScriptEngine();
    RemoveProgramShells();

    if (deleteTemp && ProgramState().SID >= 0)
    {
        WriteLogStr("CM4TRApp::ExitInstance - deleting temporary directory");
        DeleteSessionTempDir();
    }
    WriteLogStr("CM4TRApp::ExitInstance - releasing SID");
    app.ReleaseSID();

    WriteLogStr("Shutdown complete");
    EventLog().LogFileReady = false;

    if (app.RestartOnExit)
        (void)StartRestartProcess(); // the program ends either way
    std::fflush(nullptr);
    return 0;
}
