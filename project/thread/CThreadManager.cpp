#include "project/thread/CThreadManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "app/LocalSettings.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "host/CQelFunc.h"
#include "maps/MapsShell.h"
#include "project/calllist/HostFnSeams.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "vars/SettingsTree.h"

namespace
{
constexpr int kMaxWorkers = 32;
constexpr int32_t kPending = 0;
constexpr int32_t kRunning = 1;
constexpr int32_t kDone = 2;
constexpr int32_t kFailed = -1;

// The project shell's delay point (tests), e.g. right after a worker
// recorded a failed item and before it reports itself idle.
void TestPoint(const char* point)
{
    ProjectShell().TestPoint(point);
}

// A setting of "Local.Calc.ThreadManager", or its default when missing. Only
// read here: the calculation and paint threads ask for these many times a
// run, so the settings are created once, as the local settings load.
template <typename T>
T ThreadSetting(const char* name, VarID id, T def)
{
    const std::string path = std::string("Local.Calc.ThreadManager.") + name;
    T value = def;
    if (AppValueExists(path.c_str()) && !GetAppValue(path.c_str(), id, &value))
        value = def;
    return value;
}

struct TileInfo
{
    int32_t Index = 0;
    int32_t Status = kPending; // written under the run's lock
    IQelFunc* Function = nullptr;
    CVar* Args = nullptr;
};

struct ThreadInfo
{
    std::thread Thread;
    int32_t Number = 0;
    TileInfo* Current = nullptr; // null while idle
    bool HasTile = false;        // set by the dispatcher, cleared by the worker
    bool Busy = false;           // set with HasTile; cleared when the tile is done
    std::condition_variable Wake;
};

// One run: the two shared flags and the per-item and per-worker records,
// all guarded by one lock. The dispatcher waits on Idle for a worker to
// finish, each worker on its own Wake for a tile or the end.
struct TileRun
{
    std::mutex Lock;
    std::condition_variable Idle;
    bool ErrorFlag = false;
    bool ExitFlag = false;
    std::vector<TileInfo> Tiles;
    std::vector<std::unique_ptr<ThreadInfo>> Threads;

    int BusyCount() const
    {
        int n = 0;
        for (const auto& pInfo : Threads)
            n += pInfo->Busy ? 1 : 0;
        return n;
    }
    // Sets the error flag and wakes every idle worker, so that it ends.
    void SetErrorLocked()
    {
        ErrorFlag = true;
        for (const auto& pInfo : Threads)
            pInfo->Wake.notify_one();
        Idle.notify_all();
    }
};

bool CallTile(TileInfo& tile)
{
    CVar rval;
    if (!rval.Create(VarID_bool, "rval"))
        return false;
    try
    {
        return tile.Function->CallFunction(tile.Args, &rval);
    }
    catch (...)
    {
        ReportError(FormatStr("threadman_TileThreadProc2 error:\r\n - exception in tile %d", tile.Index));
        return false;
    }
}

void threadman_TileThreadProc2(TileRun& run, ThreadInfo& info)
{
    for (;;)
    {
        std::unique_lock<std::mutex> lock(run.Lock);
        if (!info.HasTile && !run.ErrorFlag && !run.ExitFlag)
        {
            lock.unlock();
            WriteLogStr(FormatStr("threadman_TileThreadProc2 - waiting for tile in thread %d", info.Number));
            lock.lock();
        }
        // A tile handed over always runs, even when the error or exit flag
        // came up at the same time: every dispatched item completes.
        info.Wake.wait(lock, [&] { return info.HasTile || run.ErrorFlag || run.ExitFlag; });
        if (!info.HasTile)
        {
            const bool error = run.ErrorFlag;
            info.Busy = false;
            run.Idle.notify_all();
            lock.unlock();
            if (error)
                ReportError("threadman_TileThreadProc2 error:\r\n - pErrorFlag indicated error");
            else
                WriteLogStr(FormatStr("threadman_TileThreadProc2 - thread %d exiting nicely", info.Number));
            return;
        }
        TileInfo* pTile = info.Current;
        if (!pTile)
        {
            info.HasTile = false;
            info.Busy = false;
            run.SetErrorLocked();
            lock.unlock();
            ReportError("threadman_TileThreadProc2 error:\r\n - invalid pTileInfo");
            return;
        }
        lock.unlock();

        const auto start = std::chrono::steady_clock::now();
        const bool ok = CallTile(*pTile);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

        lock.lock();
        pTile->Status = ok ? kDone : kFailed;
        if (!ok)
        {
            // Recorded before this worker counts as idle, so the dispatcher
            // sees the failure before it can hand this worker another item.
            run.SetErrorLocked();
            lock.unlock();
            TestPoint("worker.failed");
            lock.lock();
        }
        info.Current = nullptr;
        info.HasTile = false;
        info.Busy = false;
        const bool exiting = run.ExitFlag;
        run.Idle.notify_all();
        lock.unlock();
        WriteLogStr(FormatStr("threadman_TileThreadProc2 - thread %d finished tile %d after %dms", info.Number,
                             pTile->Index, static_cast<int>(ms)));
        if (exiting)
        {
            WriteLogStr(FormatStr("threadman_TileThreadProc2 - thread %d exiting nicely (2)", info.Number));
            return;
        }
    }
}

// One item on the calling thread, logged as worker 0 would log it. False
// after a failed item, with the error flag set.
bool RunInPlace(TileRun& run, TileInfo& tile, IQelFunc* tileFunction, CVar* pItem)
{
    WriteLogStr(FormatStr("threadman_RunTiles - running tile %d in thread 0", tile.Index));
    tile.Function = tileFunction;
    tile.Args = pItem;
    tile.Status = kRunning;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = CallTile(tile);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    tile.Status = ok ? kDone : kFailed;
    if (!ok)
    {
        run.ErrorFlag = true; // no worker to tell
        TestPoint("worker.failed");
    }
    WriteLogStr(FormatStr("threadman_TileThreadProc2 - thread 0 finished tile %d after %dms", tile.Index,
                          static_cast<int>(ms)));
    return ok;
}

// The workers allowed at this moment: one while memory is purged, one
// processor left free while the program is in the background.
int AllowedWorkers(int workers, int processors, bool yieldInBgnd)
{
    int state = 0;
    if (MapsShell().GetCompactorState(state) && state == -1)
        return 1;
    int allowed = workers;
    if (yieldInBgnd && !ProjectShell().IsForeground() && workers >= processors)
        allowed = processors - 1;
    return std::max(1, allowed);
}
} // namespace

int threadman_GetWorkerCount(int* processors)
{
    const bool enabled = ThreadSetting<bool>("EnableMultithreading", VarID_bool, true);
    const int32_t maximum = ThreadSetting<int32_t>("MaxThreadCount", VarID_int, 1);
    int count = enabled ? std::clamp<int32_t>(maximum, 1, kMaxWorkers) : 1;
    const int cpus = std::min(GetProcessProcessorCount(), kMaxWorkers);
    if (cpus > 0)
        count = std::min(count, cpus);
    if (processors)
        *processors = cpus > 0 ? cpus : 1;
    return std::max(1, count);
}

bool threadman_RunTiles(IQelFunc* tileFunction, CVarList* tileList)
{
    int processors = 1;
    const int workers = threadman_GetWorkerCount(&processors);
    const bool yieldInBgnd = ThreadSetting<bool>("YieldInBgnd", VarID_bool, true);
    if (!tileFunction || !tileList)
        return ReportFailure("threadman_RunTiles", "invalid tile function or list");
    const int nTiles = tileList->nItems();
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
        return ReportFailure("threadman_RunTiles", "cannot get map group");
    TileRun run;
    try
    {
        run.Tiles.resize(static_cast<size_t>(nTiles));
    }
    catch (const std::bad_alloc&)
    {
        return ReportFailure("threadman_RunTiles", "cannot allocate tile info array");
    }
    for (int i = 0; i < nTiles; ++i)
        run.Tiles[static_cast<size_t>(i)].Index = i;
    // No more workers than items; a run that one worker would take item by
    // item anyway runs on the calling thread, which spares a thread start and
    // a hand-over per item.
    const int workersNeeded = std::min(workers, nTiles);
    const bool inPlace = workersNeeded <= 1;
    try
    {
        for (int t = 0; t < (inPlace ? 0 : workersNeeded); ++t)
        {
            run.Threads.push_back(std::make_unique<ThreadInfo>());
            run.Threads.back()->Number = t;
        }
    }
    catch (const std::bad_alloc&)
    {
        return ReportFailure("threadman_RunTiles", "cannot allocate thread info array");
    }

    // Workers are started once per run and reused for all its items.
    bool started = true;
    for (auto& pInfo : run.Threads)
    {
        try
        {
            ThreadInfo& info = *pInfo;
            info.Thread = std::thread([&run, &info] { threadman_TileThreadProc2(run, info); });
        }
        catch (const std::system_error&)
        {
            ReportError("threadman_RunTiles error:\r\n - cannot start worker thread");
            started = false;
            break;
        }
    }

    // Dispatch in list order until an item fails.
    for (int i = 0; i < nTiles && started; ++i)
    {
        CVar* pItem = nullptr;
        const char* problem = nullptr;
        if (!tileList->GetItemI(i, &pItem) || !pItem)
            problem = "threadman_RunTiles error:\r\n - cannot get tile info";
        else if (!pItem->GetList())
            problem = "threadman_RunTiles error:\r\n - cannot get info list for calc tile";
        if (problem)
        {
            ReportError(problem);
            std::lock_guard<std::mutex> lock(run.Lock);
            run.SetErrorLocked();
            break;
        }
        WriteLogStr(FormatStr("threadman_RunTiles - waiting for thread for tile %d", i));
        if (inPlace)
        {
            if (!RunInPlace(run, run.Tiles[static_cast<size_t>(i)], tileFunction, pItem))
                break;
            continue;
        }
        const int allowed = AllowedWorkers(workers, processors, yieldInBgnd);
        std::unique_lock<std::mutex> lock(run.Lock);
        run.Idle.wait(lock, [&] { return run.ErrorFlag || run.BusyCount() < allowed; });
        if (run.ErrorFlag)
            break;
        ThreadInfo* pFree = nullptr;
        for (auto& pInfo : run.Threads)
            if (!pInfo->Busy)
            {
                pFree = pInfo.get();
                break;
            }
        TileInfo& tile = run.Tiles[static_cast<size_t>(i)];
        tile.Function = tileFunction;
        tile.Args = pItem;
        tile.Status = kRunning;
        pFree->Current = &tile;
        pFree->Busy = true;
        pFree->HasTile = true;
        pFree->Wake.notify_one();
        const int number = pFree->Number;
        lock.unlock();
        WriteLogStr(FormatStr("threadman_RunTiles - running tile %d in thread %d", i, number));
    }

    // End of the run: the items still running finish, then every worker ends.
    {
        std::unique_lock<std::mutex> lock(run.Lock);
        run.ExitFlag = true;
        for (auto& pInfo : run.Threads)
            pInfo->Wake.notify_one();
        lock.unlock();
        WriteLogStr("threadman_RunTiles - waiting for threads to close");
        lock.lock();
        run.Idle.wait(lock, [&] { return run.BusyCount() == 0; });
    }
    for (auto& pInfo : run.Threads)
        if (pInfo->Thread.joinable())
            pInfo->Thread.join();
    WriteLogStr("threadman_RunTiles - threads closed OK");

    if (run.ErrorFlag || !started)
        return ReportFailure("threadman_RunTiles", "calculation aborted following errors");
    WriteLogStr("threadman_RunTiles - all done!");
    return true;
}

bool threadman_RunTiles2(CVar* pRval, CVar* pArgs)
{
    const auto fail = [](const char* reason) {
        ReportError(std::string("threadman_RunTiles2 error:\r\n - ") + reason);
        return false;
    };
    if (!pRval)
        return fail("invalid handle to rval");
    if (!pArgs)
        return fail("invalid handle to arglist");
    const bool no = false;
    if (!pRval->SetValue2(VarID_bool, &no))
        return fail("cannot set rval");
    CVarList* pList = pArgs->GetList();
    if (!pList)
        return fail("cannot retrieve arg list");
    // The variable a handle item names; null after the report of what failed.
    const auto handleItem = [&](const char* name, const char* unreadable, const char* null) -> CVar*
    {
        CVar* pItem = nullptr;
        CVar* pVar = nullptr;
        if (!pList->GetItemA(name, &pItem) || !pItem || !pItem->IsType(VarID_hvar) || !pItem->GetValue(&pVar))
        {
            fail(unreadable);
            return nullptr;
        }
        if (!pVar)
            fail(null);
        return pVar;
    };
    CVar* pFnVar = handleItem("hTileFn", "cannot get tile function handle", "invalid tile function handle");
    if (!pFnVar)
        return false;
    void* pFnData = nullptr;
    if (!pFnVar->GetData2(VarID_qelfunc, &pFnData) || !pFnData)
        return fail("cannot get tile function");
    CVar* pTileListVar = handleItem("hTileList", "cannot get tile list handle", "invalid tile list handle");
    if (!pTileListVar)
        return false;
    if (!pTileListVar->GetList())
        return fail("cannot get tile list");
    const bool result = threadman_RunTiles(static_cast<CQelFunc*>(pFnData), pTileListVar->GetList());
    pRval->SetValue2(VarID_bool, &result);
    return true;
}

namespace
{
const HostFnRow kRows[] = {
    {.Name = "threadman.RunTiles2", .Fn = threadman_RunTiles2, .Impl = "threadman_RunTiles2",
     .Style = RvalStyle::NoRval},
};
} // namespace

std::span<const HostFnRow> HostFn_ThreadManRows()
{
    return kRows;
}
