// The renderer window's drawing: the scene's OpenGL state, one frame with
// its overlays and HUD, the HUD's glyphs from the toolkit's font, and the
// frame's pixels for captures and video.
#include "CTessaronScenePainter.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <wx/dcmemory.h>
#include <wx/glcanvas.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "CHfTool_dlg.h"
#include "CTessaronFrame.h"
#include "CTessaronWnd.h"
#include "CtMesh.h"
#include "CtRoamPatch.h"
#include "CtTextureMap.h"
#include "GlCheck.h"
#include "TessaronRules.h"
#include "sdk/CqPointList.h"
#include "sdk/qelSDK.h"

namespace
{
// Milliseconds from a clock that never steps back, so the difference of two readings stays valid
// when the system time is changed. The value is no time of day.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// The sky is given the address of this painter's own camera and the HUD the painter itself, so
// both work on the state that the frames use.
CTessaronScenePainter::CTessaronScenePainter(CTessaronWnd& wnd) : m_Wnd(wnd), m_Skybox(&m_Camera), m_Hud(this)
{
    // Nothing is drawn until the first show: the landscape is the root that
    // objects created by scripts hang below.
    m_Camera.UpdateOrientation();
    m_Landscape.SetWindow(&wnd);
}

bool CTessaronScenePainter::IsShown() const
{
    return m_Wnd.IsShown();
}

bool CTessaronScenePainter::LightingEnabled() const
{
    return m_Wnd.m_Config.LightingEnabled;
}

// There is no cursor object before InitLandscape and after FreeScene; the call then does nothing.
// While the configuration shows the cursor, DrawScene sets the same flag again from the mouse
// mode, so a value set here lasts only until the next frame.
void CTessaronScenePainter::SetCursorObjectShown(bool shown)
{
    if (m_pCursor)
        m_pCursor->Visible = shown;
}

// Makes the next frame count as the first of a show: DrawScene logs its steps again and restarts
// the rate meter, the empty text forces a new HUD text, and the work tied to the fifth frame runs
// once more.
void CTessaronScenePainter::RestartFrames()
{
    m_Frames = 0;
    m_FirstFrame = true;
    m_HudText.clear();
}

// Needs a current OpenGL context. The flag is cleared first, so each way out before the end leaves
// multitexturing off.
void CTessaronScenePainter::LookUpMultiTexture(const char* extensions)
{
    m_MultiTexture = false;
    if (!tessaron::HasExtension(extensions, "GL_ARB_multitexture") ||
        !tessaron::HasExtension(extensions, "GL_EXT_texture_env_combine"))
        return;
    // One unit is assumed beforehand, so a query that writes nothing leaves multitexturing off
    // below.
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    static const char* const names[6] = {"glMultiTexCoord1fARB", "glMultiTexCoord2fARB", "glMultiTexCoord3fARB",
                                         "glMultiTexCoord4fARB", "glActiveTextureARB",   "glClientActiveTextureARB"};
    bool found = true;
    for (int i = 0; i < 6; ++i)
    {
        // GLX may return a pointer even for a function the driver does not support. A pointer
        // alone proves nothing, which is why the extension names are tested before this loop.
        m_MultiTexProcs[i] = reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(names[i])));
        found = found && m_MultiTexProcs[i];
    }
    if (units > 1 && found)
    {
        m_MultiTexture = true;
        qelWriteToLog("Multitexturing enabled (" + std::to_string(units) + " units)");
    }
}

// Frees the landscape, then the sky, then the HUD. Size and scale are noted before the data goes,
// because InitLandscape compares them with the next landscape to decide whether the camera may
// stay where it was.
void CTessaronScenePainter::FreeScene()
{
    m_LastW = m_Landscape.GetMapWidth();
    m_LastH = m_Landscape.GetMapHeight();
    m_LastScale = m_Landscape.GetHorizScale();

    qelWriteToLog("CTessaronWnd::HideWnd - calling FreeLandscape");
    m_Wnd.DebugBox("CTessaronWnd::HideWnd - freeing landscape");
    m_Landscape.FreeData();
    // The cursor object was added below the landscape, so the pointer must not outlive the
    // landscape's data. With null, DrawScene and SetCursorObjectShown pass over it.
    m_pCursor = nullptr;
    qelWriteToLog("CTessaronWnd::HideWnd - calling FreeSkybox");
    m_Wnd.DebugBox("CTessaronWnd::HideWnd - freeing skybox");
    m_Skybox.FreeTextures();
    qelWriteToLog("CTessaronWnd::HideWnd - calling FreeHud");
    m_Wnd.DebugBox("CTessaronWnd::HideWnd - freeing HUD");
    m_Hud.FreeHUD();
}

// Draws a new frame and copies it out, bottom row first as OpenGL delivers it. The stride counts
// pixels, not bytes, and must be at least the viewport's width; the buffer needs stride * height *
// 3 bytes. With a stride of 804 and a viewport 801 wide, row 2 starts at byte 4824, takes 2403
// bytes and leaves its last 9 black.
bool CTessaronScenePainter::ReadFramePixels(uint8_t* pixels, int stride)
{
    if (!pixels || !DrawScene() || !m_Wnd.MakeCurrent())
        return false;
    // The columns beyond the viewport are not the frame's: they are filled
    // black and only the viewport's own columns are read, packed tightly,
    // each row into its place in the wider map.
    std::memset(pixels, 0, static_cast<size_t>(stride) * m_ViewH * 3);
    std::vector<uint8_t> row(static_cast<size_t>(m_ViewW) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    for (int y = 0; y < m_ViewH; ++y)
    {
        glReadPixels(0, y, m_ViewW, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
        std::memcpy(pixels + static_cast<size_t>(y) * stride * 3, row.data(), row.size());
    }
    return glCheckError("CTessaronWnd::ScreenCap2 (OpenGL)");
}

// Draws in a fixed order: sky, terrain, markers and paths, selection, tool, HUD, then the swap.
// False means that the frame was refused or abandoned. A part that fails later only asks for a
// stop: the frame is still finished and the result is true.
bool CTessaronScenePainter::DrawScene()
{
    const CTessaronInputTool& input = m_Wnd.m_Input;
    // The test of m_Drawing refuses a nested call while a frame is in progress, for example one
    // caused by an error report.
    if (!m_Wnd.m_Ready || !m_Landscape.IsInitialised() || m_Drawing || !m_Wnd.m_Shown || m_Wnd.m_Stopping || !m_Wnd.m_pFrame ||
        !m_Wnd.m_pFrame->HasContext())
        return false;
    // Copied now because m_FirstFrame is cleared before the end of the function; the last steps of
    // the first frame are logged too.
    const bool logSteps = m_FirstFrame;
    const auto step = [logSteps](const char* text) {
        if (logSteps)
            qelWriteToLog(text);
    };
    step("CTessaronWnd::DrawScene");
    const int64_t t0 = NowMs();
    if (!m_Wnd.m_Pause.BeginFrame())
        return false;
    // From here on each early return has to go through abandon. Otherwise m_Drawing would stay set
    // and the guard above would refuse all later frames.
    m_Drawing = true;
    const auto abandon = [this] {
        m_Wnd.m_Pause.EndFrame();
        m_Drawing = false;
        return false;
    };
    if (!m_Wnd.MakeCurrent() || !glCheckError("CTessaronWnd::DrawScene (OpenGL; start of frame)"))
        return abandon();

    step("CTessaronWnd::DrawScene - clearing buffers");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a camera or a sky no frame can be drawn: the window closes.
    const auto closeAfter = [&](const char* call) {
        std::string error = "CTessaronWnd::DrawScene error:\r\n - call to ";
        qelReportError(error.append(call).append(" failed"));
        // The frame is closed before the window is hidden, so HideWnd does not run inside a frame
        // that still counts as being drawn.
        abandon();
        m_Wnd.HideWnd();
        return false;
    };
    step("CTessaronWnd::DrawScene - initialising camera");
    if (!m_Camera.InitCamera())
        return closeAfter("CtCamera::InitCamera");
    step("CTessaronWnd::DrawScene - rendering skybox");
    if (!m_Skybox.RenderObject())
        return closeAfter("CtSkybox::RenderObject");

    // The cursor object spins and stands on the ground under the pointer;
    // it shows while the mouse is not a tool.
    if (m_pCursor && m_Wnd.m_Config.CursorShown)
    {
        // A tenth of a radian per frame, not per unit of time: a full turn takes about 63 frames,
        // so the spin follows the frame rate.
        m_pCursor->Rotation.RotateZ(0.1);
        m_pCursor->Position = {input.CursorPos()[0], input.CursorPos()[1], input.CursorPos()[2]};
        m_pCursor->Visible = input.GetMouseMode() == 0 || input.GetMouseMode() == 1;
    }

    step("CTessaronWnd::DrawScene - initialising terrain lighting");
    // Keeps the lighting and enable state set for the terrain away from the paths, the selection
    // and the HUD. The matching pop stands after the teleport markers, and an early return in
    // between needs its own.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
    if (m_Wnd.m_Config.LightingEnabled)
    {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glShadeModel(GL_SMOOTH);
        // The fourth component of 1 makes this a point light at a place, not a direction. It is
        // set anew each frame, 10 units above the camera, and so travels with it. OpenGL
        // transforms the position by the modelview matrix in force at this call.
        const GLfloat position[4] = {static_cast<GLfloat>(m_Camera.Position.x), static_cast<GLfloat>(m_Camera.Position.y),
                                     static_cast<GLfloat>(m_Camera.Position.z + 10.0), 1.0f};
        const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const GLfloat light[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, light);
        glLightfv(GL_LIGHT0, GL_SPECULAR, light);
        if (!glCheckError("CTessaronWnd::DrawScene (OpenGL; follows lighting)"))
        {
            // Balances the push above; without it each frame abandoned here would leave an entry
            // on the attribute stack.
            glPopAttrib();
            return abandon();
        }
    }
    step("CTessaronWnd::DrawScene - rendering terrain");
    // Runs on frames 0, 5, 10 and so on, so the highlighted patches may trail the pointer by up to
    // four frames.
    if (m_Frames % 5 == 0)
        UpdatePatchHighlight();
    if (!m_Landscape.RenderObject())
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - call to CtLandscape::RenderObject failed");
        // The frame goes on. The request is looked at near the end of the function, where it leads
        // to the pause indicators being updated.
        m_Wnd.m_Pause.RequestStop();
    }
    if (m_Wnd.m_Config.ShowPathsAndPresets && m_Wnd.m_hTeleportList && qlist_nItems(m_Wnd.m_hTeleportList) > 0)
    {
        step("CTessaronWnd::DrawScene - rendering camera pos list");
        RenderTeleportMarkers();
    }
    glPopAttrib();
    // The paths are left out while one is being played, since the camera then moves along it.
    if (m_Wnd.m_Config.ShowPathsAndPresets && m_Wnd.m_hPathList && qlist_nItems(m_Wnd.m_hPathList) > 0 && !m_Wnd.m_PathPlaying)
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
            m_Wnd.m_Pause.RequestStop();
        }
    }

    step("CTessaronWnd::DrawScene - rendering mouse tool");
    // The height-field tool draws its own shape in mode 2. The two brush modes share a sphere of
    // the brush's radius, drawn only while there is ground under the pointer.
    if (input.GetMouseMode() == 2 && input.HfTool())
        input.HfTool()->RenderTool();
    else if ((input.GetMouseMode() == 3 || input.GetMouseMode() == 4) && input.IsCursorValid() && input.HfTool())
        input.HfTool()->RenderSphere(input.CursorPos()[0], input.CursorPos()[1], static_cast<float>(input.BrushRadius()));

    step("CTessaronWnd::DrawScene - updating HUD");
    const float rate = FrameRate();
    // Below 5 frames per second the text is rebuilt with each frame; above that HudTextDue spaces
    // the rebuilds out. An empty text, as RestartFrames leaves it, is always rebuilt.
    if (rate < 5.0f || tessaron::HudTextDue(rate, m_Frames) || m_HudText.empty())
        PrepareHudText();
    if (!m_Hud.RenderObject())
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - call to CtHUD::RenderObject failed");
        m_Wnd.m_Pause.RequestStop();
    }
    if (!glCheckError("Tessaron::DrawScene (OpenGL - follows HUD)"))
        m_Wnd.m_Pause.RequestStop();

    // The pixels must be read before the swap, because the content of the back buffer is undefined
    // after it. The frame is handed on to the video only after the swap.
    if (m_Wnd.m_VideoRecording)
        ReadVideoFrame();
    step("CTessaronWnd::DrawScene - swapping buffers");
    glFlush();
    m_Wnd.m_pFrame->Canvas()->SwapBuffers();
    if (!glCheckError("Tessaron::DrawScene (OpenGL - follows SwapBuffers)"))
        m_Wnd.m_Pause.RequestStop();
    if (m_Wnd.m_VideoRecording)
    {
        step("CTessaronWnd::DrawScene - handling vidcap");
        m_Wnd.AddVideoFrame();
    }

    const int64_t now = NowMs();
    // The first frame only sets the meter's starting point, so the time spent before it does not
    // pull the measured rate down.
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        m_Meter.Restart(now);
    }
    else
        m_Meter.FrameDrawn(now);

    // The count is compared before it is raised, so this runs at the end of the fifth frame and
    // not again until RestartFrames sets the count back to 0.
    if (m_Frames++ == 4)
    {
        m_Wnd.m_pFrame->SetTitle("Tessaron");
        m_Wnd.m_Input.StartStoredMode();
        m_Wnd.m_pFrame->Canvas()->SetFocus();
        m_Wnd.m_pFrame->Raise();
    }
    if (!glCheckError("Tessaron::DrawScene (OpenGL - end of function)"))
        m_Wnd.m_Pause.RequestStop();

    // A failed frame pauses the renderer instead of repeating the failure.
    const bool stopped = m_Wnd.m_Pause.StopRequests() > 0;
    m_Wnd.m_Pause.EndFrame();
    // Covers the whole frame with the buffer swap. The HUD text was prepared earlier in the frame,
    // so it shows the duration of a frame before it.
    m_FrameMs = static_cast<int>(NowMs() - t0);
    m_Drawing = false;
    // Done only after the frame is closed and m_Drawing is cleared, so a repaint set off by the
    // indicators is not taken for a nested one.
    if (stopped)
        m_Wnd.UpdatePauseIndicators();
    step("CTessaronWnd::DrawScene - done!");
    return true;
}

// Collects the values from the camera, the landscape, the input and the texture map, has them
// formatted and hands the text to the HUD. It changes the OpenGL error state at most, so its
// result reports only such errors.
bool CTessaronScenePainter::PrepareHudText()
{
    const CTessaronInputTool& input = m_Wnd.m_Input;
    tessaron::HudValues v;
    v.X = m_Camera.Position.x;
    v.Y = m_Camera.Position.y;
    v.Z = m_Camera.Position.z;
    v.Speed = input.DisplayedSpeed();
    v.VertFactor = m_Landscape.GetVertScale();
    float ground = 0.0f;
    // The bounds are tested first, so the altitude is only asked for inside the map. On a map 1024
    // wide, x = 1023.9 still has ground and x = 1024 has none; Ground is then 0 unless the lookup
    // wrote a value.
    v.HasGround = v.X >= 0.0 && v.Y >= 0.0 && v.X < m_Landscape.GetMapWidth() && v.Y < m_Landscape.GetMapHeight() &&
                  m_Landscape.GetAltitudeInterp(v.X, v.Y, ground);
    v.Ground = ground;
    v.Walk = input.IsWalking();
    v.Turbo = input.IsTurbo();
    v.FrameRate = FrameRate();
    v.FrameMs = m_FrameMs;
    CtTextureMap& tx = m_Landscape.Heightfield().TextureMap();
    v.TexUsed = tx.GetUsedVram();
    v.TexTotal = tx.TotalVram;
    v.TexBias = tx.LodBias;
    v.TexBiasAuto = tx.LodAutoBiasEnabled;
    v.Triangles = static_cast<int>(m_Landscape.TrianglesDrawn);
    v.TriangleTarget = static_cast<int>(m_Landscape.TriangleTarget);
    v.FrameVariance = m_Landscape.FrameVariance;
    v.FarDistance = m_Wnd.m_Config.FarDistance;
    v.HorizScale = m_Landscape.GetHorizScale();
    v.CursorValid = input.GetMouseMode() >= 2 && input.IsCursorValid();
    v.CursorX = input.CursorPos()[0];
    v.CursorY = input.CursorPos()[1];
    v.CursorZ = input.CursorPos()[2];
    m_HudText = tessaron::HudText(v);
    if (m_Wnd.m_VideoRecording)
        m_HudText += "\nAVI frame: " + std::to_string(m_Wnd.m_VideoFrames);
    m_Hud.SetText(m_HudText);
    return glCheckError("Tessaron::PrepareHudText (OpenGL)");
}

// Compiles one display list for each character code from 32 to 127, so the caller must have 96
// lists reserved from listBase on and a current context. The letter A, code 65, goes into listBase
// + 33.
bool CTessaronScenePainter::BuildGlyphLists(unsigned listBase)
{
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // A memory device context needs a bitmap selected before it can measure text; one pixel is
    // enough for that.
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    for (int code = 32; code < 128; ++code)
    {
        const wxString glyph(static_cast<char>(code));
        wxCoord w = 0, h = 0, descent = 0;
        dc.GetTextExtent(glyph, &w, &h, &descent);
        // A glyph without extent still gets a bitmap of one pixel, as a bitmap of size 0 cannot be
        // created.
        const int width = w < 1 ? 1 : w, height = h < 1 ? 1 : h;
        wxBitmap bitmap(width, height, 24);
        {
            // The inner block ends this device context before the bitmap is converted; until then
            // the bitmap is still selected into it.
            wxMemoryDC draw(bitmap);
            draw.SetBackground(*wxBLACK_BRUSH);
            draw.Clear();
            draw.SetFont(font);
            draw.SetTextForeground(*wxWHITE);
            draw.DrawText(glyph, 0, 0);
        }
        const wxImage image = bitmap.ConvertToImage();
        // Whole bytes per row, rounded up: a glyph 9 pixels wide takes 2 bytes.
        const int rowBytes = (width + 7) / 8;
        // One bit per pixel, all clear at first. The text is white on black, so the green channel
        // alone tells how far a pixel is covered. In a glyph 9 wide and 12 high, the pixel x = 8,
        // y = 0 lands in row 11, byte 11 * 2 + 1 = 23, with the bit 0x80.
        std::vector<GLubyte> bits(static_cast<size_t>(rowBytes) * height, 0);
        // OpenGL bitmaps run bottom-up, most significant bit first.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (image.GetGreen(x, y) > 96)
                    bits[static_cast<size_t>(height - 1 - y) * rowBytes + x / 8] |= static_cast<GLubyte>(0x80 >> (x % 8));
        glNewList(listBase + static_cast<unsigned>(code - 32), GL_COMPILE);
        // The rows are packed to single bytes, while OpenGL expects a multiple of 4 by default and
        // would read them skewed. This call takes effect at once and is not stored in the list.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The list keeps its own copy of the bits, so the vector may go at the end of the loop
        // body. The descent as origin puts the baseline on the raster position. The advance is the
        // measured width, not the raised one, so a glyph without width does not move the text on.
        glBitmap(width, height, 0.0f, static_cast<GLfloat>(descent), static_cast<GLfloat>(w), 0.0f, bits.data());
        glEndList();
    }
    return true;
}

// Uses the same font as BuildGlyphLists, so the size matches the glyphs drawn from the lists; a
// change of font has to be made in both. Without a running wxWidgets application the size stays 0
// by 0.
void CTessaronScenePainter::MeasureText(const std::string& text, int& width, int& height)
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

// Sets the state that lasts for the whole context. The viewport comes first, and a window that is
// not shown makes the whole call fail.
bool CTessaronScenePainter::glInit()
{
    if (!glResize())
        return false;
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Keeps normals at unit length under uniformly scaled modelview matrices; otherwise the
    // lighting would change with an object's scale.
    glEnable(GL_RESCALE_NORMAL);
    return glCheckError("CTessaronWnd::glInit (OpenGL)");
}

// Takes the viewport's size from the canvas and rebuilds the projection. A window that is not
// shown counts as a failure, while one that is stopping counts as success with nothing done.
bool CTessaronScenePainter::glResize()
{
    if (!m_Wnd.m_Shown)
    {
        qelWriteToLog("CTessaronWnd::glResize warning:\r\n - window is not shown; aborting");
        return false;
    }
    if (m_Wnd.m_Stopping)
        return true;
    // The canvas sits below the toolbar, so its client area is the viewport.
    const wxSize size = m_Wnd.m_pFrame->Canvas()->GetClientSize();
    // At least one pixel each way: a height of 0 would end in a division by zero when
    // glInitViewport forms the aspect ratio.
    m_ViewW = size.GetWidth() < 1 ? 1 : size.GetWidth();
    m_ViewH = size.GetHeight() < 1 ? 1 : size.GetHeight();
    if (!glInitViewport())
        return qelReportFailure("CTessaronWnd::glResize", "call to glInitViewport failed");
    return true;
}

bool CTessaronScenePainter::glInitViewport()
{
    if (m_Wnd.m_Stopping)
        return true;
    glViewport(0, 0, m_ViewW, m_ViewH);
    // The corrected angle is written back to the camera, so later readers see the value that the
    // projection really uses.
    m_Camera.ViewportAngle = tessaron::SaneViewportAngle(m_Camera.ViewportAngle);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Zoom narrows the field of view: an angle of 60 degrees at zoom 2 gives 30. The far plane
    // lies at twice the configured distance, so 1000 gives 2000.
    gluPerspective(m_Camera.ViewportAngle / m_Camera.Zoom, static_cast<double>(m_ViewW) / m_ViewH, 0.1,
                   2.0 * m_Wnd.m_Config.FarDistance);
    // Leaves the modelview matrix selected, so that matrix calls made afterwards do not alter the
    // projection.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return glCheckError("CTessaronWnd::glInitViewport (OpenGL)");
}

// Builds the landscape first, because the camera's start, the selected area and the cursor's scale
// are all taken from its size and scale.
bool CTessaronScenePainter::InitLandscape(uint32_t flags)
{
    qelWriteToLog("CTessaronWnd::InitLandscape");
    if (!m_Landscape.InitLandscape(m_Wnd.m_hHF, m_Wnd.m_hWM, m_Wnd.m_hTX, &m_Camera, flags))
        return false;
    qelWriteToLog("CTessaronWnd::InitLandscape - getting size");
    const int w = m_Landscape.GetMapWidth(), h = m_Landscape.GetMapHeight();
    // A landscape with the size and scale noted by FreeScene keeps the camera, so hiding and
    // showing the same map does not lose the view. A different one starts at the middle of the
    // edge y = 0, 100 units above the ground: a width of 1024 gives x = 512.
    if (w != m_LastW || h != m_LastH || m_Landscape.GetHorizScale() != m_LastScale)
    {
        qelWriteToLog("CTessaronWnd::InitLandscape - getting HF height at start point");
        float start = 0.0f; // scaled already
        m_Landscape.GetAltitude(w / 2, 0, start);
        qelWriteToLog("CTessaronWnd::InitLandscape - initialising camera positions");
        m_Camera.Azimuth = 0.0;
        m_Camera.Elevation = -0.5235988;
        m_Camera.Position = {w / 2.0, 0.0, start + 100.0};
        m_Camera.UpdateOrientation();
    }
    qelWriteToLog("CTessaronWnd::InitLandscape - getting selected area");
    ReadSelectedArea();
    qelWriteToLog("CTessaronWnd::InitLandscape - loading cursor mesh");
    qelWriteToLog("Loading cursor mesh from '" + m_Wnd.m_Config.CursorMeshFile + "'");
    // A cursor file that cannot be read switches the cursor off.
    auto* cursor = new CtMesh;
    // The object is created and added even if no mesh was loaded; it is then merely invisible.
    // Switching CursorShown off also keeps DrawScene from making it visible again.
    if (m_Wnd.m_Config.CursorMeshFile.empty())
    {
        qelWriteToLog(" - aborted; no mesh filename given");
        m_Wnd.m_Config.CursorShown = false;
    }
    else if (std::error_code missing; !std::filesystem::is_regular_file(m_Wnd.m_Config.CursorMeshFile, missing) ||
             !cursor->LoadMesh(m_Wnd.m_Config.CursorMeshFile.c_str()))
    {
        // A missing file is only logged: the default names a mesh that an
        // installation need not have.
        qelWriteToLog(" - aborted; file not found");
        m_Wnd.m_Config.CursorShown = false;
    }
    else
        qelWriteToLog(" - Success! (nVerts = " + std::to_string(cursor->nVerts()) + ")");
    // The configured size is divided by the horizontal scale, because the scene measures in
    // height-field pixels: 10 at a scale of 5 gives 2. A scale of 0 or less counts as 1, which
    // avoids the division by zero.
    const double hs = m_Landscape.GetHorizScale() > 0 ? m_Landscape.GetHorizScale() : 1.0;
    for (int i = 0; i < 3; ++i)
        cursor->Scale[i] = static_cast<float>(m_Wnd.m_Config.CursorScale[i] / hs);
    cursor->Visible = m_Wnd.m_Config.CursorShown;
    m_Landscape.AddChild(cursor);
    m_pCursor = cursor;
    if (!glCheckError("CTessaronWnd::InitLandscape (OpenGL)"))
        return false;
    qelWriteToLog("CTessaronWnd::InitLandscape - done!");
    return true;
}

// Sets the clear colour, the fog and the sky's visibility together, since this state stays in the
// context between frames; a change of render mode or of these settings shows only after another
// call. Wireframe takes precedence over fog.
bool CTessaronScenePainter::InitAtmosphere()
{
    if (m_Landscape.GetRenderMode() == tessaron::RENDER_WIREFRAME)
    {
        glDisable(GL_FOG);
        m_Skybox.Visible = false;
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
    else if (m_Wnd.m_Config.FogEnabled)
    {
        m_Skybox.Visible = m_Wnd.m_Config.SkyboxShown;
        glClearColor(m_Wnd.m_Config.SkyColour[0] / 255.0f, m_Wnd.m_Config.SkyColour[1] / 255.0f, m_Wnd.m_Config.SkyColour[2] / 255.0f,
                     1.0f);
        const GLfloat fog[4] = {m_Wnd.m_Config.FogColour[0] / 255.0f, m_Wnd.m_Config.FogColour[1] / 255.0f,
                                m_Wnd.m_Config.FogColour[2] / 255.0f, 1.0f};
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogfv(GL_FOG_COLOR, fog);
        glFogf(GL_FOG_DENSITY, 0.9f);
        glHint(GL_FOG_HINT, GL_DONT_CARE);
        // The limits are fractions of the far distance: a start factor of 0.5 and a distance of
        // 2000 let the fog begin at 1000.
        glFogf(GL_FOG_START, m_Wnd.m_Config.FogStartFactor * m_Wnd.m_Config.FarDistance);
        glFogf(GL_FOG_END, m_Wnd.m_Config.FogEndFactor * m_Wnd.m_Config.FarDistance);
        glEnable(GL_FOG);
    }
    else
    {
        // Without fog the sky comes back too: a wireframe view before must
        // not leave it black.
        m_Skybox.Visible = m_Wnd.m_Config.SkyboxShown;
        glClearColor(m_Wnd.m_Config.SkyColour[0] / 255.0f, m_Wnd.m_Config.SkyColour[1] / 255.0f, m_Wnd.m_Config.SkyColour[2] / 255.0f,
                     1.0f);
        glDisable(GL_FOG);
    }
    return glCheckError("CTessaronWnd::InitAtmosphere (OpenGL)");
}

// The sky takes over the configured far distance before its textures are loaded. If loading fails,
// the result is false without a look at the OpenGL errors.
bool CTessaronScenePainter::InitSkybox()
{
    m_Skybox.FarDistance = m_Wnd.m_Config.FarDistance;
    return m_Skybox.LoadTextures() && glCheckError("CTessaronWnd::InitSkybox (OpenGL)");
}

// Forces full rendering of the patch under the pointer and its neighbours while the height-field
// tool is in use. When the conditions do not hold, the same loop clears the flag again, so it must
// also run outside mode 2.
void CTessaronScenePainter::UpdatePatchHighlight()
{
    const CTessaronInputTool& input = m_Wnd.m_Input;
    const int size = m_Landscape.PatchSize;
    // The size is a divisor below.
    if (size <= 0)
        return;
    const int mode = m_Landscape.GetRenderMode();
    const bool applies = m_Landscape.BruteForcePatchRenderingForEditor && input.GetMouseMode() == 2 &&
                         (mode == tessaron::RENDER_POLYGON || mode == tessaron::RENDER_WIREFRAME) && input.IsCursorValid();
    // With patches of 32 pixels, a cursor at (70, 100) lies in column 2, row 3, and columns 1 to 3
    // and rows 2 to 4 are marked. The invalid position -1 would be cut to patch 0, which is why
    // the condition above also asks for a valid cursor.
    const int cx = static_cast<int>(input.CursorPos()[0] / static_cast<float>(size));
    const int cy = static_cast<int>(input.CursorPos()[1] / static_cast<float>(size));
    CtHeightfield& hf = m_Landscape.Heightfield();
    for (int row = 0; row < hf.PatchRows(); ++row)
        for (int column = 0; column < hf.PatchColumns(); ++column)
        {
            // Patches that are not visible are passed over and keep their flag until a later pass
            // finds them visible.
            CtRoamPatch* patch = hf.GetPatch(column, row);
            if (!patch || !patch->IsVisible())
                continue;
            patch->SetBruteForce(applies && std::abs(column - cx) <= 1 && std::abs(row - cy) <= 1);
        }
}

// Converts the selection from the active map's pixels to those of the height field, as the two may
// differ in size. The flag is cleared first, so each early return means that there is no
// selection.
void CTessaronScenePainter::ReadSelectedArea()
{
    m_SelFlag = false;
    // The host's view may not offer a selection (no view in batch runs).
    if (!qfunc_GetFunc("view.GetSelectedArea") || !qfunc_GetFunc("view.GetActiveMap"))
        return;
    qelRect rect;
    if (!qview_GetSelectedArea(nullptr, &rect))
        return;
    qelVar active = qview_GetActiveMap();
    const int w = active ? qmap_GetWidth(active) : 0, h = active ? qmap_GetHeight(active) : 0;
    if (w == 0 || h == 0)
        return;
    const float sx = static_cast<float>(m_Landscape.GetMapWidth()) / static_cast<float>(w);
    const float sy = static_cast<float>(m_Landscape.GetMapHeight()) / static_cast<float>(h);
    // The edges are inclusive, and top is the larger y. One is added before scaling and taken off
    // afterwards, so that the last pixel is covered in full: with a factor of 2, left 10 and right
    // 19 become 20 and 39, and likewise bottom 10 and top 19.
    m_SelRect[0] = static_cast<int>(static_cast<float>(rect.left) * sx);
    m_SelRect[2] = static_cast<int>(static_cast<float>(rect.right + 1) * sx) - 1;
    m_SelRect[1] = static_cast<int>(static_cast<float>(rect.top + 1) * sy) - 1;
    m_SelRect[3] = static_cast<int>(static_cast<float>(rect.bottom) * sy);
    m_SelFlag = true;
}

// Builds one marker object for this call and draws it again at each point, changing only its
// position and rotation.
void CTessaronScenePainter::RenderTeleportMarkers()
{
    CqPointList points;
    if (!m_Wnd.m_hTeleportList || qlist_nItems(m_Wnd.m_hTeleportList) == 0 || m_Wnd.m_hTeleportList == m_Wnd.m_BadTeleportList)
        return;
    // A stored list that is no point list would fail again every frame and
    // at every repaint: it is reported once and the frames go on without
    // the markers.
    if (!points.Attach(m_Wnd.m_hTeleportList))
    {
        qelReportError("CTessaronWnd::DrawScene error:\r\n - cannot get teleport point list");
        m_Wnd.m_BadTeleportList = m_Wnd.m_hTeleportList;
        return;
    }
    if (points.nPoints() == 0)
        return;
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_CULL_FACE);
    CtObject marker;
    CtMaterial* material = nullptr;
    if (marker.NewMaterial("Test", &material) >= 0 && material)
        material->LightingMode = 1;
    struct Ring
    {
        float Radius, Z;
    };
    // Three pairs stacked at heights 0, 0.75 and 1.5, wider towards the top. Each pair has a
    // positive radius and a negative one of slightly smaller size, so the two surfaces never
    // coincide.
    static const Ring rings[6] = {{0.5f, 0.0f}, {-0.499f, 0.0f}, {0.75f, 0.75f},
                                  {-0.749f, 0.75f}, {1.0f, 1.5f}, {-0.99f, 1.5f}};
    for (const Ring& ring : rings)
    {
        auto* cylinder = new CtCylinder;
        if (!marker.AddChild(cylinder))
        {
            // A cylinder that was refused still belongs to this loop; one that was accepted is
            // left to the marker.
            delete cylinder;
            continue;
        }
        cylinder->InitCylinder(ring.Radius, 0.5f, 64);
        cylinder->Position.z = ring.Z;
    }
    const double toRad = 3.14159265 / 180.0;
    for (int i = 0; i < points.nPoints(); ++i)
    {
        double xyz[3] = {}, ypr[3] = {};
        if (!points.GetPointXYZ(i, xyz))
            continue;
        // The angles are in degrees and start at zero, so a point that yields none is drawn
        // without a turn of its own.
        points.GetPointYPR(i, ypr);
        marker.Position = {xyz[0], xyz[1], xyz[2]};
        // The start matrix is itself a quarter turn about the x axis. The second angle is then
        // applied about x and the first, negated, about z; rotations do not commute, so this order
        // has to stay.
        tessaron::Mat3d r;
        r.m[0][0] = 1;
        r.m[0][1] = 0;
        r.m[0][2] = 0;
        r.m[1][0] = 0;
        r.m[1][1] = 0;
        r.m[1][2] = 1;
        r.m[2][0] = 0;
        r.m[2][1] = -1;
        r.m[2][2] = 0;
        r.RotateX(ypr[1] * toRad);
        r.RotateZ(-ypr[0] * toRad);
        marker.Rotation = r;
        marker.RenderObject();
    }
    glPopAttrib();
}

void CTessaronScenePainter::RenderCameraPaths()
{
    CqList paths;
    if (!m_Wnd.m_hPathList || !paths.Attach(m_Wnd.m_hPathList) || paths.nItems() == 0)
        return;
    // The lines are hidden by terrain in front of them but write no depth themselves, so they hide
    // nothing drawn after them. The pop below restores the depth mask.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    const auto frame = static_cast<uint32_t>(m_Frames & 0xffffffffu);
    for (int i = 0; i < paths.nItems(); ++i)
    {
        CqPointList points;
        if (!points.Attach(paths.GetItemI(i)))
        {
            qelReportError("CTessaronWnd::DrawScene error:\r\n - cannot get path list");
            m_Wnd.m_Pause.RequestStop();
            // Leaves the loop only, so the attributes are still popped. The test stands before
            // glBegin, and no primitive is left open.
            break;
        }
        float rgb[3];
        tessaron::PathColour(i, rgb);
        // Sum of the hold values of the points already drawn, which gives each point its place in
        // the pulse: holds of 10, 20 and 5 give 0, 10 and 30. A point that cannot be read adds
        // nothing.
        int before = 0;
        glBegin(GL_LINE_STRIP);
        for (int j = 0; j < points.nPoints(); ++j)
        {
            double xyz[3] = {};
            int32_t hold = 0;
            if (!points.GetPointXYZ(j, xyz))
                continue;
            points.GetPointParamI(j, &hold);
            glColor4f(rgb[0], rgb[1], rgb[2], tessaron::PathPulseAlpha(hold, before, frame));
            glVertex3d(xyz[0], xyz[1], xyz[2]);
            before += hold;
        }
        glEnd();
    }
    glPopAttrib();
}

// Draws the selection as a box with translucent walls and solid edges, between the lowest and
// highest altitude of the height field. No selection counts as success.
bool CTessaronScenePainter::RenderSelArea()
{
    if (!m_SelFlag)
        return true;
    float lo = 0.0f, hi = 0.0f;
    if (m_Wnd.m_hHF)
        (void)qmap_GetMinMaxAlt(m_Wnd.m_hHF, &lo, &hi); // unreadable: the box lies flat at 0
    const float hs = m_Wnd.m_hHF ? qmap_GetHorizScale(m_Wnd.m_hHF) : 1.0f;
    // Altitudes are brought to the scene's unit, the height-field pixel: 100 to 400 at a
    // horizontal scale of 10 gives 10 to 40. A scale that is not positive leaves them as they are.
    const double z0 = hs > 0.0f ? lo / hs : lo, z1 = hs > 0.0f ? hi / hs : hi;
    const double x1 = m_SelRect[0], y1 = m_SelRect[1], x2 = m_SelRect[2], y2 = m_SelRect[3];
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // The opacity swings between 0.1 and 0.3, one cycle in about 157 frames.
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<float>(0.2 + 0.1 * std::cos(0.04 * static_cast<double>(m_Frames))));
    // The corners go round the rectangle, so each wall spans one corner and the next; the
    // remainder by 4 closes the last wall back to corner 0.
    const double corners[4][2] = {{x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k)
    {
        const double* a = corners[k];
        const double* b = corners[(k + 1) % 4];
        glVertex3d(a[0], a[1], z0);
        glVertex3d(b[0], b[1], z0);
        glVertex3d(b[0], b[1], z1);
        glVertex3d(a[0], a[1], z1);
    }
    glEnd();
    // The edges are drawn opaque over the walls: four uprights first, then one loop each at the
    // bottom and the top.
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    for (const auto& c : corners)
    {
        glVertex3d(c[0], c[1], z0);
        glVertex3d(c[0], c[1], z1);
    }
    glEnd();
    for (const double z : {z0, z1})
    {
        glBegin(GL_LINE_LOOP);
        for (const auto& c : corners)
            glVertex3d(c[0], c[1], z);
        glEnd();
    }
    glPopAttrib();
    return glCheckError("Tessaron::RenderSelArea (OpenGL)");
}

// Called by DrawScene before the buffers are swapped. The frame must hold 3 bytes per pixel for
// the full video size; without one nothing is read.
void CTessaronScenePainter::ReadVideoFrame()
{
    auto* pixels = m_Wnd.m_hVideoFrame ? static_cast<uint8_t*>(qmap_GetDataPtr(m_Wnd.m_hVideoFrame)) : nullptr;
    if (!pixels)
        return;
    // The frame holds the viewport's columns; those beyond it (the width is
    // rounded up to 4, and the window may have shrunk since the start) are
    // black rather than whatever lies past the frame.
    const int columns = m_ViewW < m_Wnd.m_VideoW ? m_ViewW : m_Wnd.m_VideoW;
    // The smaller size counts in both directions, so a window that has grown cannot write past the
    // frame. A viewport 801 wide and a video 804 wide give 801 columns read and 3 left black.
    const int rows = m_ViewH < m_Wnd.m_VideoH ? m_ViewH : m_Wnd.m_VideoH;
    std::memset(pixels, 0, static_cast<size_t>(m_Wnd.m_VideoW) * m_Wnd.m_VideoH * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Makes OpenGL step by the video's full width from row to row, although fewer columns are
    // read: 804 pixels are 2412 bytes. Without it the rows of a narrower viewport would run
    // together and slant the picture.
    glPixelStorei(GL_PACK_ROW_LENGTH, m_Wnd.m_VideoW);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, columns, rows, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    // The setting stays with the context, so it is put back to 0, which means the width of the
    // read itself; otherwise later reads would step by the video's width.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}
