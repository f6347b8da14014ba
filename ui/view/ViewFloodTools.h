#pragma once
// The view's water tools: the flood tool (mouse mode 10), which asks the
// project to flood a body from a clicked pixel, and the delete-water tool
// (mode 11), which takes the sea or lake under a click out after a
// question. Their commands, update rules and release clicks. One belongs
// to each view; user-interface thread only.
#include "ui/view/ViewPaintTools.h"

class CM4TRView;

class CViewFloodTools
{
  public:
    explicit CViewFloodTools(CM4TRView& view) : m_View(view) {}
    CViewFloodTools(const CViewFloodTools&) = delete;
    CViewFloodTools& operator=(const CViewFloodTools&) = delete;

    // The two commands and their update handlers on the frame.
    void Bind();

    void OnToolsFloodWM();
    void OnToolsDeleteWM();
    ToolCommandState UpdateToolsFloodWM();
    ToolCommandState UpdateToolsDeleteWM();

    // The releases of the left button in modes 10 and 11 (window points).
    void FloodClick(int x, int y);
    void DeleteClick(int x, int y);

  private:
    CM4TRView& m_View;
};
