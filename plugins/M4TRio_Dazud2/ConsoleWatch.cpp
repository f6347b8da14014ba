/*
 * Follows a growing log file and reports whether the build marker turned up, together with the
 * tail of the text. Poll reads what was added since the last offset, RunConsoleWatch repeats it
 * until the watch is finished or the wait function says stop, and CAtlasWatcher runs that loop on
 * its own thread. The stop flag is shared between threads under the mutex.
 */
#include "ConsoleWatch.h"

#include <chrono>
#include <fstream>

#include "AtlasRules.h"

namespace atlas
{
namespace
{
constexpr const char* kCutLine = "[... the beginning of the console log was left out ...]\n";
}

CConsoleWatch::CConsoleWatch(std::string logPath, size_t maxText, int idleLimit)
    : m_Path(std::move(logPath)), m_MaxText(maxText), m_IdleLimit(idleLimit)
{
}

bool CConsoleWatch::Poll()
{
    ++m_Cycles;
    std::ifstream in(m_Path, std::ios::binary);
    long long size = -1;
    if (in)
    {
        in.seekg(0, std::ios::end);
        size = static_cast<long long>(in.tellg());
    }
    // A log that cannot be opened leaves size at -1 and counts as idle, so the watch may start
    // before the engine has created it.
    if (size <= m_Offset)
    {
        ++m_Idle;
        return false;
    }
    in.seekg(m_Offset);
    std::string piece(static_cast<size_t>(size - m_Offset), '\0');
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    piece.resize(static_cast<size_t>(in.gcount()));
    // The marker may straddle two reads.
    const size_t marker = std::char_traits<char>::length(kBuildMarker);
    // The marker has 15 characters, so the last 14 of the old text are enough: "Build comp" from
    // one read and "lete!" from the next still match.
    const size_t keep = std::min(m_Text.size(), marker - 1);
    if ((m_Text.substr(m_Text.size() - keep) + piece).find(kBuildMarker) != std::string::npos)
        m_Found = true;
    m_Text += piece;
    if (m_Text.size() > m_MaxText)
    {
        m_Text.erase(0, m_Text.size() - m_MaxText);
        m_Cut = true;
    }
    m_Offset = size;
    m_Idle = 0;
    return true;
}

WatchResult CConsoleWatch::Result() const
{
    WatchResult r;
    r.Found = m_Found;
    r.Cut = m_Cut;
    r.Cycles = m_Cycles;
    const std::string text = m_Cut ? kCutLine + m_Text : m_Text;
    r.Text.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Only a bare '\n' gets a '\r', so existing "\r\n" pairs are not doubled.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            r.Text += '\r';
        r.Text += text[i];
    }
    return r;
}

WatchResult RunConsoleWatch(CConsoleWatch& watch, const std::function<bool(int)>& wait)
{
    // Growth is followed by another poll without a pause, and the final idle cycle is not waited
    // out.
    while (!watch.Finished())
        if (!watch.Poll() && !watch.Finished() && !wait(1000))
            break;
    return watch.Result();
}

bool CAtlasWatcher::Start(const std::string& logPath, Poster deliver, int idleLimit, int pauseMs)
{
    // The exchange tests and claims in one step, so two callers cannot both start a watch.
    if (m_Running.exchange(true))
        return false;
    // Assigning to a thread that is still joinable would terminate the program.
    if (m_Thread.joinable())
        m_Thread.join(); // the last watch, finished
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_StopRequested = false;
    }
    m_Thread = std::thread(
        [this, logPath, deliver = std::move(deliver), idleLimit, pauseMs]
        {
            CConsoleWatch watch(logPath, 256 * 1024, idleLimit);
            bool stopped = false;
            const WatchResult result = RunConsoleWatch(watch,
                                                       [&](int)
                                                       {
                                                           std::unique_lock<std::mutex> lock(m_Mutex);
                                                           stopped = m_Wake.wait_for(
                                                               lock, std::chrono::milliseconds(pauseMs),
                                                               [this] { return m_StopRequested; });
                                                           return !stopped;
                                                       });
            if (!stopped && deliver)
                deliver(result);
            m_Running = false;
        });
    return true;
}

void CAtlasWatcher::Stop()
{
    {
        // Setting the flag under the mutex keeps the wake-up from slipping in between the waiter's
        // test and its sleep.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_StopRequested = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
    m_Running = false;
}

void CAtlasWatcher::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}
} // namespace atlas
