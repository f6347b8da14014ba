#pragma once
// The material manager: a working copy of the application's material list
// in which materials are created, copied, loaded, edited, removed,
// reordered and found in a folder. OK replaces the application's list with
// the copy (its callers save the files); Cancel drops every change. A
// resizable window that lays its controls out from the dialogs' window
// settings. User-interface thread only.
#include <string>

#include <wx/dialog.h>

#include "ui/resources/materials/MaterialRules.h"
#include "vars/CVarList.h"

class wxCloseEvent;
class wxCommandEvent;
class wxListBox;
class wxSizeEvent;

class CMaterialManager_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_LIST = 1260,
        IDC_CREATE = 1332,
        IDC_EDIT = 1333,
        IDC_LOAD = 1334,
        IDC_REMOVE = 1335,
        IDC_UP = 1336,
        IDC_DOWN = 1337,
        IDC_SCAN = 1382,
    };

    // Reads the layout values for the main window's DPI.
    explicit CMaterialManager_dlg(wxWindow* parent = nullptr);
    // IDOK after the application's list was replaced, IDCANCEL otherwise.
    int DoModal();

    const CVarList& WorkingList() const { return m_List; }
    // The second halves of "Load" and "Scan folder", after their file and
    // folder choosers.
    void LoadFile(const std::string& path);
    void ScanFolder(const std::string& folder);

    int WndCx = 300;
    int WndCy = 300;
    int MinCx = 300;
    int MinCy = 300;
    materials::ManagerLayoutValues Layout;

  private:
    void OnInitDialog();
    void UpdateList();
    void UpdateButtons();
    void ArrangeControls();
    void Cleanup();
    int SelectedRow() const;
    void SelectRow(int row);
    wxListBox* List() const;
    // Appends a default material to the working list; its index or -1.
    int AppendMaterial();

    void OnSelect(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void OnCreate(wxCommandEvent& event);
    void OnLoad(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnScan(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);

    wxWindow* m_pParent = nullptr;
    CVarList m_List;
    bool m_LayoutReady = false;
};
