#pragma once
// What the dialog tests share: the toolkit brought up once, a clean settings
// tree and event log per test, a driver that acts on modal dialogs while
// they run, helpers that work the real controls the way a user's input
// does (each sends the control's own notification), and snapshots of
// windows as PNG images under the build folder.
#include <chrono>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "support/LogEnv.h"
#include "support/gui/WindowSnapshot.h"

class CFileConfig;
class CMapGroup;
class wxTreeCtrl;
class wxTreeItemId;
class wxTopLevelWindow;

namespace m4tr::test
{
// Acts on modal dialogs: each step runs once, in order, on the most recent
// modal dialog that is open when the step's turn comes. A step may press a
// button that opens a further dialog; later steps then act on that one.
class ModalDriver : public wxTimer
{
  public:
    using Step = std::function<void(wxDialog&)>;
    ModalDriver();
    ~ModalDriver() override;
    ModalDriver& Then(Step step);
    bool Done() const { return m_Steps.empty(); }
    void Notify() override;

  private:
    class StepRunner : public wxTimer
    {
      public:
        StepRunner(ModalDriver& owner, Step step, wxDialog* dlg);
        void Notify() override;

      private:
        ModalDriver& m_Owner;
        Step m_Step;
        wxDialog* m_Dlg;
    };
    static void EndAllModal();
    // How many dialogs run modally now.
    static size_t ModalDepth();
    std::deque<Step> m_Steps;
    std::vector<std::unique_ptr<StepRunner>> m_Runners;
    bool m_Idle = false; // a dialog is open and no step is left
    std::chrono::steady_clock::time_point m_IdleSince;
    bool m_Scheduled = false;             // a step waits for its timer
    std::vector<size_t> m_RunningDepths;  // per running step: the depth it started at
    // The dialog seen at the last tick and its place then.
    wxDialog* m_Placed = nullptr;
    wxRect m_PlacedRect;
};

// The most recent shown modal dialog, or null.
wxDialog* TopModalDialog();

// Control helpers by resource id; each fails the test when the control is
// missing and sends the notification the toolkit sends for user input.
void Click(wxWindow* dlg, int id);
void SetCheck(wxWindow* dlg, int id, bool checked);
void TypeText(wxWindow* dlg, int id, const std::string& text);
std::string TextOf(const wxWindow* dlg, int id);
bool IsEnabled(const wxWindow* dlg, int id);
// List box: selects exactly these lines and notifies; a double click.
void SelectListLines(wxWindow* dlg, int id, const std::vector<int>& lines);
void DoubleClickListLine(wxWindow* dlg, int id, int line);
// List view (report): a click on a row.
void ClickListRow(wxWindow* dlg, int id, int row);
// Tree helpers.
// The item with this text; a missing one fails the test.
wxTreeItemId FindTreeItem(wxTreeCtrl* tree, const std::string& text);
bool HasTreeItem(wxTreeCtrl* tree, const std::string& text);
void SelectTreeItem(wxTreeCtrl* tree, const wxTreeItemId& item);
void ActivateTreeItem(wxTreeCtrl* tree, const wxTreeItemId& item);
void PressTreeKey(wxTreeCtrl* tree, int keyCode);

// The tree control of that resource id, or null.
wxTreeCtrl* TreeOf(const wxWindow* dlg, int id);

// Settings of the application's tree by dotted path (bools read through
// GetAppBoolOr). A missing setting (or one of another type) reads as the
// fallback; a refused write fails the test.
int ReadAppInt(const char* path, int fallback = -1);
void WriteAppBool(const char* path, bool value);

// Adds the map file format record "Formats.<path>" to the settings.
CFileConfig* AddFormatRecord(const std::string& path, const char* name, const char* ext, int flags, bool active);
// A step for the map file formats dialog: selects the tree item, presses
// "Use format", then the button.
ModalDriver::Step UseFormatThen(const std::string& item, int button);

// Runs the toolkit's pending events and idle handling for a while.
void PumpEvents(int rounds = 20);
// The toolkit's native file and folder dialogs load folders in the
// background, so a path set on them takes effect a little later. Waits until
// the dialog reports this path as its choice; whether it does.
bool WaitForChooserPath(wxDialog& dlg, const std::string& path);

// Shows the top-level window with its frame against the bottom right corner
// of the screen's work area, where a window manager may put a new window (a
// dialog centred on it would then hang off the screen); false when it did
// not get there.
bool ShowInTheCorner(wxTopLevelWindow* wnd, const wxSize& size);

// Saves what the window shows as <build>/dialog-images/<name>.png; the
// path, or empty when the window could not be captured.
std::string SaveSnapshot(wxWindow* wnd, const std::string& name);
// The same under <build>/<folder>/<name>.png.
std::string SaveSnapshotIn(wxWindow* wnd, const std::string& folder, const std::string& name);

// The application's project object ("Map group") for the life of the
// object; the types it needs are registered once.
class ScopedProject
{
  public:
    ScopedProject();
    ~ScopedProject();
    ScopedProject(const ScopedProject&) = delete;
    ScopedProject& operator=(const ScopedProject&) = delete;
    CMapGroup& Group() const;
};

// A fresh user environment, settings tree and event log for each test.
class DialogTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<LogEnv> Env;
    MessageBoxRecorder& Boxes() { return Env->Boxes; }
};
} // namespace m4tr::test
