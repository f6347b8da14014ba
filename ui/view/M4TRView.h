#pragma once
// The map view inside the main window. So far it keeps the display flags of
// the local settings, the map chosen for display and an embedded plug-in
// window, and its 50 ms timer applies the main window's pending title.
#include <string>

#include <wx/timer.h>
#include <wx/window.h>

class CMainFrame;

class CM4TRView : public wxWindow
{
  public:
    explicit CM4TRView(CMainFrame* frame);
    ~CM4TRView() override;

    // Reads the display flags from "Local.UI.View"; missing items leave the
    // flags as they are.
    void LoadSettingsFromApp();
    // Selects the project map for display and queues a redraw.
    bool ShowMap(const std::string& mapName, bool baseZoom, int openEditor);
    // Embeds a plug-in window over the view, or removes it (null).
    bool SetChildWnd(void* window, int flags);

    const std::string& GetShownMapName() const { return m_MapName; }
    bool ShowMapTitle = true;
    bool ShowScalebar = true;
    bool ShowMosaicTiles = false;
    bool ShowPixelEdges = false;

  private:
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);

    CMainFrame* m_Frame;
    wxTimer m_Timer; // timer 0, 50 ms
    std::string m_MapName;
};

// The view's LoadSettingsFromApp for the local settings (no view: nothing).
void View_LoadSettingsFromApp();
