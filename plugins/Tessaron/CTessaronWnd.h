#pragma once
// The renderer window: one per plug-in load, created hidden and shown and
// hidden any number of times. It owns the scene (camera, landscape, sky,
// HUD), the settings, the pause count and, while shown, the toolkit window
// with its OpenGL context and frame timer. This header keeps the toolkit out
// of its users; the window code lives in CTessaronWndGL.cpp.
//
// Everything runs on the user-interface thread except SetPause, which a
// calculation script may call from the calculation thread: the count is
// guarded, the waiting is on a condition, and the title and menu follow on
// the user-interface thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "CPauseState.h"
#include "CtCamera.h"
#include "CtHUD.h"
#include "CtLandscape.h"
#include "CtMaterial.h"
#include "CtSkybox.h"
#include "TessaronFrame.h"
#include "TessaronPaths.h"
#include "TessaronSettings.h"
#include "host/qel_api.h"

class CTessaronFrame;
class CHfTool_dlg;

class CTessaronWnd : public IHudHost, public ILandscapeWindow, public IMaterialHost
{
  public:
    CTessaronWnd();
    ~CTessaronWnd() override;
    CTessaronWnd(const CTessaronWnd&) = delete;
    CTessaronWnd& operator=(const CTessaronWnd&) = delete;

    // The maps of the next show; water and texture may be null.
    void SetMaps(qelVar hHF, qelVar hWM, qelVar hTX);
    bool ShowWnd(uint32_t flags);
    bool HideWnd();
    bool IsShown() const override { return m_Shown; }
    // One pause more or less; false when a frame in progress does not end.
    bool SetPause(bool pause) override;
    bool IsPaused() const { return m_Pause.IsPaused(); }
    int PauseCount() const { return m_Pause.Count(); }
    // Draws one frame now (paused or not); false when it cannot.
    bool DrawScene();
    // The toolkit window as an opaque handle; null while hidden.
    void* GetHWND() const;

    // Mouse modes: 0 normal, 1 mouse look, 2 height-field tools, 3
    // attributes brush, 4 texture brush.
    bool SetMouseMode(int mode);
    int GetMouseMode() const { return m_MouseMode; }
    bool SetTexture(const char* mapName);
    // 0 textured, 1 polygon, 2 wireframe.
    bool SetRenderMode(int mode);
    bool CaptureMouse(bool centre);
    bool ReleaseMouse();
    // The map position under the mouse pointer (CursorMapPos, CursorValid).
    bool CalcCursorMapPos();
    bool FinaliseEditRecord();
    bool IsEditRecordOpen() const { return m_EditRecordOpen; }
    CHfTool_dlg* HfTool() const { return m_pHfTool.get(); }
    bool RefreshHeightfield();
    bool RefreshTexture();
    bool ScreenCap(const char* fileName);
    bool ScreenCap2(qelVar hMap);
    bool EditSettings();

    bool GetSettingsList(CqList& list) { return m_Settings.GetSettingsList(list); }
    bool ReadSettings();
    bool SaveSettings() { return m_Settings.SaveSettings(); }

    // The frame script queue (a host list), created on first use.
    qelVar GetFrameScriptQueue(bool create);
    bool DeleteFrameScriptQueue();
    // Runs and removes the scripts queued before the call, oldest first.
    void RunFrameScripts();

    int BrushRadius = 10;
    int BrushRadiusMin = 1, BrushRadiusMax = 200;
    // The ground under the pointer: x, y in height-field pixels, z in world
    // units; (-1, -1, -1) when there is none.
    float CursorMapPos[3] = {-1.0f, -1.0f, -1.0f};
    bool CursorValid = false;
    // The stroke in progress: where it started and the pointer's screen
    // positions at its start and at the previous tick.
    float StrokeStartPos[3] = {-1.0f, -1.0f, -1.0f};
    int StrokeStartMouse[2] = {0, 0};
    int PrevMouse[2] = {0, 0};
    bool StrokeActive = false;
    // The pointer's screen position now, as the last mouse message over
    // the window gave it.
    void GetMouseScreenPos(int& x, int& y) const;
    // Every mouse message over the window passes its client position here.
    void OnPointer(int x, int y);
    CtCamera Camera;
    CtLandscape Landscape;
    CtSkybox Skybox;
    CtHUD Hud;
    TessaronConfig Config;

    // IHudHost
    int ViewportWidth() const override { return m_ViewW; }
    int ViewportHeight() const override { return m_ViewH; }
    bool BuildGlyphLists(unsigned listBase) override;
    void MeasureText(const std::string& text, int& width, int& height) override;
    int RenderMode() const override { return Landscape.GetRenderMode(); }
    // ILandscapeWindow
    bool HasMultiTexture() const override { return m_MultiTexture; }
    bool AskOkCancel(const std::string& text) override;
    bool GetFogEnabled() const override { return Config.FogEnabled; }
    bool SetFogEnabled(bool enabled) override;
    void* MultiTexProc(int index) const { return index >= 0 && index < 6 ? m_MultiTexProcs[index] : nullptr; }
    // IMaterialHost
    void* ActiveTextureProc() const override { return m_MultiTexProcs[4]; }
    bool LightingEnabled() const override { return Config.LightingEnabled; }

    // Camera paths: recording the camera's poses into the project's path
    // list and playing them back tick by tick.
    bool PathCapStart(const char* name);
    bool PathCapAddPoint();
    bool PathCapStop();
    bool PathPlayStart(const char* name);
    bool PathPlayRecall();
    bool PathPlayStop();
    bool IsPathRecording() const { return m_PathRecording; }
    bool IsPathPlaying() const { return m_PathPlaying; }
    // Video capture through the outside video plug-in; the frame size is
    // fixed at the start.
    bool VideoCapStart(const char* fileName, int frameRate);
    bool VideoCapStop();
    bool IsVideoRecording() const { return m_VideoRecording; }
    int VideoFrames() const { return m_VideoFrames; }
    int VideoWidth() const { return m_VideoW; }
    // The selected area of the host's view in height-field pixels.
    bool HasSelection() const { return m_SelFlag; }
    const int* Selection() const { return m_SelRect; }

    // Movement: hover or walk, turbo; the speed shown by the HUD (km/h).
    bool WalkMode = false;
    bool Turbo = false;
    float DisplayedSpeed = 0.0f;
    int64_t FrameCounter() const { return m_Frames; }
    float FrameRate() const { return m_Meter.Rate(); }
    const std::string& HudTextShown() const { return m_HudText; }

    // Called by the toolkit window: one tick of the frame loop.
    void OnTimer();
    // Key messages of keys that are not polled (neither letters nor digits).
    void OnKey(int keyCode, bool down);
    void OnResize();
    void OnCloseRequest();
    void OnPauseCommand();
    // Input from the toolkit window.
    void OnChar(int ch);
    void OnMouseWheel(int delta);
    void OnLButtonDown();
    void OnLButtonUp();
    void OnLButtonUpHandler();
    void OnRButtonDown();
    void OnRButtonUp();
    // A menu or toolbar command; false for commands not handled here.
    bool OnCommand(int id);
    void OnMenuBackup();
    void OnMenuRestore();
    void OnEditUndo();
    // Menu checks and toolbar toggles follow the window's state.
    void UpdateMenu();
    void SetMenuItemState(int id, bool checked, bool enabled);
    // Every menu and toolbar command; false for commands not handled here.
    bool OnMenuCommand(int id);
    void OnMenuSelecttexture();
    // The list of controls from the resources folder, or the offer of its
    // online page when the file is missing.
    void ShowControlsList();
    // Capture to a file chosen by the user; the frame to the clipboard.
    bool ScreenCapUI();
    bool CaptureToClipboard();
    // The teleport and speed dialogs.
    void TeleportUI();
    void SpeedUI();
    // The dialogs of the path and video commands.
    void PathCapUI();
    void PathPlayUI();
    void VideoCapUI();

  private:
    void DebugBox(const char* text);
    bool CreateWnd();
    bool glSetupPixelFormat();
    bool glInit();
    bool glResize();
    bool glInitViewport();
    bool InitLandscape(uint32_t flags);
    bool InitAtmosphere();
    bool InitSkybox();
    void UpdatePauseIndicators();
    bool PrepareHudText();
    // The six movement keys: letters and digits from the key state, others
    // from the key messages.
    void PollMovementKeys();
    void StoreWindowSize();
    // One tick of a brush stroke (left button held in modes 2 to 4).
    void ApplyBrushTick();
    bool ApplyScriptBrush(bool texture);
    void SaveView();
    void RestoreView();
    void SaveFlags();
    bool EnterAttributesMode();
    bool EnterTextureMode();
    bool IsBrushShown(const char* script);
    void SetCursorShown(bool shown);
    void ApplyFarDistance();
    void BuildMenus();
    bool WriteSetting(const char* key, bool value);
    bool PromptColour(const char* prompt, uint8_t colour[3], const char* setting);
    bool PromptFactor(const char* prompt, float& factor, const char* setting);
    tessaron::CameraPose CurrentPose() const;
    void ApplyPose(const tessaron::CameraPose& pose);
    // One tick of path recording or playback.
    void PathTick();
    void RenderTeleportMarkers();
    void RenderCameraPaths();
    bool RenderSelArea();
    // The frame's pixels into the video frame map (before the buffers swap),
    // then the frame to the video plug-in.
    void ReadVideoFrame();
    void AddVideoFrame();
    // Full resolution for the patches around the cursor while sculpting
    // without texture.
    void UpdatePatchHighlight();
    // The project's path and preset lists, got or made.
    bool AttachProjectLists();
    void ReadSelectedArea();
    // Asks for a name; false on cancel.
    bool PromptText(const char* prompt, std::string& text);
    // A choice among options joined with '|'; false on cancel.
    bool PromptChoice(const char* prompt, const std::string& options, std::string& picked);

    CTessaronSettings m_Settings;
    CPauseState m_Pause;
    CTessaronFrame* m_pFrame = nullptr;
    qelVar m_hHF = nullptr, m_hWM = nullptr, m_hTX = nullptr;
    qelVar m_hScriptQueue = nullptr;
    // The project's camera paths and teleport presets.
    qelVar m_hPathList = nullptr;
    qelVar m_hTeleportList = nullptr;
    // The teleport list when frames found it no point list: reported once,
    // then left undrawn until the teleport dialog or the next show.
    qelVar m_BadTeleportList = nullptr;
    bool m_Created = false;
    // Read by SetPause on a calculation thread.
    std::atomic<bool> m_Shown{false};
    bool m_Ready = false;
    bool m_Stopping = false;
    bool m_MultiTexture = false;
    int m_TextureUnits = 1;
    // glMultiTexCoord1fARB to 4fARB, glActiveTextureARB,
    // glClientActiveTextureARB, looked up at each show.
    void* m_MultiTexProcs[6] = {};
    int m_MouseMode = 0;
    int m_ViewW = 1, m_ViewH = 1;
    int64_t m_Frames = 0;
    tessaron::FrameRateMeter m_Meter;
    int m_FrameMs = 0;
    bool m_FirstFrame = true;
    bool m_Drawing = false;
    std::string m_HudText;
    tessaron::MoveKeys m_Keys;
    // Key-down flags set by the key messages, for the keys not polled.
    bool m_KeyMessageDown[6] = {};
    int m_LastW = -1, m_LastH = -1;
    float m_LastScale = -1.0f;

    std::unique_ptr<CHfTool_dlg> m_pHfTool;
    bool m_MouseCaptured = false;
    bool m_LBnDown = false;
    bool m_RBnDown = false;
    bool m_EditRecordOpen = false;
    bool m_ToolbarVisible = true;
    bool m_ModeStoredHidden = false;
    // The cursor object, a child of the landscape; null while hidden.
    CtObject* m_pCursor = nullptr;
    int m_Pointer[2] = {0, 0};
    bool m_PointerKnown = false;
    // The view saved when a brush mode was entered.
    std::string m_SavedTexture;
    // Paths.
    bool m_PathRecording = false;
    bool m_PathPlaying = false;
    qelVar m_hPathEntry = nullptr;
    tessaron::PathRecorder m_Recorder;
    tessaron::CameraPose m_LastPose;
    int m_PathTicks = 0;
    int m_PlayIndex = 0;
    // Video.
    bool m_VideoRecording = false;
    int m_VideoFrames = 0;
    int m_VideoW = 0, m_VideoH = 0;
    qelVar m_hVideoFrame = nullptr;
    qelVar m_hAddFrameFunc = nullptr;
    // The selected area: x1, y1, x2, y2.
    bool m_SelFlag = false;
    int m_SelRect[4] = {0, 0, 0, 0};
    int m_SavedRenderMode = 1;
    bool m_SavedDetail = true;
    bool m_SavedRuntimeLight = false;
};
