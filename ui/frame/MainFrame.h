#pragma once
// The program's main window: the menu bar, toolbar and status bar around the
// view, the commands of the command table with their update rules, the
// window title with the project name and the version, the two timers
// (foreground check every 5 s, the mailslot every second), the progress
// window kept in step with minimising, and the questions asked before the
// program closes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <wx/frame.h>
#include <wx/timer.h>

#include "ui/frame/CommandTable.h"

class CM4TRDoc;
class CM4TRView;
class CVarList;
class wxIconizeEvent;
class wxMenu;

class CMainFrame : public wxFrame
{
  public:
    CMainFrame();
    ~CMainFrame() override;

    // Shows the window for the first time, centred on its screen and no
    // larger than that screen's work area; the window manager's own place
    // for a new window may leave part of it off the screen.
    void ShowAtStart();

    // Formats the title from the project title and the program's version and
    // queues it (SetPendingTitle).
    void UpdateTitle(const std::string& projectTitle);
    // Any thread: stores the title for the view's timer to apply; a title set
    // while another is pending replaces it.
    void SetPendingTitle(const std::string& title);
    // User-interface thread: applies a pending title.
    void ApplyPendingTitle();
    void CheckForeground();


    // Activation and minimising: the foreground check, then the progress
    // window hidden while the main window is minimised and brought back
    // when it is restored.
    void HandleActivate(bool minimised);
    bool IsMinimised() const { return m_Minimised; }
    // Opens the RAM chart, as its menu command does, unless it is shown.
    void EnsureRamChartShown();

    // The application's state as the update rules see it now.
    CFrameState TakeState() const;
    // Runs a command as its menu item, key or button does: only when its
    // rule enables it. Whether it ran.
    bool RunCommand(int command);

    // Rebuilds the plug-in items of the Extensions, File Import/Export and
    // Operations menus from the menu trees ("Qelmite.Menu.Tree...").
    void UpdateExtensionMenu();
    // Sets the Help menu's "Check for updates" item from the number of
    // unread update messages.
    void UpdateAlertMenuText();
    void AddMenuList(wxMenu* menu, CVarList* list, bool merge);
    // Rebuild the numbered items of the Scripts and Graphs menus and of the
    // Climates and Materials submenus from their lists.
    void OnUpdateScriptMenu();
    void OnUpdateGraphMenu();
    void OnUpdateClimateMenu();
    void OnUpdateMaterialMenu();

    // The document (owned by the frame) and the view (a child window).
    CM4TRDoc* GetDocument() const { return m_Document.get(); }
    CM4TRView* GetView() const { return m_View; }

    // The title text for a version and a project title.
    static std::string FormatTitle(const std::string& projectTitle, int major, int minor, int buildKind,
                                   int buildNumber);

  private:
    void CreateBars();
    void OnClose(wxCloseEvent& event);

  public:
    // A close asked for from outside (another session, a restart): the
    // dialogs and questions waiting for the user are cancelled first, and
    // the window closes once their loops have returned, as a dialog must not
    // outlive the window it belongs to.
    void CloseCancellingDialogs();

  private:
    // Saves the project before closing; false keeps the program open.
    bool SaveBeforeClose();
    void OnTimer(wxTimerEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void OnExtFunc(wxCommandEvent& event);
    void OnUpdateExtFunc(wxUpdateUIEvent& event);

    std::unique_ptr<CM4TRDoc> m_Document;
    CM4TRView* m_View = nullptr;
    wxTimer m_ForegroundTimer; // timer 9
    // Timer 10: serves the mailslot itself rather than through the window's
    // events, which a question open at start-up holds back.
    class CMailslotTimer final : public wxTimer
    {
      public:
        void Notify() override;
    };
    CMailslotTimer m_MailslotTimer;
    // Closes the window once the dialogs cancelled for a forced close have
    // returned; counts its waits.
    class CCloseTimer final : public wxTimer
    {
      public:
        explicit CCloseTimer(CMainFrame& frame) : m_Frame(frame) {}
        void Notify() override;
        int Waits = 0;

      private:
        CMainFrame& m_Frame;
    };
    CCloseTimer m_CloseTimer;

    std::mutex m_TitleLock; // the pending title may come from any thread
    bool m_PendingTitleFlag = false;
    std::string m_PendingTitle;
    bool m_Minimised = false;
    bool m_Foreground = true;

    // What the update rules read of the project's maps and settings, as the
    // last update while no calculation ran saw it. A calculation thread adds
    // maps and changes their flags and the project's settings as it goes, so
    // while one runs the rules read this and the window walks none of them.
    struct IdleProjectState
    {
        std::map<std::string, CMapState> Maps;
        std::map<std::string, CMapState> Layers;
        bool AnyMapSaved = false;
        std::string ShownMap;
        bool ShownMapInitialised = false;
        bool ShownMapBusy = false;
        std::map<std::string, bool> SettingExists;
        std::map<std::string, std::optional<bool>> SettingBool;
    };
    std::shared_ptr<IdleProjectState> m_IdleProject = std::make_shared<IdleProjectState>();
};
