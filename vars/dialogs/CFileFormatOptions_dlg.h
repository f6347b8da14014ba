#pragma once
// "Map file formats": every map file format record of the settings in a
// tree, the selected one described, native formats made the active or the
// default one of their list, and the options of a format edited. Works on a
// working copy of the whole "Formats" list; the caller copies it back after
// OK and then calls FreeFormatsCopy. User-interface thread only.
#include <memory>
#include <string>

#include <wx/dialog.h>

class CVar;
class wxCommandEvent;
class wxTreeEvent;
class wxTreeCtrl;
class wxTreeItemId;

class CFileFormatOptions_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDC_OPTIONS = 1118,
        IDC_INFO = 1165,
        IDC_MAKEDEFAULT = 1167,
        IDC_USEFORMAT = 1168,
        IDC_TREE = 1208,
        IDC_HELPLINK = 1209,
    };

    explicit CFileFormatOptions_dlg(wxWindow* parent = nullptr);
    ~CFileFormatOptions_dlg() override;

    // IDOK or IDCANCEL.
    int DoModal();
    // The working copy of "Formats" (null before initialisation and after
    // FreeFormatsCopy).
    CVar* GetFormatsCopy() const { return m_pFormatsCopy.get(); }
    void FreeFormatsCopy();
    // The variable of the selected tree item, or null.
    CVar* GetCurrentVar() const { return m_pCurVar; }
    const std::string& GetInfoText() const { return m_InfoText; }

  private:
    void OnInitDialog();
    void FillTree();
    void AddVarToList(CVar* pVar, const wxTreeItemId& parent);
    void UpdateButtons();
    void UpdateInfoText();
    // "Use format" (isDefault false) and "Make default" (true).
    void SelectCurrent(bool isDefault);
    void EditOptions();
    void CloseActivePane();
    void OnSelChanged(wxTreeEvent& event);
    void OnActivated(wxTreeEvent& event);
    void OnUseFormat(wxCommandEvent& event);
    void OnMakeDefault(wxCommandEvent& event);
    void OnOptions(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    wxTreeCtrl* Tree() const;

    wxWindow* m_pParent = nullptr;
    CVar* m_pCurVar = nullptr;
    std::unique_ptr<CVar> m_pFormatsCopy;
    std::string m_InfoText;
};
