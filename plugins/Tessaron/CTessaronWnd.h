#pragma once
// The renderer window: one per plug-in load, created hidden and shown and
// hidden any number of times. It owns the settings, the pause count, the
// maps it shows, the frame script queue, camera path recording and video
// capture, and, while shown, the toolkit window with its OpenGL context and
// frame timer. What it draws is its scene painter's, what the user does with
// keys and mouse its input tool's, and its menu and toolbar its commands'.
// This header keeps the toolkit out of its users.
//
// Everything runs on the user-interface thread except SetPause, which a
// calculation script may call from the calculation thread: the count is
// guarded, the waiting is on a condition, and the title and menu follow on
// the user-interface thread.
#include <atomic>
#include <cstdint>

#include "CPauseState.h"
#include "CTessaronCommands.h"
#include "CTessaronInputTool.h"
#include "CTessaronScenePainter.h"
#include "TessaronPaths.h"
#include "TessaronSettings.h"
#include "host/qel_api.h"

class CTessaronFrame;
class wxGLCanvas;

class CTessaronWnd : public ILandscapeWindow
{
  public:
    CTessaronWnd();
    ~CTessaronWnd() override;
    CTessaronWnd(const CTessaronWnd&) = delete;
    CTessaronWnd& operator=(const CTessaronWnd&) = delete;

    CTessaronScenePainter& Painter() { return m_Painter; }
    CTessaronInputTool& Input() { return m_Input; }
    CTessaronCommands& Commands() { return m_Commands; }

    // The maps of the next show; water and texture may be null.
    void SetMaps(qelVar hHF, qelVar hWM, qelVar hTX);
    bool ShowWnd(uint32_t flags);
    bool HideWnd();
    bool IsShown() const { return m_Shown; }
    // One pause more or less; false when a frame in progress does not end.
    bool SetPause(bool pause) override;
    bool IsPaused() const { return m_Pause.IsPaused(); }
    // The toolkit window as an opaque handle; null while hidden.
    void* GetHWND() const;

    bool SetTexture(const char* mapName);
    // 0 textured, 1 polygon, 2 wireframe.
    bool SetRenderMode(int mode);
    bool RefreshHeightfield();
    bool RefreshTexture();
    bool ScreenCap(const char* fileName);
    bool ScreenCap2(qelVar hMap);
    bool EditSettings();

    bool GetSettingsList(CqList& list) { return m_Settings.GetSettingsList(list); }
    bool ReadSettings();

    // The frame script queue (a host list), created on first use.
    qelVar GetFrameScriptQueue(bool create);
    // Appends a script that the next unpaused frame runs; false (reported)
    // when the queue or the script cannot be made.
    bool AddToScriptQueue(const char* text);
    bool DeleteFrameScriptQueue();

    // ILandscapeWindow
    bool HasMultiTexture() const override { return m_Painter.HasMultiTexture(); }
    bool AskOkCancel(const std::string& text) override;
    bool GetFogEnabled() const override { return m_Config.FogEnabled; }
    bool SetFogEnabled(bool enabled) override;

    // Camera paths: recording the camera's poses into the project's path
    // list and playing them back tick by tick.
    bool PathCapStart(const char* name);
    bool PathCapStop();
    bool PathPlayStart(const char* name);
    bool PathPlayStop();
    // Video capture through the outside video plug-in; the frame size is
    // fixed at the start.
    bool VideoCapStart(const char* fileName, int frameRate);
    bool VideoCapStop();

    // Called by the toolkit window: one tick of the frame loop.
    void OnTimer();
    void OnResize();
    void OnCloseRequest();

  private:
    // They work on the window's settings, maps, lists and toolkit window as
    // its own members did.
    friend class CTessaronScenePainter;
    friend class CTessaronInputTool;
    friend class CTessaronCommands;

    void DebugBox(const char* text);
    // The toolkit's canvas while the window has one, and its context made
    // current on this thread.
    wxGLCanvas* Canvas() const;
    bool MakeCurrent();
    bool CreateWnd();
    bool glSetupPixelFormat();
    // A show without a stored size: a large share of the main window's
    // client area (or the screen's), centred on it.
    void PlaceFirstShow();
    void StoreWindowSize();
    void UpdatePauseIndicators();
    // The project's path and preset lists, got or made.
    bool AttachProjectLists();
    // Runs and removes the scripts queued before the call, oldest first.
    void RunFrameScripts();
    tessaron::CameraPose CurrentPose() const;
    void ApplyPose(const tessaron::CameraPose& pose);
    bool PathCapAddPoint();
    bool PathPlayRecall();
    // One tick of path recording or playback.
    void PathTick();
    // The frame to the video plug-in (after the painter read it).
    void AddVideoFrame();

    CTessaronSettings m_Settings;
    TessaronConfig m_Config;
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

    // Declared last: they work on the members above from their start.
    CTessaronScenePainter m_Painter;
    CTessaronInputTool m_Input;
    CTessaronCommands m_Commands;
};
