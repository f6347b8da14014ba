#pragma once
// The viewer window: a resizable window whose whole client area is an
// OpenGL view of one mesh record, lit from a directional light, seen from a
// camera given by position, azimuth and elevation, optionally spinning about
// the vertical axis on a 20 ms timer, and optionally drawn as a red/cyan
// anaglyph. One object lives in the plug-in; its modeless window is created
// once and afterwards only shown and hidden, a modal run has a window of its
// own for the run.
#include <cstdint>
#include <memory>
#include <mutex>

#include "host/qel_api.h"

class CqMesh;
class wxDialog;
class MorvaneFrame;

class CMorvaneDlg
{
  public:
    static constexpr int kTimerId = 478365;
    static constexpr int kCmdAnaglyph = 32778;

    CMorvaneDlg();
    ~CMorvaneDlg();
    CMorvaneDlg(const CMorvaneDlg&) = delete;
    CMorvaneDlg& operator=(const CMorvaneDlg&) = delete;

    // 0 at once while the window is open; otherwise the modal run's result
    // (IDOK when closed).
    int DoModal();
    // Shows the modeless window (created on first use) and starts the
    // renderer; false when the window cannot be made.
    bool OpenModeless();
    bool InitRenderer();
    bool ReleaseRenderer();
    bool CloseWnd();
    bool LoadMesh(qelVar hMesh, uint32_t flags);
    // Forgets the mesh, deleting the record only when it is a copy of ours.
    void DropMesh();
    bool glDrawScene();
    void UpdateViewport();
    void glSetProjection();
    void OnAnaglyph();
    void OnTimer();
    void OnSized();
    // The modal run is over: the caller deletes the mesh it lent us.
    void OnModalEnded();

    bool IsOpen() const { return m_bOpen; }
    bool IsModal() const { return m_bModal; }
    bool IsCreated() const { return m_bCreated; }
    bool IsReady() const { return m_bReady; }
    // The window on screen now, or null.
    wxDialog* Window() const;

    std::recursive_mutex m_Lock;
    bool m_bCreated = false;
    bool m_bOpen = false;
    bool m_bModal = false;
    bool m_bReady = false;
    bool m_bDrawing = false;
    int m_WndPos[2] = {0, 0};
    int m_ClientPos[2] = {0, 0};
    int m_ClientSize[2] = {1, 1};
    int m_WndSize[2] = {1, 1};
    CqMesh* m_pMesh = nullptr;
    int64_t m_nFrame = 0;
    float m_FarClip = 1024.0f;
    float m_NearClip = 1.0f;
    double m_CamPos[3] = {0.0, 0.0, 100.0};
    float m_AzimDeg = 0.0f;
    float m_ElevDeg = -20.0f;
    int m_RenderMode = 0;
    float m_SpinSpeed = 2.0f;

  private:
    bool glSetupPixelFormat();
    void glDrawMesh(CqMesh& mesh);
    void ReadSettings();
    void StoreSettings();
    MorvaneFrame* NewFrame();

    MorvaneFrame* m_pModeless = nullptr; // created once, never destroyed before shutdown
    MorvaneFrame* m_pModal = nullptr;    // exists for one modal run
};
