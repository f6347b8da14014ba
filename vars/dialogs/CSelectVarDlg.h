#pragma once
// A resizable dialog that lists entries (texts or variables) and lets the
// user pick one or, in multi-select mode, several. Callers add entries, set
// the switches, run it modally and read which entries are selected; the
// selection flags follow the list while the dialog runs, so they hold the
// last state on Cancel too. User-interface thread only.
#include <string>

#include "vars/CVarList.h"
#include "vars/dialogs/SizedDialog.h"

class wxCommandEvent;
class wxSizeEvent;
class wxCloseEvent;

class CSelectVarDlg : public CSizedDialog
{
  public:
    enum : int
    {
        IDC_LIST = 1260,
    };

    explicit CSelectVarDlg(wxWindow* parent = nullptr);

    // Appends an entry; its index, or -1 when it cannot be made.
    int AddItem(const char* text, bool selected);
    // Appends an entry standing for a variable (not owned).
    int AddVarItem(CVar* pVar, bool selected);
    bool IsItemSelected(int index) const;
    // The first selected entry at or after start; -1 for none.
    int GetNextSelItem(int start) const;
    int GetSelCount() const;

    // IDOK or IDCANCEL.
    int DoModal();

    bool Resizable = true;
    bool MultiSelect = false;
    bool AllowNoSelection = false;
    bool ButtonsAtRight = false;
    bool Sorted = false;
    bool ShowValues = false;
    bool ShowTypeNames = false;
    // Width and Height: the outer size in pixels; below 1, the minimum size.
    std::string Caption = "Select variable";
    // One sub-list per entry: "hText" (string, or a variable handle) and
    // "SelFlag" (bool).
    CVarList EntryList;

  private:
    void OnInitDialog();
    void FillList();
    void LayoutControls() override;
    // Grows the window where it is too small for what it shows: the whole
    // caption in its title bar, and entries on whole lines, all of them (as
    // many as the screen holds) at the dialog's own size, at least eight at
    // a size its user left it at.
    void FitContent();
    void UpdateOKButton();
    bool SetEntryFlag(int index, bool selected);
    void OnSelChange(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    wxWindow* m_pParent = nullptr;
    int m_MinCx = 185;
    int m_MinCy = 180;
    int m_ButtonCx = 0;
    int m_ButtonCy = 0;
    int m_Spacing = 0;
    int m_Margin = 0;
    bool m_OwnSize = true; // no size stored by the caller
};
