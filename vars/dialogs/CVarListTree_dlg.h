#pragma once
// A resizable dialog that shows a variable list as a tree and lets the user
// edit it: a double click edits a value (or flips a boolean), the Delete key
// removes an item. It works on a working copy; OK writes the copy back into
// the attached list position by position, Cancel drops it. User-interface
// thread only.
#include <memory>
#include <string>
#include <vector>

#include <wx/treebase.h>

#include "vars/CVar.h"
#include "vars/dialogs/SizedDialog.h"

class wxCommandEvent;
class wxCloseEvent;
class wxSizeEvent;
class wxTreeCtrl;
class wxTreeEvent;

class CVarListTree_dlg : public CSizedDialog
{
  public:
    enum : int
    {
        IDC_TREE = 1301,
    };

    // Reads the layout sizes from the window settings.
    explicit CVarListTree_dlg(wxWindow* parent = nullptr);
    ~CVarListTree_dlg() override;

    // Attaches the list to edit (not owned) and makes the working copy.
    // Must be called before DoModal.
    [[nodiscard]] bool AttachList(CVarList* pList);
    // IDOK or IDCANCEL.
    int DoModal();

    // The item text of a variable under the given switches ("name (type) =
    // value", "(type) = value" for a nameless one).
    static std::string ItemText(const CVar& var, bool showValues, bool showTypeNames);

    bool ShowValues = true;
    bool ShowTypeNames = true;
    bool ReadOnly = false;
    bool ExpandLists = true;
    int Margin = 10;
    int ButtonCy = 22;
    int ButtonCx = 75;
    int Spacing = 8;
    int MinCx = 400;
    int MinCy = 250;
    std::string Caption;

    // The working copy (the list the tree shows).
    CVarList* GetWorkingList() const { return m_Working.GetList(); }

  private:
    void OnInitDialog();
    void FillTree();
    // pContainer: the list that holds pVar (null when it is not a list item).
    void AddVarToTree(CVar* pVar, CVarList* pContainer, const wxTreeItemId& parent, bool viewOnly);
    void RefreshItemText(const wxTreeItemId& item);
    void LayoutControls() override;
    void DeleteItem(const wxTreeItemId& item);
    void OnActivated(wxTreeEvent& event);
    void OnKeyDown(wxTreeEvent& event);
    void OnOK(wxCommandEvent& event);
    wxTreeCtrl* Tree() const;

    wxWindow* m_pParent = nullptr;
    CVar m_Master;  // "Root", attached to the caller's list
    CVar m_Working; // owning deep copy of m_Master
    CVarList* m_pAttached = nullptr;
    CVar* m_pAttachedOwner = nullptr; // the attached list's own owner, restored afterwards
    // Temporary views of script calls ("rval", "Args"), owned here.
    std::vector<std::unique_ptr<CVar>> m_Views;
};
