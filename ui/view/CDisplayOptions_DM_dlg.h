#pragma once
// Picks the view's design-map display scheme and edits, creates, renames
// and deletes schemes on a private copy of "Display.Schemes.DM". OK writes
// the copy back and makes the chosen scheme current; Cancel restores the
// scheme the view had. Modal; user-interface thread only.
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "vars/DisplaySchemes.h"

struct SchemeCheck;
class CM4TRView;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxFocusEvent;
class wxScrollEvent;
class wxSlider;
class wxTreeCtrl;
class wxTreeEvent;

class CDisplayOptions_DM_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 147,
        IDC_TREE = 1101,
        IDC_RED = 1102,
        IDC_GREEN = 1103,
        IDC_BLUE = 1104,
        IDC_LAYERSCHEME = 1111,
        IDC_PREVIEW = 1112,
        IDC_NEW = 1113,
        IDC_DELETE = 1114,
        IDC_TEXTCHECK = 1115,
        IDC_LOGCHECK = 1116,
        IDC_SCHEMES = 1117,
        IDC_OPTIONS = 1118,
        IDC_RENAME = 1119,
        IDC_MODE = 1155,
    };

    explicit CDisplayOptions_DM_dlg(wxWindow* parent = nullptr);
    ~CDisplayOptions_DM_dlg() override;
    // The view whose scheme is chosen; its current scheme is the one Cancel restores.
    void AttachView(CM4TRView* view);
    // IDOK or IDCANCEL.
    int DoModal();

    // What the dialog holds now, for its callers and tests.
    int SchemeCount() const { return static_cast<int>(m_Schemes.size()); }
    const CSchemeDM* Scheme(int i) const;
    int CurrentIndex() const { return m_Current; }
    int SelectedLayer() const;
    bool IsExpanded() const { return m_Expanded; }

  private:
    bool Build();
    bool OnInitDialog();
    bool FillSchemeArray();
    bool FillSchemeCombo();
    void BuildTree();
    void UpdateBold();
    void FillLayerSchemeCombo();
    void ShowChecks();
    void ShowMode();
    void ShowSliders(int r, int g, int b);
    void SetExpand(bool expand);
    CSchemeDM* CurrentScheme(const char* handler);
    // Whether the current scheme may change; a protected one asks to copy it instead.
    bool MayEdit(CSchemeDM& scheme);
    void NewScheme();
    bool NameInUse(const std::string& name, int except) const;
    void Redraw();
    void OnSchemeSelect(wxCommandEvent& event);
    void OnLayerSchemeSelect(wxCommandEvent& event);
    void OnTreeSelect(wxTreeEvent& event);
    void OnSliderReleased(wxScrollEvent& event);
    // A layer check's state into the current scheme; false (and the checks
    // shown again) when the layer or the scheme does not take it.
    bool StoreCheck(const char* handler, const wxCheckBox* box, SchemeCheck (*state)(const CSchemeDM&, int),
                    bool (*store)(CSchemeDM&, int, bool));
    void OnLogCheck(wxCommandEvent& event);
    void OnTextCheck(wxCommandEvent& event);
    void OnModeFocus(wxFocusEvent& event);
    void OnOptions(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);
    void OnNew(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void RestoreStartingScheme();

    wxWindow* m_pParent = nullptr;
    CM4TRView* m_pView = nullptr;
    CSchemeDM* m_pStartScheme = nullptr;
    // Stable addresses: the view may draw with a copy while it is previewed.
    std::vector<std::unique_ptr<CSchemeDM>> m_Schemes;
    int m_Current = -1;
    std::vector<int> m_LayerIDs; // ids of the layer scheme list, in its order
    bool m_Expanded = false;
    bool m_Filling = false;
    wxTreeCtrl* m_pTree = nullptr;
    wxSlider* m_pSliders[3] = {};
    wxCheckBox* m_pLogCheck = nullptr;
    wxCheckBox* m_pTextCheck = nullptr;
};
