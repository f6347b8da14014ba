/*
 * Writes log.txt, shows message boxes and passes error reports to those waiting for them. A report
 * goes to the collectors of its thread and the live watches of every thread, then to a box while
 * the log file is not ready, or else to the file and the event log window. Inside a
 * CLogOnlyReports scope it goes to the file alone. While a watch lives, reports reach the window
 * as held ones, and the end of the last watch decides whether the window pops up. Until
 * InitLogFile has succeeded, WriteLogStr drops its text.
 */
#include "base/Log.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/ILogViewSink.h"
#include "base/OperationBox.h"
#include "base/ProgramState.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"

namespace
{
// With the default pause of 100 ms, an entry can wait about 5 seconds, holding LogLock all the
// while.
constexpr int kLogOpenAttempts = 50;

std::string LogFilePath(const std::string& logDir)
{
    return (std::filesystem::path(logDir) / "log.txt").string();
}

// The file is a Windows text file: every line break becomes CR LF, and CRs
// the caller wrote already are dropped so that "\r\n" does not double.
std::string ToLogLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size() + 8);
    for (char c : text)
    {
        if (c == '\r')
            continue;
        if (c == '\n')
            line += "\r\n";
        else
            line += c;
    }
    // Added even when the text ends in a line break, so the "\n" + text + "\n" of ReportError
    // leaves an empty line on both sides of the report.
    line += "\r\n";
    return line;
}

bool WriteAll(std::FILE* file, const std::string& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

const char* QueryAnswerText(int answer)
{
    switch (answer)
    {
    case platform::IDOK:
        return " returned IDOK";
    case platform::IDCANCEL:
        return " returned IDCANCEL";
    case platform::IDYES:
        return " returned IDYES";
    case platform::IDNO:
        return " returned IDNO";
    default:
        return " returned unknown value";
    }
}

// The GNU and the XSI strerror_r differ in their result; take either.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer)
{
    // The return type of strerror_r picks the overload. An int is the XSI form, where nonzero
    // means that the buffer holds no usable text; a pointer is the GNU form, whose text may lie
    // outside the buffer.
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* ErrorText(const char* result, const char*)
{
    return result;
}

// The innermost collector of the thread; the outer ones follow through m_Outer.
thread_local CReportCollector* t_Collector = nullptr;
thread_local int t_LogOnly = 0; // live CLogOnlyReports scopes of the thread

// Error and warning boxes shown so far: an operation that showed one told
// its failure.
std::atomic<std::uint64_t> g_FailureBoxes{0};

// The live operation watches of every thread, and what they hold back from
// the event log window: whether a report was held, the failure boxes shown
// before the first watch began, and whether an operation asked for quiet.
std::mutex g_WatchLock;
// Callers hold g_WatchLock. The list is never freed, so a watch that ends during static
// destruction still finds it.
std::vector<COperationReport*>& Watches()
{
    static auto* const watches = new std::vector<COperationReport*>;
    return *watches;
}
bool g_Held = false;
std::uint64_t g_BoxesAtFirstWatch = 0;
bool g_Quiet = false;

// Reports a watch keeps for its box; the rest are counted.
constexpr std::size_t kMaxKept = 64;
// Reports shown in one box; the rest are named by their number.
constexpr std::size_t kMaxBoxed = 8;

bool IsFailureBox(unsigned style)
{
    // The icon is a number within these bits, not a set of flags, so it is compared whole.
    const unsigned icon = style & 0xF0u; // the icon bits
    return icon == platform::MB_ICONERROR || icon == platform::MB_ICONWARNING;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool StartsWithNoCase(std::string_view text, std::string_view head)
{
    if (text.size() < head.size())
        return false;
    // The casts matter: tolower is undefined for a negative char, which a non-ASCII byte can be.
    for (std::size_t i = 0; i < head.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(head[i])))
            return false;
    return true;
}

// One reason line (after " - ") that only says a call failed.
bool IsCallChainReason(std::string_view reason)
{
    // Lets "Open returned false." match as well as the form without the full stop.
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.'))
        reason.remove_suffix(1);
    if (StartsWithNoCase(reason, "call to ") && reason.find(" failed") != std::string_view::npos)
        return true;
    if (EndsWith(reason, " returned false"))
        return true;
    // One quoted name and nothing else: in "'Load' failed" (13 characters) the second quote stands
    // at 5 = 13 - 8, the length of "' failed". "'a' and 'b' failed" does not match, because its
    // second quote comes too early.
    return reason.size() > 9 && reason.front() == '\'' && EndsWith(reason, "' failed") &&
           reason.find('\'', 1) == reason.size() - 8;
}

// The text's lines without their line breaks, empty ones left out.
std::vector<std::string_view> Lines(std::string_view text)
{
    // The views point into the caller's text, which has to outlive them.
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at <= text.size();)
    {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}
} // namespace

// Tells reports that only trace the route of a failure from those that give a cause. "Load error:"
// with the line " - call to Open failed" is call chain; a further line " - disk full" makes it a
// report worth showing.
bool IsCallChainReport(std::string_view text)
{
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.empty())
        return false;
    // A script names the command that failed and the line it stands on.
    if (lines[0].rfind("QelScript error: Command '", 0) == 0 && EndsWith(lines[0], "' failed."))
        return true;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].rfind(" - ", 0) != 0 || !IsCallChainReason(lines[i].substr(3)))
            return false;
    // A heading without any reason line is not call chain, as it may be all there is to tell.
    return lines.size() > 1;
}

COperationReport::COperationReport() : m_ErrorBoxesAtStart(EventLog().ErrorBoxes.load())
{
    std::lock_guard<std::mutex> lock(g_WatchLock);
    // The first of a group of overlapping watches records the box count that the last one to end
    // compares against.
    if (Watches().empty())
        g_BoxesAtFirstWatch = g_FailureBoxes.load();
    Watches().push_back(this);
    m_FailureBoxesAtStart = g_FailureBoxes.load();
}

COperationReport::~COperationReport()
{
    bool popUp = false;
    {
        std::lock_guard<std::mutex> lock(g_WatchLock);
        auto& watches = Watches();
        std::erase(watches, this);
        if (watches.empty())
        {
            // Example: the group began at 4 boxes and one of its operations showed a fifth. When
            // the last watch ends, 5 differs from 4 and the window stays down, since the user has
            // been told something already.
            popUp = g_Held && !g_Quiet && g_FailureBoxes.load() == g_BoxesAtFirstWatch;
            g_Held = false;
            g_Quiet = false;
        }
    }
    // Done after g_WatchLock is released: a report made while the window pops up would need that
    // lock again.
    if (popUp && !ProgramState().ShuttingDown.load())
    {
        if (auto* hold = dynamic_cast<ILogViewHold*>(EventLog().LogView.load()))
            hold->PopUp();
    }
}

// Called under g_WatchLock.
void COperationReport::Note(const std::string& text, bool shown)
{
    // The list is guarded by g_WatchLock, the first report by m_Lock, so FirstError can be read
    // without the global lock. Where both are held, g_WatchLock is taken first.
    if (m_Reports.size() < kMaxKept)
        m_Reports.push_back(text);
    else
        ++m_Dropped;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_First.empty())
        return;
    m_First = text;
    m_Shown = shown;
}

std::string COperationReport::FirstError() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_First;
}

bool COperationReport::FirstErrorShown() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Shown;
}

bool COperationReport::ErrorBoxShown() const
{
    // The counter belongs to the whole process, so a box shown by another thread's operation
    // counts too.
    return EventLog().ErrorBoxes.load() != m_ErrorBoxesAtStart;
}

bool COperationReport::ShowFirstError() const
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_First.empty() || m_Shown || m_Boxed || ErrorBoxShown())
            return false;
        // Set under the lock and before the box appears, so two threads asking at once show one
        // box. The box itself comes after the lock is released; otherwise Note would block, with
        // g_WatchLock held, until someone closed it.
        m_Boxed = true;
        text = m_First;
    }
    ShowNotification(text, platform::MB_ICONERROR);
    return true;
}

std::string OperationBoxText(const COperationReport& watch)
{
    std::lock_guard<std::mutex> lock(g_WatchLock);
    if (watch.m_Reports.empty())
        return {};
    // Pointers into m_Reports, valid because the lock keeps Note from growing the vector until
    // this function returns.
    std::vector<const std::string*> told;
    for (const std::string& report : watch.m_Reports)
        if (!IsCallChainReport(report))
            told.push_back(&report);
    // When every report is call chain, the first stands in for them, so that the box is not empty.
    if (told.empty())
        told.push_back(&watch.m_Reports.front());
    std::string text;
    for (std::size_t i = 0; i < told.size() && i < kMaxBoxed; ++i)
        text += (text.empty() ? "" : "\r\n\r\n") + *told[i];
    // Example: of 70 reports with a cause, 64 are kept and 6 dropped; 8 are shown, leaving 56 + 6
    // = 62. Kept call chain reports are left out of the number, but dropped ones count whatever
    // they say.
    const std::size_t more = (told.size() > kMaxBoxed ? told.size() - kMaxBoxed : 0) + watch.m_Dropped;
    if (more > 0)
        text += "\r\n\r\n(" + std::to_string(more) + " more in the Event log)";
    return text;
}

bool OperationFailureTold(const COperationReport& watch)
{
    // Note marks a report as shown before ReportError counts its box, so this can answer ahead of
    // the counter below.
    if (watch.FirstErrorShown())
        return true;
    std::lock_guard<std::mutex> lock(g_WatchLock);
    // Warning boxes count here too, unlike in ErrorBoxShown.
    return g_FailureBoxes.load() != watch.m_FailureBoxesAtStart;
}

bool ShowOperationReports(const COperationReport& watch)
{
    if (OperationFailureTold(watch))
        return false;
    {
        std::lock_guard<std::mutex> lock(g_WatchLock);
        if (watch.m_Reports.empty() || watch.m_ReportsBoxed)
            return false;
        watch.m_ReportsBoxed = true;
    }
    // OperationBoxText takes g_WatchLock itself, so the block above must have released it.
    ShowNotification(OperationBoxText(watch), platform::MB_ICONERROR);
    return true;
}

void KeepOperationsQuiet()
{
    std::lock_guard<std::mutex> lock(g_WatchLock);
    // Stays set until the last live watch ends, which clears it for the next group.
    g_Quiet = true;
}

CLogOnlyReports::CLogOnlyReports()
{
    // A count rather than a flag, so that the end of an inner scope does not end the outer one.
    ++t_LogOnly;
}

CLogOnlyReports::~CLogOnlyReports()
{
    --t_LogOnly;
}

CReportCollector::CReportCollector() : m_Outer(t_Collector)
{
    // Collectors form a stack through m_Outer, so they must end in reverse order and on the thread
    // that made them.
    t_Collector = this;
}

CReportCollector::~CReportCollector()
{
    t_Collector = m_Outer;
}

bool CEventLog::InitLogFile()
{
    if (!LogView.load())
    {
        ShowNotification("CM4TRApp::InitLogFile error:\r\n - log view not created", platform::MB_ICONERROR);
        return false;
    }
    const std::string path = LogFilePath(LogDir);
    std::lock_guard<std::mutex> lock(LogLock);
    // Without a log the program cannot run: the user is told why it stops.
    const auto cannotCreate = [&path] {
        // Read first, before another call can change errno.
        const int code = errno;
        // Goes straight to the platform, so it appears in batch runs too and never enters
        // WriteLogStr while LogLock is held.
        platform::MessageBox("CM4TRApp::InitLogFile error:\r\n\r\nCannot create the log file at '" + path +
                                 "'.\r\nError code " + std::to_string(code) + ": '" + SysErrorText(code) +
                                 "'.\r\n\r\nM4TR will now exit.",
                             platform::MB_ICONERROR);
        return false;
    };
    // Empties the log of an earlier session. Binary mode keeps the CR LF pairs as written.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return cannotCreate();
    const platform::LocalTime now = platform::GetLocalTime();
    char header[96];
    std::snprintf(header, sizeof(header),
                  "M4TR session commenced at %.2d:%.2d:%.2d on %.2d-%.2d-%.4d\r\n\r\n\r\n", now.Hour,
                  now.Minute, now.Second, now.Day, now.Month, now.Year);
    const bool written = WriteAll(file, header);
    // fclose comes first in the test, so the file is closed even after a failed write; it can also
    // report an error that buffering had hidden.
    if (std::fclose(file) != 0 || !written)
        return cannotCreate();
    // Set last, because it opens the way for WriteLogStr on all threads.
    LogFileReady = true;
    return true;
}

void CEventLog::WriteLogStr(const std::string& text)
{
    if (text.empty() || !LogFileReady.load())
        return;
    // Shutdown writes without the lock (and with one attempt), so that a
    // thread stuck holding it cannot stop the program from ending.
    const bool shuttingDown = ProgramState().ShuttingDown.load();
    std::unique_lock<std::mutex> lock(LogLock, std::defer_lock);
    if (!shuttingDown)
    {
        lock.lock();
        // Checked again, as the state may have changed while this thread waited for the lock.
        if (!LogFileReady.load())
            return;
    }
    const std::string line = ToLogLine(text);
    const std::string path = LogFilePath(LogDir);

    std::FILE* file = nullptr;
    if (shuttingDown)
    {
        file = std::fopen(path.c_str(), "ab");
        if (!file)
            return;
    }
    else
    {
        int code = 0;
        for (int attempt = 0; attempt < kLogOpenAttempts && !file; ++attempt)
        {
            file = std::fopen(path.c_str(), "ab");
            if (!file)
            {
                // Kept before the pause, which could overwrite errno.
                code = errno;
                platform::Sleep(LogOpenRetryMs);
            }
        }
        if (!file)
        {
            // The box can wait for a person: let other threads carry on.
            lock.unlock();
            const std::string errorText = SysErrorText(code);
            // Shown directly: ShowNotification would log its text first and so come back to this
            // failing write.
            platform::MessageBox("CM4TRApp::WriteLogStr error:\r\n - cannot initialise error log file at '" +
                                     path + "' (code " + std::to_string(code) + ": '" + errorText + "')",
                                 platform::MB_ICONERROR);
            return;
        }
    }
    WriteAll(file, line);
    // Opening and closing the file for each entry hands the entry to the system at once, so it
    // outlasts a crash of the program.
    std::fclose(file);
}

void CEventLog::ReportError(const std::string& text)
{
    if (text.empty())
        return;
    if (t_LogOnly > 0)
    {
        WriteLogStr("\n" + text + "\n");
        return;
    }
    // Needs no lock, since the chain belongs to this thread alone.
    for (CReportCollector* collector = t_Collector; collector; collector = collector->m_Outer)
        collector->m_Texts.push_back(text);
    bool held = false;
    {
        const bool boxed = !LogFileReady.load();
        std::lock_guard<std::mutex> lock(g_WatchLock);
        for (COperationReport* watch : Watches())
            watch->Note(text, boxed);
        held = !Watches().empty();
        g_Held = g_Held || held;
    }
    if (!LogFileReady.load())
    {
        // Counted before the box opens, so that other threads see it while the box still waits.
        ++ErrorBoxes;
        ++g_FailureBoxes;
        // With no log file the box is the one place left to tell the error, so it ignores
        // Interactive.
        platform::MessageBox(text, platform::MB_ICONERROR);
        return;
    }
    WriteLogStr("\n" + text + "\n");
    // After the file lock is released: the window takes its own lock.
    if (!ProgramState().ShuttingDown.load())
    {
        ILogViewSink* view = LogView.load();
        // Holding is optional for a sink: one without ILogViewHold gets the report through
        // AddErrorStr as usual, even during a watch.
        if (auto* hold = held ? dynamic_cast<ILogViewHold*>(view) : nullptr)
            hold->AddHeldErrorStr(text + "\r\n");
        else if (view)
            view->AddErrorStr(text + "\r\n");
    }
}

void CEventLog::ShowNotification(const std::string& text, unsigned style)
{
    // Logged before the box, so the entry is there while the box waits, and in batch runs it is
    // the only trace.
    WriteLogStr("Notification: '" + text + "', style = " + std::to_string(static_cast<int>(style)));
    if (Interactive.load() == 1)
    {
        if ((style & 0xF0u) == platform::MB_ICONERROR) // the icon bits
            ++ErrorBoxes;
        if (IsFailureBox(style))
            ++g_FailureBoxes;
        platform::MessageBox(text, style);
    }
}

int CEventLog::ShowQuery(const std::string& text, int style, int defaultAnswer)
{
    const int answer =
        Interactive.load() == 1 ? platform::MessageBox(text, static_cast<unsigned>(style)) : defaultAnswer;
    // Written once the answer is known; a default answer from a batch run reads the same as one
    // given by a person.
    WriteLogStr("Query: '" + text + "'" + QueryAnswerText(answer));
    return answer;
}

CEventLog& EventLog()
{
    static CEventLog* const log = new CEventLog;
    return *log;
}

void WriteLogStr(const std::string& text)
{
    EventLog().WriteLogStr(text);
}

void ReportError(const std::string& text)
{
    EventLog().ReportError(text);
}

bool ReportFailureHeaded(std::string_view heading, std::string_view reason)
{
    // The line break is this function's: one that the heading brings along
    // would leave an empty line in the report.
    while (!heading.empty() && (heading.back() == '\n' || heading.back() == '\r'))
        heading.remove_suffix(1);
    std::string text(heading);
    // The heading and " - " lines built here are the form that IsCallChainReport takes apart
    // again.
    text += "\r\n - ";
    text += reason;
    ReportError(text);
    return false;
}

bool ReportFailure(std::string_view caller, std::string_view reason)
{
    return ReportFailureHeaded(std::string(caller) + " error:", reason);
}

bool ReportWarningFailure(std::string_view caller, std::string_view reason)
{
    return ReportFailureHeaded(std::string(caller) + " warning:", reason);
}

void ShowNotification(const std::string& text, unsigned style)
{
    EventLog().ShowNotification(text, style);
}

int ShowQuery(const std::string& text, int style, int defaultAnswer)
{
    return EventLog().ShowQuery(text, style, defaultAnswer);
}

int QuerySaveChanges()
{
    // In batch runs the answer is IDYES without anyone being asked.
    return ShowQuery("Save changes?", platform::MB_ICONQUESTION | platform::MB_YESNOCANCEL, platform::IDYES);
}

std::string SysErrorText(int code)
{
    char buffer[256] = {};
    const char* text = ErrorText(strerror_r(code, buffer, sizeof(buffer)), buffer);
    // A null text, from a failed XSI call, becomes an empty string.
    std::string out = text ? text : "";
    // Codes the C library does not know come back as "Unknown error N": the
    // system has no text for them.
    if (out.rfind("Unknown error", 0) == 0)
        out.clear();
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
        out.pop_back();
    return out;
}
