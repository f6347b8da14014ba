#pragma once
// Starting the engine: the one way this plug-in starts a program. The
// plug-in starts it through the platform layer with an argument vector and a
// working folder, no shell involved. The plug-in's test build defines the
// starter in place of ProgramStarter.cpp and records the starts, so that no
// test ever starts a program.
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

IProgramStarter& GetProgramStarter();
} // namespace atlas
