#pragma once
// What the calculation benchmarks set up first: the open project that the
// calculations poll (abort flag, progress, throttle, tile order), with the
// project's maps shell installed so that mosaics ask it, and the thread
// manager opened to every processor.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CM4TRApp.h"
#include "app/ClimateTypes.h"
#include "app/LocalSettings.h"
#include "calc/CalcWrapper.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapsRegister.h"
#include "maps/MapsShell.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectMapsShell.h"
#include "project/thread/CThreadManager.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

// Once per process; aborts when the project cannot be made.
inline void Bench_EnsureProject()
{
    static CProjectMapsShell s_Shell;
    static const bool s_Ready = [] {
        InstallMapsShell(&s_Shell);
        // A plug-in host set up before may have registered the map types.
        return (VARFAC_IsTypeRegistered(VarID_map) || MAPS_RegisterTypes()) && PROJECT_RegisterTypes() &&
               Project_CreateAppMapGroup();
    }();
    if (!s_Ready)
        std::abort();
}

// The project the benchmarks' calculations work on.
inline CMapGroup& Bench_Project()
{
    Bench_EnsureProject();
    CMapGroup* pGroup = MapGroupOrNull();
    if (!pGroup)
        std::abort();
    return *pGroup;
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

// The calculations' registered names, as the host would hand them over.
class Bench_CalcRegistry final : public IFunctionRegistry
{
public:
    class Func final : public IQelFunc
    {
    public:
        explicit Func(const HostFnRow* pRow) : m_pRow(pRow) {}
        bool CallFunction(CVar* pArgs, CVar* pRval) override { return m_pRow->Fn(pRval, pArgs); }
        const CVarList* GetArgPrototype() const override { return nullptr; }

    private:
        const HostFnRow* m_pRow;
    };
    IQelFunc* GetQelFunc(const std::string& name) override
    {
        auto it = m_Funcs.find(name);
        if (it != m_Funcs.end())
            return it->second.get();
        const HostFnRow* pRow = Calc_FindRow(name);
        if (!pRow)
            return nullptr;
        return (m_Funcs[name] = std::make_unique<Func>(pRow)).get();
    }
    bool DllExists(const std::string&) override { return false; }

private:
    std::map<std::string, std::unique_ptr<Func>> m_Funcs;
};

// A map of the open project, made when missing; aborts when it cannot be.
inline CMapWrap* Bench_ProjectMap(const char* name)
{
    CMapWrap* pMap = nullptr;
    if (!GetOrCreateMap(name, &pMap) || !pMap)
        std::abort();
    return pMap;
}

// An empty application climate list for a benchmark's own climates, with the
// climate types registered.
inline void Bench_EnsureClimateList()
{
    if (!VARFAC_IsTypeRegistered(VarID_climate) && !APP_RegisterClimateTypes())
        std::abort();
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, "Climates", &pData))
        std::abort();
    theApp().ClimateList = static_cast<CVarList*>(pData);
}
