// The renderer window: showing and hiding it in their steps, its settings
// and pause, the frame loop's tick, the maps it shows, screen capture, the
// frame script queue, and camera path recording and video capture.
#include "CTessaronWnd.h"

#include <GL/gl.h>
#include <wx/display.h>
#include <wx/glcanvas.h>
#include <wx/menu.h>
#include <wx/thread.h>
#include <wx/toolbar.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "CHfTool_dlg.h"
#include "CTessaronFrame.h"
#include "CtMesh.h"
#include "GlCheck.h"
#include "TessaronBox.h"
#include "TessaronRules.h"
#include "platform/gui/GlContext.h"
#include "platform/gui/WindowDecorations.h"
#include "sdk/CqFunc.h"
#include "sdk/CqMap.h"
#include "sdk/CqPointList.h"
#include "sdk/CqStr.h"
#include "sdk/qelFileFuncs.h"
#include "sdk/qelSDK.h"

namespace
{
// The pause entry must carry this same id in the menu and in the toolbar, because
// UpdatePauseIndicators finds both by it.
constexpr int kCmdPause = 12022;

// Read from the steady clock, so a change of the system time cannot distort a duration. The value
// has no calendar meaning; only the difference of two readings is useful.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Runs work with the renderer paused; false when it cannot be paused.
template <typename F> bool WhilePaused(CTessaronWnd& wnd, F&& work)
{
    if (!wnd.SetPause(true))
        return false;
    const bool ok = work();
    wnd.SetPause(false);
    return ok;
}
} // namespace

// The painter, input and commands get a reference to a window still under construction. The
// material host is one setting shared by all materials, so the window constructed last provides
// it.
CTessaronWnd::CTessaronWnd() : m_Painter(*this), m_Input(*this), m_Commands(*this)
{
    CtMaterial::SetHost(&m_Painter);
}

CTessaronWnd::~CTessaronWnd()
{
    // Cleared only while it still points at this painter; another window may have set its own host
    // since, and that one must stay.
    if (CtMaterial::Host() == &m_Painter)
        CtMaterial::SetHost(nullptr);
    // Deleted at once rather than at the next idle time: the plug-in's code
    // may be unloaded before then.
    if (m_pFrame)
    {
        // The timer stops before the frame goes, so no tick can arrive during the deletion.
        m_pFrame->StopTimer();
        delete m_pFrame;
        m_pFrame = nullptr;
    }
}

// Null until CreateWnd has made the frame, so callers outside the show and hide steps must check
// it.
wxGLCanvas* CTessaronWnd::Canvas() const
{
    return m_pFrame ? m_pFrame->Canvas() : nullptr;
}

bool CTessaronWnd::MakeCurrent()
{
    return m_pFrame && m_pFrame->MakeCurrent();
}

// Picks the area to cover, either the client area of the program's main window or the work area of
// a display, and lets FirstShowRect turn it into an outer rectangle. ShowWnd calls this only when
// no usable size is stored.
void CTessaronWnd::PlaceFirstShow()
{
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // With no top window set, wxWidgets may name this very frame as the top one, and placing the
    // window over itself would mean nothing. A hidden main window is no guide either; both cases
    // fall back to the display.
    if (main == m_pFrame || (main && !main->IsShown()))
        main = nullptr;
    const int display = wxDisplay::GetFromWindow(main ? main : m_pFrame);
    // A window that lies on no display gives wxNOT_FOUND, and the first display is then used.
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    tessaron::ScreenRect over{work.x, work.y, work.width, work.height};
    if (main)
    {
        // The client origin is converted to screen coordinates because the work area and Move use
        // those too.
        const wxPoint origin = main->ClientToScreen(wxPoint(0, 0));
        const wxSize client = main->GetClientSize();
        over = {origin.x, origin.y, client.GetWidth(), client.GetHeight()};
    }
    const tessaron::ScreenRect place = tessaron::FirstShowRect(over, {work.x, work.y, work.width, work.height});
    m_pFrame->Move(place.X, place.Y);
    platform::gui::SetOuterSize(m_pFrame, wxSize(place.W, place.H));
}

void CTessaronWnd::SetMaps(qelVar hHF, qelVar hWM, qelVar hTX)
{
    m_hHF = hHF;
    m_hWM = hWM;
    m_hTX = hTX;
}

// Refills m_Config and copies what the scene needs into the painter's parts. When the read fails
// nothing is copied and the parts keep their earlier values. Changes made to the parts while
// running, such as the HUD's visibility, are overwritten here.
bool CTessaronWnd::ReadSettings()
{
    if (!m_Settings.ReadSettings(m_Config))
        return false;
    m_Painter.Hud().Visible = m_Config.ShowHUD;
    m_Painter.Skybox().Visible = m_Config.SkyboxShown;
    m_Painter.Camera().ViewportAngle = m_Config.ViewportAngle;
    m_Painter.Camera().FrustumCulling = m_Config.FrustumCulling;
    m_Painter.Skybox().FarDistance = m_Config.FarDistance;
    m_Painter.Landscape().ApplySettings(m_Config);
    for (int i = 0; i < CtSkybox::FACES; ++i)
        m_Painter.Skybox().FaceFiles[i] = m_Config.SkyboxFaces[i];
    return true;
}

// The handle is the toolkit's frame object and not a native window handle; it is null while the
// window is hidden, even though the frame still exists.
void* CTessaronWnd::GetHWND() const
{
    return m_Shown ? static_cast<void*>(m_pFrame) : nullptr;
}

void CTessaronWnd::DebugBox(const char* text)
{
    if (m_Config.ShowDebugMessages)
        TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
}

bool CTessaronWnd::CreateWnd()
{
    // The frame is made once and reused by later shows; hiding does not destroy it.
    if (m_Created)
        return true;
    DebugBox("CTessaronWnd::CreateWnd");
    if (!wxTheApp)
        return qelReportFailure("CTessaronWnd::CreateWnd", "cannot create window");
    m_pFrame = new CTessaronFrame(this);
    if (!m_pFrame->CreateCanvas())
    {
        m_pFrame->Destroy();
        m_pFrame = nullptr;
        return qelReportFailure("CTessaronWnd::CreateWnd", "cannot create window");
    }
    // The program's icon, from its main window: the host's icon handle is
    // not a toolkit object this plug-in could use.
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow()); top && top->GetIcon().IsOk())
        m_pFrame->SetIcon(top->GetIcon());
    m_Created = true;
    DebugBox("CTessaronWnd::CreateWnd - Done!");

    return AttachProjectLists();
}

// Called at creation and again at each later show, because the lists belong to the open project.
// All handles are cleared first, so a failure leaves null and not a list of the project opened
// before.
bool CTessaronWnd::AttachProjectLists()
{
    // The project keeps the camera paths and teleport presets.
    m_hPathList = m_hTeleportList = m_BadTeleportList = nullptr;
    CqList project;
    if (!project.Attach(qproj_GetSettingsList()))
        return qelReportFailure("CTessaronWnd::CreateWnd", "cannot get project settings list");
    m_hPathList = project.GetOrCreateItem(qVarID_varlist, "Tessaron.PathList");
    if (!m_hPathList)
        return qelReportFailure("CTessaronWnd::CreateWnd",
                                "can neither get nor create path list in project settings");
    m_hTeleportList = project.GetOrCreateItem(qVarID_varlist, "Tessaron.TeleportList");
    if (!m_hTeleportList)
        return qelReportFailure("CTessaronWnd::CreateWnd",
                                "can neither get nor create teleport list in project settings");
    return true;
}

// Creates the context but does not make it current. That has to wait until the canvas is mapped,
// which ShowWnd takes care of further on.
bool CTessaronWnd::glSetupPixelFormat()
{
    if (!m_pFrame || !m_pFrame->Canvas())
        return qelReportFailure("CTessaronWnd::glSetupPixelFormat", "can't get DC");
    if (!m_pFrame->CreateContext())
        return qelReportFailure("CTessaronWnd::glSetupPixelFormat", "can't create rendering context");
    return true;
}

// Takes the window from hidden to drawing: settings, frame, context, mapping, OpenGL state, scene
// parts, then the timer. The order matters, as each stage uses what the one before it set up.
// Calling it while the window is shown changes nothing and returns true, so the flags of such a
// call are ignored.
bool CTessaronWnd::ShowWnd(uint32_t flags)
{
    if (m_Shown)
        return true;
    // HideWnd leaves this set, and OnTimer and OnResize do nothing until it is cleared.
    m_Stopping = false;
    // Comes before the first DebugBox, which looks in m_Config to see whether debug messages are
    // wanted.
    ReadSettings();
    DebugBox("CTessaronWnd::ShowWnd");
    // The flags work on a copy, so they decide the HUD for this show while m_Config keeps the
    // user's setting.
    bool hud = m_Config.ShowHUD;
    tessaron::ApplyHudFlags(flags, hud);
    m_Painter.Hud().Visible = hud;

    if (!m_Created)
    {
        DebugBox("CTessaronWnd::ShowWnd - Creating window");
        if (!CreateWnd())
            return qelReportFailure("CTessaronWnd::ShowWnd", "call to CreateWnd failed.");
        m_Commands.BuildMenus();
    }
    else
    {
        // Another project may be open since the last show.
        CqList project;
        if (project.Attach(qproj_GetSettingsList()))
            AttachProjectLists();
    }

    DebugBox("CTessaronWnd::ShowWnd - Logging diagnostics");
    qelWriteToLog("\r\nOpening Tessaron renderer window\r\nCompiled OpenGL version: 1.4");
    // OnTimer logs the first ten frames by this count, so each show gets its own timing lines.
    m_Painter.RestartFrames();
    m_Input.ReleaseKeys();

    DebugBox("CTessaronWnd::ShowWnd - getting GL pixel format");
    if (!glSetupPixelFormat())
        return qelReportFailure("CTessaronWnd::ShowWnd", "call to glSetupPixelFormat failed");

    DebugBox("CTessaronWnd::ShowWnd - showing window");
    int cx = 0, cy = 0;
    // Both values must be present and positive. A width stored without a height counts as no
    // stored size, and the window is then placed as on a first show.
    const bool stored = qsettings_GetWndSetting(96, "Tessaron.WndSize.cx", qVarID_int, &cx, false, false) &&
                        qsettings_GetWndSetting(96, "Tessaron.WndSize.cy", qVarID_int, &cy, false, false) &&
                        cx > 0 && cy > 0;
    // Without a stored size the window is placed over the main window, also
    // when it is to be maximised: that is where it stays when the window
    // manager does not maximise it, and what it comes back to from there.
    if (!stored)
        PlaceFirstShow();
    if (m_Config.StartMaximised)
    {
        m_pFrame->Maximize(true);
        platform::gui::ShowTopLevel(m_pFrame);
    }
    else
    {
        // Sized before it is shown, not while a window manager is still
        // placing it.
        m_pFrame->Maximize(false);
        if (stored)
            platform::gui::SetOuterSize(m_pFrame, wxSize(cx, cy));
        platform::gui::ShowTopLevel(m_pFrame);
    }
    // Set before the waiting and the OpenGL steps because HideWnd returns at once for a window
    // that is not shown, and the failure paths below rely on it to clean up.
    m_Shown = true;
    // Under a window manager the window is mapped later than shown, and no
    // context can be made current before: the first frame waits for it.
    if (!platform::gui::WaitUntilGlCanvasMapped(m_pFrame->Canvas()))
    {
        qelReportError("CTessaronWnd::ShowWnd error:\r\n - the window did not appear on the screen");
        HideWnd();
        return false;
    }
    if (!m_pFrame->MakeCurrent())
    {
        qelReportError("CTessaronWnd::glSetupPixelFormat error:\r\n - can't set rendering context");
        return qelReportFailure("CTessaronWnd::ShowWnd", "call to glSetupPixelFormat failed");
    }

    DebugBox("CTessaronWnd::ShowWnd - Showing menu and toolbar");
    if (wxToolBar* bar = m_pFrame->GetToolBar())
        bar->Show(m_Commands.IsToolbarShown());
    m_pFrame->SetTitle("Tessaron - LOADING");

    DebugBox("CTessaronWnd::ShowWnd - initialising OpenGL");
    if (!m_Painter.glInit())
        return qelReportFailure("CTessaronWnd::ShowWnd", "call to glInit failed");
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_pFrame->Canvas()->SwapBuffers();

    DebugBox("CTessaronWnd::ShowWnd - logging more diagnostics");
    // glGetString returns null on an error, for instance without a current context. An empty
    // string takes its place, since a null pointer must not be added to a std::string.
    const auto str = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? reinterpret_cast<const char*>(s) : "";
    };
    const char* version = str(GL_VERSION);
    const char* vendor = str(GL_VENDOR);
    const char* renderer = str(GL_RENDERER);
    const char* extensions = str(GL_EXTENSIONS);
    qelWriteToLog(std::string("User OpenGL version: ") + version + "\r\nUser OpenGL vendor: " + vendor +
                  "\r\nUser OpenGL hardware: " + renderer + "\r\nUser OpenGL extensions:\r\n" +
                  tessaron::ExtensionLines(extensions) + "\r\n");
    // The window needs OpenGL 2.0 or later. The user is told which driver was found before HideWnd
    // takes the context down.
    if (!tessaron::GlVersionAtLeast(version, 2, 0))
    {
        const std::string text = tessaron::GlTooOldText(version, renderer, vendor);
        TessaronBox(text, platform::MB_OK | platform::MB_ICONERROR);
        HideWnd();
        return false;
    }

    DebugBox("CTessaronWnd::ShowWnd - checking multitexturing");
    // Has to follow MakeCurrent, because the function addresses are looked up for the context that
    // is current, and comes before the scene parts that may ask for them.
    m_Painter.LookUpMultiTexture(extensions);

    DebugBox("CTessaronWnd::ShowWnd - clearing sky");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // glClear uses the colour in force when it is called, so the sky colour set here applies from
    // the next clear on. Settings hold 0 to 255 and OpenGL wants 0 to 1; 51, for example, becomes
    // 0.2.
    glClearColor(m_Config.SkyColour[0] / 255.0f, m_Config.SkyColour[1] / 255.0f, m_Config.SkyColour[2] / 255.0f, 1.0f);
    m_pFrame->Canvas()->SwapBuffers();

    // The scene's parts in their order; one that fails hides the window again.
    const auto init = [this](const char* debug, const char* name, const auto& call) {
        DebugBox(debug);
        std::string line = "CTessaronWnd::ShowWnd - calling ";
        qelWriteToLog(line.append(name));
        if (call())
            return true;
        std::string error = "CTessaronWnd::ShowWnd error:\r\n -  call to ";
        qelReportError(error.append(name).append(" failed"));
        HideWnd();
        return false;
    };
    // The chain stops at the first failing step, so no later part is initialised after HideWnd has
    // freed the scene.
    if (!init("CTessaronWnd::ShowWnd - initialising landscape", "InitLandscape",
              [&] { return m_Painter.InitLandscape(flags); }) ||
        !init("CTessaronWnd::ShowWnd - initialising atmosphere", "InitAtmosphere",
              [&] { return m_Painter.InitAtmosphere(); }) ||
        !init("CTessaronWnd::ShowWnd - initialising HUD", "InitHUD",
              [&] { return m_Painter.Hud().InitHUD(&m_Painter.Camera()); }) ||
        !init("CTessaronWnd::ShowWnd - initialising skybox", "InitSkybox", [&] { return m_Painter.InitSkybox(); }))
        return false;

    qelWriteToLog("CTessaronWnd::ShowWnd - starting timer");
    DebugBox("CTessaronWnd::ShowWnd - updating menu");
    m_Commands.UpdateMenu();
    UpdatePauseIndicators();
    // The main view stays still while the renderer is shown; HideWnd switches its drawing on
    // again. Failure is only logged, as the renderer can run without this.
    if (!qscript_Execute("qs", "view.EnableDraw false", nullptr))
        qelWriteToLog("CTessaronWnd::ShowWnd warning:\r\n - cannot stop the main view drawing");
    m_pFrame->Canvas()->SetFocus();
    // Set only when every part is initialised. OnTimer checks it, so no tick draws a half-built
    // scene.
    m_Ready = true;
    // A zero or negative setting falls back to 10, so the timer never starts with an unusable
    // interval.
    m_pFrame->StartTimer(m_Config.TimerLoop > 0 ? m_Config.TimerLoop : 10);
    qelWriteToLog("CTessaronWnd::ShowWnd - done!");
    DebugBox("CTessaronWnd::ShowWnd - Done!");
    return true;
}

// Undoes a show in an order that keeps the context alive until the scene is freed, and the frame
// itself stays for the next show. ShowWnd also uses it to clean up after a failed step, so it must
// cope with a scene that is only partly initialised. False for a window that is not shown.
bool CTessaronWnd::HideWnd()
{
    DebugBox("CTessaronWnd::HideWnd");
    if (!m_Shown)
        return false;
    CqList list;
    m_Settings.GetSettingsList(list);
    // Ticks return early from here on, even before the pause and the timer stop take effect.
    m_Ready = false;

    qelWriteToLog("CTessaronWnd::HideWnd - pausing renderer");
    DebugBox("CTessaronWnd::HideWnd - pausing renderer");
    // Held over the whole teardown and given back near the end, once nothing is left to draw.
    if (!SetPause(true))
        return qelReportFailure("CTessaronWnd::HideWnd", "cannot pause renderer");

    qelWriteToLog("CTessaronWnd::HideWnd - killing timer");
    // Makes OnResize leave the context alone while it is being taken down, and stays set until the
    // next ShowWnd.
    m_Stopping = true;
    m_pFrame->StopTimer();
    DebugBox("CTessaronWnd::HideWnd - suspending capture");
    if (m_VideoRecording)
    {
        qelWriteToLog("CTessaronWnd::HideWnd - stopping video");
        VideoCapStop();
    }
    if (m_PathRecording)
    {
        qelWriteToLog("CTessaronWnd::HideWnd - stopping path capture");
        // Stopping a recording also writes its last point, so the path is complete when the window
        // closes.
        PathCapStop();
    }
    if (m_PathPlaying)
    {
        qelWriteToLog("CTessaronWnd::HideWnd - stopping path replay");
        PathPlayStop();
    }
    m_Input.SetMouseMode(0);

    qelWriteToLog("CTessaronWnd::HideWnd - calling glFinish");
    DebugBox("CTessaronWnd::HideWnd - calling glFinish");
    // Lets pending drawing finish while the context still exists. Making the context current here
    // also serves FreeScene below.
    if (m_pFrame->MakeCurrent())
        glFinish();

    // The window's size goes into the list before the list is saved, so the
    // file always holds the size the window closed with.
    qelWriteToLog("CTessaronWnd::HideWnd - storing window size");
    StoreWindowSize();

    qelWriteToLog("CTessaronWnd::HideWnd - writing settings to ini file");
    m_Settings.SaveSettings();
    // Must come before DeleteContext: textures and lists can be released only while their context
    // exists.
    m_Painter.FreeScene();

    qelWriteToLog("CTessaronWnd::HideWnd - deleting wgl render context");
    DebugBox("CTessaronWnd::HideWnd - deleting wgl context");
    m_pFrame->DeleteContext();
    qelWriteToLog("CTessaronWnd::HideWnd - releasing device context");
    DebugBox("CTessaronWnd::HideWnd - releasing device contexts");
    DebugBox("CTessaronWnd::HideWnd - hiding toolbar");
    qelWriteToLog("CTessaronWnd::HideWnd - calling ShowWindow(SW_HIDE)");
    DebugBox("CTessaronWnd::HideWnd - hiding window");
    m_pFrame->Show(false);
    m_Shown = false;

    qelWriteToLog("CTessaronWnd::HideWnd - deleting script queue");
    DebugBox("CTessaronWnd::HideWnd - clearing script queue");
    // Empties the queue but keeps its handle, so scripts left over from this show do not run in
    // the next one.
    if (m_hScriptQueue && !qlist_DelAll(m_hScriptQueue))
        qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot clear script queue");

    qelWriteToLog("CTessaronWnd::HideWnd - re-enabling main view");
    DebugBox("CTessaronWnd::HideWnd - re-enabling and refreshing main view");
    if (!qscript_Execute("qs", "view.EnableDraw true", nullptr))
        qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot re-enable the main view");
    qelWriteToLog("CTessaronWnd::HideWnd - refreshing main view");
    if (!qscript_Execute("qs", "view.Refresh true", nullptr))
        qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot refresh the main view");

    // The window no longer counts as shown, so this resume leaves the title, menu and toolbar
    // untouched.
    SetPause(false);
    m_Pause.ClearStopRequest();
    qelWriteToLog("CTessaronWnd::HideWnd - done");
    DebugBox("CTessaronWnd::HideWnd - Done!");
    return true;
}

// A maximised window stores only the flag, so the last normal size survives for later. A minimised
// one stores nothing, since its size says nothing useful. A normal window stores both the cleared
// flag and its size.
void CTessaronWnd::StoreWindowSize()
{
    bool maximised = m_pFrame->IsMaximized();
    if (maximised)
        m_Settings.WriteValue("UI.StartMaximised", qVarID_bool, &maximised);
    else if (!m_pFrame->IsIconized())
    {
        m_Settings.WriteValue("UI.StartMaximised", qVarID_bool, &maximised);
        // This is the outer size, borders included, which matches the SetOuterSize call that
        // restores it in ShowWnd.
        const wxSize size = m_pFrame->GetSize();
        const int32_t cx = size.GetWidth(), cy = size.GetHeight();
        if (!qsettings_SetWndSetting(96, "Tessaron.WndSize.cx", qVarID_int, &cx) ||
            !qsettings_SetWndSetting(96, "Tessaron.WndSize.cy", qVarID_int, &cy))
            qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot store window size");
    }
}

// Toolkit objects may be touched only on the main thread. Called from another thread, the update
// is queued to the frame and runs later on the main one.
void CTessaronWnd::UpdatePauseIndicators()
{
    auto update = [this] {
        // Checked when the update runs and not when it is queued, because the window may have been
        // hidden in between.
        if (!m_pFrame || !m_Shown)
            return;
        const bool paused = IsPaused();
        m_pFrame->SetTitle(paused ? "Tessaron - PAUSED" : "Tessaron");
        if (wxMenuBar* bar = m_pFrame->GetMenuBar())
            if (wxMenuItem* item = bar->FindItem(kCmdPause))
                item->Check(paused);
        if (wxToolBar* tools = m_pFrame->GetToolBar())
            tools->ToggleTool(kCmdPause, paused);
    };
    if (wxThread::IsMain())
        update();
    else if (m_pFrame)
        m_pFrame->CallAfter(update);
}

// Each successful pause needs one matching resume. Only a pause can fail, by timing out, and then
// the caller must not resume. A resume without a pause is logged and still returns true.
bool CTessaronWnd::SetPause(bool pause)
{
    if (pause)
    {
        if (m_Pause.Pause() == CPauseState::Result::TimedOut)
            return qelReportFailure("CTessaronWnd::SetPause", "cannot pause render");
    }
    else if (m_Pause.Resume() == CPauseState::Result::Unmatched)
        qelWriteToLog("CTessaronWnd::SetPause warning:\r\n - resume without a pause; the renderer was not paused");
    // The indicators read IsPaused and not the argument, so they show the actual state after the
    // call.
    if (m_Shown)
        UpdatePauseIndicators();
    return true;
}

// Closing only hides the window; the frame is kept and the next ShowWnd uses it again.
void CTessaronWnd::OnCloseRequest()
{
    HideWnd();
}

void CTessaronWnd::OnResize()
{
    // Size events also arrive while the window is being created or taken down, when there is no
    // usable context. The tests run from left to right, so the context is touched only for a shown
    // window.
    if (!m_Shown || m_Stopping || !m_pFrame->MakeCurrent())
        return;
    m_Painter.glResize();
}

// Changes the setting in memory only; ReadSettings fills m_Config again at the next show.
bool CTessaronWnd::SetFogEnabled(bool enabled)
{
    m_Config.FogEnabled = enabled;
    return m_Painter.InitAtmosphere();
}

// One turn of the frame loop: input, queued scripts, camera movement, path step, then drawing. It
// does nothing while the renderer is paused, stopping or not fully initialised.
void CTessaronWnd::OnTimer()
{
    if (m_Stopping || !m_Painter.Landscape().IsInitialised() || IsPaused() || !m_Ready)
        return;
    const int64_t t0 = NowMs();

    m_Input.ReadKeys();
    RunFrameScripts();
    // A queued script can pause the renderer or hide the window, so the state is tested again
    // before the scene is used.
    if (IsPaused() || !m_Ready || !m_Painter.Landscape().IsInitialised())
        return;
    m_Input.MoveCamera();
    m_Input.FollowPointer();
    // Comes after the camera has moved, so a recording gets the pose that DrawScene is about to
    // draw, and a replayed point replaces this tick's movement.
    PathTick();

    m_Painter.DrawScene();
    if (const int64_t frames = m_Painter.FramesDrawn(); frames <= 10)
    {
        char line[160];
        // Cycles are numbered from zero: with one frame drawn the line says cycle 0. The total
        // includes input and scripts, while the render time covers the drawing alone.
        std::snprintf(line, sizeof line, "Tessaron::OnTimer report - frame cycle %lld completed in %dms (render = %dms)",
                      static_cast<long long>(frames - 1), static_cast<int>(NowMs() - t0), m_Painter.FrameMs());
        qelWriteToLog(line);
    }
}

// The mode is kept by the landscape even while the window is hidden. The atmosphere is OpenGL
// state, so it is set up again only when a context can be made current.
bool CTessaronWnd::SetRenderMode(int mode)
{
    if (mode == m_Painter.Landscape().GetRenderMode())
        return true;
    m_Painter.Landscape().SetRenderMode(mode);
    if (m_Shown && MakeCurrent())
        m_Painter.InitAtmosphere();
    m_Painter.UpdatePatchHighlight();
    m_Commands.UpdateMenu();
    return true;
}

bool CTessaronWnd::SetTexture(const char* mapName)
{
    if (!m_Shown)
        return qelReportFailure("CTessaronWnd::SetTexture", "renderer is not shown");
    // A null or empty name is a valid request and passes a null map on to the landscape. A name
    // that finds no map, or a map of type 0, is an error and leaves the present texture in place.
    qelVar map = mapName && *mapName ? qproj_GetMap(mapName) : nullptr;
    if (map && qmap_GetMapType(map) == 0)
        map = nullptr;
    if (mapName && *mapName && !map)
        return qelReportFailure("CTessaronWnd::SetTexture", "cannot get texture");
    return WhilePaused(*this, [&] { return m_Painter.Landscape().SetTerrainTexture(map); });
}

bool CTessaronWnd::RefreshHeightfield()
{
    // A hidden window returns false without reporting an error, and the renderer is not paused for
    // it.
    return m_Shown && WhilePaused(*this, [&] { return m_Painter.Landscape().MarkDirty(); });
}

bool CTessaronWnd::RefreshTexture()
{
    return m_Shown && WhilePaused(*this, [&] { return m_Painter.Landscape().RefreshTexture(); });
}

bool CTessaronWnd::AskOkCancel(const std::string& text)
{
    return TessaronBox(text, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) == platform::IDOK;
}

// Edits the settings list itself and not m_Config, so the changes take effect when the next
// ShowWnd reads them. While the window is shown the user is told why nothing opens, and the call
// still counts as handled.
bool CTessaronWnd::EditSettings()
{
    if (m_Shown)
    {
        TessaronBox("Cannot edit settings whilst rendering", platform::MB_OK);
        return true;
    }
    CqList list;
    if (!m_Settings.GetSettingsList(list) || !ReadSettings())
        return qelReportFailure("Tessaron::ExtEditSettings", "cannot get settings list");
    (void)qvar_EditUI(list.GetHandle(), "Edit Tessaron settings", 0, nullptr); // Cancel keeps the settings
    return true;
}

// Copies the current frame into the caller's map with the renderer paused. Every return after the
// pause succeeds must resume it, so a new early exit needs its own SetPause(false).
bool CTessaronWnd::ScreenCap2(qelVar hMap)
{
    if (!SetPause(true))
        return false;
    CqMap map;
    if (!map.Attach(hMap))
    {
        qelReportError("CTessaronWnd::ScreenCap2 error:\r\n - cannot attach image buffer");
        SetPause(false);
        return false;
    }
    // The width is rounded up to a multiple of four: 1021 becomes 1024 and 1024 stays as it is.
    // ReadFramePixels gets the rounded width as its stride and fills the extra columns with black.
    const int w = (m_Painter.ViewportWidth() + 3) / 4 * 4, h = m_Painter.ViewportHeight();
    // A map left from an earlier capture is reused when its shape fits. It must be contiguous
    // because the pixels are written through a single pointer; any other map is freed and set up
    // again below.
    if (map.nPixels() > 0 && !(map.GetWidth() == w && map.GetHeight() == h && map.GetMapType() == 3 &&
                               map.GetAllocMode() == 1 && map.IsContiguous()))
        map.Free();
    if (map.nPixels() <= 0 && !map.Init2(w, h, 3, 1.0f, false, 64, 0))
    {
        qelReportError("CTessaronWnd::ScreenCap2 error:\r\n - cannot initialise image buffer");
        map.Detach();
        SetPause(false);
        return false;
    }
    const bool ok = m_Painter.ReadFramePixels(static_cast<uint8_t*>(map.GetDataPtr()), w);
    // ScreenCap goes on to save the same map after this returns, so the local wrapper lets go of
    // it here.
    map.Detach();
    SetPause(false);
    return ok;
}

bool CTessaronWnd::ScreenCap(const char* fileName)
{
    CqMap map;
    if (!map.GetHandle())
        return qelReportFailure("CTessaronWnd::ScreenCap", "cannot create image buffer");
    if (!ScreenCap2(map.GetHandle()))
        return false;
    CqStr ext;
    std::string extension;
    if (ext.GetHandle() && qfile_GetExt(fileName, ext.GetHandle()) && ext.GetText())
        extension = ext.GetText();
    // The file name's extension alone chooses the format. If none can be read the extension stays
    // empty, and this lookup decides whether the capture can be saved.
    qelVar format = qformat_GetFormatByExt(nullptr, 3, extension.c_str());
    if (!format)
    {
        return qelReportFailureF("CTessaronWnd::ScreenCap", "cannot find format '%s' for file '%s'",
                                 extension.c_str(), fileName);
    }
    return map.SaveFile(fileName, format, false, false);
}

// The queue is made on first use. Without `create` the result may be null, which means that
// nothing has been queued yet.
qelVar CTessaronWnd::GetFrameScriptQueue(bool create)
{
    if (!m_hScriptQueue && create)
        m_hScriptQueue = qvar_Create(qVarID_varlist);
    return m_hScriptQueue;
}

// Only queues the text; the script runs in RunFrameScripts on a later timer tick, before that
// tick's frame is drawn.
bool CTessaronWnd::AddToScriptQueue(const char* text)
{
    constexpr const char* kWhere = "CTessaronWnd::AddToScriptQueue";
    qelVar queue = GetFrameScriptQueue(true);
    if (!queue)
        return qelReportFailure(kWhere, "cannot create script queue");
    qelVar item = qlist_CreateItem(queue, qVarID_string, nullptr);
    if (!item)
        return qelReportFailure(kWhere, "cannot create script");
    if (!qstr_SetText(item, text))
        return qelReportFailure(kWhere, "cannot set script text");
    return true;
}

bool CTessaronWnd::DeleteFrameScriptQueue()
{
    if (!m_hScriptQueue)
        return true;
    const bool ok = qvar_Delete(&m_hScriptQueue);
    m_hScriptQueue = nullptr;
    return ok;
}

void CTessaronWnd::RunFrameScripts()
{
    tessaron::RunQueuedScripts(m_hScriptQueue, [](const std::string& script) {
        return qscript_Execute("qs", script.c_str(), nullptr);
    });
}

// The six values follow the order of CameraPose's members, so a change there must be made here and
// in ApplyPose too.
tessaron::CameraPose CTessaronWnd::CurrentPose() const
{
    return {m_Painter.Camera().Position.x, m_Painter.Camera().Position.y, m_Painter.Camera().Position.z, m_Painter.Camera().Azimuth, m_Painter.Camera().Elevation, m_Painter.Camera().Zoom};
}

// Sets the camera's fields only. PathTick follows it with glResize and UpdateOrientation before
// the next frame is drawn.
void CTessaronWnd::ApplyPose(const tessaron::CameraPose& pose)
{
    m_Painter.Camera().Position = {pose.X, pose.Y, pose.Z};
    m_Painter.Camera().Azimuth = pose.Azimuth;
    m_Painter.Camera().Elevation = pose.Elevation;
    m_Painter.Camera().Zoom = pose.Zoom;
}

// Recording and playback share m_hPathEntry, m_PathTicks and m_LastPose, so one cannot start while
// the other runs. State changes only after BeginPath has given an entry, and a refused start
// leaves everything as it was.
bool CTessaronWnd::PathCapStart(const char* name)
{
    if (m_PathRecording)
        return qelReportFailure("CTessaronWnd::PathCapStart", "already recording a path");
    if (m_PathPlaying)
        return qelReportFailure("CTessaronWnd::PathCapStart", "already playing a path");
    if (!name || !*name)
        return qelReportFailure("CTessaronWnd::PathCapStart", "invalid path name");
    qelVar entry = tessaron::BeginPath(m_hPathList, name);
    if (!entry)
        return false;
    m_hPathEntry = entry;
    m_LastPose = CurrentPose();
    m_Recorder.Start(m_LastPose);
    m_PathTicks = 0;
    m_PathRecording = true;
    return true;
}

bool CTessaronWnd::PathCapAddPoint()
{
    if (!m_PathRecording)
        return false;
    tessaron::CameraPose pose;
    int hold = 0;
    // Nothing waiting in the recorder is not an error; there is simply no point to write.
    if (!m_Recorder.Take(pose, hold))
        return true;
    return tessaron::AppendPathPoint(m_hPathEntry, pose, hold);
}

bool CTessaronWnd::PathCapStop()
{
    if (!m_PathRecording)
        return false;
    // Tick hands out a pose only when it is already the previous one, so the last pose is still in
    // the recorder and would be lost without this. It must be written before the entry is cleared.
    PathCapAddPoint();
    m_hPathEntry = nullptr;
    m_PathRecording = false;
    return true;
}

bool CTessaronWnd::PathPlayStart(const char* name)
{
    if (m_PathRecording || m_PathPlaying)
        return qelReportFailure("CTessaronWnd::PathPlayStart", "already recording a path");
    if (!name || !*name)
        return qelReportFailure("CTessaronWnd::PathPlayStart", "invalid path name");
    CqList paths;
    qelVar entry = nullptr;
    if (m_hPathList && paths.Attach(m_hPathList) && tessaron::IsPathName(name))
        entry = paths.GetItemA(name);
    if (!entry)
        return qelReportFailure("CTessaronWnd::PathPlayStart", "cannot get path entry");
    m_hPathEntry = entry;
    m_PlayIndex = 0;
    m_PathPlaying = true;
    // Shows the first point at once instead of on the next tick. A path with a single point
    // therefore finishes inside this call, which still returns true.
    PathPlayRecall();
    return true;
}

bool CTessaronWnd::PathPlayRecall()
{
    if (!m_PathPlaying)
        return false;
    CqPointList points;
    // Attaching only tests that the entry is still a point list; ReadPathPoint then does the
    // reading from the handle.
    if (!m_hPathEntry || !points.Attach(m_hPathEntry))
    {
        PathPlayStop();
        m_Commands.UpdateMenu();
        return qelReportFailure("CTessaronWnd::PathPlayRecall", "cannot attach path list");
    }
    points.Detach();
    tessaron::CameraPose pose;
    int hold = 0, count = 0;
    if (tessaron::ReadPathPoint(m_hPathEntry, m_PlayIndex, pose, hold, count))
    {
        m_LastPose = pose;
        // The hold is the number of ticks this point stays on screen, counted down by PathTick.
        m_PathTicks = hold;
        ApplyPose(pose);
    }
    // True once the last point has been applied. With three points, index 1 gives 3 <= 2 and
    // playback goes on, while index 2 gives 3 <= 3 and it ends. An empty path has count 0 and ends
    // at once.
    if (count <= m_PlayIndex + 1)
    {
        // Playback stops before the message box opens, because timer ticks can still arrive while
        // the box waits and would otherwise step the path further.
        PathPlayStop();
        m_Commands.UpdateMenu();
        const char* text = "Path finished!";
        qelWriteToLog(text);
        TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    return true;
}

bool CTessaronWnd::PathPlayStop()
{
    if (!m_PathPlaying)
        return false;
    m_hPathEntry = nullptr;
    m_PathPlaying = false;
    return true;
}

void CTessaronWnd::PathTick()
{
    if (m_PathRecording)
    {
        tessaron::CameraPose previous;
        int hold = 0;
        const tessaron::CameraPose now = CurrentPose();
        // The recorder decides when a point is due and returns the earlier pose with its hold, so
        // a camera at rest need not add a point on every tick.
        if (m_Recorder.Tick(now, previous, hold))
            tessaron::AppendPathPoint(m_hPathEntry, previous, hold);
        m_LastPose = now;
    }
    else if (m_PathPlaying)
    {
        // With a hold of 3 the count goes 2, 1, 0 and the path moves on at the third tick. A hold
        // of 1 or less moves on at the next tick.
        if (--m_PathTicks < 1)
        {
            ++m_PlayIndex;
            PathPlayRecall();
            m_Painter.glResize();
            m_Painter.Camera().UpdateOrientation();
        }
    }
}

// Prepares a frame map and opens the stream, and only then changes the members. Until that point
// the map is held by a local handle, so each failing exit has to delete it. The frame size is
// fixed here for the whole recording.
bool CTessaronWnd::VideoCapStart(const char* fileName, int frameRate)
{
    if (m_VideoRecording)
        return qelReportFailure("CTessaronWnd::VideoCapStart", "A video stream is already being collected");
    const int w = (m_Painter.ViewportWidth() + 3) / 4 * 4, h = m_Painter.ViewportHeight();
    qelVar frame = qvar_Create(qVarID_map);
    if (!frame)
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Cannot create video frame map");
    if (!qmap_Init2(frame, w, h, qMapType_RGB, 1.0f, false, 64, 0))
    {
        qvar_Delete(&frame);
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Cannot initialise video frame map");
    }
    CqFunc open;
    if (!open.GetFunc("file.AVI_VFW.OpenStream"))
    {
        const char* text = "Cannot start video capture!\r\n\r\nThe M4TRio_VFW plugin is not installed.";
        qelWriteToLog(text);
        TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
        qvar_Delete(&frame);
        return false;
    }
    const int32_t width = w, height = h, rate = frameRate;
    bool opened = open.SetArgText(0, fileName ? fileName : "") && open.SetArgValue(1, qVarID_int, &width) &&
                  open.SetArgValue(2, qVarID_int, &height) && open.SetArgValue(3, qVarID_int, &rate) &&
                  open.SetArgText(4, "CVID") && open.Execute();
    // Starts as true, so a function that ran but gave no boolean result counts as having
    // succeeded; only an explicit false is a failure.
    bool result = true;
    if (opened && open.rval.GetValueEx(qVarID_bool, &result))
        opened = result;
    if (!opened)
    {
        qvar_Delete(&frame);
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Call to M4TRio_VFW::OpenStream failed!");
    }
    m_hVideoFrame = frame;
    m_VideoW = w;
    m_VideoH = h;
    m_VideoFrames = 0;
    // Cleared so that the first AddVideoFrame looks the function up afresh for this recording.
    m_hAddFrameFunc = nullptr;
    m_VideoRecording = true;
    return true;
}

// Returns true when nothing is being recorded, so callers need not check first. The frame map is
// deleted only after the stream has closed.
bool CTessaronWnd::VideoCapStop()
{
    if (!m_VideoRecording)
        return true;
    CqFunc close;
    if (!close.GetFunc("file.AVI_VFW.CloseStream"))
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Cannot find M4TRio_VFW::CloseStream function");
    bool closed = close.Execute() != nullptr;
    bool result = true;
    if (closed && close.rval.GetValueEx(qVarID_bool, &result))
        closed = result;
    if (!closed)
        return qelReportFailure("CTessaronWnd::VideoCapStart", "Call to M4TRio_VFW::CloseStream failed!");
    m_VideoRecording = false;
    m_VideoFrames = 0;
    m_VideoW = m_VideoH = 0;
    m_hAddFrameFunc = nullptr;
    if (m_hVideoFrame)
        qvar_Delete(&m_hVideoFrame);
    m_hVideoFrame = nullptr;
    return true;
}

// Passes the video frame map to the stream's AddFrame function. Any failure ends the recording,
// since a stream that has refused a frame is not tried again with the next one.
void CTessaronWnd::AddVideoFrame()
{
    bool added = false;
    // The lookup is done for the first frame only, and the handle is kept for the rest of the
    // recording.
    if (m_VideoFrames == 0 && !m_hAddFrameFunc)
    {
        m_hAddFrameFunc = qfunc_GetFunc("file.AVI_VFW.AddFrame");
        if (!m_hAddFrameFunc)
            qelReportError("CTessaronWnd::DrawScene error:\r\n - Cannot find 'M4TRio_VFW::AddFrame' function.");
    }
    if (m_hAddFrameFunc && m_hVideoFrame)
    {
        CqFunc add;
        qelVar frame = m_hVideoFrame;
        if (add.Attach(m_hAddFrameFunc) && add.SetArgValue(0, qVarID_hvar, &frame) && add.Execute())
        {
            // Starts as false, unlike the result in VideoCapStart and VideoCapStop: a frame counts
            // as added only when the function explicitly returns true.
            bool result = false;
            added = add.rval.GetValueEx(qVarID_bool, &result) && result;
        }
        if (!added)
            qelReportError("CTessaronWnd::DrawScene error:\r\n - call to 'M4TRio_VFW::AddFrame' returned false.");
        add.Detach();
    }
    ++m_VideoFrames;
    if (!added)
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - terminating video capture following errors.");
        VideoCapStop();
        // The recording ended without a user command, so the menu has to be brought up to date
        // here.
        m_Commands.UpdateMenu();
    }
}
