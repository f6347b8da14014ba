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
#include "CtSkybox.h"
#include "TessaronFrame.h"
#include "TessaronSettings.h"
#include "host/qel_api.h"

class CTessaronFrame;

class CTessaronWnd : public IHudHost, public ILandscapeWindow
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
    bool IsShown() const { return m_Shown; }
    // One pause more or less; false when a frame in progress does not end.
    bool SetPause(bool pause) override;
    bool IsPaused() const { return m_Pause.IsPaused(); }
    int PauseCount() const { return m_Pause.Count(); }
    // Draws one frame now (paused or not); false when it cannot.
    bool DrawScene();
    // The toolkit window as an opaque handle; null while hidden.
    void* GetHWND() const;

    // Mouse modes: 0 normal, 1 mouse look, 2 to 4 map editing (the editing
    // tools are not part of this build: they are refused with a report).
    bool SetMouseMode(int mode);
    int GetMouseMode() const { return m_MouseMode; }
    bool SetTexture(const char* mapName);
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

    int BrushRadius = 20;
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

    CTessaronSettings m_Settings;
    CPauseState m_Pause;
    CTessaronFrame* m_pFrame = nullptr;
    qelVar m_hHF = nullptr, m_hWM = nullptr, m_hTX = nullptr;
    qelVar m_hScriptQueue = nullptr;
    // The project's camera paths and teleport presets.
    qelVar m_hPathList = nullptr;
    qelVar m_hTeleportList = nullptr;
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
};
