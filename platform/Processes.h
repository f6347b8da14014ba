#pragma once
// Processes: listing the running ones, recognising other sessions of this
// program, ending one, waiting for one to end, and starting a program.
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
// The ids of the running processes (from /proc), in ascending order. False
// when the list cannot be read.
[[nodiscard]] bool ListProcessIds(std::vector<std::uint32_t>& out);

// True when the process runs the same program file as this process (the same
// file on disk, not merely the same name) and belongs to the same user.
bool IsSessionOfThisProgram(std::uint32_t processId);

// A process held open by its id for ending and waiting. It keeps referring to
// the process it was opened for even when that process ends and its id is
// reused.
class ProcessHandle
{
  public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // Opens the process; only a session of this program (see above) is
    // opened. errorCode receives the system error number on failure.
    [[nodiscard]] bool OpenSession(std::uint32_t processId, int& errorCode);
    bool IsOpen() const { return m_Fd >= 0; }
    // Ends the process at once.
    [[nodiscard]] bool Terminate(int& errorCode);
    // True once the process has ended; false when it still runs after the
    // time limit.
    bool WaitForExit(std::uint32_t timeoutMs);
    void Close();

  private:
    int m_Fd = -1;
};

// Starts a program with an argument vector (argv[0] is the program file) and
// the environment of this process; no shell is involved. The new process is
// not waited for. False when it cannot be started.
[[nodiscard]] bool StartProcess(const std::vector<std::string>& argv, int& errorCode);
// The same with the new process's working folder set to workingDir (an
// empty text keeps this process's folder).
[[nodiscard]] bool StartProcessIn(const std::vector<std::string>& argv, const std::string& workingDir,
                                  int& errorCode);
// Runs a program found on the search path (argv[0] is its name) and waits
// for it to end; no shell is involved. True when it exited with status 0.
// errorCode is the system error number when it could not be started or
// waited for, and 0 otherwise.
[[nodiscard]] bool RunProgramAndWait(const std::vector<std::string>& argv, int& errorCode);
} // namespace platform

namespace platform
{
// The effective user id of this process.
std::uint32_t GetCurrentUserId();
} // namespace platform
