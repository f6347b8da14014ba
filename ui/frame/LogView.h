#pragma once
// The event log window's object. Start-up makes it before the log file is
// opened; error reports from any thread are collected here under the
// window's own lock and marked pending for the window's next refresh.
#include <condition_variable>
#include <mutex>
#include <string>

#include "base/ILogViewSink.h"

class wxWindow;

class CLogView final : public ILogViewSink
{
  public:
    explicit CLogView(wxWindow* parent);

    // Appends the text to the collected error text; dropped when the lock
    // cannot be had within a second (a report must never hang on the window).
    void AddErrorStr(const std::string& text) override;

    // The collected text when something arrived since the last call.
    bool TakePendingText(std::string& out);
    std::string GetErrorText();

  private:
    // The window's lock for one scope, waiting at most a second when bounded.
    // Built from a mutex and a condition, both of which the thread checkers
    // see (a timed mutex's wait is invisible to them).
    class Hold
    {
      public:
        Hold(CLogView& view, bool bounded);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        bool Owns() const { return m_Owns; }

      private:
        CLogView& m_View;
        bool m_Owns = false;
    };

    wxWindow* m_Parent;
    std::mutex m_Gate; // guards m_Held
    std::condition_variable m_Freed;
    bool m_Held = false;
    std::string m_ErrorText;
    bool m_Pending = false;
};
