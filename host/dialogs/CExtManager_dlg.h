#pragma once
// The extension manager: the known plug-ins in load order, enabled or
// disabled, moved, removed, installed from a chosen file or found in a
// folder. It edits "Extensions.DllInfo" directly; the caller writes the
// extensions settings file afterwards and, when the changed flag is set,
// offers a restart. User-interface thread only.
#include <string>

#include <wx/dialog.h>

class CVarList;
class wxCommandEvent;
class wxCloseEvent;
class wxListCtrl;
class wxListEvent;
class wxSizeEvent;

class CExtManager_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_LOAD = 1145,
        IDC_ENABLE = 1146,
        IDC_REMOVE = 1147,
        IDC_ENABLEALL = 1148,
        IDC_UP = 1151,
        IDC_DOWN = 1152,
        IDC_SCAN = 1382,
        IDC_LIST = 1396,
    };

    // Reads the layout values for the main window's DPI.
    explicit CExtManager_dlg(wxWindow* parent = nullptr);
    // IDOK (the dialog has no Cancel).
    int DoModal();

    // Set by every edit that takes effect at the next start.
    bool Changed = false;
    int GetSelection() const { return m_Sel; }

    void PrepareListItem(int row);
    void PrepareListItemEx(int row, CVarList* pList, const std::string& extDir);
    void RefreshList();
    void SelectRow(int row);
    void UpdateButtons();
    // Offers every new plug-in file found in the folder and its sub-folders
    // (the second half of "Scan folder", after the folder browser).
    void ScanFolder(const std::string& folder);
    // Installs the plug-in file (the second half of "Load").
    void InstallFile(const std::string& chosen);
    void Cleanup();

    int WndCx = 300;
    int WndCy = 300;
    int MinCx = 300;
    int MinCy = 300;
    int Margin = 10;
    int Padding = 8;
    int ButtonCx = 75;
    int ButtonCy = 25;

  private:
    void OnInitDialog();
    void LayoutControls();
    wxListCtrl* List() const;
    std::string ExtDir() const;
    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnEnable(wxCommandEvent& event);
    void OnEnableAll(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnLoad(wxCommandEvent& event);
    void OnScan(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void MoveSelected(int step);

    wxWindow* m_pParent = nullptr;
    int m_Sel = -1;
    bool m_LaidOut = false;
    bool m_Selecting = false; // our own selection changes are not clicks
};
