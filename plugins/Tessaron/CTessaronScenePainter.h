#pragma once
// What the renderer window draws: the scene (camera, landscape, sky, HUD),
// the OpenGL state of its context (viewport, atmosphere, multitexturing),
// one frame with its overlays (teleport markers, path lines, the selected
// area's box, the mouse tool) and the frame's pixels for captures. One
// belongs to each window; it draws into the window's canvas while the window
// is shown. User-interface thread only. The toolkit stays in the source.
#include <cstdint>
#include <string>

#include "CtCamera.h"
#include "CtHUD.h"
#include "CtLandscape.h"
#include "CtMaterial.h"
#include "CtSkybox.h"
#include "TessaronFrame.h"

class CTessaronWnd;

class CTessaronScenePainter : public IHudHost, public IMaterialHost
{
  public:
    explicit CTessaronScenePainter(CTessaronWnd& wnd);
    CTessaronScenePainter(const CTessaronScenePainter&) = delete;
    CTessaronScenePainter& operator=(const CTessaronScenePainter&) = delete;

    CtCamera& Camera() { return m_Camera; }
    const CtCamera& Camera() const { return m_Camera; }
    CtLandscape& Landscape() { return m_Landscape; }
    CtSkybox& Skybox() { return m_Skybox; }
    CtHUD& Hud() { return m_Hud; }

    // Draws one frame now (paused or not); false when it cannot.
    bool DrawScene();
    float FrameRate() const { return m_Meter.Rate(); }
    int64_t FramesDrawn() const { return m_Frames; }
    // How long the last frame took to draw.
    int FrameMs() const { return m_FrameMs; }
    // The spinning cursor object on the ground under the pointer.
    bool HasCursorObject() const { return m_pCursor != nullptr; }
    void SetCursorObjectShown(bool shown);

    // --- The steps of a show and a hide --------------------------------------------
    // A show starts counting frames and HUD text afresh.
    void RestartFrames();
    // Looks up the multitexture functions of the context just made current.
    void LookUpMultiTexture(const char* extensions);
    bool InitLandscape(uint32_t flags);
    bool InitAtmosphere();
    bool InitSkybox();
    // Frees what the context held; the landscape's size is kept so the next
    // show of the same terrain keeps the camera where it was.
    void FreeScene();

    // --- The context's projection -------------------------------------------------
    bool glInit();
    // The viewport follows the canvas's client area.
    bool glResize();
    bool glInitViewport();
    // Full resolution for the patches around the cursor while sculpting
    // without texture.
    void UpdatePatchHighlight();

    // The frame's pixels, bottom row first, each row `stride` pixels wide
    // (the columns past the viewport black): false without a frame.
    bool ReadFramePixels(uint8_t* pixels, int stride);
    int ViewportWidth() const override { return m_ViewW; }
    int ViewportHeight() const override { return m_ViewH; }

    // IHudHost
    bool BuildGlyphLists(unsigned listBase) override;
    void MeasureText(const std::string& text, int& width, int& height) override;
    int RenderMode() const override { return m_Landscape.GetRenderMode(); }
    // IMaterialHost
    bool IsShown() const override;
    bool HasMultiTexture() const override { return m_MultiTexture; }
    void* ActiveTextureProc() const override { return m_MultiTexProcs[4]; }
    bool LightingEnabled() const override;

  private:
    bool PrepareHudText();
    void ReadSelectedArea();
    void RenderTeleportMarkers();
    void RenderCameraPaths();
    bool RenderSelArea();
    // The frame's pixels into the video frame map (before the buffers swap).
    void ReadVideoFrame();

    CTessaronWnd& m_Wnd;
    CtCamera m_Camera;
    CtLandscape m_Landscape;
    CtSkybox m_Skybox;
    CtHUD m_Hud;
    // The cursor object, a child of the landscape; null while hidden.
    CtObject* m_pCursor = nullptr;

    bool m_MultiTexture = false;
    // glMultiTexCoord1fARB to 4fARB, glActiveTextureARB,
    // glClientActiveTextureARB, looked up at each show.
    void* m_MultiTexProcs[6] = {};
    int m_ViewW = 1, m_ViewH = 1;
    int64_t m_Frames = 0;
    tessaron::FrameRateMeter m_Meter;
    int m_FrameMs = 0;
    bool m_FirstFrame = true;
    bool m_Drawing = false;
    std::string m_HudText;
    // The terrain of the last hide: a show of another size or scale puts the
    // camera at its start.
    int m_LastW = -1, m_LastH = -1;
    float m_LastScale = -1.0f;
    // The selected area of the host's view in height-field pixels: x1, y1,
    // x2, y2.
    bool m_SelFlag = false;
    int m_SelRect[4] = {0, 0, 0, 0};
};
