#pragma once
// Starting the engine: the one way this plug-in starts a program. The
// default starts it through the platform layer with an argument vector and
// a working folder, no shell involved; a test installs a recorder instead,
// so that no test ever starts a program.
#include <string>
#include <vector>

namespace atlas
{
class IProgramStarter
{
  public:
    virtual ~IProgramStarter() = default;
    // argv[0] is the program file. False with the system error number.
    virtual bool Start(const std::vector<std::string>& argv, const std::string& workingDir, int& errorCode) = 0;
};

// The starter in use; null installs the platform's again.
IProgramStarter& GetProgramStarter();
void SetProgramStarter(IProgramStarter* starter);

// A starter that hands each start to a C callback (argv null-terminated);
// how a test program reaches the copy of this code inside the loaded
// plug-in.
using StartProgramProc = bool (*)(void* context, const char* const* argv, const char* workingDir);
void SetProgramStarterProc(StartProgramProc proc, void* context);
} // namespace atlas
