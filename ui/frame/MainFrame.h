#pragma once
// The program's main window: the menu bar, the view inside it, the window
// title with the project name and the version, the two timers (foreground
// check every 5 s, the mailslot every second), and the questions asked
// before the program closes.
#include <memory>
#include <mutex>
#include <string>

#include <wx/frame.h>
#include <wx/timer.h>

class CM4TRDoc;
class CM4TRView;
class CVarList;
class wxMenu;

class CMainFrame : public wxFrame
{
  public:
    CMainFrame();
    ~CMainFrame() override;

    // Formats the title from the project title and the program's version and
    // queues it (SetPendingTitle).
    void UpdateTitle(const std::string& projectTitle);
    // Any thread: stores the title for the view's timer to apply.
    void SetPendingTitle(const std::string& title);
    // User-interface thread: applies a pending title.
    void ApplyPendingTitle();
    void CheckForeground();

    // Rebuilds the plug-in items of the Extensions, File Import/Export and
    // Operations menus from the menu trees ("Qelmite.Menu.Tree...").
    void UpdateExtensionMenu();
    void AddMenuList(wxMenu* menu, CVarList* list, bool merge);

    // The document (owned by the frame) and the view (a child window).
    CM4TRDoc* GetDocument() const { return m_Document.get(); }
    CM4TRView* GetView() const { return m_View; }

    // The title text for a version and a project title.
    static std::string FormatTitle(const std::string& projectTitle, int major, int minor, int buildKind,
                                   int buildNumber);

  private:
    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnExtFunc(wxCommandEvent& event);
    // The settings windows of the foundation (SettingsCommands.cpp).
    void BindSettingsCommands();
    // Sets the state of one of those commands; false for another command.
    bool UpdateSettingsCommand(int command, wxUpdateUIEvent& event);
    void OnMultiThreadSettings(wxCommandEvent& event);
    void OnMosaicCacheSettings(wxCommandEvent& event);
    void OnExtensionManager(wxCommandEvent& event);
    void OnFilePreferences(wxCommandEvent& event);
    void OnUpdateExtFunc(wxUpdateUIEvent& event);

    std::unique_ptr<CM4TRDoc> m_Document;
    CM4TRView* m_View = nullptr;
    wxTimer m_ForegroundTimer; // timer 9
    wxTimer m_MailslotTimer;   // timer 10

    std::mutex m_TitleLock; // the pending title may come from any thread
    bool m_PendingTitleFlag = false;
    std::string m_PendingTitle;
    bool m_Foreground = true;
};
