#pragma once
// Where error texts are echoed besides the log file: the event log window of
// the main frame implements this, tests install a recorder. Any thread may
// call it; the implementation guards itself.
#include <string>

class ILogViewSink
{
  public:
    virtual ~ILogViewSink() = default;
    // Appends the text (already ending in "\r\n") to the collected error text.
    virtual void AddErrorStr(const std::string& text) = 0;
};
