#pragma once
// The windows of the update notices: the alert that pops up after an
// automatic check found new messages and goes away by itself after ten
// seconds, the Update Manager dialog (a tree of channels and messages, unread
// ones bold, and a message pane with the message's link), and the dialog of
// the automatic check's period. User-interface thread only.
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include "ui/frame/UpdateManager.h"

class CMainFrame;
class CReadOnlyEdit;
class CShellLinkCtrl;
class CVar;
class wxTreeCtrl;

// Dialog 330, modeless; made on first showing and only hidden afterwards.
class CUpdateAlertDlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 330,
        IDC_CONTINUE = 1,
        IDC_IGNORE = 2,
        kTickMs = 1000,
    };
    explicit CUpdateAlertDlg(wxWindow* parent);
    ~CUpdateAlertDlg() override;

    // Shows the window with the countdown at 10 (nothing when shown already).
    void ShowWnd();
    void HideWnd();
    void UpdateTexts();
    // One tick of the countdown (the window's timer calls it every second).
    void Tick();

    bool IsAlertShown() const { return m_Shown; }
    int GetCountdown() const { return m_Countdown; }
    int GetCount() const { return m_Count; }
    const wxTimer& GetTimer() const { return m_Timer; }

  private:
    void OnContinue();

    int m_Count = 0;
    int m_Countdown = 10;
    bool m_Shown = false;
    wxTimer m_Timer;
};

// Dialog 308, modal.
class CUpdateManagerDlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 308,
        IDC_HELP = 1145,
        IDC_SETTINGS = 1146,
        IDC_MESSAGE = 1153,
        IDC_TREE = 1359,
    };
    CUpdateManagerDlg(wxWindow* parent, CUpdateManager& manager);
    int DoModal();

    void FillTree();
    // Reads the tree's current item (selection changed, key down).
    void OnSelectItem();
    wxTreeCtrl* Tree() const;
    std::string GetPaneText() const;
    std::string GetLinkCaption() const;
    std::string GetLinkTarget() const;

  private:
    void AddChannel(CVar& channel);
    void SetChannelLabel(const wxTreeItemId& item, const std::string& name);
    void ShowMessage();
    void UpdateLink();

    CUpdateManager& m_Manager;
    wxTreeItemId m_SelItem;
    CVar* m_pSelVar = nullptr;
    std::string m_SelChannel;
    bool m_MessageSelected = false;
    bool m_ChannelSelected = false;
    std::uint32_t m_SelMessageId = 0;
    std::string m_Link;
    CShellLinkCtrl* m_LinkCtrl = nullptr;
    std::string m_PaneText;
    CReadOnlyEdit* m_Pane = nullptr;
};

// Dialog 329, modal: the period of the automatic check.
class CUpdateManagerSettingsDlg : public wxDialog
{
  public:
    enum : int
    {
        IDD = 329,
        IDC_PERIOD = 1369,
    };
    explicit CUpdateManagerSettingsDlg(wxWindow* parent);
    // On OK writes the chosen period.
    int DoModal();
};

// The program's update windows: the one alert (parented by the main window)
// and the Update Manager dialog.
class CProgramUpdateWindows final : public IUpdateNoticeWindows
{
  public:
    void ShowAlert() override;
    void RunManagerDialog() override;
    // The alert once made, else null.
    CUpdateAlertDlg* GetAlert() const { return m_Alert; }

  private:
    CUpdateAlertDlg* m_Alert = nullptr;
};
CProgramUpdateWindows& ProgramUpdateWindows();

// Help menu: "&Check for updates" (309), the check on demand.
void OnHelpCheckforupdates(CMainFrame& frame);
