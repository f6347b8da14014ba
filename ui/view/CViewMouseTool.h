#pragma once
// The map view's pointer tools: the mouse modes with their cursors and tool
// windows, the press-move-release gesture with its capture, the pan, zoom
// box and click zoom, the ruler, the selection, the status bar's position
// and value texts, the wheel, digit keys and loss of focus, and the view
// commands of the menu and toolbar. One belongs to each view.
//
// The mode, brush radius and selection are read and set from any thread
// (the project and plug-ins reach them through the view's seams); the rest
// runs on the user-interface thread.
#include <atomic>
#include <mutex>
#include <string>

#include <wx/gdicmn.h>

#include "base/ValueTypes.h"
#include "ui/view/ViewGeometry.h"

class CM4TRView;
class CMapWrap;
class wxFocusEvent;
class wxKeyEvent;
class wxMouseCaptureLostEvent;
class wxMouseEvent;
class wxSetCursorEvent;

class CViewMouseTool
{
  public:
    explicit CViewMouseTool(CM4TRView& view) : m_View(view) {}
    CViewMouseTool(const CViewMouseTool&) = delete;
    CViewMouseTool& operator=(const CViewMouseTool&) = delete;

    // The mouse and key events of the view's window and the view commands
    // of its frame.
    void Bind();

    int GetMouseMode() const { return m_MouseMode.load(); }
    // False for a mode outside 0 to 12, leaving everything as it was.
    bool SetMouseMode(int mode);
    int GetBrushRadius() const { return m_BrushRadius.load(); }
    bool SetBrushRadius(int radius);
    bool GetSelAreaMapName(std::string& name);
    rect32 GetSelArea();
    bool SetSelArea(int x0, int y0, int x1, int y1);
    bool SetSelArea2(const std::string& mapName, int x1, int y1, int x2, int y2);
    bool ClearSelArea();
    void RestoreViewRect();
    void CancelBrushStroke();
    bool IsLeftButtonHeld() const { return LeftButtonHeld; }

    // --- Status bar and commands ----------------------------------------------------
    void IntiStatusBar();
    void FormatStatusMouseMode();
    void FormatStatusMouseMove(int x, int y);
    const std::string& ModeText() const { return m_ModeText; }
    const std::string& PositionText() const { return m_PositionText; }
    const std::string& ValueText() const { return m_ValueText; }
    void OnToolbarMouseInfo();
    void OnToolbarMouseRuler();
    void OnToolbarSelectArea();
    void OnToolbarZoom();
    void OnViewBaseZoom();
    // The map coordinates dialog for the view rectangle and the selection.
    void OnViewShowArea();
    void OnEditSelectArea();

    wxPoint LastMousePos{-1, -1};
    wxPoint DragStart{-1, -1}, DragEnd{-1, -1};
    bool LeftButtonHeld = false;

  private:
    // Sets the selection and the map it belongs to, then repaints.
    bool StoreSelection(const rect32& area, const std::string& mapName);
    void BindMouseUpdates();
    void OnLButtonDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void ReleaseDrag();
    void PanTo(int x, int y);
    void ZoomRelease();
    void RulerRelease();
    void SelectRelease();
    void ShowViewRect(const MapRect32& rect, bool save);
    // The coordinates dialog on the map, opened at area; true with the
    // entered corners in area after OK.
    bool AskArea(CMapWrap* map, const char* caption, MapRect32& area);
    void SetPane(int pane, const std::string& text);
    // The tab strip's share of the mouse, ahead of the mouse modes: true
    // when the press or release was the strip's.
    bool TabsLeftDown(int x, int y);
    void TabsMotion(int x, int y);
    bool TabsLeftUp(int x, int y);

    CM4TRView& m_View;
    std::atomic<int> m_MouseMode{0};
    std::atomic<int> m_BrushRadius{10};
    std::mutex m_SelLock; // the selection is read on the calculation thread too
    std::string m_SelMapName;
    rect32 m_SelArea{-1, -1, -1, -1};
    bool m_CursorLoaded = false;
    int m_LastMapX = -1, m_LastMapY = -1;
    std::string m_ModeText, m_PositionText, m_ValueText;
};
