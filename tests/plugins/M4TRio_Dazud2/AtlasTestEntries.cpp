// Entries of the Atlas plug-in's test build: program starts handed to the
// test instead of made (this file defines the plug-in's starter in place of
// ProgramStarter.cpp), and the wait for the console watch of a build.
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "AtlasDriver.h"
#include "ProgramStarter.h"
#include "sdk/qelSDK.h"

namespace
{
// The test's callback for a start (argv null-terminated); false refuses it.
using StartProgramProc = bool (*)(void* context, const char* const* argv, const char* workingDir);

class RecordedStarter final : public atlas::IProgramStarter
{
  public:
    bool Start(const std::vector<std::string>& argv, const std::string& workingDir, int& errorCode) override
    {
        std::vector<const char*> args;
        for (const std::string& a : argv)
            args.push_back(a.c_str());
        args.push_back(nullptr);
        errorCode = 0;
        const StartProgramProc proc = Proc.load();
        if (proc && proc(Context.load(), args.data(), workingDir.c_str()))
            return true;
        errorCode = ENOEXEC;
        return false;
    }
    std::atomic<StartProgramProc> Proc{nullptr};
    std::atomic<void*> Context{nullptr};
};

RecordedStarter g_Starter;
} // namespace

atlas::IProgramStarter& atlas::GetProgramStarter()
{
    return g_Starter;
}

extern "C"
{
    // Every program start goes to proc (null: starts are refused); the
    // approval of the first start is asked again.
    QEL_EXPORT void M4TRio_Dazud2_SetProgramStarter(StartProgramProc proc, void* context)
    {
        qelGuard("M4TRio_Dazud2_SetProgramStarter", false, [&] {
            g_Starter.Context = context;
            g_Starter.Proc = proc;
            atlas::ForgetStartApproval();
            return true;
        });
    }

    // Waits for the watch of the build that was started last.
    QEL_EXPORT void M4TRio_Dazud2_JoinWatch(void)
    {
        qelGuard("M4TRio_Dazud2_JoinWatch", false, [] {
            atlas::Watcher().Join();
            return true;
        });
    }
} // extern "C"
