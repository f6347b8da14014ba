#pragma once
// The event log window: the on-screen echo of the error channel. Start-up
// makes the object before the log file is opened; error reports from any
// thread are collected here, and the view's timer (Flush) brings the window
// up to date on the user-interface thread, popping it up with a beep when an
// error arrived while it was hidden. The window itself is made when first
// shown and is only hidden when the user closes it.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "base/ILogViewSink.h"
#include "base/OperationBox.h"

class wxDialog;
class wxWindow;
class CReadOnlyEdit;

class CLogView final : public ILogViewSink, public ILogViewHold
{
  public:
    enum : int
    {
        IDC_COPY = 1145,
        IDC_CLOSE = 1174,
        IDC_CLEAR = 1175,
        IDC_TEXT = 1176,
    };
    // The text kept; beyond it the oldest lines are dropped.
    static constexpr std::size_t kMaxText = std::size_t(1) << 20;

    // Null parent: the main window at the time the window is made.
    explicit CLogView(wxWindow* parent);
    ~CLogView() override;
    CLogView(const CLogView&) = delete;
    CLogView& operator=(const CLogView&) = delete;

    // Any thread: appends the text (one report ending in "\r\n") and marks
    // it for the next Flush. Never touches the window and never gives up.
    void AddErrorStr(const std::string& text) override;
    // The same without popping the window up (the report belongs to an
    // operation that tells its failure in its own box); PopUp pops the
    // window up at the next Flush.
    void AddHeldErrorStr(const std::string& text) override;
    void PopUp() override;

    // User-interface thread.
    void ShowLog();
    void HideLog();
    bool IsShown();
    void Flush();
    void OnCopyText();
    void OnClearLog();

    std::string GetErrorText();
    // The window once made, else null.
    wxDialog* GetWindow() const { return m_Wnd; }
    // What the text box shows.
    std::string GetShownText() const;

  private:
    void Append(const std::string& text, bool popUp);
    void Create();
    void LayoutControls();
    void LoadText(const std::string& text);

    wxWindow* m_Parent;
    // What the window's handlers reach this object through; cleared when
    // the object goes.
    std::shared_ptr<CLogView*> m_Self = std::make_shared<CLogView*>(this);
    wxDialog* m_Wnd = nullptr;
    CReadOnlyEdit* m_TextBox = nullptr;
    std::string m_Caption = "Event log";

    // Guards the text, the two pending flags and the shown flag. Held only
    // to copy or change them, never while a window is touched, so a report
    // from a worker waits no longer than another report's append.
    std::mutex m_Lock;
    std::string m_Text;
    bool m_ShowPending = false;
    bool m_TextPending = false;
    bool m_Shown = false;
};

// The program's event log window object, or null.
CLogView* TheLogView();
