// The renderer window's input: typed characters, mouse buttons and wheel,
// the five mouse modes, the ground under the pointer and the edit records
// that wrap each brush stroke, with the backup, restore and undo commands.
#include "CTessaronWnd.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <wx/cursor.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdio>

#include "CHfTool_dlg.h"
#include "CtTextureMap.h"
#include "LiftBusy.h"
#include "TessaronBox.h"
#include "TessaronFrameAccess.h"
#include "TessaronInput.h"
#include "TessaronRules.h"
#include "sdk/qelSDK.h"

using tessaron::KeyAction;

namespace
{
// Runs through the "qs" engine. A caller wanting a result passes in a handle it created and must
// delete itself, as ApplyScriptBrush and IsBrushShown do.
bool RunScript(const std::string& script, qelVar rval = nullptr)
{
    return qscript_Execute("qs", script.c_str(), rval);
}

// The project's name of a map; empty when it has none.
std::string ProjectName(qelVar map)
{
    if (!map)
        return {};
    // This handle is owned here. The text is copied into the std::string before the handle is
    // deleted, so no pointer into it is used afterwards.
    qelVar text = qvar_Create(qVarID_string);
    std::string name;
    if (text && qmap_GetNameInProject(map, text))
        if (const char* s = qstr_GetText(text))
            name = s;
    if (text)
        (void)qvar_Delete(&text);
    return name;
}

// The false argument makes the comparison ignore case, so a map named "am-image" also matches
// "AM-image". An empty name, meaning no map, matches neither of the names used here.
bool SameTextNoCase(const std::string& a, const char* b)
{
    return wxString::FromUTF8(a).IsSameAs(wxString::FromUTF8(b), false);
}
} // namespace

void CTessaronWnd::OnPointer(int x, int y)
{
    m_Pointer[0] = x;
    m_Pointer[1] = y;
    m_PointerKnown = true;
}

// Prefers the last position reported to OnPointer, converted from canvas to screen coordinates.
// Before the first report, or without a canvas, it falls back to the system pointer.
void CTessaronWnd::GetMouseScreenPos(int& x, int& y) const
{
    wxPoint p = wxGetMousePosition();
    if (wxGLCanvas* canvas = TessaronCanvasOf(m_pFrame); canvas && m_PointerKnown)
        p = canvas->ClientToScreen(wxPoint(m_Pointer[0], m_Pointer[1]));
    x = p.x;
    y = p.y;
}

// --- keys ----------------------------------------------------------------------------------------

void CTessaronWnd::OnChar(int ch)
{
    if (!m_Shown)
        return;
    // One character can be bound to several actions, which run in turn. The shown state is tested
    // again before each, because an earlier action such as Hide can make the rest pointless.
    for (const KeyAction action : tessaron::ActionsForChar(Config.Keys, ch))
    {
        if (!m_Shown)
            return;
        switch (action)
        {
        case KeyAction::PauseToggle:
            if (!IsPaused())
                SetPause(true);
            else
                SetPause(false);
            // IsPaused is read again instead of assuming the toggle worked, since SetPause can
            // fail. Once really paused, the window falls back to mode 0, which ends a brush mode
            // or gives back the captured mouse.
            if (IsPaused() && m_MouseMode != 0)
                SetMouseMode(0);
            break;
        case KeyAction::ScreenCapture: ScreenCapUI(); break;
        // The toggle follows the visibility of the tool window, not m_MouseMode, so the key
        // reopens the tool after it was hidden some other way.
        case KeyAction::HfEditor: SetMouseMode(m_pHfTool && m_pHfTool->IsShown() ? 0 : 2); break;
        case KeyAction::MoveModeToggle:
            WalkMode = !WalkMode;
            UpdateMenu();
            break;
        case KeyAction::TexLodBiasDecr:
        case KeyAction::TexLodBiasIncr:
        {
            CtTextureMap& tx = Landscape.Heightfield().TextureMap();
            tx.LodBias += action == KeyAction::TexLodBiasIncr ? 1 : -1;
            tx.LodAutoBiasEnabled = false;
            break;
        }
        case KeyAction::TexLodBiasAuto:
        {
            CtTextureMap& tx = Landscape.Heightfield().TextureMap();
            tx.LodAutoBiasEnabled = true;
            // Going back to automatic drops a negative manual bias but keeps a positive one: -2
            // becomes 0, 3 stays 3.
            if (tx.LodBias < 0)
                tx.LodBias = 0;
            break;
        }
        case KeyAction::TurboToggle:
            Turbo = !Turbo;
            UpdateMenu();
            break;
        case KeyAction::Teleport: TeleportUI(); break;
        // These four keys reuse the command ids, so keys and commands share the same steps and
        // limits.
        case KeyAction::RoamTriIncr: OnCommand(32789); break;
        case KeyAction::RoamTriDecr: OnCommand(32790); break;
        case KeyAction::FogDistDecr: OnCommand(32788); break;
        case KeyAction::FogDistIncr: OnCommand(32787); break;
        case KeyAction::SkyboxRotLft: Skybox.RotationDeg += 5.0f; break;
        case KeyAction::SkyboxRotRgt: Skybox.RotationDeg -= 5.0f; break;
        case KeyAction::Hide: HideWnd(); break;
        case KeyAction::RenderModeToggle:
            SetRenderMode(tessaron::NextRenderMode(Landscape.GetRenderMode(), Landscape.TextureMapHandle() != nullptr));
            break;
        }
    }
}

// Copies the configured distance to landscape and sky together so that both end at the same range,
// then rebuilds the GL state that depends on it and stores the setting. The GL context must be
// current; the callers in OnCommand see to that.
void CTessaronWnd::ApplyFarDistance()
{
    Landscape.FarDistance = Config.FarDistance;
    Skybox.FarDistance = Config.FarDistance;
    InitAtmosphere();
    glInitViewport();
    int32_t value = Config.FarDistance;
    m_Settings.WriteValue("Terrain.FarDistance", qVarID_int, &value);
}

bool CTessaronWnd::SetRenderMode(int mode)
{
    if (mode == Landscape.GetRenderMode())
        return true;
    Landscape.SetRenderMode(mode);
    // While the window is hidden the mode is still stored in the landscape, but the atmosphere
    // set-up is skipped because it needs a current GL context.
    if (m_Shown && TessaronMakeCurrent(m_pFrame))
        InitAtmosphere();
    UpdatePatchHighlight();
    UpdateMenu();
    return true;
}

// --- mouse ---------------------------------------------------------------------------------------

void CTessaronWnd::SetCursorShown(bool shown)
{
    if (wxGLCanvas* canvas = TessaronCanvasOf(m_pFrame))
        canvas->SetCursor(shown ? wxCursor(wxCURSOR_ARROW) : wxCursor(wxCURSOR_BLANK));
}

// May be called again while the mouse is held: capture, focus and raising happen only the first
// time, but a request to centre moves the pointer on each call. It fails only when there is no
// canvas.
bool CTessaronWnd::CaptureMouse(bool centre)
{
    wxGLCanvas* canvas = TessaronCanvasOf(m_pFrame);
    if (!canvas)
        return false;
    if (!m_MouseCaptured)
    {
        // wxWidgets expects each capture to be matched by one release. Testing first keeps a
        // single capture for the single release in ReleaseMouse.
        if (!canvas->HasCapture())
            canvas->CaptureMouse();
        canvas->SetFocus();
        TessaronFrameOf(m_pFrame)->Raise();
    }
    if (centre)
    {
        const wxSize size = canvas->GetClientSize();
        canvas->WarpPointer(size.GetWidth() / 2, size.GetHeight() / 2);
    }
    m_MouseCaptured = true;
    return true;
}

bool CTessaronWnd::ReleaseMouse()
{
    if (!m_MouseCaptured)
        return true;
    m_MouseCaptured = false;
    // The system can take the capture away on its own, and wxWidgets objects to releasing one that
    // isn't held, so the canvas is asked even though the flag was set.
    if (wxGLCanvas* canvas = TessaronCanvasOf(m_pFrame); canvas && canvas->HasCapture())
        canvas->ReleaseMouse();
    return true;
}

void CTessaronWnd::OnMouseWheel(int delta)
{
    if (IsPaused() || !m_Shown)
        return;
    // In modes 0 and 1 the wheel zooms the camera. In the brush modes it falls through to change
    // the radius, and the active brush's window is then told the new value.
    if (m_MouseMode <= 1)
    {
        Camera.Zoom = tessaron::WheelZoom(Camera.Zoom, delta);
        Landscape.RetessCounter = 0;
        if (TessaronMakeCurrent(m_pFrame))
            glResize();
        return;
    }
    BrushRadius = tessaron::WheelRadius(BrushRadius, delta, BrushRadiusMin, BrushRadiusMax);
    if (m_MouseMode == 2 && m_pHfTool)
        m_pHfTool->OnMouseWheel();
    else if (m_MouseMode == 3)
        RunScript("UI.AttribBrush.SetRadius " + std::to_string(BrushRadius));
    else if (m_MouseMode == 4)
        RunScript("UI.TextureBrush.SetRadius " + std::to_string(BrushRadius));
}

void CTessaronWnd::OnRButtonDown()
{
    if (IsPaused() || !m_Shown)
        return;
    m_RBnDown = true;
    // In the brush modes, holding the right button captures the mouse until release. In modes 0
    // and 1 nothing more happens here, as the switch between them is made in OnRButtonUp.
    if (m_MouseMode >= 2)
    {
        CaptureMouse(true);
        SetCursorShown(false);
    }
}

void CTessaronWnd::OnRButtonUp()
{
    const bool wasDown = m_RBnDown;
    m_RBnDown = false;
    // A release is still handled while paused if its press was seen, so a pause that starts
    // between the two can't leave the mouse captured and the cursor blank.
    if ((IsPaused() && !wasDown) || !m_Shown)
        return;
    if (m_MouseMode == 0)
        SetMouseMode(1);
    else if (m_MouseMode == 1)
        SetMouseMode(0);
    else
    {
        ReleaseMouse();
        SetCursorShown(true);
    }
}

void CTessaronWnd::OnLButtonDown()
{
    if (IsPaused() || !m_Shown)
        return;
    // The flag still being set means the previous release never arrived. The old stroke is closed
    // first, so its edit record and capture don't run on into the new one.
    if (m_LBnDown)
    {
        qelWriteToLog("CTessaronWnd::OnLButtonDown warning:\r\n - m_LBnDown flag was already set; calling "
                      "OnLButtonUpHandler");
        OnLButtonUpHandler();
    }
    // The pick must come before the copy below, as it refreshes CursorMapPos. If the pointer
    // misses the ground, the stroke start becomes -1, -1, -1.
    CalcCursorMapPos();
    for (int i = 0; i < 3; ++i)
        StrokeStartPos[i] = CursorMapPos[i];
    GetMouseScreenPos(StrokeStartMouse[0], StrokeStartMouse[1]);
    PrevMouse[0] = StrokeStartMouse[0];
    PrevMouse[1] = StrokeStartMouse[1];
    StrokeActive = true;

    // A drag in mode 0 changes no map, so it needs neither a ground hit nor an edit record.
    if (m_MouseMode == 0)
    {
        CaptureMouse(true);
        SetCursorShown(false);
        m_LBnDown = true;
        return;
    }
    tessaron::EditRecordPlan plan;
    // A press off the ground, or in a mode that has no record plan, ends here with m_LBnDown still
    // clear, so no edit record is started.
    if (!CursorValid || !tessaron::EditRecordForMode(m_MouseMode, plan))
        return;
    if (m_EditRecordOpen)
    {
        qelReportError("CTessaronWnd::OnLButtonDown warning:\r\n - Edit record is already open (" + plan.Case +
                       " case); finalising and re-starting.");
        if (m_MouseMode == 2 && m_pHfTool)
            m_pHfTool->OnBrushEnd();
        FinaliseEditRecord();
    }
    // The record has to exist before the brush touches a map, otherwise the stroke couldn't be
    // undone. Capture, brush start and the two flags therefore follow only when this succeeds.
    if (!qbackup_EditRecord_Init(plan.RecordName.c_str(), plan.MapNames.c_str(), 64, 0, plan.RestoreScript.c_str()))
    {
        qelReportError("CTessaronWnd::OnLButtonDown error:\r\n - cannot create edit record (" + plan.Case + ")");
        ReleaseMouse();
        m_LBnDown = false;
        return;
    }
    // The pointer isn't centred here, unlike in mode 0, because the brush works at the spot under
    // it.
    CaptureMouse(false);
    if (m_MouseMode == 2 && m_pHfTool)
        m_pHfTool->OnBrushStart();
    m_EditRecordOpen = true;
    m_LBnDown = true;
}

void CTessaronWnd::OnLButtonUp()
{
    if (m_LBnDown)
    {
        m_LBnDown = false;
        OnLButtonUpHandler();
    }
    // Cleared outside the test, because a press that missed the ground sets StrokeActive without
    // setting m_LBnDown.
    StrokeActive = false;
}

// Ends a stroke from any mode. It is reached from a normal release and also from OnLButtonDown
// when a release was lost, so it clears both stroke flags itself.
void CTessaronWnd::OnLButtonUpHandler()
{
    if (m_MouseMode == 0)
        SetCursorShown(true);
    else if (m_MouseMode == 2 && m_pHfTool)
        m_pHfTool->OnBrushEnd();
    ReleaseMouse();
    // The flag is tested first because drags in mode 0 open no record, and FinaliseEditRecord
    // reports a failure when none is open.
    if (m_EditRecordOpen && !FinaliseEditRecord())
        qelReportError("CTessaronWnd::OnLButtonUpHandler error:\r\n - call to FinaliseEditRecord failed");
    m_LBnDown = false;
    StrokeActive = false;
}

bool CTessaronWnd::FinaliseEditRecord()
{
    qelWriteToLog("CTessaronWnd::FinaliseEditRecord");
    if (!m_EditRecordOpen)
        return qelReportFailure("CTessaronWnd::FinaliseEditRecord", "edit record isn't open");
    // On failure the flag stays set, so the next brush press finds the record still open and tries
    // again to finalise it.
    if (!qbackup_EditRecord_Finalise())
        return qelReportFailure("CTessaronWnd::FinaliseEditRecord", "call to qbackup_EditRecord_Finalise failed");
    m_EditRecordOpen = false;
    return true;
}

// --- the brush of each tick ----------------------------------------------------------------------

void CTessaronWnd::ApplyBrushTick()
{
    if (m_MouseMode == 2)
    {
        // Point grab goes on working when the pointer has left the ground; the other tools need a
        // valid hit.
        if (!m_pHfTool || !(CursorValid || m_pHfTool->CurrentTool == tessaron::HF_POINT_GRAB))
            return;
        // The renderer is paused while the heights change. If it can't be paused, this tick is
        // skipped.
        if (!SetPause(true))
            return;
        m_pHfTool->ApplyBrush();
        Landscape.RetessCounter = 0;
        SetPause(false);
        // The brush may have moved the ground under the pointer, so the height is read again. The
        // position is cut to whole cells: 10.7, 4.2 reads cell 10, 4. If the lookup fails, the old
        // height stays.
        float z = 0.0f;
        if (CursorValid && Landscape.GetAltitude(static_cast<int>(CursorMapPos[0]), static_cast<int>(CursorMapPos[1]), z))
            CursorMapPos[2] = z;
    }
    else if ((m_MouseMode == 3 || m_MouseMode == 4) && CursorValid)
        ApplyScriptBrush(m_MouseMode == 4);
}

// Applies one dab of the attributes or texture brush through a script. The touched square is
// reported to the edit record before the script runs, and the flags the script returns decide
// whether the stroke goes on and whether the texture is refreshed.
bool CTessaronWnd::ApplyScriptBrush(bool texture)
{
    if (!SetPause(true))
        return false;
    const int hfWidth = Landscape.GetMapWidth();
    qelVar tx = Landscape.TextureMapHandle();
    // Scales height field cells to texture pixels by the ratio of widths, used for both axes. With
    // a field 1024 wide and a texture 4096 wide, u is 4: a cursor at 100.5, 20 with radius 10
    // gives x 402, y 80, r 40. Without a texture, the scale is 1.
    const double u = tx && hfWidth > 0 ? static_cast<double>(qmap_GetWidth(tx)) / hfWidth : 1.0;
    const int x = static_cast<int>(CursorMapPos[0] * u), y = static_cast<int>(CursorMapPos[1] * u);
    const int r = static_cast<int>(BrushRadius * u);
    (void)qbackup_EditRecord_AddMapArea(x - r, y - r, x + r, y + r);
    qelVar flags = qvar_Create(qVarID_uint);
    // Room enough: the longer command has 22 characters before its numbers, and three ints of up
    // to 11 characters with two spaces bring it to 57, plus the terminator.
    char script[96];
    std::snprintf(script, sizeof script, texture ? "UI.TextureBrush.Apply %d %d %d" : "UI.AttribBrush.Apply %d %d %d", x,
                  y, r);
    // The busy flag is lifted only around the script, and only for the texture brush. It is set
    // again before the result is looked at, so a failed script doesn't leave it cleared.
    if (texture && tx)
        (void)qmap_SetBusyFlag(tx, false);
    const bool ran = flags && RunScript(script, flags);
    if (texture && tx)
        (void)qmap_SetBusyFlag(tx, true);
    if (ran)
    {
        uint32_t bits = 0;
        if (!qvar_GetValueEx(flags, qVarID_uint, &bits))
            bits = 0;
        // Bit 0 must be set for the stroke to continue. A result of 5 carries on and refreshes the
        // texture, 4 refreshes but ends the stroke, and an unreadable result counts as 0 and ends
        // it.
        if (!(bits & 1u))
        {
            m_LBnDown = false;
            ReleaseMouse();
        }
        if (bits & 4u)
            Landscape.Heightfield().TextureMap().RefreshArea(
                static_cast<int>((CursorMapPos[0] - BrushRadius) * u), static_cast<int>((CursorMapPos[1] - BrushRadius) * u),
                static_cast<int>((CursorMapPos[0] + BrushRadius) * u), static_cast<int>((CursorMapPos[1] + BrushRadius) * u));
    }
    else
    {
        qelReportError(texture ? "CTessaronWnd::OnTimer error:\r\n - call to 'kvAttribBrush.ExtApplyBrushTX' failed"
                               : "CTessaronWnd::OnTimer error:\r\n - call to 'kvAttribBrush.ExtApplyBrush' failed");
        // The pause is lifted and the handle deleted before the mode change, which itself runs the
        // script that hides the brush window, finalises an open record and restores the view.
        SetPause(false);
        if (flags)
            (void)qvar_Delete(&flags);
        SetMouseMode(0);
        return false;
    }
    if (flags)
        (void)qvar_Delete(&flags);
    SetPause(false);
    return true;
}

// --- the cursor pick -----------------------------------------------------------------------------

bool CTessaronWnd::CalcCursorMapPos()
{
    // Reset first, so that each early return below leaves the cursor marked as off the ground.
    CursorMapPos[0] = CursorMapPos[1] = CursorMapPos[2] = -1.0f;
    CursorValid = false;
    wxGLCanvas* canvas = TessaronCanvasOf(m_pFrame);
    if (!m_Shown || !canvas || !Landscape.IsInitialised() || !TessaronMakeCurrent(m_pFrame))
        return false;
    int sx = 0, sy = 0;
    GetMouseScreenPos(sx, sy);
    // The y axis is flipped next, since OpenGL counts window rows from the bottom: with m_ViewH
    // 600, a client y of 150 becomes 450.
    const wxPoint client = canvas->ScreenToClient(wxPoint(sx, sy));
    // The canvas lies below the toolbar: its client area is the viewport.
    const double wx = client.x, wy = m_ViewH - client.y;
    // The camera is set up before the matrices are read back, so the pick uses the current view
    // and not whatever was loaded last.
    Camera.InitCamera();
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    tessaron::Vec3d p1, p2;
    if (gluUnProject(wx, wy, 1.0, model, projection, viewport, &p1.x, &p1.y, &p1.z) != GL_TRUE)
        return qelReportFailure("CTessaronWnd::CalcCursorMapPos", "gluUnProject failed (1)");
    if (gluUnProject(wx, wy, 2.0, model, projection, viewport, &p2.x, &p2.y, &p2.z) != GL_TRUE)
        return qelReportFailure("CTessaronWnd::CalcCursorMapPos", "gluUnProject failed (2)");
    // The order of subtraction matters. Depth 1 lies on the far plane, but under a perspective
    // projection depth 2 maps to a point behind the eye: with near 1 and far 1000, about 1 unit
    // behind. So p1 minus p2 points forward into the scene.
    tessaron::Vec3d d{p1.x - p2.x, p1.y - p2.y, p1.z - p2.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated test so that a NaN length is refused as well as zero.
    if (!(length > 0.0))
        return qelReportFailure("CTessaronWnd::CalcCursorMapPos", "invalid vector length");
    d = {d.x / length, d.y / length, d.z / length};
    float hit[3];
    // The ray starts at the camera and is bounded by the far distance and the map size. Heights
    // come from the interpolated lookup, so the hit can fall between cells. A miss returns false
    // with the reset values still in place.
    if (!tessaron::PickGround(
            Camera.Position, d, Config.FarDistance, Landscape.GetMapWidth(), Landscape.GetMapHeight(),
            [this](double x, double y, float& h) { return Landscape.GetAltitudeInterp(x, y, h); },
            [](const std::string& text) { qelReportError(text); }, hit))
        return false;
    for (int i = 0; i < 3; ++i)
        CursorMapPos[i] = hit[i];
    CursorValid = true;
    return true;
}

// --- mouse modes ---------------------------------------------------------------------------------

void CTessaronWnd::SaveView()
{
    // The texture is remembered by project name, not by handle, because RestoreView selects it
    // again through SetTexture, which takes a name.
    m_SavedTexture = ProjectName(Landscape.TextureMapHandle());
    m_SavedRenderMode = Landscape.GetRenderMode();
    SaveFlags();
}

// Kept apart from SaveView so that the brush modes can record these two flags again after
// switching texture and render mode.
void CTessaronWnd::SaveFlags()
{
    m_SavedDetail = Landscape.Heightfield().DetailShown;
    m_SavedRuntimeLight = Landscape.Heightfield().UseRuntimeLight;
}

void CTessaronWnd::RestoreView()
{
    ReleaseMouse();
    Landscape.Heightfield().DetailShown = m_SavedDetail;
    Landscape.Heightfield().UseRuntimeLight = m_SavedRuntimeLight;
    if (m_SavedRenderMode != Landscape.GetRenderMode())
        SetRenderMode(m_SavedRenderMode);
    // The texture is put back only after the render mode, and only if that mode shows one, a name
    // was saved and a different map is showing now. This avoids a needless texture change.
    if (Landscape.GetRenderMode() == tessaron::RENDER_TEXTURED && !m_SavedTexture.empty() &&
        ProjectName(Landscape.TextureMapHandle()) != m_SavedTexture)
        SetTexture(m_SavedTexture.c_str());
}

bool CTessaronWnd::SetMouseMode(int mode)
{
    if (mode < 0 || mode > 4)
        return qelReportFailure("CTessaronWnd::SetMouseMode", "invalid mouse mode");
    // While hidden, the mode is only noted and marked as stored; no tool window opens and no brush
    // script runs.
    if (!m_Shown)
    {
        m_MouseMode = mode;
        m_ModeStoredHidden = true;
        return true;
    }
    m_ModeStoredHidden = false;
    // Leave the old mode.
    const int old = m_MouseMode;
    // The new mode is stored before the old one is left, so code called during the clean-up
    // already sees it; the copy in old selects the clean-up. Asking for the current mode again
    // leaves and re-enters it.
    m_MouseMode = mode;
    switch (old)
    {
    case 1: ReleaseMouse(); break;
    case 2:
        if (m_EditRecordOpen)
        {
            qelWriteToLog("CTessaronWnd::SetMouseMode warning:\r\n - HF edit record is still open when changing mouse mode");
            FinaliseEditRecord();
            if (m_pHfTool)
                m_pHfTool->OnBrushEnd();
        }
        if (m_pHfTool)
            m_pHfTool->Hide();
        RestoreView();
        if (TessaronMakeCurrent(m_pFrame))
            InitAtmosphere();
        break;
    case 3:
    case 4:
        if (m_EditRecordOpen)
        {
            qelWriteToLog(old == 3 ? "CTessaronWnd::SetMouseMode warning:\r\n - AM edit record is still open when changing mouse mode"
                                   : "CTessaronWnd::SetMouseMode warning:\r\n - TX edit record is still open when changing mouse mode");
            FinaliseEditRecord();
        }
        RunScript(old == 3 ? "UI.AttribBrush.HideWnd" : "UI.TextureBrush.HideWnd");
        RestoreView();
        if (TessaronMakeCurrent(m_pFrame))
            InitAtmosphere();
        break;
    default: break;
    }
    m_LBnDown = false;
    StrokeActive = false;
    // Stored once more in case something run while leaving, such as a brush window's script,
    // changed it.
    m_MouseMode = mode;

    // Enter the new one.
    wxFrame* frame = TessaronFrameOf(m_pFrame);
    wxGLCanvas* canvas = TessaronCanvasOf(m_pFrame);
    const auto takeFocus = [&] {
        if (canvas)
            canvas->SetFocus();
        if (frame)
            frame->Raise();
    };
    switch (mode)
    {
    case 0: SetCursorShown(true); break;
    case 1:
        CaptureMouse(true);
        SetCursorShown(false);
        break;
    case 2:
        // The view must be saved before the switch to polygons, or leaving the mode would restore
        // polygons instead of the texture. Wireframe is left as it is.
        SaveView();
        if (Landscape.GetRenderMode() == tessaron::RENDER_TEXTURED)
            SetRenderMode(tessaron::RENDER_POLYGON);
        // The tool is created on first use and then kept; leaving the mode only hides it.
        if (!m_pHfTool)
            m_pHfTool = std::make_unique<CHfTool_dlg>(this, &Landscape);
        m_pHfTool->Show();
        takeFocus();
        break;
    case 3:
        // On refusal the mode has already been put back to 0 and the menu updated, so nothing is
        // left to undo here.
        if (!EnterAttributesMode())
            return false;
        takeFocus();
        break;
    case 4:
        if (!EnterTextureMode())
            return false;
        takeFocus();
        break;
    }
    UpdateMenu();
    return true;
}

bool CTessaronWnd::EnterAttributesMode()
{
    const bool showingImage = Landscape.GetRenderMode() == tessaron::RENDER_TEXTURED &&
                              SameTextNoCase(ProjectName(Landscape.TextureMapHandle()), "AM-image");
    if (!showingImage)
    {
        qelVar am = qproj_GetMap("AM");
        if (!am || qmap_GetMapType(am) != 40)
        {
            m_MouseMode = 0;
            SetCursorShown(true);
            UpdateMenu();
            TessaronBox("Please generate the attributes map.", platform::MB_OK | platform::MB_ICONINFORMATION);
            return false;
        }
        qelVar image = qproj_GetMap("AM-image");
        // The image is usable only if its type is right, its size equals that of AM and flag 4 is
        // clear. Otherwise the user is asked to have it generated.
        if (!image || qmap_GetMapType(image) != 3 || qmap_GetWidth(image) != qmap_GetWidth(am) ||
            qmap_GetHeight(image) != qmap_GetHeight(am) || qmap_GetFlag(image, 4))
        {
            // Mode 0 is set before the question is asked, so anything that runs while the box is
            // open doesn't find a half-entered brush mode.
            m_MouseMode = 0;
            SetCursorShown(true);
            UpdateMenu();
            if (!AskOkCancel("To use the attributes map brush in Tessaron, M4TR must first generate an RGB image of the "
                             "attributes map to use as a texture for the terrain renderer. This may take a few seconds "
                             "or many minutes, depending on the size of the attributes map.\r\n\r\nShall we proceed "
                             "with this calculation?\r\n\r\nPS: this calculation will temporarily pause the Tessaron "
                             "window."))
                return false;
            if (!SetPause(true))
            {
                qelReportError("CTessaronWnd::SetMouseMode error:\r\n - cannot pause renderer");
                return false;
            }
            // The request to enter mode 3 is queued before the calculation is started, so the mode
            // can be tried again once the image exists. This call returns false because the mode
            // isn't entered yet.
            if (qelVar queue = GetFrameScriptQueue(true))
                if (qelVar item = qlist_CreateItem(queue, qVarID_string, nullptr))
                    (void)qstr_SetText(item, "Tessaron.SetMouseMode 3");
            // The script receives a backslash and an n, which separate two commands. The second
            // lifts the pause taken above, so this function must not lift it itself.
            RunScript("calcman.RunCalcScript \"calc.AM.ConvToImage.GenMap\\nTessaron.SetPause false\"");
            return false;
        }
        SaveView();
        SetTexture("AM-image");
        SetRenderMode(tessaron::RENDER_TEXTURED);
    }
    // Runs even when the image was already showing; in that case the saved texture and render mode
    // keep their earlier values. It must come before the two assignments below, which RestoreView
    // later reverses.
    SaveFlags();
    Landscape.Heightfield().DetailShown = false;
    Landscape.Heightfield().UseRuntimeLight = true;
    RunScript("UI.AttribBrush.ShowWnd 1");
    return true;
}

bool CTessaronWnd::EnterTextureMode()
{
    qelVar am = qproj_GetMap("AM");
    const char* missing = nullptr;
    if (!am || qmap_GetMapType(am) != 40)
        missing = "Please generate the attributes map.";
    qelVar tx = qproj_GetMap("TX");
    // Testing missing first keeps the attributes map message when both maps are absent, so the
    // user is told of one thing at a time.
    if (!missing && (!tx || qmap_GetMapType(tx) != 3))
        missing = "Please generate the texture map.";
    if (missing)
    {
        m_MouseMode = 0;
        SetCursorShown(true);
        UpdateMenu();
        TessaronBox(missing, platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    SaveView();
    if (!SameTextNoCase(ProjectName(Landscape.TextureMapHandle()), "TX"))
    {
        SetTexture("TX");
        SetRenderMode(tessaron::RENDER_TEXTURED);
    }
    SaveFlags();
    RunScript("UI.TextureBrush.ShowWnd 1");
    return true;
}

// Asks the brush window's script. A handle that can't be created, a failed script or an unreadable
// result all count as not shown.
bool CTessaronWnd::IsBrushShown(const char* script)
{
    qelVar shown = qvar_Create(qVarID_bool);
    bool value = false;
    if (shown && RunScript(script, shown) && !qvar_GetValueEx(shown, qVarID_bool, &value))
        value = false;
    if (shown)
        (void)qvar_Delete(&shown);
    return value;
}

// --- commands ------------------------------------------------------------------------------------

bool CTessaronWnd::OnCommand(int id)
{
    switch (id)
    {
    case 12015: SetMouseMode(m_pHfTool && m_pHfTool->IsShown() ? 0 : 2); return true;
    // The script is asked instead of m_MouseMode, so the command opens the brush again if its
    // window was closed separately.
    case 12030: SetMouseMode(IsBrushShown("UI.AttribBrush.IsShown") ? 0 : 3); return true;
    case 12031: SetMouseMode(IsBrushShown("UI.TextureBrush.IsShown") ? 0 : 4); return true;
    case 12003: SetRenderMode(tessaron::RENDER_WIREFRAME); return true;
    case 12004: SetRenderMode(tessaron::RENDER_POLYGON); return true;
    case 12005: SetRenderMode(tessaron::RENDER_TEXTURED); return true;
    case 12017: OnMenuBackup(); return true;
    case 12019: OnMenuRestore(); return true;
    case 57643: OnEditUndo(); return true;
    case 32791: WalkMode = true; UpdateMenu(); return true;
    case 32792: WalkMode = false; UpdateMenu(); return true;
    case 32795: Turbo = !Turbo; UpdateMenu(); return true;
    case 32789: tessaron::RaiseTriangleTarget(Landscape.TriangleTarget); return true;
    case 32790: tessaron::LowerTriangleTarget(Landscape.TriangleTarget, Landscape.FrameVariance); return true;
    case 32788:
        Config.FarDistance = tessaron::LowerFarDistance(Config.FarDistance);
        if (TessaronMakeCurrent(m_pFrame))
            ApplyFarDistance();
        return true;
    case 32787:
        Config.FarDistance = tessaron::RaiseFarDistance(Config.FarDistance, Landscape.FrameVariance);
        if (TessaronMakeCurrent(m_pFrame))
            ApplyFarDistance();
        return true;
    default: return false;
    }
}

void CTessaronWnd::OnMenuBackup()
{
    if (!SetPause(true))
    {
        qelReportError("CTessaronWnd::OnMenuBackup error:\r\n - renderer is busy");
        return;
    }
    bool ok = true;
    LiftBusy hfHold(Landscape.HeightfieldMap()), txHold(Landscape.TextureMapHandle());
    // The maps backed up depend on the current mode. Modes 0 and 1 back up nothing.
    switch (m_MouseMode)
    {
    case 2:
    {
        // The height field lets go of its tiles of the map while it is copied.
        CtHeightfield& hf = Landscape.Heightfield();
        // Hidden first and shown last, so the field is never drawn without its data. The data is
        // loaded again whether or not the backup succeeded.
        hf.Visible = false;
        hf.FreeData();
        ok = qbackup_BackupMaps("HF", "Restore point for 'HF'", 2, "Tessaron.RefreshHF");
        hf.InitData(Landscape.HeightfieldMap(), &Landscape);
        Landscape.RefreshTexture();
        hf.Visible = true;
        break;
    }
    case 3: ok = qbackup_BackupMaps("AM|AM-image", "Restore point for AM", 2, "Tessaron.RefreshTX"); break;
    case 4: ok = qbackup_BackupMaps("TX|AM", "Restore point for TX", 2, "Tessaron.RefreshTX"); break;
    default: break;
    }
    (void)ok; // the backup plug-in reports its own failures
    SetPause(false);
}

void CTessaronWnd::OnMenuRestore()
{
    if (!SetPause(true))
    {
        qelReportError("CTessaronWnd::OnMenuRestore error:\r\n - renderer is busy");
        return;
    }
    {
        // The inner block ends both holds before the renderer resumes.
        LiftBusy hf(Landscape.HeightfieldMap()), tx(Landscape.TextureMapHandle());
        (void)qbackup_Restore();
    }
    SetPause(false);
}

void CTessaronWnd::OnEditUndo()
{
    if (!SetPause(true))
    {
        qelReportError("CTessaronWnd::OnEditUndo error:\r\n - renderer is busy");
        return;
    }
    // An empty record list gets a message instead of an undo call. As in OnMenuRestore, the holds
    // end with their block, before the pause is lifted.
    if (qbackup_nRecords() > 0)
    {
        LiftBusy hf(Landscape.HeightfieldMap()), tx(Landscape.TextureMapHandle());
        (void)qbackup_Undo();
    }
    else
        TessaronBox("Nothing to undo.", platform::MB_OK | platform::MB_ICONINFORMATION);
    SetPause(false);
}
