#pragma once
// The graph editor: the one graph that the host's registered calls load,
// reset, run and stop, and the editing of it in a window. The window itself
// is a view (IQgEditorView) made on the first show by the factory the
// plug-in installs; without one the editor works on its graph alone and
// showing fails. Everything here runs on the user-interface thread, except
// RunGraph (the calculation thread), StopGraph and GetRunState.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "GraphEditorRules.h"
#include "QgEditorView.h"
#include "graphlib/CqGraph.h"

class CQelGraphWnd
{
  public:
    using ViewFactory = std::function<std::unique_ptr<IQgEditorView>(CQelGraphWnd&)>;

    CQelGraphWnd();
    ~CQelGraphWnd();
    CQelGraphWnd(const CQelGraphWnd&) = delete;
    CQelGraphWnd& operator=(const CQelGraphWnd&) = delete;

    void SetViewFactory(ViewFactory factory) { m_Factory = std::move(factory); }
    IQgEditorView* View() const { return m_pView.get(); }

    bool ShowWnd();
    bool HideWnd();
    bool IsShown() const { return m_Shown; }

    bool NewGraph();
    bool LoadGraphFile(const char* path);
    bool RunGraph();
    bool StopGraph();
    int32_t GetRunState() const;

    CqGraph& Graph() { return m_Graph; }
    int ScrollX() const { return m_ScrollX; }
    int ScrollY() const { return m_ScrollY; }
    int CopiedUid() const { return m_CopiedUid; }
    int MouseMode() const { return m_MouseMode; }
    qelVar HoveredPin() const { return m_hHoverPin; }

    void UpdateTitle();
    void UpdateMenuItems();
    void PrepareScrollBars(bool tracking);
    // Sets the redraw flag and repaints now.
    void FullRedraw();

    // Commands of the menus, the toolbar and the context menus; false for
    // an id that is not one of them.
    bool OnCommand(int id);
    void OnFileNewgraph();
    void OnFileLoadgraph();
    void OnFileSavegraph();
    void OnFileSavegraphas();
    void OnEditCopy();
    void OnEditPaste();
    void OnGraphRun();
    void OnGraphStop();
    void OnFilterAdd();
    void OnFilterOptions();
    void OnFilterDisable();
    void OnFilterRemove();
    void OnFilterDisconnect();
    void OnFilterRename();
    void OnPinConnect();
    void OnPinDisconnect();
    void OnPinEditvalue();
    void OnHelpUserguide();
    void OnClose() { HideWnd(); }

    // Keys: VK_TAB, VK_SPACE, VK_DELETE (Windows numbers).
    enum : int
    {
        KEY_TAB = 9,
        KEY_SPACE = 32,
        KEY_DELETE = 46,
    };
    void OnKeyDown(int key);

    // Mouse in client coordinates.
    void OnMouseMove(int x, int y);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnLButtonDblClk(int x, int y);
    void OnRButtonDown(int x, int y);
    // The window lost the mouse during a drag: the drag ends where it is.
    void OnCaptureLost();
    // A scroll bar moved to pos (thumb track or position) or was let go.
    void OnScroll(bool horizontal, bool ended, int pos);

    // The add-filter dialog's "Add filter": a new filter of the class,
    // placed by its UID. False after a report.
    bool AddFilterOfClass(const std::string& className);
    // Shown or hidden by the dialog itself: the command states follow.
    void OnAddFilterDlgShown() { UpdateMenuItems(); }

    // Moves the filter to the end of the list (selected, in front); refused
    // while the graph runs, since the run walks the list by index.
    bool BringToFront(CqFilter& filter);

  private:
    std::string ResolvePath(const std::string& path) const;
    std::string GraphsFolder() const;
    // The warning box and true when the graph runs.
    bool RefuseWhileRunning();
    bool GetSelected(CqFilter& filter);
    // The selected filter or the menu's pin for a command that edits the
    // graph: false when the graph runs, or after a report naming handler.
    bool SelectedForEdit(const char* handler, CqFilter& filter);
    bool MenuPinForEdit(const char* handler, CqPin& pin);
    void EndDrag();
    void TryConnect(int x, int y);
    void InsertCast(CqPin& input, CqPin& output);

    CqGraph m_Graph;
    ViewFactory m_Factory;
    std::unique_ptr<IQgEditorView> m_pView;
    // Read by a run on the calculation thread.
    std::atomic<bool> m_Shown{false};
    int m_DPI = 0;
    std::string m_LastFolder;
    int m_ScrollX = 0;
    int m_ScrollY = 0;
    int m_CopiedUid = -1;
    int m_MouseMode = 0;
    int m_HoverX = 0, m_HoverY = 0;
    qelVar m_hHoverFilter = nullptr;
    qelVar m_hHoverPin = nullptr;
    int m_DragX = 0, m_DragY = 0;
    qelVar m_hDragFilter = nullptr;
    qelVar m_hDragPin = nullptr;
    qelVar m_hMenuFilter = nullptr;
    qelVar m_hMenuPin = nullptr;
};
