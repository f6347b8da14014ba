// The renderer window's input: typed characters and polled keys, mouse
// buttons and wheel, the five mouse modes, the ground under the pointer and
// the edit records that wrap each brush stroke, with the backup, restore and
// undo commands.
#include "CTessaronInputTool.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <wx/cursor.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdio>

#include "CHfTool_dlg.h"
#include "CTessaronFrame.h"
#include "CTessaronWnd.h"
#include "CtTextureMap.h"
#include "LiftBusy.h"
#include "TessaronBox.h"
#include "TessaronInput.h"
#include "TessaronRules.h"
#include "sdk/qelSDK.h"

using tessaron::KeyAction;

namespace
{
// Limits of the brush radius, counted in height-field cells; ApplyScriptBrush scales the radius to
// texture pixels itself.
constexpr int kBrushRadiusMin = 1, kBrushRadiusMax = 200;

// rval may stay null when the caller has no use for a result; ApplyScriptBrush passes a variable
// to get its flag bits back.
bool RunScript(const std::string& script, qelVar rval = nullptr)
{
    return qscript_Execute("qs", script.c_str(), rval);
}

// The project's name of a map; empty when it has none.
std::string ProjectName(qelVar map)
{
    if (!map)
        return {};
    // The text is copied into the std::string before the variable is deleted, because the pointer
    // from qstr_GetText belongs to that variable.
    qelVar text = qvar_Create(qVarID_string);
    std::string name;
    if (text && qmap_GetNameInProject(map, text))
        if (const char* s = qstr_GetText(text))
            name = s;
    if (text)
        qvar_Delete(&text);
    return name;
}

// The toolkit's code of a key binding's virtual-key number (Page Up and Page
// Down are the zoom keys' defaults).
wxKeyCode ToolkitKey(char binding)
{
    // A plain char may be signed, so a binding above 127 would turn negative without the cast to
    // unsigned char.
    switch (static_cast<unsigned char>(binding))
    {
    // These virtual-key numbers differ from the toolkit's codes: 33 passed through unchanged would
    // mean the character '!', not Page Up. Letters and digits have the same number in both and
    // take the default branch.
    case 33: return WXK_PAGEUP;
    case 34: return WXK_PAGEDOWN;
    case 9: return WXK_TAB;
    case 32: return WXK_SPACE;
    default: return static_cast<wxKeyCode>(static_cast<unsigned char>(binding));
    }
}

bool KeyDown(wxKeyCode code)
{
    // The key state of the display; a key the toolkit cannot look up is up.
    return wxGetKeyState(code);
}
} // namespace

CTessaronInputTool::CTessaronInputTool(CTessaronWnd& wnd) : m_Wnd(wnd) {}

CTessaronInputTool::~CTessaronInputTool() = default;

CtCamera& CTessaronInputTool::Camera()
{
    return m_Wnd.m_Painter.Camera();
}

CtLandscape& CTessaronInputTool::Landscape()
{
    return m_Wnd.m_Painter.Landscape();
}

// Forgets the movement keys that OnKey follows by messages. A key let go while another window has
// the focus sends no key-up here, and its flag would keep the camera moving. Polled keys need no
// reset, since ReadKeys asks for their state anew at each tick.
void CTessaronInputTool::ReleaseKeys()
{
    for (bool& down : m_KeyMessageDown)
        down = false;
    m_DisplayedSpeed = 0.0f;
}

// Enters the mode that SetMouseMode only noted while the window was hidden. The window must
// already count as shown, or SetMouseMode would just store the mode again.
void CTessaronInputTool::StartStoredMode()
{
    if (!m_ModeStoredHidden)
        return;
    m_ModeStoredHidden = false;
    const int mode = m_MouseMode;
    // With 0 as the old mode, SetMouseMode has nothing to leave. A stored 3 would otherwise be
    // left first, hiding a brush window and restoring a view that were not set up for it.
    m_MouseMode = 0;
    SetMouseMode(mode);
}

void CTessaronInputTool::HoldCursorAtStrokeStart()
{
    for (int i = 0; i < 3; ++i)
        m_CursorPos[i] = m_StrokeStartPos[i];
}

// Pointer movement in screen pixels since m_PrevMouse was last set, by OnLButtonDown or at the end
// of an editing tick in FollowPointer. It does not move the reference, so several calls within one
// tick measure from the same point.
void CTessaronInputTool::PointerTravel(int& dx, int& dy) const
{
    int x = 0, y = 0;
    GetMouseScreenPos(x, y);
    dx = x - m_PrevMouse[0];
    dy = y - m_PrevMouse[1];
}

// Takes canvas client coordinates; GetMouseScreenPos turns them into screen coordinates when they
// are asked for, so a window moved in between does no harm.
void CTessaronInputTool::OnPointer(int x, int y)
{
    m_Pointer[0] = x;
    m_Pointer[1] = y;
    m_PointerKnown = true;
}

// Prefers the position of the last canvas mouse event over the toolkit's global one, which serves
// only until the first event arrives or while there is no canvas.
void CTessaronInputTool::GetMouseScreenPos(int& x, int& y) const
{
    wxPoint p = wxGetMousePosition();
    if (wxGLCanvas* canvas = m_Wnd.Canvas(); canvas && m_PointerKnown)
        p = canvas->ClientToScreen(wxPoint(m_Pointer[0], m_Pointer[1]));
    x = p.x;
    y = p.y;
}

// One character may be bound to several actions, and they run in the order ActionsForChar gives
// them.
void CTessaronInputTool::OnChar(int ch)
{
    if (!m_Wnd.m_Shown)
        return;
    for (const KeyAction action : tessaron::ActionsForChar(m_Wnd.m_Config.Keys, ch))
    {
        // An earlier action in the same loop may have hidden the window (Hide does), and the rest
        // must not run on a hidden one.
        if (!m_Wnd.m_Shown)
            return;
        switch (action)
        {
        case KeyAction::PauseToggle: m_Wnd.m_Commands.TogglePause(); break;
        case KeyAction::ScreenCapture: m_Wnd.m_Commands.ScreenCapUI(); break;
        // Works as a toggle: an open height-field tool sends the window back to mode 0, otherwise
        // mode 2 opens it.
        case KeyAction::HfEditor: SetMouseMode(m_pHfTool && m_pHfTool->IsShown() ? 0 : 2); break;
        case KeyAction::MoveModeToggle:
            m_Walk = !m_Walk;
            m_Wnd.m_Commands.UpdateMenu();
            break;
        case KeyAction::TexLodBiasDecr:
        case KeyAction::TexLodBiasIncr:
        {
            CtTextureMap& tx = Landscape().Heightfield().TextureMap();
            tx.LodBias += action == KeyAction::TexLodBiasIncr ? 1 : -1;
            // A bias set by hand switches the automatic one off, so that the two do not compete
            // for the same value.
            tx.LodAutoBiasEnabled = false;
            break;
        }
        case KeyAction::TexLodBiasAuto:
        {
            CtTextureMap& tx = Landscape().Heightfield().TextureMap();
            tx.LodAutoBiasEnabled = true;
            // Automatic bias starts from zero or above: a manual -2 becomes 0, while a manual 3 is
            // kept.
            if (tx.LodBias < 0)
                tx.LodBias = 0;
            break;
        }
        case KeyAction::TurboToggle:
            m_Turbo = !m_Turbo;
            m_Wnd.m_Commands.UpdateMenu();
            break;
        case KeyAction::Teleport: m_Wnd.m_Commands.TeleportUI(); break;
        case KeyAction::RoamTriIncr: m_Wnd.m_Commands.OnCommand(32789); break;
        case KeyAction::RoamTriDecr: m_Wnd.m_Commands.OnCommand(32790); break;
        case KeyAction::FogDistDecr: m_Wnd.m_Commands.OnCommand(32788); break;
        case KeyAction::FogDistIncr: m_Wnd.m_Commands.OnCommand(32787); break;
        case KeyAction::SkyboxRotLft: m_Wnd.m_Painter.Skybox().RotationDeg += 5.0f; break;
        case KeyAction::SkyboxRotRgt: m_Wnd.m_Painter.Skybox().RotationDeg -= 5.0f; break;
        case KeyAction::Hide: m_Wnd.HideWnd(); break;
        case KeyAction::RenderModeToggle:
            m_Wnd.SetRenderMode(tessaron::NextRenderMode(Landscape().GetRenderMode(), Landscape().TextureMapHandle() != nullptr));
            break;
        }
    }
}

// Follows the six movement keys by messages, but only those for which PolledKeyCode gives a
// negative code. ReadKeys makes the same test and reads these flags for just those keys, so the
// two conditions must stay alike.
void CTessaronInputTool::OnKey(int keyCode, bool down)
{
    for (int i = 0; i < 6; ++i)
        if (tessaron::PolledKeyCode(m_Wnd.m_Config.Keys[i]) < 0 && static_cast<int>(ToolkitKey(m_Wnd.m_Config.Keys[i])) == keyCode)
            m_KeyMessageDown[i] = down;
}

void CTessaronInputTool::SetCursorShown(bool shown)
{
    if (wxGLCanvas* canvas = m_Wnd.Canvas())
        canvas->SetCursor(shown ? wxCursor(wxCURSOR_ARROW) : wxCursor(wxCURSOR_BLANK));
}

// Takes the mouse for the canvas and, if asked, puts the pointer at its centre. Mouse look
// measures movement from that centre, so starting there avoids a jump of the view on the first
// tick. The centring is done even when the mouse is already held. False only when there is no
// canvas.
bool CTessaronInputTool::CaptureMouse(bool centre)
{
    wxGLCanvas* canvas = m_Wnd.Canvas();
    if (!canvas)
        return false;
    if (!m_MouseCaptured)
    {
        // The toolkit expects captures and releases in pairs, so a canvas that already has the
        // mouse is not asked again.
        if (!canvas->HasCapture())
            canvas->CaptureMouse();
        canvas->SetFocus();
        m_Wnd.m_pFrame->Raise();
    }
    if (centre)
    {
        const wxSize size = canvas->GetClientSize();
        canvas->WarpPointer(size.GetWidth() / 2, size.GetHeight() / 2);
    }
    m_MouseCaptured = true;
    return true;
}

// May be called at any time, also when nothing is held, and then does nothing. The capture-lost
// event ends here too; the canvas no longer has the capture by then, hence the HasCapture test
// before the toolkit's release.
bool CTessaronInputTool::ReleaseMouse()
{
    if (!m_MouseCaptured)
        return true;
    m_MouseCaptured = false;
    if (wxGLCanvas* canvas = m_Wnd.Canvas(); canvas && canvas->HasCapture())
        canvas->ReleaseMouse();
    return true;
}

void CTessaronInputTool::OnMouseWheel(int delta)
{
    if (m_Wnd.IsPaused() || !m_Wnd.m_Shown)
        return;
    // Modes 0 and 1 have no brush, so the wheel zooms there; in the editing modes it changes the
    // brush radius.
    if (m_MouseMode <= 1)
    {
        Camera().Zoom = tessaron::WheelZoom(Camera().Zoom, delta);
        Landscape().RetessCounter = 0;
        // glResize is called after a zoom change here and in ReadKeys; from an event handler the
        // context must be made current first.
        if (m_Wnd.MakeCurrent())
            m_Wnd.m_Painter.glResize();
        return;
    }
    m_BrushRadius = tessaron::WheelRadius(m_BrushRadius, delta, kBrushRadiusMin, kBrushRadiusMax);
    // The editor of the active mode is told of the new radius: the height-field tool by a call,
    // the other two by a script command carrying the number.
    if (m_MouseMode == 2 && m_pHfTool)
        m_pHfTool->OnMouseWheel();
    else if (m_MouseMode == 3)
        RunScript("UI.AttribBrush.SetRadius " + std::to_string(m_BrushRadius));
    else if (m_MouseMode == 4)
        RunScript("UI.TextureBrush.SetRadius " + std::to_string(m_BrushRadius));
}

// Only the editing modes act on the press: holding the right button there turns the mouse into a
// look control, which FollowPointer recognises by m_RBnDown. Modes 0 and 1 wait for the release.
void CTessaronInputTool::OnRButtonDown()
{
    if (m_Wnd.IsPaused() || !m_Wnd.m_Shown)
        return;
    m_RBnDown = true;
    if (m_MouseMode >= 2)
    {
        CaptureMouse(true);
        SetCursorShown(false);
    }
}

void CTessaronInputTool::OnRButtonUp()
{
    // The old state is kept because a release during a pause still counts when the press came
    // before it; otherwise the mouse would stay captured and the cursor hidden. A release whose
    // press was ignored by the pause is ignored as well.
    const bool wasDown = m_RBnDown;
    m_RBnDown = false;
    if ((m_Wnd.IsPaused() && !wasDown) || !m_Wnd.m_Shown)
        return;
    // A right click switches between the normal mode 0 and the mouse-look mode 1.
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

// Starts a look drag in mode 0 or a brush stroke in an editing mode. It fixes the start position,
// opens one edit record for the whole stroke and sets m_LBnDown, which lets FollowPointer apply
// the brush at each tick until the release. The record comes first so that no brush change is made
// without one.
void CTessaronInputTool::OnLButtonDown()
{
    if (m_Wnd.IsPaused() || !m_Wnd.m_Shown)
        return;
    // The release of the last press did not arrive; that stroke is closed before its start
    // position and record are replaced.
    if (m_LBnDown)
    {
        qelWriteToLog("CTessaronWnd::OnLButtonDown warning:\r\n - m_LBnDown flag was already set; calling "
                      "OnLButtonUpHandler");
        OnLButtonUpHandler();
    }
    // The stroke start is taken from a fresh pick, not from the last tick's cursor, since the
    // pointer may have moved since.
    CalcCursorMapPos();
    for (int i = 0; i < 3; ++i)
        m_StrokeStartPos[i] = m_CursorPos[i];
    GetMouseScreenPos(m_PrevMouse[0], m_PrevMouse[1]);
    m_StrokeActive = true;

    if (m_MouseMode == 0)
    {
        CaptureMouse(true);
        SetCursorShown(false);
        m_LBnDown = true;
        return;
    }
    tessaron::EditRecordPlan plan;
    // No stroke starts with the pointer off the ground or in a mode without an edit record plan.
    if (!m_CursorValid || !tessaron::EditRecordForMode(m_MouseMode, plan))
        return;
    if (m_EditRecordOpen)
    {
        qelReportError("CTessaronWnd::OnLButtonDown warning:\r\n - Edit record is already open (" + plan.Case +
                       " case); finalising and re-starting.");
        if (m_MouseMode == 2 && m_pHfTool)
            m_pHfTool->OnBrushEnd();
        FinaliseEditRecord();
    }
    // If the record cannot be made, m_LBnDown stays false, so the ticks leave the map alone.
    if (!qbackup_EditRecord_Init(plan.RecordName.c_str(), plan.MapNames.c_str(), 64, 0, plan.RestoreScript.c_str()))
    {
        qelReportError("CTessaronWnd::OnLButtonDown error:\r\n - cannot create edit record (" + plan.Case + ")");
        ReleaseMouse();
        m_LBnDown = false;
        return;
    }
    // No centring here: the pointer marks the place being edited and has to stay where the user
    // pressed.
    CaptureMouse(false);
    if (m_MouseMode == 2 && m_pHfTool)
        m_pHfTool->OnBrushStart();
    m_EditRecordOpen = true;
    m_LBnDown = true;
}

// The closing work runs only if a press was accepted; a release after a refused press just clears
// the stroke flag.
void CTessaronInputTool::OnLButtonUp()
{
    if (m_LBnDown)
    {
        m_LBnDown = false;
        OnLButtonUpHandler();
    }
    m_StrokeActive = false;
}

// Ends a drag or stroke: the cursor returns or the height-field tool finishes, the mouse is let
// go, and the edit record is closed. Also called by OnLButtonDown for a press that was not
// released.
void CTessaronInputTool::OnLButtonUpHandler()
{
    if (m_MouseMode == 0)
        SetCursorShown(true);
    else if (m_MouseMode == 2 && m_pHfTool)
        m_pHfTool->OnBrushEnd();
    ReleaseMouse();
    if (m_EditRecordOpen && !FinaliseEditRecord())
        qelReportError("CTessaronWnd::OnLButtonUpHandler error:\r\n - call to FinaliseEditRecord failed");
    m_LBnDown = false;
    m_StrokeActive = false;
}

// Closes the open edit record. Calling it with none open is reported as a failure, so callers test
// m_EditRecordOpen first. If the backup plug-in fails, the flag stays set and the record still
// counts as open.
bool CTessaronInputTool::FinaliseEditRecord()
{
    qelWriteToLog("CTessaronWnd::FinaliseEditRecord");
    if (!m_EditRecordOpen)
        return qelReportFailure("CTessaronWnd::FinaliseEditRecord", "edit record isn't open");
    if (!qbackup_EditRecord_Finalise())
        return qelReportFailure("CTessaronWnd::FinaliseEditRecord", "call to qbackup_EditRecord_Finalise failed");
    m_EditRecordOpen = false;
    return true;
}

// One brush application, called by FollowPointer at each tick while the left button is held. In
// mode 2 the tool edits under a pause; modes 3 and 4 run a script brush. If the pause is refused,
// the tick is skipped and the next one tries again.
void CTessaronInputTool::ApplyBrushTick()
{
    if (m_MouseMode == 2)
    {
        // The point-grab tool goes on with no ground under the pointer; the others need a valid
        // cursor.
        if (!m_pHfTool || !(m_CursorValid || m_pHfTool->CurrentTool == tessaron::HF_POINT_GRAB))
            return;
        if (!m_Wnd.SetPause(true))
            return;
        m_pHfTool->ApplyBrush();
        Landscape().RetessCounter = 0;
        m_Wnd.SetPause(false);
        float z = 0.0f;
        // The brush may have raised or lowered the ground, so the cursor's height is read again to
        // keep it on the new surface.
        if (m_CursorValid && Landscape().GetAltitude(static_cast<int>(m_CursorPos[0]), static_cast<int>(m_CursorPos[1]), z))
            m_CursorPos[2] = z;
    }
    else if ((m_MouseMode == 3 || m_MouseMode == 4) && m_CursorValid)
        ApplyScriptBrush(m_MouseMode == 4);
}

// Applies the attributes or texture brush once by script, under a pause. The script answers with
// flag bits in an unsigned variable: bit value 1 lets the stroke go on, 4 asks for the painted
// area of the texture to be refreshed. So 5 does both, and 0 ends the stroke with no refresh. On
// failure the mode falls back to 0.
bool CTessaronInputTool::ApplyScriptBrush(bool texture)
{
    if (!m_Wnd.SetPause(true))
        return false;
    const int hfWidth = Landscape().GetMapWidth();
    qelVar tx = Landscape().TextureMapHandle();
    // Texture pixels per height-field cell. A 4096-pixel texture on a 1024-cell map gives 4: a
    // cursor at (100.5, 200) with radius 10 becomes pixel (402, 800) with radius 40. Without a
    // texture or a map width the factor is 1.
    const double u = tx && hfWidth > 0 ? static_cast<double>(qmap_GetWidth(tx)) / hfWidth : 1.0;
    const int x = static_cast<int>(m_CursorPos[0] * u), y = static_cast<int>(m_CursorPos[1] * u);
    const int r = static_cast<int>(m_BrushRadius * u);
    // The area, here 362 to 442 by 760 to 840 in the example above, joins the edit record before
    // the script paints it, so that undo has the earlier content.
    qbackup_EditRecord_AddMapArea(x - r, y - r, x + r, y + r);
    qelVar flags = qvar_Create(qVarID_uint);
    // The longest text is 57 characters (22 of command, three numbers of up to 11 and two spaces),
    // so it fits.
    char script[96];
    std::snprintf(script, sizeof script, texture ? "UI.TextureBrush.Apply %d %d %d" : "UI.AttribBrush.Apply %d %d %d", x,
                  y, r);
    // The texture's busy flag is lifted just while the script paints on the map. It goes back on
    // before the result is looked at, so the failure branch finds it restored too.
    if (texture && tx)
        qmap_SetBusyFlag(tx, false);
    const bool ran = flags && RunScript(script, flags);
    if (texture && tx)
        qmap_SetBusyFlag(tx, true);
    if (ran)
    {
        uint32_t bits = 0;
        // An answer that cannot be read counts as 0, which ends the stroke.
        if (!qvar_GetValueEx(flags, qVarID_uint, &bits))
            bits = 0;
        if (!(bits & 1u))
        {
            m_LBnDown = false;
            ReleaseMouse();
        }
        if (bits & 4u)
            Landscape().Heightfield().TextureMap().RefreshArea(
                static_cast<int>((m_CursorPos[0] - m_BrushRadius) * u), static_cast<int>((m_CursorPos[1] - m_BrushRadius) * u),
                static_cast<int>((m_CursorPos[0] + m_BrushRadius) * u), static_cast<int>((m_CursorPos[1] + m_BrushRadius) * u));
    }
    else
    {
        qelReportError(texture ? "CTessaronWnd::OnTimer error:\r\n - call to 'kvAttribBrush.ExtApplyBrushTX' failed"
                               : "CTessaronWnd::OnTimer error:\r\n - call to 'kvAttribBrush.ExtApplyBrush' failed");
        // The pause ends before the mode change, and the change to mode 0 then closes the edit
        // record and hides the brush window. Without it the failing script would run again at the
        // next tick.
        m_Wnd.SetPause(false);
        if (flags)
            qvar_Delete(&flags);
        SetMouseMode(0);
        return false;
    }
    if (flags)
        qvar_Delete(&flags);
    m_Wnd.SetPause(false);
    return true;
}

// Finds the ground point under the pointer: the pointer is turned into a ray through the scene,
// and PickGround follows it from the camera up to the far distance. The result is m_CursorPos with
// m_CursorValid. It needs a shown window, an initialised landscape and a context that can be made
// current.
bool CTessaronInputTool::CalcCursorMapPos()
{
    // Reset first, so that every early return below leaves an invalid cursor at -1 rather than an
    // old position.
    m_CursorPos[0] = m_CursorPos[1] = m_CursorPos[2] = -1.0f;
    m_CursorValid = false;
    wxGLCanvas* canvas = m_Wnd.Canvas();
    if (!m_Wnd.m_Shown || !canvas || !Landscape().IsInitialised() || !m_Wnd.MakeCurrent())
        return false;
    int sx = 0, sy = 0;
    GetMouseScreenPos(sx, sy);
    // OpenGL counts window rows from the bottom and the toolkit from the top, so y is flipped
    // below: row 100 in a viewport 600 high becomes 500.
    const wxPoint client = canvas->ScreenToClient(wxPoint(sx, sy));
    // The canvas lies below the toolbar: its client area is the viewport.
    const double wx = client.x, wy = m_Wnd.m_Painter.ViewportHeight() - client.y;
    Camera().InitCamera();
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    tessaron::Vec3d p1, p2;
    // Depth 1 is the far plane. Depth 2, used for the second point, lies outside the visible
    // range; with a perspective projection it maps to a point just behind the eye. The difference
    // p1 - p2 therefore points forward into the scene, and swapping the two would turn the ray
    // round.
    if (gluUnProject(wx, wy, 1.0, model, projection, viewport, &p1.x, &p1.y, &p1.z) != GL_TRUE)
        return qelReportFailure("CTessaronWnd::CalcCursorMapPos", "gluUnProject failed (1)");
    if (gluUnProject(wx, wy, 2.0, model, projection, viewport, &p2.x, &p2.y, &p2.z) != GL_TRUE)
        return qelReportFailure("CTessaronWnd::CalcCursorMapPos", "gluUnProject failed (2)");
    tessaron::Vec3d d{p1.x - p2.x, p1.y - p2.y, p1.z - p2.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated comparison so that a NaN length is refused as well as zero.
    if (!(length > 0.0))
        return qelReportFailure("CTessaronWnd::CalcCursorMapPos", "invalid vector length");
    d = {d.x / length, d.y / length, d.z / length};
    float hit[3];
    // False when the ray meets no ground; the cursor then keeps the invalid state set at the top.
    if (!tessaron::PickGround(
            Camera().Position, d, m_Wnd.m_Config.FarDistance, Landscape().GetMapWidth(), Landscape().GetMapHeight(),
            [this](double x, double y, float& h) { return Landscape().GetAltitudeInterp(x, y, h); },
            [](const std::string& text) { qelReportError(text); }, hit))
        return false;
    for (int i = 0; i < 3; ++i)
        m_CursorPos[i] = hit[i];
    m_CursorValid = true;
    return true;
}

void CTessaronInputTool::SaveView()
{
    // The texture is remembered by its project name, which is what SetTexture takes later. One
    // without a name is saved as empty, and RestoreView then leaves the texture alone.
    m_SavedTexture = ProjectName(Landscape().TextureMapHandle());
    m_SavedRenderMode = Landscape().GetRenderMode();
    SaveFlags();
}

// Separate from SaveView because EnterAttributesMode changes these flags even when the view itself
// needs no change.
void CTessaronInputTool::SaveFlags()
{
    m_SavedDetail = Landscape().Heightfield().DetailShown;
    m_SavedRuntimeLight = Landscape().Heightfield().UseRuntimeLight;
}

// Puts back what SaveView and SaveFlags kept when an editing mode was entered. The render mode
// comes first, because the texture is set again only if the restored mode is the textured one and
// another texture is showing.
void CTessaronInputTool::RestoreView()
{
    ReleaseMouse();
    Landscape().Heightfield().DetailShown = m_SavedDetail;
    Landscape().Heightfield().UseRuntimeLight = m_SavedRuntimeLight;
    if (m_SavedRenderMode != Landscape().GetRenderMode())
        m_Wnd.SetRenderMode(m_SavedRenderMode);
    if (Landscape().GetRenderMode() == tessaron::RENDER_TEXTURED && !m_SavedTexture.empty() &&
        ProjectName(Landscape().TextureMapHandle()) != m_SavedTexture)
        m_Wnd.SetTexture(m_SavedTexture.c_str());
}

// Switches the mouse mode in two steps: the old mode is closed (capture, open edit record, brush
// window, saved view), then the new one is set up. Modes 3 and 4 may refuse to start, and the
// window is then in mode 0 with false returned. Numbers outside 0 to 4 change nothing.
bool CTessaronInputTool::SetMouseMode(int mode)
{
    if (mode < 0 || mode > 4)
        return qelReportFailure("CTessaronWnd::SetMouseMode", "invalid mouse mode");
    // A hidden window only notes the mode; StartStoredMode enters it later. Nothing of the old
    // mode is closed here.
    if (!m_Wnd.m_Shown)
    {
        m_MouseMode = mode;
        m_ModeStoredHidden = true;
        return true;
    }
    m_ModeStoredHidden = false;
    // Leave the old mode.
    const int old = m_MouseMode;
    // The new mode is already in place while the old one is being closed, so the switch works from
    // the copy in old.
    m_MouseMode = mode;
    switch (old)
    {
    case 1: ReleaseMouse(); break;
    case 2:
        // A mode change in the middle of a stroke must not leave its record open, or later edits
        // would meet a record of another mode.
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
        if (m_Wnd.MakeCurrent())
            m_Wnd.m_Painter.InitAtmosphere();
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
        if (m_Wnd.MakeCurrent())
            m_Wnd.m_Painter.InitAtmosphere();
        break;
    default: break;
    }
    // Whatever the old mode was, a held button does not carry over into the new one as a stroke.
    m_LBnDown = false;
    m_StrokeActive = false;
    m_MouseMode = mode;

    // Enter the new one.
    wxFrame* frame = m_Wnd.m_pFrame;
    wxGLCanvas* canvas = m_Wnd.Canvas();
    // Opening a brush window can take the keyboard away; the canvas has the key handlers, so it
    // needs the focus back.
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
        SaveView();
        // Heights are edited in the polygon view instead of the textured one. SaveView has run
        // just before, so leaving the mode brings the textured view back.
        if (Landscape().GetRenderMode() == tessaron::RENDER_TEXTURED)
            m_Wnd.SetRenderMode(tessaron::RENDER_POLYGON);
        // Made on first use and only hidden when the mode is left, so the same tool serves later
        // visits.
        if (!m_pHfTool)
            m_pHfTool = std::make_unique<CHfTool_dlg>(&m_Wnd, &Landscape());
        m_pHfTool->Show();
        takeFocus();
        break;
    case 3:
        // On refusal the mode is already 0 and the menu updated by FallBackToNormal, so nothing is
        // left to do.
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
    m_Wnd.m_Commands.UpdateMenu();
    return true;
}

// Sets mode 0 directly instead of through SetMouseMode, which would treat the refused mode as an
// active one and restore a view that was not saved for it.
void CTessaronInputTool::FallBackToNormal()
{
    m_MouseMode = 0;
    SetCursorShown(true);
    m_Wnd.m_Commands.UpdateMenu();
}

// Mode 3 paints on the attributes map while the terrain shows its picture, "AM-image", as texture.
// If that picture is missing or unfit, the user is offered its calculation, and the mode is
// refused for now; a queued command asks for it again afterwards.
bool CTessaronInputTool::EnterAttributesMode()
{
    const bool showingImage = Landscape().GetRenderMode() == tessaron::RENDER_TEXTURED &&
                              tessaron::SameTextNoCase(ProjectName(Landscape().TextureMapHandle()), "AM-image");
    if (!showingImage)
    {
        qelVar am = qproj_GetMap("AM");
        if (!am || qmap_GetMapType(am) != 40)
        {
            // The mode falls back before the message box opens, since events go on being handled
            // while the box waits.
            FallBackToNormal();
            TessaronBox("Please generate the attributes map.", platform::MB_OK | platform::MB_ICONINFORMATION);
            return false;
        }
        qelVar image = qproj_GetMap("AM-image");
        // A picture of another size than the attributes map would not match it pixel for pixel, so
        // it is made anew.
        if (!image || qmap_GetMapType(image) != 3 || qmap_GetWidth(image) != qmap_GetWidth(am) ||
            qmap_GetHeight(image) != qmap_GetHeight(am) || qmap_GetFlag(image, 4))
        {
            FallBackToNormal();
            if (!m_Wnd.AskOkCancel("To use the attributes map brush in Tessaron, M4TR must first generate an RGB image of the "
                             "attributes map to use as a texture for the terrain renderer. This may take a few seconds "
                             "or many minutes, depending on the size of the attributes map.\r\n\r\nShall we proceed "
                             "with this calculation?\r\n\r\nPS: this calculation will temporarily pause the Tessaron "
                             "window."))
                return false;
            if (!m_Wnd.SetPause(true))
            {
                qelReportError("CTessaronWnd::SetMouseMode error:\r\n - cannot pause renderer");
                return false;
            }
            // A queue that fails is reported there; the image is still made
            // and the calculation still ends the pause.
            m_Wnd.AddToScriptQueue("Tessaron.SetMouseMode 3");
            // The doubled backslash keeps the line break as two characters inside the quoted
            // argument, so both commands reach RunCalcScript as one script. The second ends the
            // pause taken above.
            RunScript("calcman.RunCalcScript \"calc.AM.ConvToImage.GenMap\\nTessaron.SetPause false\"");
            return false;
        }
        // Saved before the texture and render mode change. When the picture is already showing,
        // this is skipped and the earlier saved view stays.
        SaveView();
        m_Wnd.SetTexture("AM-image");
        m_Wnd.SetRenderMode(tessaron::RENDER_TEXTURED);
    }
    SaveFlags();
    // Detail is off and runtime light on while attributes are painted; RestoreView puts both flags
    // back.
    Landscape().Heightfield().DetailShown = false;
    Landscape().Heightfield().UseRuntimeLight = true;
    RunScript("UI.AttribBrush.ShowWnd 1");
    return true;
}

// Mode 4 needs both the attributes map and the texture map. If both are missing, only the first
// message is shown.
bool CTessaronInputTool::EnterTextureMode()
{
    qelVar am = qproj_GetMap("AM");
    const char* missing = nullptr;
    if (!am || qmap_GetMapType(am) != 40)
        missing = "Please generate the attributes map.";
    qelVar tx = qproj_GetMap("TX");
    if (!missing && (!tx || qmap_GetMapType(tx) != 3))
        missing = "Please generate the texture map.";
    if (missing)
    {
        FallBackToNormal();
        TessaronBox(missing, platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    SaveView();
    // A "TX" already in use is not set again, and the render mode is then left as it is.
    if (!tessaron::SameTextNoCase(ProjectName(Landscape().TextureMapHandle()), "TX"))
    {
        m_Wnd.SetTexture("TX");
        m_Wnd.SetRenderMode(tessaron::RENDER_TEXTURED);
    }
    SaveFlags();
    RunScript("UI.TextureBrush.ShowWnd 1");
    return true;
}

// Makes a restore point of the maps that the current mode edits: the heights, the attributes with
// their picture, or the texture with the attributes. Modes 0 and 1 edit nothing and make none.
void CTessaronInputTool::OnMenuBackup()
{
    if (!m_Wnd.SetPause(true))
    {
        qelReportError("CTessaronWnd::OnMenuBackup error:\r\n - renderer is busy");
        return;
    }
    LiftBusy hfHold(Landscape().HeightfieldMap()), txHold(Landscape().TextureMapHandle());
    // The backup plug-in reports its own failures.
    switch (m_MouseMode)
    {
    case 2:
    {
        // The height field lets go of its tiles of the map while it is copied.
        CtHeightfield& hf = Landscape().Heightfield();
        // Hidden before its data is freed and shown only after InitData has rebuilt it, so it is
        // not marked visible while it has no tiles.
        hf.Visible = false;
        hf.FreeData();
        qbackup_BackupMaps("HF", "Restore point for 'HF'", 2, "Tessaron.RefreshHF");
        hf.InitData(Landscape().HeightfieldMap(), &Landscape());
        Landscape().RefreshTexture();
        hf.Visible = true;
        break;
    }
    case 3:
        qbackup_BackupMaps("AM|AM-image", "Restore point for AM", 2, "Tessaron.RefreshTX");
        break;
    case 4:
        qbackup_BackupMaps("TX|AM", "Restore point for TX", 2, "Tessaron.RefreshTX");
        break;
    default: break;
    }
    m_Wnd.SetPause(false);
}

void CTessaronInputTool::OnMenuRestore()
{
    if (!m_Wnd.SetPause(true))
    {
        qelReportError("CTessaronWnd::OnMenuRestore error:\r\n - renderer is busy");
        return;
    }
    {
        // The inner block ends the two LiftBusy objects before the pause is lifted, so drawing
        // resumes only after they are gone. OnEditUndo does the same.
        LiftBusy hf(Landscape().HeightfieldMap()), tx(Landscape().TextureMapHandle());
        (void)qbackup_Restore(); // the backup plug-in reports its own failures
    }
    m_Wnd.SetPause(false);
}

void CTessaronInputTool::OnEditUndo()
{
    if (!m_Wnd.SetPause(true))
    {
        qelReportError("CTessaronWnd::OnEditUndo error:\r\n - renderer is busy");
        return;
    }
    // With no records the user gets a message instead of an undo call; the pause is lifted on both
    // paths.
    if (qbackup_nRecords() > 0)
    {
        LiftBusy hf(Landscape().HeightfieldMap()), tx(Landscape().TextureMapHandle());
        (void)qbackup_Undo(); // the backup plug-in reports its own failures
    }
    else
        TessaronBox("Nothing to undo.", platform::MB_OK | platform::MB_ICONINFORMATION);
    m_Wnd.SetPause(false);
}


// --- one tick of the frame loop ------------------------------------------------------------------

void CTessaronInputTool::ReadKeys()
{
    // The order must match the first six key bindings, which OnKey indexes in the same way.
    bool* flags[6] = {&m_Keys.Forward, &m_Keys.Backward, &m_Keys.Left, &m_Keys.Right, &m_Keys.Up, &m_Keys.Down};
    for (int i = 0; i < 6; ++i)
    {
        const int code = tessaron::PolledKeyCode(m_Wnd.m_Config.Keys[i]);
        *flags[i] = code >= 0 ? KeyDown(static_cast<wxKeyCode>(code)) : m_KeyMessageDown[i];
    }
    bool zoomed = false;
    // Bindings 6 and 7 are the zoom keys; zoomed reports whether the value changed, so the
    // projection is redone only then.
    Camera().Zoom = tessaron::StepZoom(Camera().Zoom, KeyDown(ToolkitKey(m_Wnd.m_Config.Keys[6])),
                                       KeyDown(ToolkitKey(m_Wnd.m_Config.Keys[7])), zoomed);
    if (zoomed)
    {
        Landscape().RetessCounter = 0;
        m_Wnd.m_Painter.glResize();
    }
}

// Moves the camera by one tick from the keys ReadKeys found. The step follows rows 1 and 0 of the
// camera's rotation, and its length comes from the walk or fly speeds, the turbo state, the map's
// scale and the frame rate.
void CTessaronInputTool::MoveCamera()
{
    const TessaronConfig& config = m_Wnd.m_Config;
    tessaron::MoveSpeeds speeds;
    speeds.Walk = config.SpeedWalk;
    speeds.WalkTurbo = config.SpeedWalkTurbo;
    speeds.Fly = config.SpeedFly;
    speeds.FlyTurbo = config.SpeedFlyTurbo;
    speeds.UnitMode = config.SpeedUnitMode;
    CtCamera& camera = Camera();
    CtLandscape& landscape = Landscape();
    const float rate = m_Wnd.m_Painter.FrameRate();
    const double hs = landscape.GetHorizScale();
    const double speed = tessaron::SpeedPerTick(speeds, m_Walk, m_Turbo, hs, rate);
    const tessaron::Mat3d& frame = camera.Rotation;
    const tessaron::MoveStep step = tessaron::ComputeMove(m_Keys, frame.m[1][0], frame.m[1][1], frame.m[1][2],
                                                          frame.m[0][0], frame.m[0][1], frame.m[0][2], speed, hs, rate);
    camera.Position.x += step.Dx;
    camera.Position.y += step.Dy;
    camera.Position.z += step.Dz;
    m_DisplayedSpeed = step.DisplayedSpeed;

    // Inside the map the camera keeps above the ground (on it when walking).
    const double x = camera.Position.x, y = camera.Position.y;
    // Outside the map, or where no altitude can be read, the camera's height is left as the step
    // made it. The upper bounds are exclusive: on a map 1024 wide, x = 1024 is already outside.
    float ground = 0.0f;
    if (x >= 0.0 && y >= 0.0 && x < landscape.GetMapWidth() && y < landscape.GetMapHeight() &&
        landscape.GetAltitudeInterp(x, y, ground))
        camera.Position.z = tessaron::HoldAboveGround(camera.Position.z, ground, landscape.GetVertScale(), m_Walk);
}

void CTessaronInputTool::FollowPointer()
{
    // Mouse look: mode 1, mode 0 while the left button is down, the editing
    // modes while the right button is down.
    const TessaronConfig& config = m_Wnd.m_Config;
    const wxMouseState mouse = wxGetMouseState();
    const bool looking = m_MouseMode == 1 || (m_MouseMode == 0 && m_LBnDown) || (m_MouseMode >= 2 && m_RBnDown);
    // Without the capture the view must not turn, because the pointer would be pulled back to the
    // centre while the user works elsewhere.
    if (wxGLCanvas* canvas = m_Wnd.Canvas(); looking && m_MouseCaptured && canvas)
    {
        CtCamera& camera = Camera();
        const wxRect area = canvas->GetScreenRect();
        // Distance from the canvas centre: with the canvas at x = 100 and 800 wide, a pointer at
        // 520 gives 20. That turns the view by 20/800, or 0.025, of MouseSpeed at zoom 1 and half
        // as much at zoom 2, so a magnified view stays steady.
        const int dx = mouse.GetX() - area.x - area.width / 2;
        const int dy = mouse.GetY() - area.y - area.height / 2;
        if ((dx != 0 || dy != 0) && area.width > 0 && area.height > 0)
        {
            camera.Azimuth += config.MouseSpeed * dx / area.width / camera.Zoom;
            const double turn = config.MouseSpeed * dy / area.height / camera.Zoom;
            // Moving the mouse down lowers the elevation, unless the setting inverts it.
            camera.Elevation += config.MousePanInvertY ? turn : -turn;
            camera.UpdateOrientation();
            // Back to the centre, so the next tick measures only new movement and the pointer does
            // not stop at the screen's edge. The halves are rounded as in dx and dy, so an odd
            // size leaves no drift.
            canvas->WarpPointer(area.width / 2, area.height / 2);
        }
    }

    // Map editing: the cursor follows the pointer, and a held left button
    // applies the brush. The cursor object follows it in every mode.
    if (m_MouseMode >= 2)
    {
        // The order matters: the cursor is found first for the brush to use, and m_PrevMouse is
        // renewed last, so that during the brush PointerTravel still gives the movement since the
        // previous tick.
        CalcCursorMapPos();
        if (m_LBnDown)
            ApplyBrushTick();
        GetMouseScreenPos(m_PrevMouse[0], m_PrevMouse[1]);
    }
    else if (m_MouseMode == 1 || (m_Wnd.m_Painter.HasCursorObject() && config.CursorShown))
        CalcCursorMapPos();
    else
    {
        // Nothing needs the ground position here, so the picking is spared and the cursor marked
        // invalid; OnLButtonDown does its own pick.
        m_CursorPos[0] = m_CursorPos[1] = m_CursorPos[2] = -1.0f;
        m_CursorValid = false;
    }
}
