#pragma once
// The program's tool windows behind the view's tool-window seam: the
// 8-bit, RGB, RGBA and design-map brushes and the flood tool. Each window is
// made on its first show for the main window's view and lives as long as
// that window; a new main window starts with fresh tools. The brushes that
// plug-ins provide (attributes, texture, index) are not among them.
// User-interface thread only.
#include <wx/weakref.h>

#include "ui/view/ViewToolWindows.h"

class CEditPixel_DM_dlg;
class CFloodTools_dlg;
class CM4TRView;
class CPaintTools_dlg;
class CPaintTools_DM_dlg;
class CPaintTools_BYTE_dlg;
class CPaintTools_RGB_dlg;
class CPaintTools_RGBA_dlg;

class CMapToolWindows final : public IViewToolWindows
{
  public:
    bool IsShown(ViewToolWindow w) override;
    void Hide(ViewToolWindow w) override;
    bool Show(ViewToolWindow w) override;
    void ShowBrushSize(ViewToolWindow w, int radius) override;
    bool PaintAtPixel(ViewToolWindow w, int x, int y) override;
    bool GetFloodValues(FloodToolValues& values) override;
    bool DesignBrushIsSquare() override;

    // The windows made so far for the current view (null before the first
    // show); with make, the brush of w is made when missing.
    CPaintTools_dlg* Brush(ViewToolWindow w, bool make = false);
    CPaintTools_DM_dlg* DesignBrush() { return m_DM.get(); }
    CPaintTools_BYTE_dlg* ByteBrush() { return m_Byte.get(); }
    CPaintTools_RGB_dlg* RGBBrush() { return m_RGB.get(); }
    CPaintTools_RGBA_dlg* RGBABrush() { return m_RGBA.get(); }
    CFloodTools_dlg* FloodTool() { return m_Flood.get(); }

  private:
    // The main window's view; drops the tools of a view that is gone.
    CM4TRView* CurrentView();

    CM4TRView* m_View = nullptr;
    wxWeakRef<CPaintTools_DM_dlg> m_DM;
    wxWeakRef<CPaintTools_BYTE_dlg> m_Byte;
    wxWeakRef<CPaintTools_RGB_dlg> m_RGB;
    wxWeakRef<CPaintTools_RGBA_dlg> m_RGBA;
    wxWeakRef<CFloodTools_dlg> m_Flood;
};

// The one set of tool windows of the program.
CMapToolWindows& MapToolWindows();
