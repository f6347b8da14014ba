#pragma once
// "Land Type Editor": edits one land type on three tabs (general,
// parameters, appearance), each a pane that exists only while its tab is
// shown. The panes write into the attached land type itself; a caller that
// must be able to discard the changes attaches a working copy. The window's
// place and the tab shown last are kept under "Local.UI.Dialogs.LandTypeEdit".
//
// User-interface thread only; modal.
#include <string>

#include <wx/dialog.h>
#include <wx/panel.h>

class CLandType;
class CMaterial;
class CLandTypeEdit_dlg;
class CMyTabCtrl;
class CShellLinkCtrl;
class wxBookCtrlEvent;

// The base of the panes: the owning editor and the land type.
class CLandTypePane_dlg : public wxPanel
{
  public:
    // Makes the pane's window on the host (the page of its tab) and fills it.
    virtual bool ShowPane(wxWindow* host);
    // Writes the pane's values into the land type and destroys the window.
    virtual void HidePane();
    // Whether the values can be written; says why not. The editor keeps a
    // pane that refuses shown.
    virtual bool ValidatePane() { return true; }

    CLandTypeEdit_dlg* m_pOwner = nullptr;
    CLandType* m_pLandType = nullptr;
    // Where the pane lies, in pixels of the editor, measured from the tab
    // control; set by the editor before ShowPane.
    wxRect m_Geometry{5, 20, 100, 100};

  protected:
    bool CreatePaneWindow(wxWindow* host);
};

// "General": name, enabled flag and display colour.
class CLandTypePane1_dlg : public CLandTypePane_dlg
{
  public:
    enum : int
    {
        IDD = 238,
        IDC_ENABLED = 1148,
        IDC_COLOUR = 1149,
        IDC_NAME = 1313,
    };
    bool ShowPane(wxWindow* host) override;
    void HidePane() override;
    bool ValidatePane() override;
    void EditColour();

  private:
    void PaintColour();
    // The name the land type had when the pane was shown.
    std::string m_ShownName;
};

// "Appearance": material, blend radius and colour balancing.
class CLandTypePane3_dlg : public CLandTypePane_dlg
{
  public:
    enum : int
    {
        IDD = 240,
        IDC_MATEDIT = 1145,
        IDC_MATCOPY = 1146,
        IDC_MATMANAGER = 1147,
        IDC_COLMOD = 1150,
        IDC_BLENDRADIUS = 1153,
        IDC_COLMOD_R = 1342,
        IDC_COLMOD_G = 1343,
        IDC_COLMOD_B = 1344,
        IDC_MATERIAL = 1351,
    };
    bool ShowPane(wxWindow* host) override;
    void HidePane() override;
    bool ValidatePane() override;

    void EditMaterial();
    void CopyMaterial();
    void ManageMaterials();

  private:
    void FillMaterialList();
    // The combo index of the entry shown (0: "[None selected]").
    int Selection() const;
    // The material of the entry shown, or null.
    CMaterial* SelectedMaterial() const;
    // The user picked an entry of the list: the stored name follows it.
    bool m_Picked = false;
};

class CLandTypeEdit_dlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 237,
        IDC_TAB = 1266,
        PANE_COUNT = 3,
    };

    explicit CLandTypeEdit_dlg(wxWindow* parent = nullptr);
    ~CLandTypeEdit_dlg() override;

    // The land type to edit (not copied, not owned); before DoModal.
    void AttachLandType(CLandType* pLandType) { m_pLandType = pLandType; }
    CLandType* LandType() const { return m_pLandType; }
    // IDOK or IDCANCEL.
    int DoModal();

    // Hides the current pane (writing it) and shows the selected tab's;
    // false when the index is not a pane's or the current pane refuses.
    bool ShowPane();
    void HidePane();
    // Writes the current pane and keeps the tab and the window's place.
    void SaveState();
    // "Land Type Editor[ - name]".
    void UpdateTitle();

    CLandTypePane_dlg* CurrentPane() const { return m_pPane; }
    // The geometry every pane gets, in pixels.
    const wxRect& PaneGeometry() const { return m_PaneRect; }
    int CurrentPaneIndex() const { return m_PaneIndex; }
    CMyTabCtrl* Tabs() const { return m_pTabs; }
    CShellLinkCtrl* HelpLink() const { return m_pLink; }

    void OnOK();
    void OnCancel();

  private:
    bool OnInitDialog();
    void OnTabChanged(wxBookCtrlEvent& event);
    int SelectedTab() const;

    CLandType* m_pLandType = nullptr;
    CLandTypePane_dlg* m_pPane = nullptr;
    wxRect m_PaneRect;
    int m_PaneIndex = -1;
    CMyTabCtrl* m_pTabs = nullptr;
    CShellLinkCtrl* m_pLink = nullptr;
    bool m_Initialised = false;
};

// Runs the editor on the land type; true when it was closed with OK.
[[nodiscard]] bool RunLandTypeEditor(CLandType& landType, wxWindow* parent);
