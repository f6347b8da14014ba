#pragma once
// Following the engine's console log while it builds: the log is opened and
// closed again in every cycle so that the engine can keep writing it; a
// cycle that finds the log grown appends the new text, one that does not
// counts as idle and is followed by a pause. The watch ends when the build
// marker appears or after a number of idle cycles in a row.
//
// The collected text is capped: beyond the cap only its end is kept, after
// a line that says so. CAtlasWatcher runs one watch at a time on a thread
// of its own and hands the outcome to a poster, which carries it to the
// user-interface thread.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace atlas
{
struct WatchResult
{
    bool Found = false;
    // With "\r\n" line ends.
    std::string Text;
    bool Cut = false;
    int Cycles = 0;
};

class CConsoleWatch
{
  public:
    explicit CConsoleWatch(std::string logPath, size_t maxText = 256 * 1024, int idleLimit = 100);
    // One cycle; true when the log had grown.
    bool Poll();
    bool Finished() const { return m_Found || m_Idle >= m_IdleLimit; }
    WatchResult Result() const;

  private:
    std::string m_Path;
    size_t m_MaxText;
    int m_IdleLimit;
    std::string m_Text;
    long long m_Offset = 0;
    int m_Idle = 0;
    int m_Cycles = 0;
    bool m_Found = false;
    bool m_Cut = false;
};

// Runs cycles until the watch is finished. wait(ms) pauses after an idle
// cycle and gives false when the watch is to stop early.
WatchResult RunConsoleWatch(CConsoleWatch& watch, const std::function<bool(int)>& wait);

class CAtlasWatcher
{
  public:
    using Poster = std::function<void(const WatchResult&)>;
    CAtlasWatcher() = default;
    ~CAtlasWatcher() { Stop(); }
    CAtlasWatcher(const CAtlasWatcher&) = delete;
    CAtlasWatcher& operator=(const CAtlasWatcher&) = delete;

    // Starts a watch of the log; false while another one runs. deliver is
    // called once from the watching thread with the outcome (not after Stop).
    bool Start(const std::string& logPath, Poster deliver, int idleLimit = 100, int pauseMs = 1000);
    bool IsRunning() const { return m_Running.load(); }
    // Ends a running watch without delivering, and waits for its thread.
    void Stop();
    // Waits for the running watch to end by itself.
    void Join();

  private:
    std::thread m_Thread;
    std::atomic<bool> m_Running{false};
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_StopRequested = false;
};
} // namespace atlas
