#pragma once
// The add-filter dialog: a tree of the visible filter classes grouped by the
// dotted parts of their names, and "Add filter", which adds a filter of the
// selected class to the editor's graph. Modeless, created on first show and
// afterwards only shown and hidden; the tree is filled once, when the dialog
// window is made.
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include "GraphEditorRules.h"

class CQelGraphWnd;
class CShellLinkCtrl;

class CFilterTreeDlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 17002,
        IDC_TREE = 17000,
        IDC_ADDFILTER = 17001,
    };

    explicit CFilterTreeDlg(CQelGraphWnd& editor);
    ~CFilterTreeDlg() override;

    bool ShowDlg();
    // Hides the dialog (close box and "Done").
    void OnClose();
    bool IsDlgShown() const { return m_Shown; }
    bool IsCreated() const { return m_Created; }
    // The full class name of the selected tree item; empty for a group.
    const std::string& SelectedClass() const { return m_SelectedClass; }
    // Adds a filter of the selected class.
    void OnBnClickedAddfilter();

  private:
    bool Create();
    bool FillTree();
    void AddNodes(const wxTreeItemId& parent, const std::vector<qgedit::ClassNode>& nodes);
    bool ArrangeControls();
    void OnSelChanged(wxTreeEvent& event);
    void OnActivated(wxTreeEvent& event);
    void OnSize(wxSizeEvent& event);

    CQelGraphWnd& m_Editor;
    CShellLinkCtrl* m_pLink = nullptr;
    wxTreeCtrl* m_pTree = nullptr;
    std::string m_SelectedClass;
    bool m_Created = false;
    bool m_Shown = false;
};
