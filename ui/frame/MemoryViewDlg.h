#pragma once
// The memory view: a diagnostic window that shows the whole settings tree
// as a tree control, one item per variable with its name, type and value.
// Objects with inner lists (call-list programs, their blocks and calls, the
// project, registered functions) are opened up into those lists, and the
// project's maps get a subtree of their own. A double click edits a plain
// value. The object lives from start-up to shutdown; its window is made when
// first shown and only hidden when closed.
#include <memory>

#include <wx/treebase.h>

class CVar;
class CVarList;
class CMapGroup;
class wxDialog;
class wxTreeCtrl;
class wxWindow;

class CMemoryViewDlg
{
  public:
    enum : int
    {
        IDD = 172,
        IDC_MEMORY_TREE = 1184,
        // The window's two commands ("&Refresh" 32927, "&Exit" 32926) as
        // buttons of a menu row: a dialog of the toolkit has no menu bar.
        IDC_REFRESH = 1185,
        IDC_EXIT = 1186,
    };

    // Null parent: the main window at the time the window is made.
    explicit CMemoryViewDlg(wxWindow* parent);
    ~CMemoryViewDlg();
    CMemoryViewDlg(const CMemoryViewDlg&) = delete;
    CMemoryViewDlg& operator=(const CMemoryViewDlg&) = delete;

    // Makes the window on first use, shows it and fills the tree.
    void ShowWnd();
    void HideWnd();
    bool IsShown() const { return m_Shown; }
    bool IsCreated() const { return m_Created; }
    // Fills the tree anew from the settings tree; only while shown.
    void Refresh();
    // Adds the variable's item and its subtree under parent (after the item
    // `after` when that is valid, else last); the new item, or `after` when
    // nothing was added.
    wxTreeItemId AddVarToList(CVar* pVar, const wxTreeItemId& parent, const wxTreeItemId& after);
    // Edits the variable of the current item and relabels the item.
    void OnNMDblclkMemoryTree();

    wxDialog* GetWindow() const { return m_Wnd; }
    wxTreeCtrl* GetTree() const { return m_Tree; }

  private:
    void Create();
    void LayoutControls();
    wxTreeItemId InsertItem(const std::string& label, const wxTreeItemId& parent, const wxTreeItemId& after,
                            CVar* pData);
    // An item for a list that refers to an object's own list, and the
    // object's variables below it; the item carries no variable.
    void AddListItem(const char* name, const CVarList& list, const wxTreeItemId& parent);
    // An object's return variable shown as "rval"; its items carry none.
    void AddCopyItem(const char* name, const CVar& var, const wxTreeItemId& parent);
    void AddChildren(const CVarList& list, const wxTreeItemId& parent, bool withData);
    wxTreeItemId AddVar(CVar* pVar, const std::string& name, const wxTreeItemId& parent,
                        const wxTreeItemId& after, bool withData);
    void AddMaps(const wxTreeItemId& parent);

    wxWindow* m_Parent;
    std::shared_ptr<CMemoryViewDlg*> m_Self = std::make_shared<CMemoryViewDlg*>(this);
    wxDialog* m_Wnd = nullptr;
    wxTreeCtrl* m_Tree = nullptr;
    bool m_Shown = false;
    bool m_Created = false;
};
