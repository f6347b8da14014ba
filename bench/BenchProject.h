#pragma once
// What the calculation benchmarks set up first: the open project that the
// calculations poll (abort flag, progress, throttle, tile order), with the
// project's maps shell installed so that mosaics ask it, and the thread
// manager opened to every processor.
#include <cstdint>
#include <cstdlib>

#include "app/LocalSettings.h"
#include "maps/MapsRegister.h"
#include "maps/MapsShell.h"
#include "project/CMapGroup.h"
#include "project/CThreadManager.h"
#include "project/ProjectMapsShell.h"
#include "vars/SettingsTree.h"

// Once per process; aborts when the project cannot be made.
inline void Bench_EnsureProject()
{
    static CProjectMapsShell s_Shell;
    static const bool s_Ready = [] {
        InstallMapsShell(&s_Shell);
        return MAPS_RegisterTypes() && PROJECT_RegisterTypes() && Project_CreateAppMapGroup();
    }();
    if (!s_Ready)
        std::abort();
}

// Every processor for the thread manager, also while the program is not in
// the foreground. The worker count it then runs with.
inline int Bench_UseAllCores()
{
    Bench_EnsureProject();
    const bool on = true;
    const bool off = false;
    const int32_t all = 64;
    if (!SetAppValue("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &on) ||
        !SetAppValue("Local.Calc.ThreadManager.YieldInBgnd", VarID_bool, &off) ||
        !SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &all))
        std::abort();
    return threadman_GetWorkerCount();
}
