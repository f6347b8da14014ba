#pragma once
// The climate manager: a working copy of the application's climate list in
// which climates are created, copied, loaded, edited, removed, reordered and
// found in a folder. OK (and "Go!", which then starts a calculation) writes
// the climate files, replaces the application's list and re-maps the
// project's climates; Cancel drops what was not applied. A resizable window
// that lays its controls out from the dialogs' window settings.
// User-interface thread only.
#include <string>

#include <wx/dialog.h>

#include "ui/resources/climates/ClimateRules.h"
#include "vars/CVarList.h"

class wxCloseEvent;
class wxCommandEvent;
class wxListBox;
class wxSizeEvent;

class CClimateManager_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_EDIT = 1145,
        IDC_REMOVE = 1146,
        IDC_NEWCOPY = 1147,
        IDC_UP = 1149,
        IDC_DOWN = 1150,
        IDC_LOAD = 1213,
        IDC_LIST = 1260,
        IDC_GO = 1300,
        IDC_CALC = 1315,
        IDC_SCAN = 1382,
    };

    // Reads the layout values for the main window's DPI.
    explicit CClimateManager_dlg(wxWindow* parent = nullptr);
    int DoModal();

    const CVarList& WorkingList() const { return m_List; }
    // The second halves of "Load" and "Scan folder", after their file and
    // folder choosers.
    void LoadFile(const std::string& path);
    void ScanFolder(const std::string& folder);

    int WndCx = 350;
    int WndCy = 300;
    int MinCx = 350;
    int MinCy = 300;
    climates::ManagerLayoutValues Layout;

  private:
    void OnInitDialog();
    void FillList();
    void FillCalcCombo();
    void UpdateButtons();
    void LayoutControls();
    void CleanUp();
    bool Apply();
    int SelectedRow() const;
    int SelectedCalc() const;
    void SelectRow(int row);
    wxListBox* List() const;
    // Appends the climate (taking it) and makes the names unique.
    void Append(CClimate* pClimate);

    void OnSelect(wxCommandEvent& event);
    void OnCalcSelect(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void OnNewCopy(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnBnClickedLoadButton(wxCommandEvent& event);
    void OnScan(wxCommandEvent& event);
    void OnGo(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);

    wxWindow* m_pParent = nullptr;
    CVarList m_List;
    bool m_LayoutReady = false;
};
