// Entries of the Atlas plug-in's test build: program starts recorded by the
// test instead of made, and the wait for the console watch of a build.
#include "AtlasDriver.h"
#include "ProgramStarter.h"
#include "sdk/qelSDK.h"

extern "C"
{
    // Every program start goes to proc instead (null puts the platform's
    // start back); the approval of the first start is asked again.
    QEL_EXPORT void M4TRio_Dazud2_SetProgramStarter(atlas::StartProgramProc proc, void* context)
    {
        qelGuard("M4TRio_Dazud2_SetProgramStarter", false, [&] {
            atlas::SetProgramStarterProc(proc, context);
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
