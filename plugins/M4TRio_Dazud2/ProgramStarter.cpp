#include "ProgramStarter.h"

#include <cerrno>

#include "platform/Processes.h"

namespace atlas
{
namespace
{
class PlatformStarter final : public IProgramStarter
{
  public:
    bool Start(const std::vector<std::string>& argv, const std::string& workingDir, int& errorCode) override
    {
        return platform::StartProcessIn(argv, workingDir, errorCode);
    }
};

class ProcStarter final : public IProgramStarter
{
  public:
    bool Start(const std::vector<std::string>& argv, const std::string& workingDir, int& errorCode) override
    {
        std::vector<const char*> args;
        for (const std::string& a : argv)
            args.push_back(a.c_str());
        args.push_back(nullptr);
        errorCode = 0;
        if (Proc && Proc(Context, args.data(), workingDir.c_str()))
            return true;
        errorCode = ENOEXEC;
        return false;
    }
    StartProgramProc Proc = nullptr;
    void* Context = nullptr;
};

PlatformStarter g_PlatformStarter;
ProcStarter g_ProcStarter;
IProgramStarter* g_Starter = &g_PlatformStarter;
} // namespace

IProgramStarter& GetProgramStarter()
{
    return *g_Starter;
}

void SetProgramStarter(IProgramStarter* starter)
{
    g_Starter = starter ? starter : &g_PlatformStarter;
}

void SetProgramStarterProc(StartProgramProc proc, void* context)
{
    g_ProcStarter.Proc = proc;
    g_ProcStarter.Context = context;
    SetProgramStarter(proc ? &g_ProcStarter : nullptr);
}
} // namespace atlas
