// The calculation thread: starting it with a command code, the step table,
// the thread procedure, and the join that makes the project idle again.
#include "project/CCalcThread.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/CM4TRApp.h"
#include "app/UndoWrappers.h"
#include "base/Log.h"
#include "base/OperationBox.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CMapGroup.h"
#include "project/KeptMap.h"
#include "project/ProjectShell.h"

// What Begin hands to the thread; the thread owns and deletes it.
struct CCalcRequest
{
    CCalcThread* pCalc = nullptr;
    int32_t Code = 0;
    std::unique_ptr<CVarList> pArgs;
};

namespace
{
// The command table: every code that has a step, and the map shown after
// the step succeeded (empty: none, or the step shows its own).
struct CommandEntry
{
    int32_t code;
    const char* shownMap;
    CalcStepFn step; // filled by registration
};

// The calculation this thread runs, for the steps' guide topics.
thread_local CCalcThread* t_RunningCalc = nullptr;

bool RunCalcScriptStep(CMapGroup& group, CVarList*)
{
    return group.Calc().RunScriptThreadProc();
}

CommandEntry g_Commands[] = {
    {CALC_DM_GENMAP, "DM", nullptr},
    {CALC_HF_GENMAP, "HF", nullptr},
    {CALC_WM_FLOODALL, "WM", nullptr},
    {CALC_AM_GENMAP, "AM", nullptr},
    {CALC_TN_GENMAP, "TN", nullptr},
    {CALC_LM_GENMAP, "LM", nullptr},
    {CALC_TX_GENMAP, "TX", nullptr},
    {CALC_RUNBATCH, "TX", nullptr},
    {CALC_AUTOCOMPLETE, "", nullptr},
    {CALC_HF_CLAMP, "HF", nullptr},
    {CALC_HF_SCALE, "HF", nullptr},
    {CALC_HF_SHIFT, "HF", nullptr},
    {CALC_HF_CLIP, "HF", nullptr},
    {CALC_HF_GRADFILTER, "HF", nullptr},
    {CALC_HF_CURVFILTER, "HF", nullptr},
    {CALC_HF_INFLATE, "HF", nullptr},
    {CALC_HF_DESIGNINFLATE, "HF", nullptr},
    {CALC_WM_FLOODSEA, "WM", nullptr},
    {CALC_WM_FLOODLAKES, "WM", nullptr},
    {CALC_WM_WATERTABLE, "WM", nullptr},
    {CALC_WM_MANUALFLOOD, "", nullptr},
    {CALC_MASKGEN, "", nullptr},
    {CALC_ALPHA_LAYERLIST, "", nullptr},
    {CALC_ALPHA_GENMAPS, "", nullptr},
    {CALC_RUNBATCHQUEUE, "TX", nullptr},
    {CALC_RESAMPLE, "", nullptr},
    {CALC_CROP, "", nullptr},
    {CALC_SCRIPT, "", RunCalcScriptStep},
};
std::mutex g_CommandMutex;

CommandEntry* FindCommand(int32_t code)
{
    for (CommandEntry& entry : g_Commands)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// The calculation thread runs below normal priority, so the windows stay
// responsive. Raising the nice value needs no privilege.
void LowerThreadPriority()
{
    const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, tid, current + 2 > 19 ? 19 : current + 2);
}
} // namespace

CCalcThread::CCalcThread(CMapGroup& group) : m_Group(group)
{
}

CCalcThread::~CCalcThread() = default;

void CCalcThread::ShowThreadInUse(int32_t runningCode)
{
    ShowNotification(FormatStr("Calculation aborted: Thread already in use (code = %d)", runningCode),
                     platform::MB_ICONINFORMATION);
}

// --- Step registration ----------------------------------------------------------------

bool CCalcThread::RegisterStep(int32_t code, CalcStepFn step)
{
    std::lock_guard<std::mutex> lock(g_CommandMutex);
    CommandEntry* pEntry = FindCommand(code);
    if (!pEntry || !step)
    {
        ReportError(FormatStr("CMapGroup::RegisterCalcStep error:\r\n - invalid command ID (%d)", code));
        return false;
    }
    if (pEntry->step)
    {
        ReportError(FormatStr("CMapGroup::RegisterCalcStep error:\r\n - command ID %d already has a step", code));
        return false;
    }
    pEntry->step = step;
    return true;
}

void CCalcThread::UnregisterStep(int32_t code)
{
    std::lock_guard<std::mutex> lock(g_CommandMutex);
    if (CommandEntry* pEntry = FindCommand(code); pEntry && code != CALC_SCRIPT)
        pEntry->step = nullptr;
}

bool CCalcThread::RegisterSteps(std::span<const CalcStepEntry> steps)
{
    bool ok = true;
    for (const CalcStepEntry& entry : steps)
        ok = RegisterStep(entry.Code, entry.Step) && ok;
    return ok;
}

void CCalcThread::UnregisterSteps(std::span<const CalcStepEntry> steps)
{
    for (const CalcStepEntry& entry : steps)
        UnregisterStep(entry.Code);
}

bool CCalcThread::GetStepShownMap(int32_t code, std::string& mapName)
{
    std::lock_guard<std::mutex> lock(g_CommandMutex);
    const CommandEntry* pEntry = FindCommand(code);
    if (!pEntry)
        return false;
    mapName = pEntry->shownMap;
    return true;
}

bool CCalcThread::Run(int32_t code, CVarList* pArgs)
{
    m_Group.Compactor.ClearWarned();
    CalcStepFn step = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_CommandMutex);
        if (const CommandEntry* pEntry = FindCommand(code))
            step = pEntry->step;
    }
    if (!step)
    {
        ReportError(FormatStr("CMapGroup::RunCalc error\r\n - Invalid command ID (%d)", code));
        return false;
    }
    return step(m_Group, pArgs);
}

// --- Thread start, end and join -----------------------------------------------------------

bool CCalcThread::IsBusy()
{
    if (m_Code.load() == 0)
        return false;
    if (!m_ThreadDone.load())
        return true;
    Reap();
    return m_Code.load() != 0;
}

void CCalcThread::Reap()
{
    std::unique_lock<std::mutex> lock(m_ThreadMutex);
    if (!m_ThreadDone.load() || !m_Thread.joinable() || m_Thread.get_id() == std::this_thread::get_id())
        return;
    // The thread has done its last work; the join only waits for its exit.
    m_Thread.join();
    m_ThreadDone.store(false);
    m_Code.store(0);
}

void CCalcThread::Join()
{
    std::unique_lock<std::mutex> lock(m_ThreadMutex);
    if (!m_Thread.joinable() || m_Thread.get_id() == std::this_thread::get_id())
        return;
    // Join without the lock: the thread may itself ask to start a calculation
    // (and be refused) before it ends. The code stays set meanwhile, so no
    // other start gets through.
    std::thread thread = std::move(m_Thread);
    lock.unlock();
    {
        // A box the thread asks for would wait for this (the user-interface)
        // thread, which waits for the thread: the box takes its dismissed
        // answer instead.
        platform::CUiThreadWait boxesDismissed;
        thread.join();
    }
    lock.lock();
    m_ThreadDone.store(false);
    m_Code.store(0);
}

bool CCalcThread::EndDisplayRun()
{
    std::unique_lock<std::mutex> lock(m_ThreadMutex);
    if (m_Code.load() != CALC_VIEW_REDRAWBUFFER || !m_Thread.joinable() ||
        m_Thread.get_id() == std::this_thread::get_id())
        return false;
    // Only the flag: the abort callbacks are a person's calculation's. The
    // view prepares its display again when it next draws.
    m_AbortFlag.store(true);
    lock.unlock();
    WriteLogStr("Ending the display preparation for a calculation");
    Join();
    return true;
}

bool CCalcThread::Begin(int32_t code, std::unique_ptr<CVarList> pArgs)
{
    return Begin(code, std::move(pArgs), {});
}

bool CCalcThread::Begin(int32_t code, std::unique_ptr<CVarList> pArgs, std::vector<ReplacedMap> replaced)
{
    WriteLogStr(FormatStr("Beginning calc thread (code = %d)", code));
    for (;;)
    {
        std::unique_lock<std::mutex> lock(m_ThreadMutex);
        if (m_ThreadDone.load() && m_Thread.joinable())
        {
            m_Thread.join();
            m_ThreadDone.store(false);
            m_Code.store(0);
        }
        const int32_t running = m_Code.load();
        if (running == CALC_VIEW_REDRAWBUFFER && code != CALC_VIEW_REDRAWBUFFER)
        {
            lock.unlock();
            if (EndDisplayRun())
                continue;
            lock.lock();
        }
        if (const int32_t still = m_Code.load(); still != 0)
        {
            lock.unlock();
            // The display is prepared again later; a person is told only
            // about their own calculation.
            if (code == CALC_VIEW_REDRAWBUFFER)
                WriteLogStr(FormatStr("Display preparation not started: calculation %d is running", still));
            else
                ShowThreadInUse(still);
            return false; // the argument object goes with pArgs
        }
        m_Code.store(code);
        m_AbortFlag.store(false);
        m_Progress.store(0);
        m_ProgressMax.store(0);
        m_ThreadDone.store(false);
        break;
    }
    {
        std::lock_guard<std::mutex> lock(m_KeptMutex);
        m_RunRecords.clear();
    }
    m_Unchanged.store(false);
    // The start is assured now (the code is set): only now are the maps it
    // replaces backed up and given up.
    if (!KeepReplaced(replaced))
    {
        DropRunRecords();
        m_Code.store(0);
        return false;
    }
    if (ICalcProgressWindow* pWindow = GetCalcProgressWindow())
        pWindow->ResetProgress();
    if (code != CALC_VIEW_REDRAWBUFFER)
    {
        std::lock_guard<std::mutex> lock(m_RunMutex);
        m_Watch = std::make_unique<COperationReport>();
        ++m_Starts;
        m_Failure.clear();
        m_HeldGuidePages.clear();
    }

    auto pRequest = std::make_unique<CCalcRequest>();
    pRequest->pCalc = this;
    pRequest->Code = code;
    pRequest->pArgs = std::move(pArgs);
    std::lock_guard<std::mutex> lock(m_ThreadMutex);
    try
    {
        m_Thread = std::thread(GroupThreadCtrlFn, pRequest.get());
        pRequest.release(); // the thread owns it now
    }
    catch (const std::exception&)
    {
        SettleKept(false);
        DropRunRecords();
        m_Code.store(0);
        {
            std::lock_guard<std::mutex> runLock(m_RunMutex);
            m_Watch.reset();
        }
        ReportError(FormatStr("CMapGroup::BeginCalcThread error:\r\n - cannot start thread (code = %d)", code));
        return false;
    }
    return true;
}

// --- Maps kept aside ------------------------------------------------------------------------

bool CCalcThread::KeepReplaced(std::vector<ReplacedMap>& replaced)
{
    for (ReplacedMap& map : replaced)
    {
        if (map.Backup && !BackupForRun(map.Name, map.Backup) && map.AskWithoutRecord &&
            M4TRundo_AutoBackupWanted() && !M4TRundo_AskChangeWithoutBackup("map '" + map.Name + "'", "the map"))
        {
            WriteLogStr("Calculation not started: map '" + map.Name + "' stays, its undo backup could not be made");
            SettleKept(false);
            return false;
        }
        if (map.KeepAside && !KeepAside(map.Name, map.ClearSettings))
        {
            SettleKept(false);
            return false;
        }
    }
    return true;
}

bool CCalcThread::KeepAside(const std::string& name, bool clearSettings)
{
    auto pKept = std::make_unique<CKeptMap>();
    if (!pKept->Keep(name, clearSettings))
        return false;
    std::lock_guard<std::mutex> lock(m_KeptMutex);
    m_Kept.push_back(std::move(pKept));
    return true;
}

bool CCalcThread::SettleKept(bool succeeded, std::vector<std::string>* givenBack, bool* notBack)
{
    std::vector<std::unique_ptr<CKeptMap>> kept;
    {
        std::lock_guard<std::mutex> lock(m_KeptMutex);
        kept.swap(m_Kept);
    }
    bool restored = false;
    // Given back newest first, so a map kept twice ends as it first was.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    {
        if (!(*it)->Holds())
            continue;
        const std::string name = (*it)->Name();
        // A replacement that cannot be made to stand gives the former back
        // too (Drop reported why).
        if (succeeded && (*it)->Drop())
            continue;
        if ((*it)->Restore())
        {
            restored = true;
            if (givenBack)
                givenBack->push_back(name);
        }
        else if (notBack)
            *notBack = true;
    }
    return restored;
}

namespace
{
bool MapIsEmpty(const std::string& name)
{
    CMapWrap* pMap = nullptr;
    return !GetMap(name.c_str(), &pMap) || !pMap || !pMap->IsInitialised();
}
} // namespace

bool CCalcThread::BackupForRun(const std::string& mapNames, const std::function<void()>& backup)
{
    RunRecord record;
    record.AtStart = t_RunningCalc != this;
    for (size_t from = 0; from <= mapNames.size();)
    {
        const size_t bar = std::min(mapNames.find('|', from), mapNames.size());
        if (bar > from)
        {
            record.Maps.push_back(mapNames.substr(from, bar - from));
            record.WasEmpty.push_back(MapIsEmpty(record.Maps.back()));
        }
        from = bar + 1;
    }
    const int before = M4TRundo_NewestRecordID();
    backup();
    record.Id = M4TRundo_NewestRecordID();
    if (record.Id < 0 || record.Id == before)
        return false;
    std::lock_guard<std::mutex> lock(m_KeptMutex);
    m_RunRecords.push_back(std::move(record));
    return true;
}

void CCalcThread::SettleRecords(bool stood, const std::vector<std::string>& givenBack, bool notBack)
{
    std::vector<RunRecord> records;
    {
        std::lock_guard<std::mutex> lock(m_KeptMutex);
        records.swap(m_RunRecords);
    }
    const bool unchanged = m_Unchanged.exchange(false);
    auto back = [&givenBack](const std::string& name) {
        for (const std::string& other : givenBack)
            if (EqualNoCase(other, name))
                return true;
        return false;
    };
    // Newest first, as an undo would take them.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
    {
        // A step that says it changed nothing speaks for what its start
        // recorded, not for the records of other steps of a longer run.
        bool drop = unchanged && it->AtStart;
        if (!drop && !stood && !notBack)
        {
            drop = true;
            for (size_t i = 0; drop && i < it->Maps.size(); ++i)
                drop = back(it->Maps[i]) || (it->WasEmpty[i] && MapIsEmpty(it->Maps[i]));
        }
        if (drop && M4TRundo_DeleteRecord(it->Id))
            WriteLogStr(FormatStr("Undo record %d deleted: its calculation changed nothing", it->Id));
    }
}

void CCalcThread::DropRunRecords()
{
    m_Unchanged.store(true);
    SettleRecords(false, {}, false);
}

bool CCalcThread::KeepMap(const char* name, bool clearSettings)
{
    const std::string mapName = name ? name : "";
    if (t_RunningCalc == this && !KeepsMap(mapName.c_str()))
        return KeepAside(mapName, clearSettings);
    CMapWrap* pMap = nullptr;
    if (!GetMap(mapName.c_str(), &pMap) || !pMap || !pMap->IsInitialised())
        return true; // nothing to give up
    return pMap->FreeMap(clearSettings) ||
           ReportFailure("CMapGroup::KeepMap", FormatStr("cannot free map '%s'", mapName.c_str()));
}

bool CCalcThread::KeepsMap(const char* name)
{
    const std::string mapName = name ? name : "";
    std::lock_guard<std::mutex> lock(m_KeptMutex);
    for (const auto& pKept : m_Kept)
        if (pKept->Holds() && EqualNoCase(pKept->Name(), mapName))
            return true;
    return false;
}

void CCalcThread::SettleRun(int32_t code, bool ok, bool aborted, const std::string& lead)
{
    if (code == CALC_VIEW_REDRAWBUFFER)
        return;
    std::vector<int> pages;
    {
        std::lock_guard<std::mutex> lock(m_RunMutex);
        if (aborted)
        {
            // Its user ended it: that is logged, and what its steps
            // reported on the way out is not shown.
            WriteLogStr(FormatStr("Calculation cancelled (code = %d)", code));
            KeepOperationsQuiet();
        }
        else if (!ok && m_Watch && !OperationFailureTold(*m_Watch))
        {
            // The run's reports, most specific first; their box comes once
            // the project is idle again (TakeFailure).
            m_Failure = OperationBoxText(*m_Watch);
            if (!lead.empty())
                m_Failure = lead + (m_Failure.empty() ? "" : "\r\n\r\n" + m_Failure);
            if (!m_Failure.empty())
                KeepOperationsQuiet();
        }
        m_Watch.reset();
        if (ok)
            pages.swap(m_HeldGuidePages);
        m_HeldGuidePages.clear();
    }
    // A run through several maps ends with the last one on screen: only its
    // topic is shown, the others wait until their own map is calculated
    // alone.
    if (!pages.empty())
        ProjectShell().ShowGuidePage(pages.back());
}

bool CCalcThread::TakeFailure(std::string& firstError)
{
    std::lock_guard<std::mutex> lock(m_RunMutex);
    firstError.swap(m_Failure);
    m_Failure.clear();
    return !firstError.empty();
}

bool CCalcThread::ShowFailure()
{
    std::string text;
    if (!TakeFailure(text))
        return false;
    ShowNotification(text, platform::MB_ICONERROR);
    return true;
}

void CCalcThread::ShowGuidePage(int wthruID)
{
    if (t_RunningCalc == this)
    {
        std::lock_guard<std::mutex> lock(m_RunMutex);
        m_HeldGuidePages.push_back(wthruID);
        return;
    }
    ProjectShell().ShowGuidePage(wthruID);
}

void CCalcThread::End()
{
    // Last act of the thread: a deferred finalisation list becomes due, and
    // the thread counts as done, both at once.
    m_Group.Finalisation().EndDeferral(m_ThreadDone);
}

int GroupThreadCtrlFn(CCalcRequest* pRawRequest)
{
    std::unique_ptr<CCalcRequest> pRequest(pRawRequest);
    if (!pRequest || !pRequest->pCalc)
        return -1;
    LowerThreadPriority();
    CCalcThread& calc = *pRequest->pCalc;
    const int32_t code = pRequest->Code;
    t_RunningCalc = &calc;
    IProjectView* pView = GetProjectView();
    std::string shownMap;
    bool ok = false;
    const uint64_t writeFailures = CMosaicMap::TileWriteFailures();
    try
    {
        if (!pView)
        {
            // Without a view nothing can show the result; the calculation
            // still ends properly so the project becomes idle again.
            ReportError("GroupThreadCtrlFn error\r\n - cannot get view");
        }
        else if (code == CALC_THREADOP)
            ok = calc.OpThreadProc();
        else if (code == CALC_VIEW_REDRAWBUFFER)
            ok = pView->RedrawBufferThreadProc();
        else if (std::string name; CCalcThread::GetStepShownMap(code, name))
        {
            ok = calc.Run(code, pRequest->pArgs.get());
            if (ok)
                shownMap = name;
            if (code == CALC_WM_WATERTABLE)
                pView->SetWaterMixFlags(true, true);
        }
        else
            ReportError(FormatStr("GroupThreadCtrlFn error\r\n - Invalid command ID (%d)", code));
    }
    catch (...)
    {
        ReportError(FormatStr("GroupThreadCtrlFn error\r\n - exception in calculation (code = %d)", code));
        ok = false;
    }
    // A run whose tiles could not be written (a full disk or temporary
    // folder) is no success, whatever its steps said: it fails, the maps it
    // replaced come back, and its box says why before the write errors.
    std::string lead;
    if (const uint64_t failed = CMosaicMap::TileWriteFailures() - writeFailures;
        ok && failed > 0 && code != CALC_VIEW_REDRAWBUFFER)
    {
        lead = FormatStr("The calculation could not write %llu tile file(s) (is the disk or the temporary folder "
                         "full?), so it did not complete; the maps it was to replace are given back.",
                         static_cast<unsigned long long>(failed));
        WriteLogStr("GroupThreadCtrlFn error\r\n - " + lead);
        ok = false;
    }
    if (!ok)
    {
        WriteLogStr("GroupThreadCtrlFn - clearing finalisation list");
        calc.m_Group.Finalisation().Clear();
    }
    const bool aborted = calc.IsAborted();
    // A map the calculation replaced comes back when it did not end well.
    std::vector<std::string> givenBack;
    bool notBack = false;
    const bool restored = calc.SettleKept(ok && !aborted, &givenBack, &notBack);
    calc.SettleRecords(ok && !aborted, givenBack, notBack);
    t_RunningCalc = nullptr;
    calc.SettleRun(code, ok, aborted, lead);
    calc.NotifyFinished(aborted && code != CALC_VIEW_REDRAWBUFFER);
    if (restored && pView)
        pView->Refresh(true);
    if (!shownMap.empty() && pView)
        pView->ShowMap(shownMap, true, false);
    pRequest.reset();
    calc.End();
    return 0;
}
