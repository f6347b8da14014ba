#pragma once
// What an operation a person started (a command, a file operation, a
// calculation) tells when it fails, around the watch of the error channel
// (COperationReport, base/Log.h).
//
// A watch keeps every report made on any thread while it lives. While any
// watch lives, reports reach the log file and the event log window as usual,
// but the window is not popped up for them: the operation tells its failure
// in a box of its own, which holds that operation's reports and no earlier
// ones. When the last watch ends and no error or warning box told the held
// reports (and no operation was cancelled), the window pops up then.
#include <string>
#include <string_view>

class COperationReport;

// The event log window's side of the holding: the window implements it
// besides ILogViewSink. A sink without it gets held reports as ordinary ones.
class ILogViewHold
{
  public:
    virtual ~ILogViewHold() = default;
    // Appends one report (ending in "\r\n") without popping the window up.
    virtual void AddHeldErrorStr(const std::string& text) = 0;
    // Pops the window up, as a report does: held reports were not told.
    virtual void PopUp() = 0;
};

// The operation's reports for its box: the most specific first (a callee
// reports before its callers), without the call chains (IsCallChainReport)
// unless nothing else was reported, at most a few, the rest counted. Empty
// when nothing was reported.
std::string OperationBoxText(const COperationReport& watch);
// Shows OperationBoxText once in an error box (not in batch runs); false when
// there was nothing to show or a box told the failure already.
bool ShowOperationReports(const COperationReport& watch);
// Whether an error or a warning box was shown since the watch began (the
// operation told its failure in its own words), or its first report was
// shown as a box because the log was not open yet.
bool OperationFailureTold(const COperationReport& watch);
// The running operations' failure is told later by a box of its own, or not
// at all because its user cancelled it: the held reports stay in the event
// log window without popping it up.
void KeepOperationsQuiet();

// Whether a report only says that a call failed ("call to X failed", "'X'
// failed", "X returned false", a script's "Command 'X' failed."): the callee
// reported the reason already.
bool IsCallChainReport(std::string_view text);

// Turns the error reports of its thread into entries of the log file alone
// while it lives: for a reader whose failure its caller tells in its own
// words (a file that is no project, say), so that the reader's details reach
// neither the event log window nor an operation's box. Scopes nest.
class CLogOnlyReports
{
  public:
    CLogOnlyReports();
    ~CLogOnlyReports();
    CLogOnlyReports(const CLogOnlyReports&) = delete;
    CLogOnlyReports& operator=(const CLogOnlyReports&) = delete;
};
