#pragma once
// The resource manager: a working copy of the scripts, graphs or masks list
// of the settings tree in which entries are reordered, loaded from files,
// created, edited, removed and found in a folder. OK writes the copy back
// into the caller's list and deletes the files of removed entries that lie
// in the kind's folder; Cancel drops every change and deletes nothing. Files
// that the editors create or change are written by them at once. A
// resizable window laid out from the dialogs' window settings.
// User-interface thread only.
#include <string>
#include <vector>

#include "ui/resources/ResManagerRules.h"
#include "vars/CVarList.h"
#include "vars/dialogs/SizedDialog.h"

class wxCommandEvent;
class wxListBox;

class CResManager_dlg : public CSizedDialog
{
  public:
    enum : int
    {
        IDC_UP = 1145,
        IDC_DOWN = 1146,
        IDC_EDIT = 1214,
        IDC_REMOVE = 1215,
        IDC_CREATE = 1216,
        IDC_LIST = 1308,
        IDC_SCAN = 1382,
    };

    explicit CResManager_dlg(wxWindow* parent = nullptr);

    // Takes the caller's list (not owned) and the kind (0 scripts, 1 graphs,
    // 2 masks; another value gives the generic manager).
    void SetList(CVarList* pList, int kind);
    // IDOK when the caller's list now holds the edited entries, else IDCANCEL.
    int DoModal();

    const CVarList& WorkingList() const { return m_List; }
    // The second halves of Load and Scan folder, after their file and folder
    // dialogs.
    void LoadFile(const std::string& path);
    void ScanFolder(const std::string& folder);

    int MinCx = 300;
    int MinCy = 300;
    resman::LayoutValues Layout;
    std::string Caption = "Resource Manager";
    std::string FolderLabel;

  private:
    void OnInitDialog();
    void FillList();
    void UpdateButtons();
    void LayoutControls() override;
    // Stores the size in the dialogs' window settings.
    void SizeRemembered() override;
    int Selection() const;
    void Select(int row);
    wxListBox* List() const;
    bool LoadOnNew() const;
    // The resources folder; false when its path setting is missing.
    static bool ResDir(std::string& out);
    void Rescan();
    // The kind's editor on the entry's file, or on a new entry; a saved
    // script or mask scans the folder again.
    void EditEntry(const std::string& path, bool existing);

    void OnSelChange(wxCommandEvent& event);
    void OnDblClk(wxCommandEvent& event);
    void OnBnClickedBsNewButton(wxCommandEvent& event);
    void OnBnClickedBsEditButton(wxCommandEvent& event);
    void OnBnClickedBsDelButton(wxCommandEvent& event);
    // Up (step -1) or Down (step 1).
    void Move(int step);
    void OnBnClickedBsScanButton(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    wxWindow* m_pParent = nullptr;
    CVarList m_List;
    CVarList* m_pCallerList = nullptr;
    int m_Kind = 0;
    // Files of removed entries, deleted on OK.
    std::vector<std::string> m_PendingDeletes;
};
