#pragma once
// A temporary user environment with the event log open in it (or not yet
// open), a message-box recorder and a recording log window. The destructor
// puts the log state back to what construction gives, so tests stay
// independent. Header-only, because only tests that link the base library
// use it.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/ILogViewSink.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "support/MessageBoxRecorder.h"
#include "support/TempEnv.h"
#include "support/TestFiles.h"

namespace m4tr::test
{
class RecordingLogView final : public ILogViewSink
{
  public:
    void AddErrorStr(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Texts.push_back(text);
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Texts;
    }

  private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Texts;
};

// Puts the state of the event log back to its initial values.
inline void ResetLogState()
{
    CEventLog& log = EventLog();
    log.LogFileReady = false;
    ProgramState().ShuttingDown = false;
    log.Interactive = 1;
    log.LogView = nullptr;
    log.LogDir.clear();
    log.LogOpenRetryMs = 100;
}

class LogEnv
{
  public:
    // With openLog the log view is installed and log.txt created in a fresh
    // log folder, as start-up does.
    explicit LogEnv(bool openLog = true)
    {
        ResetLogState();
        m_LogDir = Env.Root() / "logs";
        std::filesystem::create_directories(m_LogDir);
        EventLog().LogDir = m_LogDir.string();
        if (openLog)
        {
            EventLog().LogView = &LogView;
            m_Opened = EventLog().InitLogFile();
        }
    }
    ~LogEnv() { ResetLogState(); }
    LogEnv(const LogEnv&) = delete;
    LogEnv& operator=(const LogEnv&) = delete;

    bool Opened() const { return m_Opened; }
    const std::filesystem::path& LogDir() const { return m_LogDir; }
    std::filesystem::path LogPath() const { return m_LogDir / "log.txt"; }
    // The raw bytes of log.txt; empty when it does not exist.
    std::string ReadLog() const { return ReadFile(LogPath()); }
    // The log without its header (the first line and the two empty lines).
    std::string ReadEntries() const
    {
        std::string log = ReadLog();
        const auto end = log.find("\r\n\r\n\r\n");
        return end == std::string::npos ? log : log.substr(end + 6);
    }

    TempEnv Env;
    MessageBoxRecorder Boxes;
    RecordingLogView LogView;

  private:
    std::filesystem::path m_LogDir;
    bool m_Opened = false;
};
} // namespace m4tr::test
