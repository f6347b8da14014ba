#pragma once
// What the graph editor asks of its window. The editor (CQelGraphWnd) keeps
// the graph, the mouse state and the commands; the view is the toolkit
// window that draws, captures the mouse, shows menus and the add-filter
// dialog. Tests put a recording view in its place. Coordinates are client
// coordinates of the view's drawing area; user-interface thread only, except
// IsUiThread and RunOnUiThread.
#include <functional>
#include <string>
#include <vector>

#include "GraphEditorRules.h"
#include "host/qel_api.h"

class IQgEditorView
{
  public:
    virtual ~IQgEditorView() = default;

    // Creates the window on the first call, then shows it with its menu
    // and toolbar; false after a report when it cannot.
    virtual bool Show() = 0;
    virtual void Hide() = 0;
    // Horizontal pixels per inch of the window's screen.
    virtual int GetDPI() = 0;
    virtual bool GetOuterSize(int& cx, int& cy) = 0;
    virtual void SetOuterSize(int cx, int cy) = 0;
    virtual bool GetClientSize(int& cx, int& cy) = 0;
    virtual void SetTitle(const std::string& title) = 0;

    // Draws the graph into the back buffer and shows it now.
    virtual void FullRedraw() = 0;
    // Shows the back buffer again, which removes every overlay.
    virtual bool BlitBuffer() = 0;
    // Overlays drawn straight on the window.
    virtual void DrawDragFrame(qelVar hFilter) = 0;
    virtual void DrawDragLine(qelVar hPin, int x, int y) = 0;
    virtual void DrawPinLabel(qelVar hPin) = 0;

    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    virtual bool GetCursorClientPos(int& x, int& y) = 0;
    virtual void SetScrollBars(const qgedit::ScrollBars& bars, bool tracking) = 0;

    // False when the window has no menu to update.
    virtual bool SetCommandState(const qgedit::CommandState& state) = 0;
    // Shows a context menu at the client point; the chosen command, 0 for
    // none.
    virtual int PopupMenu(const std::vector<qgedit::MenuEntry>& entries, int x, int y) = 0;

    virtual bool ShowAddFilterDlg() = 0;
    virtual void HideAddFilterDlg() = 0;
    virtual bool IsAddFilterDlgShown() const = 0;
    // Puts the dialog's top-left corner at a client point of the editor.
    virtual void MoveAddFilterDlgTo(int x, int y) = 0;

    virtual void Beep() = 0;
    virtual bool CopyWindowToClipboard() = 0;

    virtual bool IsUiThread() const = 0;
    // Runs the call on the user-interface thread later (at once when there
    // is no window loop).
    virtual void RunOnUiThread(std::function<void()> call) = 0;
};
