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

#include <chrono>
#include <cstdio>
#include <vector>

#include "CtMesh.h"
#include "GlCheck.h"
#include "TessaronBox.h"
#include "TessaronRules.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr int kTimerId = 455;
constexpr int kCmdClose = 12013;
constexpr int kCmdPause = 12022;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

class CTessaronFrame : public wxFrame
{
  public:
    explicit CTessaronFrame(CTessaronWnd* owner)
        : wxFrame(nullptr, wxID_ANY, "Tessaron", wxDefaultPosition, wxSize(634, 368)), m_pOwner(owner),
          m_Timer(this, kTimerId)
    {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_pOwner->OnTimerTick(); }, kTimerId);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            if (e.CanVeto())
            {
                e.Veto();
                m_pOwner->OnCloseRequest();
            }
            else
                e.Skip();
        });
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_pOwner->OnCloseRequest(); }, kCmdClose);
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_pOwner->OnPauseCommand(); }, kCmdPause);
        // The menu loop holds one pause, so no frame is drawn under an open menu.
        Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
            if (!m_MenuPause && m_pOwner->IsShown() && m_pOwner->SetPause(true))
                m_MenuPause = true;
            e.Skip();
        });
        Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& e) {
            if (m_MenuPause)
            {
                m_MenuPause = false;
                m_pOwner->SetPause(false);
            }
            e.Skip();
        });
    }

    bool CreateCanvas()
    {
        if (m_pCanvas)
            return true;
        wxGLAttributes attrs;
        attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
        if (!wxGLCanvas::IsDisplaySupported(attrs))
            return false;
        m_pCanvas = new wxGLCanvas(this, attrs, wxID_ANY);
        m_pCanvas->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(m_pCanvas);
            if (m_pOwner->IsShown())
                m_pOwner->DrawScene();
        });
        m_pCanvas->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
        m_pCanvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            m_pOwner->OnResize();
        });
        return true;
    }

    bool CreateContext()
    {
        wxGLContextAttrs attrs;
        attrs.CompatibilityProfile().EndList();
        m_pContext = std::make_unique<wxGLContext>(m_pCanvas, nullptr, &attrs);
        if (!m_pContext->IsOK())
        {
            m_pContext.reset();
            return false;
        }
        return true;
    }

    bool MakeCurrent() { return m_pCanvas && m_pContext && m_pCanvas->SetCurrent(*m_pContext); }
    void DeleteContext() { m_pContext.reset(); }
    bool HasContext() const { return m_pContext != nullptr; }
    wxGLCanvas* Canvas() const { return m_pCanvas; }
    wxTimer& Timer() { return m_Timer; }

  private:
    CTessaronWnd* m_pOwner;
    wxGLCanvas* m_pCanvas = nullptr;
    std::unique_ptr<wxGLContext> m_pContext;
    wxTimer m_Timer;
    bool m_MenuPause = false;
};

void* CTessaronWnd::GetHWND() const
{
    return m_Shown ? static_cast<void*>(m_pFrame) : nullptr;
}

void CTessaronWnd::DebugBox(const char* text)
{
    if (Config.ShowDebugMessages)
        TessaronBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
}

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

    // The project keeps the camera paths and teleport presets.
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

bool CTessaronWnd::ShowWnd(uint32_t flags)
{
    if (m_Shown)
        return true;
    m_Stopping = false;
    ReadSettings();
    DebugBox("CTessaronWnd::ShowWnd");
    bool hud = Config.ShowHUD;
    tessaron::ApplyHudFlags(flags, hud);
    Hud.Visible = hud;

    if (!m_Created)
    {
        DebugBox("CTessaronWnd::ShowWnd - Creating window");
        if (!CreateWnd())
            return qelReportFailure("CTessaronWnd::ShowWnd", "call to CreateWnd failed.");
        wxToolBar* bar = m_pFrame->CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL);
        if (!bar)
            qelReportError("CTessaronWnd::ShowWnd error:\r\n - cannot show toolbar.");
        else
        {
            bar->AddCheckTool(kCmdPause, "Pause", wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_TOOLBAR),
                              wxNullBitmap, "Pause or resume rendering");
            bar->AddTool(kCmdClose, "Close", wxArtProvider::GetBitmap(wxART_CLOSE, wxART_TOOLBAR), "Close");
            bar->Realize();
        }
        auto* menus = new wxMenuBar;
        auto* view = new wxMenu;
        view->AppendCheckItem(kCmdPause, "&Pause\tP", "Pause or resume rendering");
        view->AppendSeparator();
        view->Append(kCmdClose, "&Close", "Close the renderer");
        menus->Append(view, "&View");
        m_pFrame->SetMenuBar(menus);
    }

    DebugBox("CTessaronWnd::ShowWnd - Logging diagnostics");
    qelWriteToLog("\r\nOpening Tessaron renderer window\r\nCompiled OpenGL version: 1.4");
    m_Frames = 0;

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
        stored = qsettings_GetWndSetting(96, "Tessaron.WndSize.cx", qVarID_int, &cx, false, false) &&
                 qsettings_GetWndSetting(96, "Tessaron.WndSize.cy", qVarID_int, &cy, false, false);
        if (stored && cx > 0 && cy > 0)
            m_pFrame->SetSize(cx, cy);
    }
    m_Shown = true;
    if (!m_pFrame->MakeCurrent())
    {
        qelReportError("CTessaronWnd::glSetupPixelFormat error:\r\n - can't set rendering context");
        return qelReportFailure("CTessaronWnd::ShowWnd", "call to glSetupPixelFormat failed");
    }

    DebugBox("CTessaronWnd::ShowWnd - Showing menu and toolbar");
    if (wxToolBar* bar = m_pFrame->GetToolBar())
        bar->Show(true);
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
        return s ? reinterpret_cast<const char*>(s) : "";
    };
    const char* version = str(GL_VERSION);
    const char* vendor = str(GL_VENDOR);
    const char* renderer = str(GL_RENDERER);
    const char* extensions = str(GL_EXTENSIONS);
    qelWriteToLog(std::string("User OpenGL version: ") + version + "\r\nUser OpenGL vendor: " + vendor +
                  "\r\nUser OpenGL hardware: " + renderer + "\r\nUser OpenGL extensions:\r\n" +
                  tessaron::ExtensionLines(extensions) + "\r\n");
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
    UpdatePauseIndicators();
    if (!qscript_Execute("qs", "view.EnableDraw false", nullptr))
        qelWriteToLog("CTessaronWnd::ShowWnd warning:\r\n - cannot stop the main view drawing");
    m_pFrame->Canvas()->SetFocus();
    m_RateBaseMs = NowMs();
    m_RateBaseFrames = 0;
    m_Ready = true;
    m_pFrame->Timer().Start(Config.TimerLoop > 0 ? Config.TimerLoop : 10);
    qelWriteToLog("CTessaronWnd::ShowWnd - done!");
    DebugBox("CTessaronWnd::ShowWnd - Done!");
    return true;
}

bool CTessaronWnd::HideWnd()
{
    DebugBox("CTessaronWnd::HideWnd");
    if (!m_Shown)
        return false;
    CqList list;
    (void)GetSettingsList(list);
    m_Ready = false;

    qelWriteToLog("CTessaronWnd::HideWnd - pausing renderer");
    DebugBox("CTessaronWnd::HideWnd - pausing renderer");
    if (!SetPause(true))
        return qelReportFailure("CTessaronWnd::HideWnd", "cannot pause renderer");

    qelWriteToLog("CTessaronWnd::HideWnd - killing timer");
    m_Stopping = true;
    m_pFrame->Timer().Stop();
    DebugBox("CTessaronWnd::HideWnd - suspending capture");
    // Video capture, path recording and path replay are not part of this
    // build: nothing runs that would need stopping.
    SetMouseMode(0);

    qelWriteToLog("CTessaronWnd::HideWnd - calling glFinish");
    DebugBox("CTessaronWnd::HideWnd - calling glFinish");
    if (m_pFrame->MakeCurrent())
        glFinish();

    // The window's size goes into the list before the list is saved, so the
    // file always holds the size the window closed with.
    qelWriteToLog("CTessaronWnd::HideWnd - storing window size");
    StoreWindowSize();

    qelWriteToLog("CTessaronWnd::HideWnd - writing settings to ini file");
    (void)SaveSettings();
    m_LastW = Landscape.GetMapWidth();
    m_LastH = Landscape.GetMapHeight();
    m_LastScale = Landscape.GetHorizScale();

    qelWriteToLog("CTessaronWnd::HideWnd - calling FreeLandscape");
    DebugBox("CTessaronWnd::HideWnd - freeing landscape");
    Landscape.FreeData();
    qelWriteToLog("CTessaronWnd::HideWnd - calling FreeSkybox");
    DebugBox("CTessaronWnd::HideWnd - freeing skybox");
    Skybox.FreeTextures();
    qelWriteToLog("CTessaronWnd::HideWnd - calling FreeHud");
    DebugBox("CTessaronWnd::HideWnd - freeing HUD");
    Hud.FreeHUD();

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
    if (m_hScriptQueue && !qlist_DelAll(m_hScriptQueue))
        qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot clear script queue");

    qelWriteToLog("CTessaronWnd::HideWnd - re-enabling main view");
    DebugBox("CTessaronWnd::HideWnd - re-enabling and refreshing main view");
    if (!qscript_Execute("qs", "view.EnableDraw true", nullptr))
        qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot re-enable the main view");
    qelWriteToLog("CTessaronWnd::HideWnd - refreshing main view");
    if (!qscript_Execute("qs", "view.Refresh true", nullptr))
        qelWriteToLog("CTessaronWnd::HideWnd warning:\r\n - cannot refresh the main view");

    SetPause(false);
    m_Pause.ClearStopRequest();
    qelWriteToLog("CTessaronWnd::HideWnd - done");
    DebugBox("CTessaronWnd::HideWnd - Done!");
    return true;
}

void CTessaronWnd::StoreWindowSize()
{
    bool maximised = m_pFrame->IsMaximized();
    if (maximised)
        (void)m_Settings.WriteValue("UI.StartMaximised", qVarID_bool, &maximised);
    else if (!m_pFrame->IsIconized())
    {
        (void)m_Settings.WriteValue("UI.StartMaximised", qVarID_bool, &maximised);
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
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_RESCALE_NORMAL);
    return glCheckError("CTessaronWnd::glInit (OpenGL)");
}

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
    Camera.ViewportAngle = tessaron::SaneViewportAngle(Camera.ViewportAngle);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(Camera.ViewportAngle / Camera.Zoom, static_cast<double>(m_ViewW) / m_ViewH, 0.1,
                   2.0 * Config.FarDistance);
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
    if (w != m_LastW || h != m_LastH || Landscape.GetHorizScale() != m_LastScale)
    {
        qelWriteToLog("CTessaronWnd::InitLandscape - getting HF height at start point");
        float start = 0.0f;
        (void)Landscape.GetAltitude(w / 2, 0, start);
        start = static_cast<float>(start * Landscape.GetVertScale());
        qelWriteToLog("CTessaronWnd::InitLandscape - initialising camera positions");
        Camera.Azimuth = 0.0;
        Camera.Elevation = -0.5235988;
        Camera.Position = {w / 2.0, 0.0, start + 100.0};
        Camera.UpdateOrientation();
    }
    qelWriteToLog("CTessaronWnd::InitLandscape - loading cursor mesh");
    qelWriteToLog("Loading cursor mesh from '" + Config.CursorMeshFile + "'");
    // Without a mesh reader the cursor cannot be loaded and stays off.
    auto* cursor = new CtMesh;
    if (Config.CursorMeshFile.empty())
    {
        qelWriteToLog(" - aborted; no mesh filename given");
        Config.CursorShown = false;
    }
    else if (!cursor->LoadMesh(Config.CursorMeshFile.c_str()))
    {
        qelWriteToLog(" - aborted; file not found");
        Config.CursorShown = false;
    }
    const double hs = Landscape.GetHorizScale() > 0 ? Landscape.GetHorizScale() : 1.0;
    for (int i = 0; i < 3; ++i)
        cursor->Scale[i] = static_cast<float>(Config.CursorScale[i] / hs);
    cursor->Visible = Config.CursorShown;
    Landscape.AddChild(cursor);
    if (!glCheckError("CTessaronWnd::InitLandscape (OpenGL)"))
        return false;
    qelWriteToLog("CTessaronWnd::InitLandscape - done!");
    return true;
}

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
        glFogf(GL_FOG_START, Config.FogStartFactor * Config.FarDistance);
        glFogf(GL_FOG_END, Config.FogEndFactor * Config.FarDistance);
        glEnable(GL_FOG);
    }
    else
        glDisable(GL_FOG);
    return glCheckError("CTessaronWnd::InitAtmosphere (OpenGL)");
}

bool CTessaronWnd::InitSkybox()
{
    Skybox.FarDistance = Config.FarDistance;
    return Skybox.LoadTextures() && glCheckError("CTessaronWnd::InitSkybox (OpenGL)");
}

void CTessaronWnd::UpdatePauseIndicators()
{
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
    if (wxThread::IsMain())
        update();
    else if (m_pFrame)
        m_pFrame->CallAfter(update);
}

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
    if (!m_Shown || m_Stopping || !m_pFrame->MakeCurrent())
        return;
    glResize();
}

void CTessaronWnd::OnTimerTick()
{
    if (!m_Ready || m_Stopping || IsPaused())
        return;
    RunFrameScripts();
    if (IsPaused() || !m_Ready)
        return;
    DrawScene();
}

void CTessaronWnd::UpdateHudText()
{
    const int64_t now = NowMs();
    if (now - m_RateBaseMs >= 1000)
    {
        m_FrameRate = static_cast<float>(m_Frames - m_RateBaseFrames) * 1000.0f / static_cast<float>(now - m_RateBaseMs);
        m_RateBaseMs = now;
        m_RateBaseFrames = m_Frames;
    }
    if (m_Frames > 1 && now - m_LastHudMs < 200)
        return;
    m_LastHudMs = now;
    char text[256];
    std::snprintf(text, sizeof text, "Frame rate: %.1f fps\nCamera: %.1f, %.1f, %.1f\nHeightfield: %d x %d",
                  m_FrameRate, Camera.Position.x, Camera.Position.y, Camera.Position.z, Landscape.GetMapWidth(),
                  Landscape.GetMapHeight());
    Hud.SetText(text);
}

bool CTessaronWnd::DrawScene()
{
    if (!m_Shown || m_Stopping || !m_pFrame || !m_pFrame->HasContext())
        return false;
    if (!m_Pause.BeginFrame())
        return false;
    bool ok = m_pFrame->MakeCurrent();
    if (ok)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        UpdateHudText();
        ok = Camera.InitCamera();
        ok = ok && Skybox.RenderObject();
        ok = ok && Landscape.RenderObject();
        ok = ok && Hud.RenderObject();
        glFlush();
        m_pFrame->Canvas()->SwapBuffers();
    }
    ++m_Frames;
    if (m_Frames == 5 && !IsPaused())
        m_pFrame->SetTitle("Tessaron");
    // A failed frame pauses the renderer instead of repeating the failure.
    if (!ok)
        m_Pause.RequestStop();
    m_Pause.EndFrame();
    if (!ok)
        UpdatePauseIndicators();
    return ok;
}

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
            wxMemoryDC draw(bitmap);
            draw.SetBackground(*wxBLACK_BRUSH);
            draw.Clear();
            draw.SetFont(font);
            draw.SetTextForeground(*wxWHITE);
            draw.DrawText(glyph, 0, 0);
        }
        const wxImage image = bitmap.ConvertToImage();
        const int rowBytes = (width + 7) / 8;
        std::vector<GLubyte> bits(static_cast<size_t>(rowBytes) * height, 0);
        // OpenGL bitmaps run bottom-up, most significant bit first.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (image.GetGreen(x, y) > 96)
                    bits[static_cast<size_t>(height - 1 - y) * rowBytes + x / 8] |= static_cast<GLubyte>(0x80 >> (x % 8));
        glNewList(listBase + static_cast<unsigned>(code - 32), GL_COMPILE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBitmap(width, height, 0.0f, static_cast<GLfloat>(descent), static_cast<GLfloat>(w), 0.0f, bits.data());
        glEndList();
    }
    return true;
}

void CTessaronWnd::MeasureText(const std::string& text, int& width, int& height)
{
    width = height = 0;
    if (!wxTheApp)
        return;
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
    // Deleted at once rather than at the next idle time: the plug-in's code
    // may be unloaded before then.
    if (m_pFrame)
    {
        m_pFrame->Timer().Stop();
        delete m_pFrame;
        m_pFrame = nullptr;
    }
}
