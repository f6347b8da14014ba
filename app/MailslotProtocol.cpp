/*
 * Lets sessions of the program talk through mailslots, so that a starting one can ask a running
 * one to close. PostToMailslot puts the sender's process id before the text; CheckMailslot reads
 * one message, compares that id with the real sender and returns the text. When answering,
 * ProcessMailslot feeds DispatchMailslotMessage until CheckMailslot returns a code other than 0.
 * When asking, CheckOtherSessions gathers the reachable sessions, and CheckOtherSessionsAmong
 * queries them and consults the user. The asking session needs its own mailslot open beforehand,
 * or no reply can reach it.
 */
#include "app/MailslotProtocol.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "app/AppShell.h"
#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "platform/Environment.h"
#include "platform/Mailslot.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/Time.h"

namespace
{
bool ProjectIsBusy()
{
    return AppShell().IsProjectBusy();
}

// The decimal id before the first space: digits only, above 0, in range.
bool ParseSenderId(const std::string& text, std::uint32_t& id)
{
    // Ten digits are enough for the largest id allowed, 2147483647, and keep the sum far below the
    // 64-bit limit. A text such as "2147483648" passes here and fails the range check below.
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (char c : text)
    {
        // The cast matters: isdigit is undefined for negative values, which a plain char above 127
        // can be.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // The upper limit is the largest signed 32-bit number, so CheckMailslot can return the id as
    // an int32 without it turning negative.
    if (value == 0 || value > 0x7FFFFFFF)
        return false;
    id = static_cast<std::uint32_t>(value);
    return true;
}

// Begins with a space because DenyText appends it to a finished sentence.
const char* const kBusyTail =
    " Starting another session may cause conflicts with shared settings or resources.\r\n\r\nThis session "
    "will now exit.";

// The reasons compared here are the words that DispatchMailslotMessage sends after "Deny:", so
// both places have to change together. A reason not listed is shown to the user as it came.
std::string DenyText(const std::string& reason)
{
    if (reason.empty())
        return std::string("A session of M4TR is already running, and is busy.") + kBusyTail;
    if (reason == "Initialising")
        return std::string("A session of M4TR is already running, and is busy initialising.") + kBusyTail;
    if (reason == "Calculating")
        return std::string("A session of M4TR is already running, and is busy performing a calculation.") +
               kBusyTail;
    return "A session of M4TR is already running, and is busy (reason = '" + reason + "')." + kBusyTail;
}

// Ends the other session; false (after the box) when it cannot be ended.
bool TerminateSession(std::uint32_t processId)
{
    platform::ProcessHandle process;
    int code = 0;
    if (!process.OpenSession(processId, code))
    {
        platform::MessageBox("Cannot get process handle (code " + std::to_string(code) + ")",
                             platform::MB_ICONERROR);
        return false;
    }
    if (!process.Terminate(code))
    {
        platform::MessageBox("Cannot terminate process (code " + std::to_string(code) + ")",
                             platform::MB_ICONERROR);
        return false;
    }
    // The result of the wait is not used: once the termination request went through, the function
    // reports success even if the time limit passes first.
    process.WaitForExit(kSessionExitWaitMs);
    return true;
}
} // namespace

// Returns 0 when sent, -1 for a zero target or an empty payload, -2 when the target's mailslot
// cannot be opened and -3 when writing fails. Process 1234 sending "ShutdownQuery" writes "1234
// ShutdownQuery", which is 18 characters and the zero byte, 19 bytes in all.
std::int32_t CM4TRApp::PostToMailslot(std::uint32_t targetProcessId, const std::string& payload)
{
    if (targetProcessId == 0 || payload.empty())
        return -1;
    const std::string message = std::to_string(ProcessID) + " " + payload;
    int code = 0;
    const int handle = platform::OpenMailslot(MailslotDir, targetProcessId, code);
    if (handle < 0)
    {
        ReportError("CM4TRApp::PostToMailslot error:\r\n - call to CreateFile failed with " + std::to_string(code) +
                    ".");
        return -2;
    }
    // The terminating zero byte travels with the text.
    if (!platform::WriteMailslot(handle, message.c_str(), message.size() + 1, code))
    {
        ReportError("CM4TRApp::PostToMailslot error:\r\n - call to WriteFile failed with " + std::to_string(code) +
                    ".");
        platform::CloseMailslotWriter(handle);
        return -3;
    }
    platform::CloseMailslotWriter(handle);
    return 0;
}

// Returns 0 with both outputs filled, or a code: -5 no mailslot of our own, -8 nothing waiting, -6
// the peek or the allocation failed, -4 the read failed, -9 a malformed message or a sender that
// does not match. The outputs are cleared first and filled last, so after a failure they hold 0
// and an empty text.
std::int32_t CM4TRApp::CheckMailslot(std::int32_t& senderProcessId, std::string& payload)
{
    senderProcessId = 0;
    payload.clear();
    if (MailslotHandle < 0)
        return -5;

    std::size_t size = 0;
    int code = 0;
    // Peeking comes first because it gives the message size the buffer needs, and it tells an
    // empty mailslot (-8), which a waiting caller may poll again, from a real error.
    switch (platform::PeekMailslot(MailslotHandle, size, code))
    {
    case platform::MailslotPeek::Empty:
        return -8;
    case platform::MailslotPeek::Error:
        ReportError("CM4TRApp::CheckMailslot error:\r\n - call to GetMailslotInfo failed with " +
                    std::to_string(code) + ".");
        return -6;
    case platform::MailslotPeek::Message:
        break;
    }

    // One byte more than the message, zeroed: a message that lacks its
    // terminating zero still ends inside the buffer.
    std::vector<char> buffer;
    try
    {
        buffer.assign(size + 1, '\0');
    }
    catch (const std::bad_alloc&)
    {
        ReportError("CM4TRApp::CheckMailslot error:\r\n - cannot allocate message memory");
        return -6;
    }
    std::size_t received = 0;
    platform::MailslotSender sender;
    if (!platform::ReadMailslot(MailslotHandle, buffer.data(), size, received, sender, code))
    {
        ReportError("CM4TRApp::CheckMailslot error:\r\n - call to ReadFile failed with " + std::to_string(code) +
                    ".");
        return -4;
    }
    // The index is held to size, the last element of the buffer. The text built next ends at the
    // first zero byte, so bytes after it are ignored.
    buffer[std::min(received, size)] = '\0';

    const std::string text(buffer.data());
    // Only the first space separates, since a payload may hold spaces itself: "1234
    // ShutdownQueryReply OK" gives the id 1234 and the body "ShutdownQueryReply OK".
    const auto space = text.find(' ');
    if (space == std::string::npos)
        return -9;
    std::uint32_t claimed = 0;
    if (!ParseSenderId(text.substr(0, space), claimed))
        return -9;
    std::string body = text.substr(space + 1);
    if (body.empty())
        return -9;
    // Only the process named in the message, run by this user, may send it.
    if (!sender.Known || sender.UserId != platform::GetCurrentUserId() || sender.ProcessId != claimed)
    {
        ReportError("CM4TRApp::CheckMailslot error:\r\n - message claims to come from process " +
                    std::to_string(claimed) + " but was sent by process " + std::to_string(sender.ProcessId) +
                    " (user " + std::to_string(sender.UserId) + "); dropped");
        return -9;
    }
    senderProcessId = static_cast<std::int32_t>(claimed);
    payload = std::move(body);
    return 0;
}

// Returns true when the payload was a known request. A reply that arrives when nobody waits for it
// matches neither request and has no effect.
bool CM4TRApp::DispatchMailslotMessage(std::int32_t senderProcessId, const std::string& payload)
{
    // The busy state is tested under "ShutdownQuery" and not here: CheckOtherSessionsAmong posts
    // "Shutdown" only after an "OK" answer.
    if (payload == "Shutdown")
    {
        ForceShutdown();
        return true;
    }
    if (payload == "ShutdownQuery")
    {
        // Being busy outranks start-up: a session that is both answers "Deny:Calculating". "OK"
        // needs an idle project and a completed start-up.
        const char* reply = ProjectIsBusy()       ? "ShutdownQueryReply Deny:Calculating"
                            : ProgramState().InitComplete.load() ? "ShutdownQueryReply OK"
                                                  : "ShutdownQueryReply Deny:Initialising";
        PostToMailslot(static_cast<std::uint32_t>(senderProcessId), reply);
        return true;
    }
    return false;
}

std::int32_t CM4TRApp::ProcessMailslot()
{
    if (MailslotHandle < 0)
        return -5;
    std::int32_t count = 0;
    std::int32_t result = 0;
    while (true)
    {
        std::int32_t sender = 0;
        std::string payload;
        result = CheckMailslot(sender, payload);
        if (result != 0)
            break;
        DispatchMailslotMessage(sender, payload);
        ++count;
    }
    // The loop ends on a non-zero code, normally -8 once the mailslot is empty. That code is
    // returned only if no message was handled, otherwise the number handled.
    return count > 0 ? count : result;
}

// Returns 0 with the reply, -7 on timeout, or the code of the PostToMailslot or CheckMailslot call
// that failed. It blocks the calling thread, sleeping 1 ms between looks at an empty mailslot.
std::int32_t CM4TRApp::PostToMailslotAndWaitForReply(std::uint32_t targetProcessId, const std::string& payload,
                                                     std::string& reply, std::int32_t timeoutMs)
{
    reply.clear();
    const std::int32_t posted = PostToMailslot(targetProcessId, payload);
    if (posted != 0)
    {
        ReportError("CM4TRApp::PostToMailslotAndWaitForReply error:\r\n - call to PostToMailslot failed");
        return posted;
    }
    const std::uint32_t start = platform::GetTickCount();
    while (true)
    {
        // Tested before each look at the mailslot. With a limit of 5000, 4999 ms elapsed leaves 1
        // and goes on, while 5000 leaves 0 and gives up. A limit of 0 or less waits without end.
        if (timeoutMs > 0 &&
            static_cast<std::int64_t>(timeoutMs) - static_cast<std::int64_t>(platform::GetTickCount() - start) < 1)
            return -7;
        std::int32_t sender = 0;
        std::string text;
        const std::int32_t result = CheckMailslot(sender, text);
        if (result == -8)
        {
            platform::Sleep(1);
            continue;
        }
        if (result != 0)
            return result;
        // The sender alone decides what counts as the reply; the wording is left for the caller to
        // check.
        if (static_cast<std::uint32_t>(sender) == targetProcessId)
        {
            reply = std::move(text);
            return 0;
        }
        // A third session asking us meanwhile still gets its answer.
        DispatchMailslotMessage(sender, text);
    }
}

// True means that this session may go on starting, false that it should not.
bool CM4TRApp::CheckOtherSessions()
{
    std::vector<std::uint32_t> ids;
    // If the processes cannot be listed, start-up goes on without asking anyone.
    if (!platform::ListProcessIds(ids))
        return true;
    std::vector<std::uint32_t> sessions;
    const std::uint32_t self = platform::GetCurrentProcessId();
    for (std::uint32_t id : ids)
    {
        if (id == 0 || id == ProcessID || id == self)
            continue;
        if (!platform::IsSessionOfThisProgram(id))
            continue;
        // A process of this program whose mailslot cannot be reached (one
        // with a folder of its own in a sandbox, one still starting or
        // already closing) cannot be asked: it is left alone rather than
        // offered for ending with whatever work it holds.
        int code = 0;
        const int probe = platform::OpenMailslot(MailslotDir, id, code);
        if (probe < 0)
            continue;
        // The probe only shows that the mailslot can be opened; nothing is written to it.
        platform::CloseMailslotWriter(probe);
        sessions.push_back(id);
    }
    return CheckOtherSessionsAmong(sessions);
}

// Takes the ids as a list, apart from the search for them. A refusal by the user, a "Deny" answer
// or a failed termination returns false.
bool CM4TRApp::CheckOtherSessionsAmong(const std::vector<std::uint32_t>& sessions)
{
    for (std::uint32_t id : sessions)
    {
        std::string reply;
        const std::int32_t result = PostToMailslotAndWaitForReply(id, "ShutdownQuery", reply, kShutdownQueryTimeoutMs);
        bool terminate = false;
        // A timeout, a failed exchange or an unexpected text skips this block and leads to the
        // question further down, whether to end the process.
        if (result == 0 && reply.rfind("ShutdownQueryReply", 0) == 0)
        {
            const auto space = reply.find(' ');
            // Takes what follows the first space: "ShutdownQueryReply Deny:Calculating" gives
            // "Deny:Calculating". A reply without a space gives an empty word, which matches
            // neither branch.
            const std::string word = space == std::string::npos ? std::string() : reply.substr(space + 1);
            if (EqualNoCase(word, "OK"))
            {
                if (platform::MessageBox("A session of M4TR is already running. Starting another session may cause "
                                         "conflicts with shared resources.\r\n\r\nWould you like to terminate the "
                                         "other session and proceed?",
                                         platform::MB_OKCANCEL) != platform::IDOK)
                    return false;
                // Held before the request, so that the wait below follows this
                // very process even if its id is reused.
                platform::ProcessHandle process;
                int openCode = 0;
                // A failure to open the process is not reported and does not stop the request; it
                // only means that there is no wait for the exit.
                const bool held = process.OpenSession(id, openCode);
                const std::int32_t posted = PostToMailslot(id, "Shutdown");
                if (posted == 0)
                {
                    // The old session saves its settings while it closes; go
                    // on only once it is gone (or after the time limit).
                    if (held)
                        process.WaitForExit(kSessionExitWaitMs);
                    return true;
                }
                if (platform::MessageBox("An error was encountered when sending the shutdown request (code " +
                                             std::to_string(posted) +
                                             ").\r\n\r\nShall we attempt to forcefully terminate the other session?",
                                         platform::MB_OKCANCEL) != platform::IDOK)
                    return false;
                terminate = true;
            }
            else if (word.rfind("Deny", 0) == 0)
            {
                const auto colon = word.find(':');
                // "Deny:Calculating" gives "Calculating". A bare "Deny" is passed on whole, and
                // "Deny:" gives an empty reason, for which DenyText has a general sentence.
                const std::string reason = colon == std::string::npos ? word : word.substr(colon + 1);
                platform::MessageBox(DenyText(reason), platform::MB_ICONWARNING | platform::MB_OK);
                return false;
            }
        }
        // If terminate is set, the user has already agreed to force after the failed request and
        // is not asked a second time.
        if (!terminate)
        {
            if (platform::MessageBox("A session of M4TR is already running. Starting another session may cause "
                                     "conflicts with shared settings or resources.\r\n\r\nShall we terminate the "
                                     "other process and continue?",
                                     platform::MB_ICONWARNING | platform::MB_OKCANCEL) != platform::IDOK)
                return false;
        }
        // Reached only after the user agreed in one of the boxes above. TerminateSession shows its
        // own error box, so nothing is added here.
        if (!TerminateSession(id))
            return false;
    }
    return true;
}
