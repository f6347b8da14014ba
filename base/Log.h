#pragma once
// The event log and the error channel that every part of the program uses.
// The log keeps its own state (its folder, the file lock, the window that
// echoes errors, whether message boxes may be shown), so that every layer can
// log without knowing the application object.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"

class ILogViewSink;

class CEventLog
{
  public:
    // Creates LogDir/log.txt with its header line; true when the log is ready.
    // Needs the window sink installed first.
    [[nodiscard]] bool InitLogFile();
    void WriteLogStr(const std::string& text);
    void ReportError(const std::string& text);
    void ShowNotification(const std::string& text, unsigned style);
    int ShowQuery(const std::string& text, int style, int defaultAnswer);

    std::string LogDir;
    // The event log window, where errors are echoed: the log's one seam
    // upwards. Start-up installs it before opening the log and shutdown
    // removes it before destroying the window.
    std::atomic<ILogViewSink*> LogView{nullptr};
    std::atomic<bool> LogFileReady{false};
    std::mutex LogLock; // serialises writes to log.txt
    // 1 while message boxes may be shown; batch runs set 0.
    std::atomic<std::int32_t> Interactive{1};
    // Error boxes shown so far (error notifications and reports shown as
    // boxes), so that an operation can tell whether its failure was told.
    std::atomic<std::uint64_t> ErrorBoxes{0};
    // Pause between attempts to open log.txt for an entry (50 attempts). Only
    // tests shorten it.
    std::uint32_t LogOpenRetryMs = 100;
};

// Collects the error reports made on its thread while it lives (they are
// reported as usual too), so that an operation a person started can show them
// once it has failed. Collectors nest; each one gets every report made in its
// lifetime.
class CReportCollector
{
  public:
    CReportCollector();
    ~CReportCollector();
    CReportCollector(const CReportCollector&) = delete;
    CReportCollector& operator=(const CReportCollector&) = delete;
    const std::vector<std::string>& Texts() const { return m_Texts; }

  private:
    friend class CEventLog;
    CReportCollector* m_Outer;
    std::vector<std::string> m_Texts;
};

// Remembers the first error report made on any thread while it lives, so
// that an operation a person started (a command, a file operation, a
// calculation) can end in one box that says what failed. Watches nest and
// overlap; each sees every report made in its lifetime.
class COperationReport
{
  public:
    COperationReport();
    ~COperationReport();
    COperationReport(const COperationReport&) = delete;
    COperationReport& operator=(const COperationReport&) = delete;
    // The first report since the watch began; empty when there was none.
    std::string FirstError() const;
    // Whether that report has already been shown in a box of its own (the
    // event log was not open), so showing it again would double it.
    bool FirstErrorShown() const;
    // Whether any error box was shown since the watch began: the failure has
    // been told in the operation's own words.
    bool ErrorBoxShown() const;
    // Shows the first report once in an error box (not in batch runs); false
    // when there was nothing to show or an error box was shown already.
    bool ShowFirstError() const;

  private:
    friend class CEventLog;
    friend std::string OperationBoxText(const COperationReport& watch);
    friend bool OperationFailureTold(const COperationReport& watch);
    friend bool ShowOperationReports(const COperationReport& watch);
    void Note(const std::string& text, bool shown);
    mutable std::mutex m_Lock;
    std::string m_First;
    std::uint64_t m_ErrorBoxesAtStart = 0;
    bool m_Shown = false;
    mutable bool m_Boxed = false;
    // What the operation's failure box holds, under the log's lock of the
    // watches (not m_Lock): the first reports, the number beyond them, the
    // error and warning boxes shown before the watch began, and whether the
    // box was shown.
    std::vector<std::string> m_Reports;
    std::size_t m_Dropped = 0;
    std::uint64_t m_FailureBoxesAtStart = 0;
    mutable bool m_ReportsBoxed = false;
};

// The one event log of the process: constructed on first use, never destroyed
// (threads may still log while static destructors run).
CEventLog& EventLog();

void WriteLogStr(const std::string& text);
void ReportError(const std::string& text);
// Reports "<caller> error:" with the reason on the line below, the form every
// error report of the program takes. Returns false, so that a failing path
// ends in `return ReportFailure(caller, reason);`.
bool ReportFailure(std::string_view caller, std::string_view reason);
// The same under a heading of the caller's own: "<heading>\r\n - <reason>".
// Some reports keep older headings ("calc_HF_Perlin error" without the colon).
bool ReportFailureHeaded(std::string_view heading, std::string_view reason);
// "<caller> warning:" with the reason below; returns false like ReportFailure.
bool ReportWarningFailure(std::string_view caller, std::string_view reason);
void ShowNotification(const std::string& text, unsigned style);
int ShowQuery(const std::string& text, int style, int defaultAnswer);
int QuerySaveChanges();
// The system's text of an error code (errno), without a trailing line break;
// empty when the system has none.
std::string SysErrorText(int code);

// Runs body and returns its result. An exception shows "<function> exception"
// and passes on to the caller.
template <typename F>
auto NotifyOnException(const char* function, F&& body) -> decltype(body())
{
    try
    {
        return body();
    }
    catch (...)
    {
        ShowNotification(std::string(function) + " exception", platform::MB_ICONERROR);
        throw;
    }
}
