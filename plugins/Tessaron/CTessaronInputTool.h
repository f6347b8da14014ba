#pragma once
// The renderer window's input: typed characters and the polled movement
// keys, mouse buttons and wheel with the pointer's capture, the five mouse
// modes, the ground under the pointer, the brush strokes with the edit
// records that wrap them, and the backup, restore and undo commands. One
// belongs to each window. User-interface thread only; the toolkit stays in
// the source.
#include <memory>
#include <string>

#include "TessaronFrame.h"

class CTessaronWnd;
class CHfTool_dlg;
class CtCamera;
class CtLandscape;

class CTessaronInputTool
{
  public:
    explicit CTessaronInputTool(CTessaronWnd& wnd);
    ~CTessaronInputTool();
    CTessaronInputTool(const CTessaronInputTool&) = delete;
    CTessaronInputTool& operator=(const CTessaronInputTool&) = delete;

    // --- Keys ---------------------------------------------------------------------------
    void OnChar(int ch);
    // Key messages of keys that are not polled (neither letters nor digits).
    void OnKey(int keyCode, bool down);
    // Movement: hover or walk, turbo; the speed shown by the HUD (km/h).
    bool IsWalking() const { return m_Walk; }
    void SetWalking(bool walk) { m_Walk = walk; }
    bool IsTurbo() const { return m_Turbo; }
    void SetTurbo(bool turbo) { m_Turbo = turbo; }
    float DisplayedSpeed() const { return m_DisplayedSpeed; }

    // --- One tick of the frame loop -----------------------------------------------------
    // The six movement keys (letters and digits from the key state, others
    // from the key messages) and one step of the zoom keys.
    void ReadKeys();
    // The movement keys move the camera (kept above the ground).
    void MoveCamera();
    // Mouse look, and in the editing modes the cursor and the held brush.
    void FollowPointer();

    // --- Mouse --------------------------------------------------------------------------
    // Every mouse message over the window passes its client position here.
    void OnPointer(int x, int y);
    // The pointer's screen position now, as the last mouse message over
    // the window gave it.
    void GetMouseScreenPos(int& x, int& y) const;
    void OnMouseWheel(int delta);
    void OnLButtonDown();
    void OnLButtonUp();
    void OnRButtonDown();
    void OnRButtonUp();
    bool CaptureMouse(bool centre);
    bool ReleaseMouse();

    // --- Mouse modes: 0 normal, 1 mouse look, 2 height-field tools, 3 attributes
    // brush, 4 texture brush -----------------------------------------------------------
    bool SetMouseMode(int mode);
    int GetMouseMode() const { return m_MouseMode; }
    // A mode asked for while the window was hidden starts with its frames.
    void StartStoredMode();
    // A show starts with no key held.
    void ReleaseKeys();
    CHfTool_dlg* HfTool() const { return m_pHfTool.get(); }
    int BrushRadius() const { return m_BrushRadius; }
    void SetBrushRadius(int radius) { m_BrushRadius = radius; }

    // --- The ground under the pointer and the stroke -----------------------------------
    // x, y in height-field pixels, z in world units; (-1, -1, -1) when there
    // is none.
    bool CalcCursorMapPos();
    const float* CursorPos() const { return m_CursorPos; }
    bool IsCursorValid() const { return m_CursorValid; }
    // Where the stroke in progress started; a grab holds the cursor there.
    const float* StrokeStartPos() const { return m_StrokeStartPos; }
    void HoldCursorAtStrokeStart();
    bool IsStrokeActive() const { return m_StrokeActive; }
    // The pointer's screen travel since the previous tick.
    void PointerTravel(int& dx, int& dy) const;
    bool FinaliseEditRecord();

    // --- Editing commands ---------------------------------------------------------------
    void OnMenuBackup();
    void OnMenuRestore();
    void OnEditUndo();

  private:
    CtCamera& Camera();
    CtLandscape& Landscape();
    void OnLButtonUpHandler();
    void SetCursorShown(bool shown);
    // One tick of a brush stroke (left button held in modes 2 to 4).
    void ApplyBrushTick();
    bool ApplyScriptBrush(bool texture);
    // The view saved when a brush mode was entered.
    void SaveView();
    void SaveFlags();
    void RestoreView();
    bool EnterAttributesMode();
    bool EnterTextureMode();
    // Back to the normal mode when a brush mode cannot start.
    void FallBackToNormal();

    CTessaronWnd& m_Wnd;
    int m_MouseMode = 0;
    bool m_ModeStoredHidden = false;
    int m_BrushRadius = 10;
    std::unique_ptr<CHfTool_dlg> m_pHfTool;

    tessaron::MoveKeys m_Keys;
    // Key-down flags set by the key messages, for the keys not polled.
    bool m_KeyMessageDown[6] = {};
    bool m_Walk = false;
    bool m_Turbo = false;
    float m_DisplayedSpeed = 0.0f;

    float m_CursorPos[3] = {-1.0f, -1.0f, -1.0f};
    bool m_CursorValid = false;
    // The stroke in progress: where it started and the pointer's screen
    // position at the previous tick.
    float m_StrokeStartPos[3] = {-1.0f, -1.0f, -1.0f};
    int m_PrevMouse[2] = {0, 0};
    bool m_StrokeActive = false;
    int m_Pointer[2] = {0, 0};
    bool m_PointerKnown = false;
    bool m_MouseCaptured = false;
    bool m_LBnDown = false;
    bool m_RBnDown = false;
    bool m_EditRecordOpen = false;

    std::string m_SavedTexture;
    int m_SavedRenderMode = 1;
    bool m_SavedDetail = true;
    bool m_SavedRuntimeLight = false;
};
