#pragma once
// The overlay manager: a private copy of the settings list "Overlays" in
// which file overlays are created, edited (through the value editor),
// renamed and deleted. OK replaces "Overlays" with the copy; Cancel leaves
// it. The design map refers to overlays by their position, so the list
// keeps its order. User-interface thread only.
#include <string>

#include <wx/dialog.h>

#include "vars/CVarList.h"

class wxCommandEvent;

class COverlayManager_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 242,
        IDC_LIST = 1316,
        IDC_NEW = 1147,
        IDC_EDIT = 1145,
        IDC_RENAME = 1119,
        IDC_DELETE = 1146,
    };

    explicit COverlayManager_dlg(wxWindow* parent = nullptr);
    // IDOK after "Overlays" was replaced, IDCANCEL otherwise.
    int DoModal();

    const CVarList& WorkingList() const { return m_List; }

  private:
    void OnInitDialog();
    void FillList();
    void SetButtons();
    int SelectedOverlay() const; // index into the private list, -1 for none
    void SelectOverlay(int index);
    // Empty and taken names are refused with their message; except is the
    // overlay being renamed.
    bool NameAcceptable(const std::string& name, int except) const;
    bool AskName(const std::string& caption, std::string& name);

    void OnSelect(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void OnNew(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    wxWindow* m_pParent = nullptr;
    CVarList m_List;
};
