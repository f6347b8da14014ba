#pragma once
// "Mask Editor": edits one mask generator on five tabs (altitude, gradient,
// water depth, salinity, land types), each a criterion pane. It works on a
// copy of the caller's mask; OK saves the copy to its mask file and copies
// it back, "Save as" saves it under a chosen file. The window's place and
// the tab shown last are kept under "Local.UI.Dialogs.MaskEdit".
//
// User-interface thread only; modal.
#include <array>

#include <wx/dialog.h>

#include "app/CMaskGen.h"

class CMaskEditPane_dlg;
class CMyTabCtrl;
class CShellLinkCtrl;
class wxBookCtrlEvent;

class CMaskEditDlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 362,
        IDC_TAB = 1266,
        IDC_SAVEAS = 1391,
        PANE_COUNT = 5,
    };

    explicit CMaskEditDlg(wxWindow* parent = nullptr);
    ~CMaskEditDlg() override;

    // Copies the mask into the working copy; OK writes it back there.
    bool AttachMask(CMaskGen* pMask);
    // The working copy the panes edit.
    bool GetMaskGen(CMaskGen** ppMask);
    // Sets the window up and runs it: IDOK once the mask was saved and
    // copied back, IDCANCEL otherwise.
    int DoModal();

    // Shows the pane of that index after validating and hiding the current
    // one; false (the current pane kept) when its values are refused, false
    // with no pane shown for an index outside 0..4.
    bool SelectPane(int index);
    // Keeps the window's place and the current tab, then deletes the panes.
    void SaveWindowState();

    void OnBnClickedOk();
    void OnBnClickedSaveasButton();
    void OnBnClickedCancel();

    // The window a pane makes its own window in: the page of its tab.
    wxWindow* PaneHost(const CMaskEditPane_dlg* pPane) const;
    CMaskEditPane_dlg* GetPane(int index) const;
    CMaskEditPane_dlg* CurrentPane() const { return m_pCurPane; }
    int CurrentPaneIndex() const { return m_CurPaneIndex; }
    CMyTabCtrl* Tabs() const { return m_pTabs; }

  private:
    bool OnInitDialog();
    void OnTabChanged(wxBookCtrlEvent& event);
    // Validates the current pane and puts its values into the working mask.
    bool CommitCurrentPane();
    void DeletePanes();

    std::array<CMaskEditPane_dlg*, PANE_COUNT> m_Panes{};
    CMaskEditPane_dlg* m_pCurPane = nullptr;
    int m_CurPaneIndex = -1;
    CMaskGen* m_pAttached = nullptr;
    CMaskGen m_Working;
    CShellLinkCtrl* m_pLink = nullptr;
    CMyTabCtrl* m_pTabs = nullptr;
    bool m_Initialised = false;
};
