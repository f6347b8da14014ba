/*
 * Shows one mesh in an OpenGL window, either modeless or for a single modal run. A mesh is loaded
 * while the viewer is closed; DoModal or OpenModeless then makes the frame, marks the viewer open
 * and calls InitRenderer, which creates the context and starts the timer. Timer, paint and size
 * events all end in glDrawScene, which does nothing until m_bReady is set. Closing goes through
 * CloseWnd, which releases the context and stores the settings while the viewer still counts as
 * open. Both kinds of window share the same camera, mesh, render mode and frame counter, and
 * Window() picks the frame in use.
 */
#include "CMorvaneDlg.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <string>

#include <wx/dialog.h>
#include <wx/glcanvas.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include "MorvaneRules.h"
#include "platform/MessageBox.h"
#include "platform/gui/GlContext.h"
#include "platform/gui/WindowDecorations.h"
#include "sdk/CqFunc.h"
#include "sdk/CqList.h"
#include "sdk/CqMesh.h"
#include "sdk/qelGlCheck.h"
#include "sdk/qelSDK.h"

namespace
{
constexpr int kTimerPeriodMs = 20;
constexpr const char* kSettingsGroup = "Plugins";
constexpr const char* kSettingsName = "Morvane";
} // namespace

// The toolkit window of one run: the dialog, its canvas, the context and the
// spin timer. The window object above owns every decision; this class only
// forwards the toolkit's events to it.
class MorvaneFrame : public wxDialog
{
  public:
    // The owner must outlive the frame, since each handler bound here calls into it. The size is
    // in dialog units, so the window scales with the dialog font.
    MorvaneFrame(CMorvaneDlg* owner)
        : wxDialog(nullptr, wxID_ANY, "Morvane mesh viewer", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
                       wxCLIP_CHILDREN),
          m_pOwner(owner), m_Timer(this, CMorvaneDlg::kTimerId)
    {
        SetClientSize(ConvertDialogToPixels(wxSize(317, 184)));
        // One shot at a time, started again after the tick, so a slow frame
        // never leaves ticks queued behind it.
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            // A tick that was already on its way when StopTimer ran finds the period at 0 and is
            // dropped, so it can't draw without a context.
            if (m_Period <= 0)
                return;
            m_pOwner->OnTimer();
            // Tested again because the tick itself may have led to StopTimer; restarting
            // regardless would bring a closed viewer's timer back to life.
            if (m_Period > 0)
                m_Timer.StartOnce(m_Period);
        }, CMorvaneDlg::kTimerId);
        // An open viewer closes through CloseWnd so that the context is released and the settings
        // are stored. The other branches serve a frame whose renderer isn't running, for example a
        // modal one closed before its deferred start: there is nothing to release, so only the
        // loop is ended or the window hidden.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
            if (m_pOwner->IsOpen())
                m_pOwner->CloseWnd();
            else if (IsModal())
                EndModal(platform::IDOK);
            else
                Hide();
        });
        Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
            const wxPoint p = GetScreenPosition();
            m_pOwner->m_WndPos[0] = p.x;
            m_pOwner->m_WndPos[1] = p.y;
            e.Skip();
        });
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_pOwner->OnAnaglyph(); }, CMorvaneDlg::kCmdAnaglyph);
    }
    ~MorvaneFrame() override { StopTimer(); }

    // Makes the canvas once; a second call keeps the first. Its paint callback may fire before the
    // renderer is up, which is harmless because glDrawScene returns at once while m_bReady is
    // false. False means that the frame is of no use, and NewFrame deletes it.
    bool CreateCanvas()
    {
        if (m_pCanvas)
            return true;
        m_pCanvas = platform::gui::CreateGlCanvas(
            this, [this] { m_pOwner->glDrawScene(); }, wxPoint(0, 0), GetClientSize());
        if (!m_pCanvas)
            return false;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pCanvas, 1, wxEXPAND);
        SetSizer(sizer);
        m_pCanvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            m_pOwner->OnSized();
        });
        m_pCanvas->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
            wxMenu menu;
            menu.AppendCheckItem(CMorvaneDlg::kCmdAnaglyph, "3D Anaglyph (red/cyan)");
            menu.Check(CMorvaneDlg::kCmdAnaglyph, m_pOwner->m_RenderMode == 1);
            // The mouse position is relative to the canvas but PopupMenu expects frame
            // coordinates, hence the added canvas position. The chosen command arrives at the
            // frame's own menu handler.
            PopupMenu(&menu, m_pCanvas->GetPosition() + e.GetPosition());
            e.Skip();
        });
        return true;
    }

    bool CreateContext()
    {
        m_pContext = platform::gui::MakeLegacyGLContext(m_pCanvas);
        return m_pContext != nullptr;
    }
    bool MakeCurrent() { return platform::gui::MakeGlCurrent(m_pCanvas, m_pContext.get()); }
    void DeleteContext() { m_pContext.reset(); }
    bool HasContext() const { return m_pContext != nullptr; }
    wxGLCanvas* Canvas() const { return m_pCanvas; }
    // The period is kept because the timer fires only once per start; the tick handler uses it to
    // start the next shot.
    void StartTimer(int period)
    {
        m_Period = period;
        m_Timer.StartOnce(period);
    }
    // The period is cleared as well as the timer stopped, since the tick handler would otherwise
    // start the next shot itself.
    void StopTimer()
    {
        m_Period = 0;
        m_Timer.Stop();
    }

  private:
    CMorvaneDlg* m_pOwner;
    wxGLCanvas* m_pCanvas = nullptr;
    // Being a member, it is destroyed before the base class destroys the child canvas it was made
    // for.
    std::unique_ptr<wxGLContext> m_pContext;
    wxTimer m_Timer;
    int m_Period = 0;
};

CMorvaneDlg::CMorvaneDlg() = default;

// Only the modeless frame is deleted here, as a modal one is deleted by DoModal at the end of its
// run. The frame goes while this object's members still exist, so a late window event can still
// reach them.
CMorvaneDlg::~CMorvaneDlg()
{
    DropMesh();
    delete m_pModeless;
}

// The renderer code asks here for its frame instead of using a member directly, so m_bModal must
// be right before InitRenderer runs and must stay so until the renderer is released. Null when no
// such frame has been made.
wxDialog* CMorvaneDlg::Window() const
{
    if (m_bModal)
        return m_pModal;
    return m_pModeless;
}

// Returns a frame complete with canvas, or null when there is no toolkit application or no canvas.
// The callers report the failure and own the result.
MorvaneFrame* CMorvaneDlg::NewFrame()
{
    if (!wxTheApp)
        return nullptr;
    auto* frame = new MorvaneFrame(this);
    if (!frame->CreateCanvas())
    {
        delete frame;
        return nullptr;
    }
    return frame;
}

// Descends from the local settings through the group to this plug-in's list. If a level is missing
// or is no list, the members keep the values they have, at first render mode 0 and a spin of 2
// degrees per frame.
void CMorvaneDlg::ReadSettings()
{
    CqList local;
    if (!local.Attach(qsettings_GetLocalList()))
        return;
    const qelVar hGroup = local.GetItemA(kSettingsGroup);
    CqList group;
    if (!hGroup || !qvar_IsType(hGroup, qVarID_varlist) || !group.Attach(hGroup))
        return;
    const qelVar hList = group.GetItemA(kSettingsName);
    CqList list;
    if (!hList || !qvar_IsType(hList, qVarID_varlist) || !list.Attach(hList))
        return;
    list.GetItemValueA("RenderMode", qVarID_int, &m_RenderMode);
    list.GetItemValueA("SpinSpeed", qVarID_float, &m_SpinSpeed);
}

// Runs from ReleaseRenderer, so the settings are written at each close of an open viewer. Missing
// lists and items are created on the way, in contrast to ReadSettings, which creates nothing.
void CMorvaneDlg::StoreSettings()
{
    CqList local;
    if (!local.Attach(qsettings_GetLocalList()))
        return;
    CqList group;
    const qelVar hGroup = local.GetOrCreateItem(qVarID_varlist, kSettingsGroup);
    if (!hGroup || !group.Attach(hGroup))
        return;
    // An item of that name that is no list is left alone.
    const qelVar hList = group.GetOrCreateItem(qVarID_varlist, kSettingsName);
    CqList list;
    if (!hList || !list.Attach(hList))
        return;
    const int32_t mode = m_RenderMode;
    const float spin = m_SpinSpeed;
    if (const qelVar h = list.GetOrCreateItem(qVarID_int, "RenderMode"))
        (void)qvar_SetValueEx(h, qVarID_int, &mode); // an item of another type keeps its value
    if (const qelVar h = list.GetOrCreateItem(qVarID_float, "SpinSpeed"))
        (void)qvar_SetValueEx(h, qVarID_float, &spin); // an item of another type keeps its value
}

// Runs the viewer in a frame of its own and returns when that is closed. The result is 0 if a
// viewer is already open, -1 if no window could be made, and otherwise IDOK or IDCANCEL.
int CMorvaneDlg::DoModal()
{
    if (m_bOpen)
        return 0;
    m_pModal = NewFrame();
    if (!m_pModal)
    {
        qelReportError("CMorvaneDlg::DoModal error:\r\n - cannot create window");
        return -1;
    }
    m_bModal = true;
    ReadSettings();
    // The renderer starts once the window is on screen, inside the loop.
    m_pModal->CallAfter([this] {
        // The run may have ended, or the viewer been opened, before this deferred call gets its
        // turn. m_bOpen is set before InitRenderer because CloseWnd, which InitRenderer calls on
        // failure, ignores a viewer that isn't open.
        if (!m_bModal || m_bOpen)
            return;
        m_bOpen = true;
        InitRenderer();
    });
    const int result = m_pModal->ShowModal() == platform::IDOK ? platform::IDOK : platform::IDCANCEL;
    // Still open here means that the loop ended by some way other than CloseWnd. The frame is no
    // longer modal, so this call skips EndModal and just releases the renderer and stores the
    // settings.
    if (m_bOpen)
        CloseWnd();
    // Cleared before the frame is deleted, so that Window() can't hand out the dying modal frame.
    m_bModal = false;
    delete m_pModal;
    m_pModal = nullptr;
    OnModalEnded();
    return result;
}

void CMorvaneDlg::OnModalEnded()
{
    // The callers of a modal run lend their mesh for the run only and delete
    // it afterwards: a later show must not draw it.
    if (m_pMesh && !m_pMesh->IsOwned())
        DropMesh();
}

// The frame is made and the settings are read on the first call only; later calls show the hidden
// frame again with the members as they stand.
bool CMorvaneDlg::OpenModeless()
{
    if (!m_bCreated)
    {
        m_pModeless = NewFrame();
        if (!m_pModeless)
        {
            qelReportError("CMorvaneDlg::OpenModeless error:\r\n - cannot create window");
            return false;
        }
        m_bCreated = true;
        ReadSettings();
    }
    // Showing comes first because glSetupPixelFormat waits for the canvas to appear on the screen.
    platform::gui::ShowTopLevel(m_pModeless);
    m_bOpen = true;
    return InitRenderer();
}

// Each test relies on the ones before it: the context needs a canvas, and making it current needs
// both a context and a mapped window. The first failure ends the chain, is reported and closes the
// viewer. A context that already exists is kept.
bool CMorvaneDlg::glSetupPixelFormat()
{
    auto* frame = static_cast<MorvaneFrame*>(Window());
    const char* failure = nullptr;
    if (!frame || !frame->Canvas())
        failure = "can't get DC";
    else if (!frame->HasContext() && !frame->CreateContext())
        failure = "can't create rendering context";
    // Under a window manager the window is mapped later than shown; the
    // context waits for it.
    else if (!platform::gui::WaitUntilGlCanvasMapped(frame->Canvas()))
        failure = "the window did not appear on the screen";
    else if (!frame->MakeCurrent())
        failure = "can't set rendering context";
    if (failure)
    {
        qelReportError(std::string("CMorvaneDlg::glSetupPixelFormat error:\r\n - ") + failure);
        CloseWnd();
        return false;
    }
    return true;
}

// Brings up the context, sets the fixed OpenGL state, then checks the version and starts the
// timer. The viewer must already be marked open, so that the failure paths can close it. A missing
// icon is only reported, while a failed context or an unsupported version ends in CloseWnd and
// false.
bool CMorvaneDlg::InitRenderer()
{
    qelWriteToLog("\r\nOpening Morvane renderer window\r\nCompiled OpenGL version: 1.4");
    CqFunc icon;
    if (!icon.GetFunc("application.GetIcon"))
        qelReportError("CMorvaneDlg::InitRenderer error:\r\n - cannot get application icon function");
    else
    {
        qelVar hRval = nullptr;
        if (!icon.Execute2(nullptr, &hRval))
            qelReportError("CMorvaneDlg::InitRenderer error:\r\n - cannot execute application icon function");
        // The host's icon handle is no toolkit object: the program's own
        // icon comes from its main window.
        else if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow());
                 top && top->GetIcon().IsOk() && Window())
            Window()->SetIcon(top->GetIcon());
    }
    if (!glSetupPixelFormat())
        return false;
    auto* frame = static_cast<MorvaneFrame*>(Window());
    {
        // UpdateViewport takes the same lock again, which works only because the mutex is
        // recursive.
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        UpdateViewport();
        glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glShadeModel(GL_SMOOTH);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_DEPTH_TEST);
        const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 0.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50.0f);
        const GLfloat lightDiffuse[] = {1.0f, 0.9f, 0.8f, 0.0f};
        const GLfloat lightSpecular[] = {0.5f, 0.5f, 0.5f, 1.0f};
        glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
        glLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        frame->Canvas()->SwapBuffers();
    }
    auto text = [](GLenum name) {
        // glGetString returns null when it can't answer, and a std::string must not be built from
        // null.
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "");
    };
    const std::string version = text(GL_VERSION);
    qelWriteToLog("User OpenGL version: " + version + "\r\nUser OpenGL vendor: " + text(GL_VENDOR) +
                  "\r\nUser OpenGL hardware: " + text(GL_RENDERER) + "\r\nUser OpenGL extensions: " +
                  text(GL_EXTENSIONS) + "\r\n");
    if (morvane::GlVersionSupported(version.c_str()))
    {
        frame->StartTimer(kTimerPeriodMs);
        // Set last, after the version check: from here on timer, paint and size events really
        // draw.
        m_bReady = true;
        return true;
    }
    qelReportError("CMorvaneDlg::InitRenderer error:\r\n - OpenGL 1.2 is not supported on your system. Please "
                   "update drivers.");
    CloseWnd();
    return false;
}

// Does nothing unless m_bOpen is set, so CloseWnd must call it before clearing that flag. m_bReady
// falls first, which makes glDrawScene and OnSized return early once the context is gone.
bool CMorvaneDlg::ReleaseRenderer()
{
    if (!m_bOpen)
        return true;
    m_bReady = false;
    if (auto* frame = static_cast<MorvaneFrame*>(Window()))
    {
        frame->StopTimer();
        frame->DeleteContext();
    }
    StoreSettings();
    return true;
}

bool CMorvaneDlg::CloseWnd()
{
    if (!m_bOpen)
        return false;
    ReleaseRenderer();
    if (m_bModal)
    {
        // Only ends the modal loop; DoModal deletes the frame after ShowModal has returned.
        if (m_pModal && m_pModal->IsModal())
            m_pModal->EndModal(platform::IDOK);
    }
    else
    {
        if (m_pModeless)
            m_pModeless->Hide();
        // The spin angle is computed from this counter, so the next show of the modeless window
        // starts at angle 0.
        m_nFrame = 0;
    }
    m_bOpen = false;
    return true;
}

// Takes the mesh to be drawn, replacing the previous one; refused while the viewer is open. With
// bit 0 of the flags set the record is copied, so the caller may delete its own afterwards.
// Without it the viewer works on the caller's record, which must then live for as long as it may
// be drawn.
bool CMorvaneDlg::LoadMesh(qelVar hMesh, uint32_t flags)
{
    if (m_bOpen)
        return false;
    DropMesh();
    m_pMesh = new CqMesh;
    auto fail = [](const char* what) {
        qelReportError(std::string("CMorvaneDlg::LoadMesh error:\r\n - call to ") + what + " failed");
        return false;
    };
    if (flags & 1)
    {
        if (!m_pMesh->Create())
            return fail("CqMesh::Create");
        if (!m_pMesh->GetHandle() || !qvar_CopyValue(m_pMesh->GetHandle(), hMesh))
            return fail("CqMesh::CopyValue");
        // The proxy's handles are loaded after the copy, because glDrawMesh reads the mesh through
        // members such as hVertBuf.
        if (!m_pMesh->LoadHandles())
            return fail("CqMesh::LoadHandles");
    }
    else if (!m_pMesh->Attach(hMesh))
        return fail("CqMesh::Attach");
    if (!m_pMesh->Validate())
        return fail("CqMesh::Validate");
    return true;
}

void CMorvaneDlg::DropMesh()
{
    delete m_pMesh; // an owned record goes with its proxy
    m_pMesh = nullptr;
}

// Reads window and canvas geometry into the members and rebuilds the projection from it. The
// OpenGL context must be current. Sizes are kept at 1 or more, since the aspect ratio divides by
// the client height.
void CMorvaneDlg::UpdateViewport()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto* frame = static_cast<MorvaneFrame*>(Window());
    if (!frame)
        return;
    const wxRect wnd = frame->GetScreenRect();
    m_WndPos[0] = wnd.x;
    m_WndPos[1] = wnd.y;
    m_WndSize[0] = wnd.width > 0 ? wnd.width : 1;
    m_WndSize[1] = wnd.height > 0 ? wnd.height : 1;
    const wxSize client = frame->Canvas() ? frame->Canvas()->GetClientSize() : frame->GetClientSize();
    const wxPoint origin = frame->GetClientAreaOrigin();
    m_ClientPos[0] = origin.x;
    m_ClientPos[1] = origin.y;
    m_ClientSize[0] = client.x > 0 ? client.x : 1;
    m_ClientSize[1] = client.y > 0 ? client.y : 1;
    glSetProjection();
}

// The 45 degrees are the vertical field of view; the horizontal one follows from the aspect, for
// example 2.0 for a canvas of 640 by 320. The matrix mode is left at GL_MODELVIEW, which
// glDrawScene relies on when it loads the identity.
void CMorvaneDlg::glSetProjection()
{
    glViewport(0, 0, m_ClientSize[0], m_ClientSize[1]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<float>(m_ClientSize[0]) / static_cast<float>(m_ClientSize[1]), m_NearClip,
                   m_FarClip);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Size events also arrive while the window is being built, before there is a context; those are
// ignored, and InitRenderer sets the viewport itself.
void CMorvaneDlg::OnSized()
{
    if (!m_bReady)
        return;
    auto* frame = static_cast<MorvaneFrame*>(Window());
    if (!frame || !frame->MakeCurrent())
        return;
    UpdateViewport();
    glDrawScene();
}

// With a spin speed of 0 one frame looks like the next, so the tick draws nothing.
void CMorvaneDlg::OnTimer()
{
    if (m_SpinSpeed != 0.0f || m_SpinSpeed != m_SpinSpeed)
        glDrawScene();
}

void CMorvaneDlg::OnAnaglyph()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_RenderMode = morvane::ToggledRenderMode(m_RenderMode);
}

// Draws a mesh and then, by recursion, its sub-meshes. These are drawn before the matrix is
// popped, so their own offset, axes and scale apply within those of the parent. OpenGL applies the
// last matrix call to a vertex first: points are scaled, then turned by the axes, then moved by
// the offset.
void CMorvaneDlg::glDrawMesh(CqMesh& mesh)
{
    glPushMatrix();
    if (const auto* offset = static_cast<const float*>(qvar_GetDataPtr(mesh.hOffset)))
        glTranslatef(offset[0], offset[1], offset[2]);
    if (const auto* axes = static_cast<const float*>(qvar_GetDataPtr(mesh.hAxes)))
    {
        // Row by row in the record; OpenGL takes columns.
        GLfloat m[16] = {};
        // For example, row 0, column 1 of the record is axes[1] and goes to m[4], the top of the
        // second column.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[c * 4 + r] = axes[r * 3 + c];
        m[15] = 1.0f;
        glMultMatrixf(m);
    }
    if (const auto* scale = static_cast<const float*>(qvar_GetDataPtr(mesh.hScale)))
        glScalef(scale[0], scale[1], scale[2]);

    const auto* verts = static_cast<const float*>(qbuffer_GetPtr(mesh.hVertBuf));
    const int32_t nVerts = verts ? qbuffer_nItems(mesh.hVertBuf) : 0;
    const int32_t nNorms = mesh.hNormBuf ? qbuffer_nItems(mesh.hNormBuf) : 0;
    const auto* norms = nNorms > 0 ? static_cast<const float*>(qbuffer_GetPtr(mesh.hNormBuf)) : nullptr;
    for (int g = 0; g < mesh.nFaceGroups(); ++g)
    {
        CqMeshFaceGroup group;
        if (!mesh.GetFaceGroup(g, group))
            continue; // the proxy has reported why
        const int32_t mode = group.GetMeshMode();
        const auto* idx = static_cast<const int32_t*>(qbuffer_GetPtr(group.hVertIndexBuf));
        const int32_t nIdx = idx ? qbuffer_nItems(group.hVertIndexBuf) : 0;
        const int32_t nNormIdx = norms ? qbuffer_nItems(group.hNormIndexBuf) : 0;
        // Normals are used only when the group has exactly one normal index per vertex index;
        // otherwise its vertices are drawn without normals of their own.
        const auto* normIdx =
            nNormIdx == nIdx && nIdx > 0 ? static_cast<const int32_t*>(qbuffer_GetPtr(group.hNormIndexBuf)) : nullptr;
        glBegin(static_cast<GLenum>(mode));
        for (int32_t k = 0; k < nIdx; ++k)
        {
            if (normIdx && normIdx[k] >= 0 && normIdx[k] < nNorms)
                glNormal3fv(norms + 3 * normIdx[k]);
            glColor3f(0.0f, 1.0f, 0.0f);
            // Indices come from the record, so they are checked against the buffer's item count
            // before the pointer is formed; each item is three floats.
            if (idx[k] >= 0 && idx[k] < nVerts)
                glVertex3fv(verts + 3 * idx[k]);
        }
        glEnd();
    }
    for (int i = 0; i < mesh.nSubMeshes(); ++i)
    {
        CqMesh sub;
        if (mesh.GetSubMesh(i, sub))
            glDrawMesh(sub);
    }
    glPopMatrix();
}

bool CMorvaneDlg::glDrawScene()
{
    if (!m_bReady || !m_pMesh || !m_pMesh->GetHandle())
        return false;
    // The recursive lock doesn't stop the same thread from entering again, so this flag does. A
    // nested call counts as done because the outer one is finishing the frame.
    if (m_bDrawing)
        return true;
    auto* frame = static_cast<MorvaneFrame*>(Window());
    if (!frame || !frame->MakeCurrent())
        return false;
    // The last component 0 makes this a direction, not a place: with a far plane of 1024 it is (0,
    // 1024, 512), which lights the same way as (0, 2, 1).
    const GLfloat light[4] = {0.0f, m_FarClip, 0.5f * m_FarClip, 0.0f};
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_bDrawing = true;
    glLoadIdentity();
    const morvane::ViewBasis view = morvane::ViewRotation(m_AzimDeg, m_ElevDeg);
    // The view is set up with the eye at the origin; drawWorld then moves the world by the negated
    // camera position. This lets the anaglyph turn in between pivot on the camera.
    gluLookAt(0.0, 0.0, 0.0, view.Look.x, view.Look.y, view.Look.z, view.Up.x, view.Up.y, view.Up.z);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    auto drawWorld = [&] {
        glTranslated(-m_CamPos[0], -m_CamPos[1], -m_CamPos[2]);
        // Given before the spin rotation, so the light stays fixed in the world while the mesh
        // turns beneath it.
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        // The angle depends on frames drawn, not on time: at speed 2, frame 45 stands at 90
        // degrees and a full turn takes 180 frames. A slow machine therefore spins the mesh more
        // slowly.
        glRotated(static_cast<double>(m_nFrame) * m_SpinSpeed, 0.0, 0.0, 1.0);
        glDrawMesh(*m_pMesh);
    };
    if (m_RenderMode == 0)
        drawWorld();
    else if (m_RenderMode == 1)
    {
        // Two passes through colour masks: a clear under a mask leaves the
        // other channels alone, so the red eye survives the cyan pass
        // without an accumulation buffer.
        for (int pass = 0; pass < 2; ++pass)
        {
            glPushMatrix();
            if (pass == 0)
                glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
            else
                glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
            // The depth buffer must be cleared for the second pass too, or the depths left by the
            // first would hide parts of it.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // The two eyes differ by 1 degree in all, half to each side about the view's up axis.
            glRotated(pass == 0 ? 0.5 : -0.5, view.Up.x, view.Up.y, view.Up.z);
            drawWorld();
            glPopMatrix();
        }
        // Without this the next frame's clear would still be masked and leave old red in the
        // picture.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    frame->Canvas()->SwapBuffers();
    ++m_nFrame;
    m_bDrawing = false;
    return glCheckError("CMorvaneDlg::glDrawScene");
}
