#pragma once
// The height-field sculpting tool of mouse mode 2: a small palette
// ("Heightfield tools") with its tools and their settings, the change each
// tool makes to the project's height field "HF" during a stroke, and the
// tool's cursor in the 3D scene. The window owns it and drives it from its
// mouse handlers, its timer and its frame drawing. The toolkit stays in the
// source file.
#include <memory>
#include <string>

#include "HfToolRules.h"

class CTessaronWnd;
class CTessaronInputTool;
class CtLandscape;
class HfToolPalette;

class CHfTool_dlg
{
  public:
    CHfTool_dlg(CTessaronWnd* wnd, CtLandscape* landscape);
    ~CHfTool_dlg();
    CHfTool_dlg(const CHfTool_dlg&) = delete;
    CHfTool_dlg& operator=(const CHfTool_dlg&) = delete;

    bool Show();
    // Hides the palette and returns the window to mouse mode 0.
    bool Hide();
    bool IsShown() const { return m_Shown; }
    bool OnBrushStart();
    // One tick of a stroke, with the renderer paused.
    bool ApplyBrush();
    bool OnBrushEnd();
    // Inside the frame: the tool's cursor; the sphere marker of the brushes.
    bool RenderTool();
    bool RenderSphere(float x, float y, float r);
    // The wheel changed the brush radius.
    void OnMouseWheel();

    // The palette's tool list and settings.
    void SelectTool(int tool);
    // Fills the settings list with the stored values.
    void FillSettings();
    // The in-place editor's text changed: parse and store it; whether the
    // editor shows its warning colours.
    bool OnEditText(int row, const std::string& text);

    int CurrentTool = 0;
    tessaron::HfToolParams Params;

  private:
    friend class HfToolPalette;
    // The window's pointer, cursor and brush radius.
    CTessaronInputTool& Input();
    // The direct pixel tools; whether a pixel changed.
    bool WriteDisc(int x, int y, int r, float height, int mode);
    void MarkPatches(int x0, int y0, int x1, int y1);
    void DrawGroundCircle(float x, float y, float r);
    void DrawDisc(float x, float y, float z, float r);
    void DrawRampPreview();

    CTessaronWnd* m_pWnd;
    CtLandscape* m_pLandscape;
    HfToolPalette* m_pPalette = nullptr;
    bool m_Shown = false;
    bool m_Anchored = false;
    int m_AnchorX = 0, m_AnchorY = 0;
    float m_AnchorHeight = 0.0f;
    void* m_pQuadric = nullptr;
};
