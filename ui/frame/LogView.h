#pragma once
// The event log window's object. Start-up makes it before the log file is
// opened; error reports from any thread are collected here under the
// window's own lock and marked pending for the window's next refresh.
#include <mutex>
#include <string>

#include "base/ILogViewSink.h"

class wxWindow;

class CLogView final : public ILogViewSink
{
  public:
    explicit CLogView(wxWindow* parent);

    // Appends the text to the collected error text; dropped when the lock
    // cannot be had at once (a report must never wait for the window).
    void AddErrorStr(const std::string& text) override;

    // The collected text when something arrived since the last call.
    bool TakePendingText(std::string& out);
    std::string GetErrorText();

  private:
    wxWindow* m_Parent;
    std::timed_mutex m_Lock;
    std::string m_ErrorText;
    bool m_Pending = false;
};
