// The renderer window on the toolkit: a frame with a menu, a toolbar and an
// OpenGL canvas (compatibility context), its frame timer, showing and hiding
// in their steps, the viewport, the atmosphere and one frame's drawing.
#include "CTessaronWnd.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <wx/artprov.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <vector>

#include "CtMesh.h"
#include "CHfTool_dlg.h"
#include "CtTextureMap.h"
#include "GlCheck.h"
#include "TessaronBox.h"
#include "TessaronFrameAccess.h"
#include "TessaronRules.h"
#include "platform/gui/GlContext.h"
#include "sdk/qelSDK.h"

namespace
{
#if defined(__SANITIZE_ADDRESS__)
// The GL library unloads its vendor part and driver before the leak check at
// exit; their leftovers would then be reported against whatever is mapped at
// their address, our own code included, and could be neither named nor told
// apart. Once a context exists they stay mapped and carry their own names.
int KeepDriverMapped(dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    // RTLD_NOLOAD finds only libraries that are already loaded, and RTLD_NODELETE then marks the
    // one found as permanent. Nothing new is loaded, and the returned handle is not needed.
    if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") || std::strstr(name, "libGLX_mesa")))
        ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    // Zero tells dl_iterate_phdr to go on to the next loaded object. Any other value would end the
    // walk at the first one.
    return 0;
}
#endif

constexpr int kTimerId = 455;
constexpr int kCmdClose = 12013;
// The menu item and the toolbar button share this id, so UpdatePauseIndicators can set both from
// the same number.
constexpr int kCmdPause = 12022;

// Milliseconds on the steady clock, which a change of the system time does not move. Only the
// difference between two readings has a meaning.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Owns the canvas, the GL context and the timer, and passes nearly every event on to the
// CTessaronWnd that created it. It has no parent window, and it must not outlive its owner,
// because the handlers use m_pOwner without a check.
class CTessaronFrame : public wxFrame
{
  public:
    explicit CTessaronFrame(CTessaronWnd* owner)
        : wxFrame(nullptr, wxID_ANY, "Tessaron", wxDefaultPosition, wxSize(634, 368)), m_pOwner(owner),
          m_Timer(this, kTimerId)
    {
        // One shot at a time, started again after the tick: a frame slower
        // than the period then never leaves a tick waiting behind it, which
        // would keep the event loop (and any yield) from ever running dry.
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            m_pOwner->OnTimer();
            // Both conditions are tested after the tick, because OnTimer can end in HideWnd when a
            // frame fails. StopTimer has then set m_Period to 0, and the timer stays off.
            if (m_pOwner->IsShown() && m_Period > 0)
                m_Timer.StartOnce(m_Period);
        }, kTimerId);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            // An ordinary close is vetoed and becomes a request to the owner, which hides the
            // window and keeps the frame for the next show. A close that cannot be vetoed goes on
            // to the toolkit's own handling.
            if (e.CanVeto())
            {
                e.Veto();
                m_pOwner->OnCloseRequest();
            }
            else
                e.Skip();
        });
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_pOwner->OnCloseRequest(); }, kCmdClose);
        // Bound without an id, so it sees every menu command. The toolkit asks the handler bound
        // last first, so this one runs before the close handler above and must skip kCmdClose to
        // let that one have it. Commands the owner does not handle are skipped as well.
        Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            if (e.GetId() == kCmdClose || !m_pOwner->OnMenuCommand(TessaronCommandOf(e.GetId())))
                e.Skip();
        });
        // The menu loop holds one pause, so no frame is drawn under an open menu.
        Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
            // m_MenuPause keeps a second open event, such as one from a submenu, from taking
            // another pause. SetPause comes last in the condition, so it runs only when a pause is
            // wanted, and a pause that failed is not recorded.
            if (!m_MenuPause && m_pOwner->IsShown() && m_pOwner->SetPause(true))
                m_MenuPause = true;
            e.Skip();
        });
        Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& e) {
            // Only a pause taken by the open handler is given back. A resume without one would be
            // logged as unmatched, or would end a pause that someone else holds.
            if (m_MenuPause)
            {
                m_MenuPause = false;
                m_pOwner->SetPause(false);
            }
            e.Skip();
        });
    }

    // A mouse button on the canvas: the pointer moves there, then the
    // owner's handler runs.
    void Button(wxMouseEvent& e, void (CTessaronWnd::*handler)())
    {
        m_pOwner->OnPointer(e.GetX(), e.GetY());
        (m_pOwner->*handler)();
    }
    void OnLeftDown(wxMouseEvent& e) { Button(e, &CTessaronWnd::OnLButtonDown); }
    void OnLeftUp(wxMouseEvent& e) { Button(e, &CTessaronWnd::OnLButtonUp); }
    void OnRightDown(wxMouseEvent& e) { Button(e, &CTessaronWnd::OnRButtonDown); }
    void OnRightUp(wxMouseEvent& e) { Button(e, &CTessaronWnd::OnRButtonUp); }

    // Creates the canvas once and binds its input to the owner; a second call finds it and returns
    // true. On an unsupported display m_pCanvas stays null and CreateWnd throws the frame away.
    bool CreateCanvas()
    {
        if (m_pCanvas)
            return true;
        wxGLAttributes attrs;
        attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
        if (!wxGLCanvas::IsDisplaySupported(attrs))
            return false;
        // The frame is the canvas's parent, and the toolkit deletes children with their parent.
        // The raw pointer is therefore never deleted here.
        m_pCanvas = new wxGLCanvas(this, attrs, wxID_ANY);
        m_pCanvas->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            // A paint handler must create a wxPaintDC even when it draws nothing. Without it the
            // area stays marked as damaged and paint events can keep coming.
            wxPaintDC dc(m_pCanvas);
            if (m_pOwner->IsShown())
                m_pOwner->DrawScene();
        });
        // Handling the event without Skip stops the toolkit from clearing the background, which
        // would flicker under the OpenGL picture.
        m_pCanvas->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
        m_pCanvas->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            m_pOwner->OnKey(e.GetKeyCode(), true);
            // Without Skip the toolkit would make no wxEVT_CHAR from this key press, and OnChar
            // would never be reached.
            e.Skip();
        });
        m_pCanvas->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
            m_pOwner->OnKey(e.GetKeyCode(), false);
            e.Skip();
        });
        m_pCanvas->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
            const int code = e.GetKeyCode();
            // Codes 1 to 255 are characters. Keys such as Page Up have toolkit codes above that
            // range and are passed on, as is a key with code 0.
            if (code > 0 && code < 256)
                m_pOwner->OnChar(code);
            else
                e.Skip();
        });
        m_pCanvas->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { m_pOwner->OnPointer(e.GetX(), e.GetY()); });
        m_pCanvas->Bind(wxEVT_LEFT_DOWN, &CTessaronFrame::OnLeftDown, this);
        m_pCanvas->Bind(wxEVT_LEFT_UP, &CTessaronFrame::OnLeftUp, this);
        m_pCanvas->Bind(wxEVT_RIGHT_DOWN, &CTessaronFrame::OnRightDown, this);
        m_pCanvas->Bind(wxEVT_RIGHT_UP, &CTessaronFrame::OnRightUp, this);
        m_pCanvas->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            // The pointer position is brought up to date before the wheel step, so the owner's
            // handler works with the place where the wheel was turned.
            m_pOwner->OnPointer(e.GetX(), e.GetY());
            m_pOwner->OnMouseWheel(e.GetWheelRotation());
        });
        // A window that captures the mouse has to handle this event, or the toolkit raises an
        // assertion when the capture is taken away.
        m_pCanvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_pOwner->ReleaseMouse(); });
        m_pCanvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            m_pOwner->OnResize();
        });
        return true;
    }

    // Makes the context for the canvas but does not make it current. ShowWnd does that once the
    // window is on screen. CreateCanvas must have succeeded before.
    bool CreateContext()
    {
        m_pContext = platform::gui::MakeLegacyGLContext(m_pCanvas);
        if (!m_pContext)
            return false;
#if defined(__SANITIZE_ADDRESS__)
        // This has to follow the creation of the context, since the driver libraries it looks for
        // are mapped by then.
        dl_iterate_phdr(KeepDriverMapped, nullptr);
#endif
        return true;
    }

    // Returns false without a canvas or a context, so callers may ask at any time, for example
    // after DeleteContext.
    bool MakeCurrent() { return m_pCanvas && m_pContext && m_pCanvas->SetCurrent(*m_pContext); }
    void DeleteContext() { m_pContext.reset(); }
    bool HasContext() const { return m_pContext != nullptr; }
    wxGLCanvas* Canvas() const { return m_pCanvas; }
    // Starts a single shot and remembers the period. The timer handler uses m_Period to start each
    // following shot.
    void StartTimer(int period)
    {
        m_Period = period;
        m_Timer.StartOnce(period);
    }
    void StopTimer()
    {
        // Stopping the timer alone is not enough when this is called from inside a tick: the shot
        // has already fired, and the handler would start the next one. The zero period prevents
        // that.
        m_Period = 0;
        m_Timer.Stop();
    }

  private:

    CTessaronWnd* m_pOwner;
    wxGLCanvas* m_pCanvas = nullptr;
    // Members are destroyed before the base class, and the base class deletes the canvas. The
    // context therefore goes while its canvas still exists.
    std::unique_ptr<wxGLContext> m_pContext;
    wxTimer m_Timer;
    // In milliseconds; 0 means that the timer is stopped and must not be started again by the tick
    // handler.
    int m_Period = 0;
    bool m_MenuPause = false;
};

// The conversion to the base class needs the full definition of CTessaronFrame, which stands in
// this source file. Code that knows only the class name gets its wxFrame through here; null stays
// null.
wxFrame* TessaronFrameOf(CTessaronFrame* frame)
{
    return frame;
}

wxGLCanvas* TessaronCanvasOf(CTessaronFrame* frame)
{
    return frame ? frame->Canvas() : nullptr;
}

bool TessaronMakeCurrent(CTessaronFrame* frame)
{
    return frame && frame->MakeCurrent();
}

// The result is the address of the frame object, not a native window handle. It is null while the
// window is hidden, even though the frame still exists.
void* CTessaronWnd::GetHWND() const
{
    return m_Shown ? static_cast<void*>(m_pFrame) : nullptr;
}

// Shows a box only when the setting asks for it. Config must have been read by then, which is why
// ShowWnd calls ReadSettings before its first box.
void CTessaronWnd::DebugBox(const char* text)
{
    if (Config.ShowDebugMessages)
        TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Builds the frame and canvas once; m_Created makes later calls return at once. The GL context is
// not made here but at each show, since HideWnd deletes it.
bool CTessaronWnd::CreateWnd()
{
    if (m_Created)
        return true;
    DebugBox("CTessaronWnd::CreateWnd");
    if (!wxTheApp)
        return qelReportFailure("CTessaronWnd::CreateWnd", "cannot create window");
    m_pFrame = new CTessaronFrame(this);
    if (!m_pFrame->CreateCanvas())
    {
        // Destroy is the toolkit's way to delete a top-level window, possibly only at idle time.
        // The pointer is cleared at once, and m_Created is still false, so a later show tries
        // again.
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

// Looks up the two lists in the open project and creates them if they are absent. The handles are
// cleared first, so a failure on the way leaves null instead of handles from an earlier project.
// DrawScene tests them for null before it draws markers or paths.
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

bool CTessaronWnd::glSetupPixelFormat()
{
    if (!m_pFrame || !m_pFrame->Canvas())
        return qelReportFailure("CTessaronWnd::glSetupPixelFormat", "can't get DC");
    if (!m_pFrame->CreateContext())
        return qelReportFailure("CTessaronWnd::glSetupPixelFormat", "can't create rendering context");
    return true;
}

// Brings the window up in a fixed order: settings, frame, context, visible window, current
// context, GL state, landscape, atmosphere, HUD, skybox and at last the timer. Each step relies on
// those before it. From the version check onward a failure goes through HideWnd, which takes down
// what was set up. Returns true at once if the window is already shown.
bool CTessaronWnd::ShowWnd(uint32_t flags)
{
    if (m_Shown)
        return true;
    // HideWnd leaves this set. While it is set, glResize and glInitViewport return without
    // touching the viewport, so it must be cleared before glInit runs.
    m_Stopping = false;
    ReadSettings();
    DebugBox("CTessaronWnd::ShowWnd");
    // The flags act on a copy. They decide Hud.Visible for this show and leave Config.ShowHUD as
    // it was read.
    bool hud = Config.ShowHUD;
    tessaron::ApplyHudFlags(flags, hud);
    Hud.Visible = hud;

    if (!m_Created)
    {
        DebugBox("CTessaronWnd::ShowWnd - Creating window");
        if (!CreateWnd())
            return qelReportFailure("CTessaronWnd::ShowWnd", "call to CreateWnd failed.");
        BuildMenus();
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
    m_Frames = 0;
    // Makes the first DrawScene log its steps and start the frame meter. The empty HUD text below
    // likewise makes that frame prepare a new one.
    m_FirstFrame = true;
    m_HudText.clear();
    DisplayedSpeed = 0.0f;
    // A key released while the window was hidden sent no key-up to the canvas. Without this reset
    // its direction would still count as held.
    for (bool& down : m_KeyMessageDown)
        down = false;

    DebugBox("CTessaronWnd::ShowWnd - getting GL pixel format");
    if (!glSetupPixelFormat())
        return qelReportFailure("CTessaronWnd::ShowWnd", "call to glSetupPixelFormat failed");

    DebugBox("CTessaronWnd::ShowWnd - showing window");
    int cx = 0, cy = 0;
    bool stored = false;
    if (Config.StartMaximised)
    {
        m_pFrame->Maximize(true);
        m_pFrame->Show(true);
    }
    else
    {
        m_pFrame->Maximize(false);
        m_pFrame->Show(true);
        // The size is applied only if both numbers were stored and are positive; otherwise the
        // frame keeps the size it has. StoreWindowSize writes the same two entries.
        stored = qsettings_GetWndSetting(96, "Tessaron.WndSize.cx", qVarID_int, &cx, false, false) &&
                 qsettings_GetWndSetting(96, "Tessaron.WndSize.cy", qVarID_int, &cy, false, false);
        if (stored && cx > 0 && cy > 0)
            m_pFrame->SetSize(cx, cy);
    }
    // Set before the GL set-up because glResize, called from glInit, refuses to work on a window
    // that is not shown. Paint events arriving now still draw nothing, since DrawScene also waits
    // for m_Ready.
    m_Shown = true;
    // The window has to be on screen before its canvas can take a context, so this comes after
    // Show.
    if (!m_pFrame->MakeCurrent())
    {
        qelReportError("CTessaronWnd::glSetupPixelFormat error:\r\n - can't set rendering context");
        return qelReportFailure("CTessaronWnd::ShowWnd", "call to glSetupPixelFormat failed");
    }

    DebugBox("CTessaronWnd::ShowWnd - Showing menu and toolbar");
    if (wxToolBar* bar = m_pFrame->GetToolBar())
        bar->Show(m_ToolbarVisible);
    m_pFrame->SetTitle("Tessaron - LOADING");
    m_Frames = 0;

    DebugBox("CTessaronWnd::ShowWnd - initialising OpenGL");
    if (!glInit())
        return qelReportFailure("CTessaronWnd::ShowWnd", "call to glInit failed");
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_pFrame->Canvas()->SwapBuffers();

    DebugBox("CTessaronWnd::ShowWnd - logging more diagnostics");
    const auto str = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        // glGetString returns null when it fails, and a null pointer must not be appended to a
        // std::string. An empty text is used instead.
        return s ? reinterpret_cast<const char*>(s) : "";
    };
    const char* version = str(GL_VERSION);
    const char* vendor = str(GL_VENDOR);
    const char* renderer = str(GL_RENDERER);
    const char* extensions = str(GL_EXTENSIONS);
    qelWriteToLog(std::string("User OpenGL version: ") + version + "\r\nUser OpenGL vendor: " + vendor +
                  "\r\nUser OpenGL hardware: " + renderer + "\r\nUser OpenGL extensions:\r\n" +
                  tessaron::ExtensionLines(extensions) + "\r\n");
    // Checked after the strings are logged, so the log names the driver even when the renderer
    // refuses to start.
    if (!tessaron::GlVersionAtLeast(version, 2, 0))
    {
        const std::string text = tessaron::GlTooOldText(version, renderer, vendor);
        TessaronBox(text, platform::MB_OK | platform::MB_ICONERROR);
        HideWnd();
        return false;
    }

    DebugBox("CTessaronWnd::ShowWnd - checking multitexturing");
    m_MultiTexture = false;
    m_TextureUnits = 1;
    // The extension names are checked first because glXGetProcAddressARB may return an address
    // even for a function the driver does not support. The address alone proves nothing.
    if (tessaron::HasExtension(extensions, "GL_ARB_multitexture") &&
        tessaron::HasExtension(extensions, "GL_EXT_texture_env_combine"))
    {
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        static const char* const names[6] = {"glMultiTexCoord1fARB", "glMultiTexCoord2fARB",
                                             "glMultiTexCoord3fARB", "glMultiTexCoord4fARB",
                                             "glActiveTextureARB",   "glClientActiveTextureARB"};
        bool found = true;
        for (int i = 0; i < 6; ++i)
        {
            m_MultiTexProcs[i] =
                reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(names[i])));
            // Stays true only if all six functions were found. Multitexturing needs that and more
            // than one unit: with 4 units and one function missing it stays off, though
            // m_TextureUnits still becomes 4.
            found = found && m_MultiTexProcs[i];
        }
        m_TextureUnits = units;
        if (units > 1 && found)
        {
            m_MultiTexture = true;
            qelWriteToLog("Multitexturing enabled (" + std::to_string(units) + " units)");
        }
    }

    DebugBox("CTessaronWnd::ShowWnd - clearing sky");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(Config.SkyColour[0] / 255.0f, Config.SkyColour[1] / 255.0f, Config.SkyColour[2] / 255.0f, 1.0f);
    m_pFrame->Canvas()->SwapBuffers();

    DebugBox("CTessaronWnd::ShowWnd - initialising landscape");
    qelWriteToLog("CTessaronWnd::ShowWnd - calling InitLandscape");
    if (!InitLandscape(flags))
    {
        qelReportError("CTessaronWnd::ShowWnd error:\r\n -  call to InitLandscape failed");
        HideWnd();
        return false;
    }
    DebugBox("CTessaronWnd::ShowWnd - initialising atmosphere");
    qelWriteToLog("CTessaronWnd::ShowWnd - calling InitAtmosphere");
    // Must follow InitLandscape, since it asks the landscape for its render mode to choose between
    // fog, sky and wireframe.
    if (!InitAtmosphere())
    {
        qelReportError("CTessaronWnd::ShowWnd error:\r\n -  call to InitAtmosphere failed");
        HideWnd();
        return false;
    }
    DebugBox("CTessaronWnd::ShowWnd - initialising HUD");
    qelWriteToLog("CTessaronWnd::ShowWnd - calling InitHUD");
    if (!Hud.InitHUD(&Camera))
    {
        qelReportError("CTessaronWnd::ShowWnd error:\r\n -  call to InitHUD failed");
        HideWnd();
        return false;
    }
    DebugBox("CTessaronWnd::ShowWnd - initialising skybox");
    qelWriteToLog("CTessaronWnd::ShowWnd - calling InitSkybox");
    if (!InitSkybox())
    {
        qelReportError("CTessaronWnd::ShowWnd error:\r\n -  call to InitSkybox failed");
        HideWnd();
        return false;
    }

    qelWriteToLog("CTessaronWnd::ShowWnd - starting timer");
    DebugBox("CTessaronWnd::ShowWnd - updating menu");
    UpdateMenu();
    UpdatePauseIndicators();
    // The main view stops drawing while this window is open, and HideWnd turns it on again. A
    // failure is only logged, as the renderer can run without it.
    if (!qscript_Execute("qs", "view.EnableDraw false", nullptr))
        qelWriteToLog("CTessaronWnd::ShowWnd warning:\r\n - cannot stop the main view drawing");
    m_pFrame->Canvas()->SetFocus();
    // OnTimer and DrawScene do nothing until this is set, so it comes after every part has been
    // initialised.
    m_Ready = true;
    // The period is in milliseconds. A setting of 0 or less would leave the timer without a usable
    // period, so 10 is used instead.
    m_pFrame->StartTimer(Config.TimerLoop > 0 ? Config.TimerLoop : 10);
    qelWriteToLog("CTessaronWnd::ShowWnd - done!");
    DebugBox("CTessaronWnd::ShowWnd - Done!");
    return true;
}

// Takes the window down in the reverse spirit of ShowWnd: stop frames, store settings, free GL
// objects, delete the context, hide. The frame itself is kept for the next show. Returns false if
// the window is not shown, so a second call does no harm to the state. A pause that times out ends
// the call before anything is freed.
bool CTessaronWnd::HideWnd()
{
    DebugBox("CTessaronWnd::HideWnd");
    if (!m_Shown)
        return false;
    CqList list;
    GetSettingsList(list);
    // Cleared before the boxes and the pause below, so a tick or paint event that arrives in
    // between no longer starts a frame.
    m_Ready = false;

    qelWriteToLog("CTessaronWnd::HideWnd - pausing renderer");
    DebugBox("CTessaronWnd::HideWnd - pausing renderer");
    if (!SetPause(true))
        return qelReportFailure("CTessaronWnd::HideWnd", "cannot pause renderer");

    qelWriteToLog("CTessaronWnd::HideWnd - killing timer");
    m_Stopping = true;
    m_pFrame->StopTimer();
    DebugBox("CTessaronWnd::HideWnd - suspending capture");
    VideoCapStop();
    PathCapStop();
    PathPlayStop();
    SetMouseMode(0);

    qelWriteToLog("CTessaronWnd::HideWnd - calling glFinish");
    DebugBox("CTessaronWnd::HideWnd - calling glFinish");
    // glFinish waits until all issued commands are done, so the driver is not still drawing with
    // textures that are freed below. Without a current context it is left out.
    if (m_pFrame->MakeCurrent())
        glFinish();

    // The window's size goes into the list before the list is saved, so the
    // file always holds the size the window closed with.
    qelWriteToLog("CTessaronWnd::HideWnd - storing window size");
    StoreWindowSize();

    qelWriteToLog("CTessaronWnd::HideWnd - writing settings to ini file");
    SaveSettings();
    // Remembered while the landscape still holds its data. The next InitLandscape compares these
    // values to decide whether the camera may stay where it was.
    m_LastW = Landscape.GetMapWidth();
    m_LastH = Landscape.GetMapHeight();
    m_LastScale = Landscape.GetHorizScale();

    qelWriteToLog("CTessaronWnd::HideWnd - calling FreeLandscape");
    DebugBox("CTessaronWnd::HideWnd - freeing landscape");
    Landscape.FreeData();
    // The cursor was handed to the landscape by AddChild, so it is not deleted here. Clearing the
    // pointer keeps DrawScene and OnTimer from using it after FreeData.
    m_pCursor = nullptr;
    qelWriteToLog("CTessaronWnd::HideWnd - calling FreeSkybox");
    DebugBox("CTessaronWnd::HideWnd - freeing skybox");
    Skybox.FreeTextures();
    qelWriteToLog("CTessaronWnd::HideWnd - calling FreeHud");
    DebugBox("CTessaronWnd::HideWnd - freeing HUD");
    Hud.FreeHUD();

    qelWriteToLog("CTessaronWnd::HideWnd - deleting wgl render context");
    DebugBox("CTessaronWnd::HideWnd - deleting wgl context");
    // Deleted only after the landscape, skybox and HUD have been freed, because GL objects can be
    // released only while their context exists.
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
    if (m_hScriptQueue && !qlist_DelAll(m_hScriptQueue))
        qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot clear script queue");

    qelWriteToLog("CTessaronWnd::HideWnd - re-enabling main view");
    DebugBox("CTessaronWnd::HideWnd - re-enabling and refreshing main view");
    if (!qscript_Execute("qs", "view.EnableDraw true", nullptr))
        qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot re-enable the main view");
    qelWriteToLog("CTessaronWnd::HideWnd - refreshing main view");
    if (!qscript_Execute("qs", "view.Refresh true", nullptr))
        qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot refresh the main view");

    // Gives back the pause taken at the start of this method. m_Shown is false by now, so the
    // title and menu are left alone. The stop request of a failed frame is cleared too, or it
    // would carry over into the next show.
    SetPause(false);
    m_Pause.ClearStopRequest();
    qelWriteToLog("CTessaronWnd::HideWnd - done");
    DebugBox("CTessaronWnd::HideWnd - Done!");
    return true;
}

// A maximised window stores only the flag, so the last normal size survives: closed at 800 by 600
// and later maximised, it still has 800 by 600 to return to. A minimised window stores nothing.
// Otherwise the flag, now false, and the size are both written.
void CTessaronWnd::StoreWindowSize()
{
    bool maximised = m_pFrame->IsMaximized();
    if (maximised)
        m_Settings.WriteValue("UI.StartMaximised", qVarID_bool, &maximised);
    else if (!m_pFrame->IsIconized())
    {
        m_Settings.WriteValue("UI.StartMaximised", qVarID_bool, &maximised);
        const wxSize size = m_pFrame->GetSize();
        const int32_t cx = size.GetWidth(), cy = size.GetHeight();
        if (!qsettings_SetWndSetting(96, "Tessaron.WndSize.cx", qVarID_int, &cx) ||
            !qsettings_SetWndSetting(96, "Tessaron.WndSize.cy", qVarID_int, &cy))
            qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot store window size");
    }
}

bool CTessaronWnd::glInit()
{
    if (!glResize())
        return false;
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // Accepting equal depth lets something drawn later replace what lies at exactly the same
    // distance.
    glDepthFunc(GL_LEQUAL);
    // Lighting needs normals of unit length, and a scaled object would change them. This corrects
    // for uniform scaling only.
    glEnable(GL_RESCALE_NORMAL);
    return glCheckError("CTessaronWnd::glInit (OpenGL)");
}

// Takes the size from the canvas and rebuilds the projection. The context must be current. During
// hiding it returns true without doing anything, as a late size event is no failure.
bool CTessaronWnd::glResize()
{
    if (!m_Shown)
    {
        qelWriteToLog("CTessaronWnd::glResize warning:\r\n - window is not shown; aborting");
        return false;
    }
    if (m_Stopping)
        return true;
    // The canvas sits below the toolbar, so its client area is the viewport.
    const wxSize size = m_pFrame->Canvas()->GetClientSize();
    // At least one pixel each way: a canvas squeezed to height 0 would otherwise cause a division
    // by zero in the aspect ratio.
    m_ViewW = size.GetWidth() < 1 ? 1 : size.GetWidth();
    m_ViewH = size.GetHeight() < 1 ? 1 : size.GetHeight();
    if (!glInitViewport())
        return qelReportFailure("CTessaronWnd::glResize", "call to glInitViewport failed");
    return true;
}

bool CTessaronWnd::glInitViewport()
{
    if (m_Stopping)
        return true;
    glViewport(0, 0, m_ViewW, m_ViewH);
    // The corrected angle is written back to the camera, so later users see the same value as the
    // projection.
    Camera.ViewportAngle = tessaron::SaneViewportAngle(Camera.ViewportAngle);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Zooming narrows the vertical angle: 60 degrees at zoom 2 gives 30. The far plane is twice
    // the far distance, so a FarDistance of 1000 puts it at 2000. Camera.Zoom must not be 0.
    gluPerspective(Camera.ViewportAngle / Camera.Zoom, static_cast<double>(m_ViewW) / m_ViewH, 0.1,
                   2.0 * Config.FarDistance);
    // Leaves the modelview matrix selected, so that matrix calls made afterwards do not change the
    // projection by accident.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return glCheckError("CTessaronWnd::glInitViewport (OpenGL)");
}

bool CTessaronWnd::InitLandscape(uint32_t flags)
{
    qelWriteToLog("CTessaronWnd::InitLandscape");
    if (!Landscape.InitLandscape(m_hHF, m_hWM, m_hTX, &Camera, flags))
        return false;
    qelWriteToLog("CTessaronWnd::InitLandscape - getting size");
    const int w = Landscape.GetMapWidth(), h = Landscape.GetMapHeight();
    // The camera is reset only for a map of another size or scale. If the same map is opened
    // again, the view stays where it was when the window was hidden.
    if (w != m_LastW || h != m_LastH || Landscape.GetHorizScale() != m_LastScale)
    {
        qelWriteToLog("CTessaronWnd::InitLandscape - getting HF height at start point");
        float start = 0.0f; // scaled already
        // The result is not checked; start has a value of 0 beforehand, so the camera height is
        // defined in any case.
        Landscape.GetAltitude(w / 2, 0, start);
        qelWriteToLog("CTessaronWnd::InitLandscape - initialising camera positions");
        Camera.Azimuth = 0.0;
        // In radians; the number is 30 degrees.
        Camera.Elevation = -0.5235988;
        // The middle of the edge where y is 0, 100 units above the height found there. A map 512
        // wide starts the camera at x 256.
        Camera.Position = {w / 2.0, 0.0, start + 100.0};
        Camera.UpdateOrientation();
    }
    qelWriteToLog("CTessaronWnd::InitLandscape - getting selected area");
    ReadSelectedArea();
    qelWriteToLog("CTessaronWnd::InitLandscape - loading cursor mesh");
    qelWriteToLog("Loading cursor mesh from '" + Config.CursorMeshFile + "'");
    // A cursor file that cannot be read switches the cursor off.
    auto* cursor = new CtMesh;
    if (Config.CursorMeshFile.empty())
    {
        qelWriteToLog(" - aborted; no mesh filename given");
        Config.CursorShown = false;
    }
    else if (std::error_code missing; !std::filesystem::is_regular_file(Config.CursorMeshFile, missing) ||
             !cursor->LoadMesh(Config.CursorMeshFile.c_str()))
    {
        // A missing file is only logged: the default names a mesh that an
        // installation need not have.
        qelWriteToLog(" - aborted; file not found");
        Config.CursorShown = false;
    }
    else
        qelWriteToLog(" - Success! (nVerts = " + std::to_string(cursor->nVerts()) + ")");
    // Guards the division below against a scale of 0. A cursor scale of 10 on a map with
    // horizontal scale 2 becomes 5.
    const double hs = Landscape.GetHorizScale() > 0 ? Landscape.GetHorizScale() : 1.0;
    for (int i = 0; i < 3; ++i)
        cursor->Scale[i] = static_cast<float>(Config.CursorScale[i] / hs);
    cursor->Visible = Config.CursorShown;
    // The cursor is added even when its mesh could not be loaded; it is then merely invisible. So
    // m_pCursor is set after every pass through here.
    Landscape.AddChild(cursor);
    m_pCursor = cursor;
    if (!glCheckError("CTessaronWnd::InitLandscape (OpenGL)"))
        return false;
    qelWriteToLog("CTessaronWnd::InitLandscape - done!");
    return true;
}

// Sets fog, clear colour and skybox visibility together for one of three cases. Wireframe comes
// first and overrides the fog setting. Since ShowWnd and SetFogEnabled both come here, each branch
// has to set all of the state and must not count on what the last call left. A context must be
// current.
bool CTessaronWnd::InitAtmosphere()
{
    if (Landscape.GetRenderMode() == tessaron::RENDER_WIREFRAME)
    {
        glDisable(GL_FOG);
        Skybox.Visible = false;
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
    else if (Config.FogEnabled)
    {
        Skybox.Visible = Config.SkyboxShown;
        glClearColor(Config.SkyColour[0] / 255.0f, Config.SkyColour[1] / 255.0f, Config.SkyColour[2] / 255.0f,
                     1.0f);
        const GLfloat fog[4] = {Config.FogColour[0] / 255.0f, Config.FogColour[1] / 255.0f,
                                Config.FogColour[2] / 255.0f, 1.0f};
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogfv(GL_FOG_COLOR, fog);
        glFogf(GL_FOG_DENSITY, 0.9f);
        glHint(GL_FOG_HINT, GL_DONT_CARE);
        // Both ends are fractions of the far distance, so fog keeps its proportions when that
        // changes. With a distance of 1000 and a start factor of 0.5 the fog begins at 500.
        glFogf(GL_FOG_START, Config.FogStartFactor * Config.FarDistance);
        glFogf(GL_FOG_END, Config.FogEndFactor * Config.FarDistance);
        glEnable(GL_FOG);
    }
    else
    {
        // Without fog the sky comes back too: a wireframe view before must
        // not leave it black.
        Skybox.Visible = Config.SkyboxShown;
        glClearColor(Config.SkyColour[0] / 255.0f, Config.SkyColour[1] / 255.0f, Config.SkyColour[2] / 255.0f,
                     1.0f);
        glDisable(GL_FOG);
    }
    return glCheckError("CTessaronWnd::InitAtmosphere (OpenGL)");
}

bool CTessaronWnd::InitSkybox()
{
    Skybox.FarDistance = Config.FarDistance;
    // The GL check runs only if the textures were loaded.
    return Skybox.LoadTextures() && glCheckError("CTessaronWnd::InitSkybox (OpenGL)");
}

void CTessaronWnd::UpdatePauseIndicators()
{
    // The frame and m_Shown are tested inside, because from another thread this runs later, when
    // the window may have been hidden. The pause state is read at that moment too, so the newest
    // one is shown.
    auto update = [this] {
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
    // Toolkit windows may be changed only from the main thread. Any other thread queues the update
    // on the frame's event loop.
    if (wxThread::IsMain())
        update();
    else if (m_pFrame)
        m_pFrame->CallAfter(update);
}

// Each successful pause needs one resume; the menu handlers and HideWnd use it in such pairs.
// Returns false only if the pause timed out. A resume without a pause is logged and still returns
// true.
bool CTessaronWnd::SetPause(bool pause)
{
    if (pause)
    {
        if (m_Pause.Pause() == CPauseState::Result::TimedOut)
            return qelReportFailure("CTessaronWnd::SetPause", "cannot pause render");
    }
    else if (m_Pause.Resume() == CPauseState::Result::Unmatched)
        qelWriteToLog("CTessaronWnd::SetPause warning:\r\n - resume without a pause; the renderer was not paused");
    if (m_Shown)
        UpdatePauseIndicators();
    return true;
}

void CTessaronWnd::OnPauseCommand()
{
    SetPause(!IsPaused());
}

void CTessaronWnd::OnCloseRequest()
{
    HideWnd();
}

void CTessaronWnd::OnResize()
{
    // The context is made current before glResize, because a size event can arrive while another
    // one is in use.
    if (!m_Shown || m_Stopping || !m_pFrame->MakeCurrent())
        return;
    glResize();
}

namespace
{
// The toolkit's code of a key binding's virtual-key number (Page Up and Page
// Down are the zoom keys' defaults).
wxKeyCode ToolkitKey(char binding)
{
    // char may be signed, so the binding is widened through unsigned char; a number above 127
    // would otherwise turn negative.
    switch (static_cast<unsigned char>(binding))
    {
    case 33: return WXK_PAGEUP;
    case 34: return WXK_PAGEDOWN;
    case 9: return WXK_TAB;
    case 32: return WXK_SPACE;
    // Letters and digits have the same number in both schemes: 'W' is 87 as a virtual key and in
    // the toolkit.
    default: return static_cast<wxKeyCode>(static_cast<unsigned char>(binding));
    }
}

bool KeyDown(wxKeyCode code)
{
    // The key state of the display; a key the toolkit cannot look up is up.
    return wxGetKeyState(code);
}
} // namespace

// Keeps the state of those movement keys that cannot be polled, marked by a negative
// PolledKeyCode; the others are read by PollMovementKeys. The loop does not stop at the first
// match, so a key bound to two directions moves both ways.
void CTessaronWnd::OnKey(int keyCode, bool down)
{
    for (int i = 0; i < 6; ++i)
        if (tessaron::PolledKeyCode(Config.Keys[i]) < 0 && static_cast<int>(ToolkitKey(Config.Keys[i])) == keyCode)
            m_KeyMessageDown[i] = down;
}

void CTessaronWnd::PollMovementKeys()
{
    // The order must match Config.Keys 0 to 5 and the slots of m_KeyMessageDown. Entries 6 and 7
    // are the zoom keys, read in OnTimer.
    bool* flags[6] = {&m_Keys.Forward, &m_Keys.Backward, &m_Keys.Left, &m_Keys.Right, &m_Keys.Up, &m_Keys.Down};
    for (int i = 0; i < 6; ++i)
    {
        const int code = tessaron::PolledKeyCode(Config.Keys[i]);
        *flags[i] = code >= 0 ? KeyDown(static_cast<wxKeyCode>(code)) : m_KeyMessageDown[i];
    }
}

// Applies the setting at once through InitAtmosphere, which makes GL calls, so the renderer's
// context has to be current.
bool CTessaronWnd::SetFogEnabled(bool enabled)
{
    Config.FogEnabled = enabled;
    return InitAtmosphere();
}

// One step of the renderer: keys, zoom, scripts, movement, mouse look, cursor, path and then the
// drawing. The order matters because the frame drawn at the end is to show everything changed
// before it.
void CTessaronWnd::OnTimer()
{
    if (m_Stopping || !Landscape.IsInitialised() || IsPaused() || !m_Ready)
        return;
    const int64_t t0 = NowMs();

    PollMovementKeys();
    bool zoomed = false;
    Camera.Zoom = tessaron::StepZoom(Camera.Zoom, KeyDown(ToolkitKey(Config.Keys[6])),
                                     KeyDown(ToolkitKey(Config.Keys[7])), zoomed);
    // Zoom is part of the projection, so a change means the viewport set-up has to run again.
    if (zoomed)
    {
        Landscape.RetessCounter = 0;
        glResize();
    }

    RunFrameScripts();
    // A script may have paused the renderer or hidden the window, so the conditions from the start
    // of the tick are tested again before the landscape is used.
    if (IsPaused() || !m_Ready || !Landscape.IsInitialised())
        return;

    tessaron::MoveSpeeds speeds;
    speeds.Walk = Config.SpeedWalk;
    speeds.WalkTurbo = Config.SpeedWalkTurbo;
    speeds.Fly = Config.SpeedFly;
    speeds.FlyTurbo = Config.SpeedFlyTurbo;
    speeds.UnitMode = Config.SpeedUnitMode;
    const double hs = Landscape.GetHorizScale();
    const double speed = tessaron::SpeedPerTick(speeds, WalkMode, Turbo, hs, FrameRate());
    const tessaron::Mat3d& frame = Camera.Rotation;
    // The step is worked out from rows 1 and 0 of the camera's rotation, so the movement follows
    // the direction of view.
    const tessaron::MoveStep step = tessaron::ComputeMove(m_Keys, frame.m[1][0], frame.m[1][1], frame.m[1][2],
                                                          frame.m[0][0], frame.m[0][1], frame.m[0][2], speed, hs,
                                                          FrameRate());
    Camera.Position.x += step.Dx;
    Camera.Position.y += step.Dy;
    Camera.Position.z += step.Dz;
    DisplayedSpeed = step.DisplayedSpeed;

    // Inside the map the camera keeps above the ground (on it when walking).
    const double x = Camera.Position.x, y = Camera.Position.y;
    float ground = 0.0f;
    // The position must lie strictly inside the map: on a map 512 wide, x 511.9 is tested against
    // the ground and x 512 is not. Outside, the camera height is left alone.
    if (x >= 0.0 && y >= 0.0 && x < Landscape.GetMapWidth() && y < Landscape.GetMapHeight() &&
        Landscape.GetAltitudeInterp(x, y, ground))
        Camera.Position.z = tessaron::HoldAboveGround(Camera.Position.z, ground, Landscape.GetVertScale(), WalkMode);

    // Mouse look: mode 1, mode 0 while the left button is down, the editing
    // modes while the right button is down.
    const wxMouseState mouse = wxGetMouseState();
    const bool looking = m_MouseMode == 1 || (m_MouseMode == 0 && m_LBnDown) || (m_MouseMode >= 2 && m_RBnDown);
    if (looking && m_MouseCaptured && m_pFrame && m_pFrame->Canvas())
    {
        wxGLCanvas* canvas = m_pFrame->Canvas();
        const wxRect area = canvas->GetScreenRect();
        // The offset from the middle of the canvas. The pointer is put back there after each turn,
        // so the next tick measures only new movement.
        const int dx = mouse.GetX() - area.x - area.width / 2;
        const int dy = mouse.GetY() - area.y - area.height / 2;
        if ((dx != 0 || dy != 0) && area.width > 0 && area.height > 0)
        {
            // The turn is a share of the canvas width, divided by the zoom so that a magnified
            // view turns more slowly. With speed 4, an offset of 400 on a width of 800 and zoom 2,
            // the azimuth changes by 1.
            Camera.Azimuth += Config.MouseSpeed * dx / area.width / Camera.Zoom;
            const double turn = Config.MouseSpeed * dy / area.height / Camera.Zoom;
            Camera.Elevation += Config.MousePanInvertY ? turn : -turn;
            Camera.UpdateOrientation();
            canvas->WarpPointer(area.width / 2, area.height / 2);
        }
    }

    // Map editing: the cursor follows the pointer, and a held left button
    // applies the brush. The cursor object follows it in every mode.
    if (m_MouseMode >= 2)
    {
        CalcCursorMapPos();
        if (m_LBnDown)
            ApplyBrushTick();
        // Stored after the brush has run, so ApplyBrushTick still finds the position of the tick
        // before.
        GetMouseScreenPos(PrevMouse[0], PrevMouse[1]);
    }
    else if (m_MouseMode == 1 || (m_pCursor && Config.CursorShown))
        CalcCursorMapPos();
    else
    {
        // Marks the cursor as being nowhere on the map, so an old position is not used later.
        CursorMapPos[0] = CursorMapPos[1] = CursorMapPos[2] = -1.0f;
        CursorValid = false;
    }

    // Runs after the manual movement and before the drawing, so any change it makes to the camera
    // is in this frame.
    PathTick();

    DrawScene();
    // Only the first ten frames are logged. DrawScene has already counted its frame, so after the
    // first one m_Frames is 1 and the line says frame cycle 0.
    if (m_Frames <= 10)
    {
        char line[160];
        std::snprintf(line, sizeof line, "Tessaron::OnTimer report - frame cycle %lld completed in %dms (render = %dms)",
                      static_cast<long long>(m_Frames - 1), static_cast<int>(NowMs() - t0), m_FrameMs);
        qelWriteToLog(line);
    }
}

bool CTessaronWnd::PrepareHudText()
{
    tessaron::HudValues v;
    v.X = Camera.Position.x;
    v.Y = Camera.Position.y;
    v.Z = Camera.Position.z;
    v.Speed = DisplayedSpeed;
    v.VertFactor = Landscape.GetVertScale();
    float ground = 0.0f;
    // The map bounds are tested first, so the height is looked up only for a position inside.
    // Otherwise HasGround is false and ground stays 0.
    v.HasGround = v.X >= 0.0 && v.Y >= 0.0 && v.X < Landscape.GetMapWidth() && v.Y < Landscape.GetMapHeight() &&
                  Landscape.GetAltitudeInterp(v.X, v.Y, ground);
    v.Ground = ground;
    v.Walk = WalkMode;
    v.Turbo = Turbo;
    v.FrameRate = FrameRate();
    v.FrameMs = m_FrameMs;
    CtTextureMap& tx = Landscape.Heightfield().TextureMap();
    v.TexUsed = tx.GetUsedVram();
    v.TexTotal = tx.TotalVram;
    v.TexBias = tx.LodBias;
    v.TexBiasAuto = tx.LodAutoBiasEnabled;
    v.Triangles = static_cast<int>(Landscape.TrianglesDrawn);
    v.TriangleTarget = static_cast<int>(Landscape.TriangleTarget);
    v.FrameVariance = Landscape.FrameVariance;
    v.FarDistance = Config.FarDistance;
    v.HorizScale = Landscape.GetHorizScale();
    // The cursor position is reported only in the editing modes, 2 and above.
    v.CursorValid = m_MouseMode >= 2 && CursorValid;
    v.CursorX = CursorMapPos[0];
    v.CursorY = CursorMapPos[1];
    v.CursorZ = CursorMapPos[2];
    m_HudText = tessaron::HudText(v);
    if (m_VideoRecording)
        m_HudText += "\nAVI frame: " + std::to_string(m_VideoFrames);
    Hud.SetText(m_HudText);
    return glCheckError("Tessaron::PrepareHudText (OpenGL)");
}

// Draws one frame, from the timer or from a paint event. Every successful BeginFrame is matched by
// one EndFrame on each way out. A failure of the camera or skybox hides the window, while one from
// the terrain onward lets the frame finish and then pauses the renderer.
bool CTessaronWnd::DrawScene()
{
    // m_Drawing stops a second entry: a message box opened during a frame can run the event loop
    // and bring a paint event back here.
    if (!m_Ready || !Landscape.IsInitialised() || m_Drawing || !m_Shown || m_Stopping || !m_pFrame ||
        !m_pFrame->HasContext())
        return false;
    // Copied at the start, because m_FirstFrame is cleared before the last steps are logged.
    const bool logSteps = m_FirstFrame;
    const auto step = [logSteps](const char* text) {
        if (logSteps)
            qelWriteToLog(text);
    };
    step("CTessaronWnd::DrawScene");
    const int64_t t0 = NowMs();
    // No frame may begin during a pause. After this point every return has to pass through
    // EndFrame.
    if (!m_Pause.BeginFrame())
        return false;
    m_Drawing = true;
    const auto abandon = [this] {
        m_Pause.EndFrame();
        m_Drawing = false;
        return false;
    };
    if (!m_pFrame->MakeCurrent() || !glCheckError("CTessaronWnd::DrawScene (OpenGL; start of frame)"))
        return abandon();

    step("CTessaronWnd::DrawScene - clearing buffers");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    step("CTessaronWnd::DrawScene - initialising camera");
    if (!Camera.InitCamera())
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - call to CtCamera::InitCamera failed");
        // The frame is ended before HideWnd, whose pause would otherwise be up against a frame
        // that is still open.
        abandon();
        HideWnd();
        return false;
    }
    step("CTessaronWnd::DrawScene - rendering skybox");
    if (!Skybox.RenderObject())
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - call to CtSkybox::RenderObject failed");
        abandon();
        HideWnd();
        return false;
    }

    // The cursor object spins and stands on the ground under the pointer;
    // it shows while the mouse is not a tool.
    if (m_pCursor && Config.CursorShown)
    {
        // A fixed angle per frame, so the cursor spins faster at a higher frame rate.
        m_pCursor->Rotation.RotateZ(0.1);
        m_pCursor->Position = {CursorMapPos[0], CursorMapPos[1], CursorMapPos[2]};
        m_pCursor->Visible = m_MouseMode == 0 || m_MouseMode == 1;
    }

    step("CTessaronWnd::DrawScene - initialising terrain lighting");
    // Saves the lighting state so that the matching pop can undo the changes below. Without it the
    // next frame's skybox would be drawn lit.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
    if (Config.LightingEnabled)
    {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glShadeModel(GL_SMOOTH);
        const GLfloat position[4] = {static_cast<GLfloat>(Camera.Position.x), static_cast<GLfloat>(Camera.Position.y),
                                     static_cast<GLfloat>(Camera.Position.z + 10.0), 1.0f};
        const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const GLfloat light[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // OpenGL transforms this position by the modelview matrix in force at the call, so it must
        // come after InitCamera. The fourth value of 1 makes it a point light, here 10 units above
        // the camera.
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, light);
        glLightfv(GL_LIGHT0, GL_SPECULAR, light);
        if (!glCheckError("CTessaronWnd::DrawScene (OpenGL; follows lighting)"))
        {
            // The early return needs its own pop, or the small attribute stack would fill up over
            // repeated failures.
            glPopAttrib();
            return abandon();
        }
    }
    step("CTessaronWnd::DrawScene - rendering terrain");
    // Runs on frames 0, 5, 10 and so on, not on every one.
    if (m_Frames % 5 == 0)
        UpdatePatchHighlight();
    if (!Landscape.RenderObject())
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - call to CtLandscape::RenderObject failed");
        m_Pause.RequestStop();
    }
    if (Config.ShowPathsAndPresets && m_hTeleportList && qlist_nItems(m_hTeleportList) > 0)
    {
        step("CTessaronWnd::DrawScene - rendering camera pos list");
        RenderTeleportMarkers();
    }
    // Restores the state before the camera paths, the selection and the tools, so that they do not
    // take on the terrain lighting.
    glPopAttrib();
    if (Config.ShowPathsAndPresets && m_hPathList && qlist_nItems(m_hPathList) > 0 && !m_PathPlaying)
    {
        step("CTessaronWnd::DrawScene - rendering cam path list");
        RenderCameraPaths();
    }
    if (m_SelFlag)
    {
        step("CTessaronWnd::DrawScene - rendering selected area");
        if (!RenderSelArea())
        {
            qelReportError("CTessaronWnd::DrawScene error:\r\n - call to RenderSelArea failed");
            m_Pause.RequestStop();
        }
    }

    step("CTessaronWnd::DrawScene - rendering mouse tool");
    if (m_MouseMode == 2 && m_pHfTool)
        m_pHfTool->RenderTool();
    else if ((m_MouseMode == 3 || m_MouseMode == 4) && CursorValid && m_pHfTool)
        m_pHfTool->RenderSphere(CursorMapPos[0], CursorMapPos[1], static_cast<float>(BrushRadius));

    step("CTessaronWnd::DrawScene - updating HUD");
    const float rate = FrameRate();
    // Below 5 frames a second the text is renewed with every frame; above that HudTextDue decides.
    // An empty text, as after ShowWnd, is filled at once.
    if (rate < 5.0f || tessaron::HudTextDue(rate, m_Frames) || m_HudText.empty())
        PrepareHudText();
    if (!Hud.RenderObject())
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - call to CtHUD::RenderObject failed");
        m_Pause.RequestStop();
    }
    if (!glCheckError("Tessaron::DrawScene (OpenGL - follows HUD)"))
        m_Pause.RequestStop();

    // The frame is fetched before the swap, since the back buffer's content is undefined
    // afterwards. It is added to the video only after the swap.
    if (m_VideoRecording)
        ReadVideoFrame();
    step("CTessaronWnd::DrawScene - swapping buffers");
    glFlush();
    m_pFrame->Canvas()->SwapBuffers();
    if (!glCheckError("Tessaron::DrawScene (OpenGL - follows SwapBuffers)"))
        m_Pause.RequestStop();
    if (m_VideoRecording)
    {
        step("CTessaronWnd::DrawScene - handling vidcap");
        AddVideoFrame();
    }

    const int64_t now = NowMs();
    // The first frame only starts the meter, so the loading time before it does not count towards
    // the frame rate.
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        m_Meter.Restart(now);
    }
    else
        m_Meter.FrameDrawn(now);

    // True on the fifth frame, when the counter goes from 4 to 5.
    if (m_Frames++ == 4)
    {
        m_pFrame->SetTitle("Tessaron");
        // A mode asked for while the window was hidden starts now.
        if (m_ModeStoredHidden)
        {
            m_ModeStoredHidden = false;
            const int mode = m_MouseMode;
            // Set back to 0 so that SetMouseMode changes from the neutral mode instead of finding
            // the wanted one already in place.
            m_MouseMode = 0;
            SetMouseMode(mode);
        }
        m_pFrame->Canvas()->SetFocus();
        m_pFrame->Raise();
    }
    if (!glCheckError("Tessaron::DrawScene (OpenGL - end of function)"))
        m_Pause.RequestStop();

    // A failed frame pauses the renderer instead of repeating the failure.
    const bool stopped = m_Pause.StopRequests() > 0;
    m_Pause.EndFrame();
    m_FrameMs = static_cast<int>(NowMs() - t0);
    m_Drawing = false;
    // Done after EndFrame and after m_Drawing is cleared, so the title and buttons change only
    // once the frame is over.
    if (stopped)
        UpdatePauseIndicators();
    step("CTessaronWnd::DrawScene - done!");
    return true;
}

// Compiles one display list for each character from 32 to 127, so listBase must be the first of 96
// reserved lists. The character 'A', code 65, gets listBase + 33. Each glyph is drawn into a
// bitmap, turned into one bit per pixel and stored. A context must be current.
bool CTessaronWnd::BuildGlyphLists(unsigned listBase)
{
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    for (int code = 32; code < 128; ++code)
    {
        const wxString glyph(static_cast<char>(code));
        wxCoord w = 0, h = 0, descent = 0;
        dc.GetTextExtent(glyph, &w, &h, &descent);
        const int width = w < 1 ? 1 : w, height = h < 1 ? 1 : h;
        wxBitmap bitmap(width, height, 24);
        {
            // The inner block ends the drawing DC, which releases the bitmap before it is
            // converted to an image.
            wxMemoryDC draw(bitmap);
            draw.SetBackground(*wxBLACK_BRUSH);
            draw.Clear();
            draw.SetFont(font);
            draw.SetTextForeground(*wxWHITE);
            draw.DrawText(glyph, 0, 0);
        }
        const wxImage image = bitmap.ConvertToImage();
        // Rounded up to whole bytes: a glyph 9 pixels wide takes 2 bytes a row. Its last pixel, x
        // 8, is the top bit of the second byte.
        const int rowBytes = (width + 7) / 8;
        // The text is white on black, so the green channel alone gives the brightness. Pixels
        // above 96 of 255 count as set, which keeps the stronger part of smoothed edges.
        std::vector<GLubyte> bits(static_cast<size_t>(rowBytes) * height, 0);
        // OpenGL bitmaps run bottom-up, most significant bit first.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (image.GetGreen(x, y) > 96)
                    bits[static_cast<size_t>(height - 1 - y) * rowBytes + x / 8] |= static_cast<GLubyte>(0x80 >> (x % 8));
        glNewList(listBase + static_cast<unsigned>(code - 32), GL_COMPILE);
        // The rows are packed without padding, while OpenGL expects multiples of 4 bytes by
        // default and would read them askew.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The descent puts the origin on the baseline, and the measured width moves the raster
        // position on to the next character. OpenGL reads the bits while the list is compiled, so
        // the vector may go afterwards.
        glBitmap(width, height, 0.0f, static_cast<GLfloat>(descent), static_cast<GLfloat>(w), 0.0f, bits.data());
        glEndList();
    }
    return true;
}

// Uses the same font as BuildGlyphLists, so the result fits text drawn with those lists. The text
// is taken as UTF-8. Without a running toolkit application both sizes are 0.
void CTessaronWnd::MeasureText(const std::string& text, int& width, int& height)
{
    width = height = 0;
    if (!wxTheApp)
        return;
    // A memory DC can measure only with a bitmap selected; its size does not matter.
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(wxString::FromUTF8(text), &w, &h);
    width = w;
    height = h;
}

CTessaronWnd::~CTessaronWnd()
{
    // Another window may have become the host since, and its registration must stay.
    if (CtMaterial::Host() == this)
        CtMaterial::SetHost(nullptr);
    // Deleted at once rather than at the next idle time: the plug-in's code
    // may be unloaded before then.
    if (m_pFrame)
    {
        // Stopped first, so no tick can reach an owner that is being destroyed.
        m_pFrame->StopTimer();
        delete m_pFrame;
        m_pFrame = nullptr;
    }
}
