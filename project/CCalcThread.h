#pragma once
// The project's calculation thread and its progress: the command code of the
// running calculation, the start, end and join of the thread (one at a time),
// the step of each command code, the queued call-list blocks and scripts, the
// abort, the progress pair, the title, the stages, the progress-grid map and
// the requests to the progress window.
//
// Threads: the command code, the abort flag and the progress pair are atomic;
// the thread object, its start and its join are guarded by one mutex; the
// title and the stage list by small locks of their own. The stage list and
// the grid map are items of the project's working list.
//
// Reports name the project's own methods (CMapGroup::BeginCalcThread, ...),
// which is what the project offers to the rest of the program.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "vars/CVarList.h"

class CKeptMap;
class CMapGroup;
class COperationReport;
class CMapWrap;
struct CCalcRequest;

// The procedure of the calculation thread: runs the step of the request's
// command code, reports the end of the calculation and owns the request.
int GroupThreadCtrlFn(CCalcRequest* pRequest);

// The step of a calculation command code, run on the calculation thread.
// pArgs is the request's argument object (null for most codes). A step may
// carry the calculations it runs, bound when it is registered.
using CalcStepFn = std::function<bool(CMapGroup& group, CVarList* pArgs)>;

// One row of a part's table of steps.
struct CalcStepEntry
{
    int32_t Code;
    bool (*Step)(CMapGroup& group, CVarList* pArgs);
};

// Command codes of the calculation thread.
enum : int32_t
{
    CALC_DM_GENMAP = 1,
    CALC_HF_GENMAP = 2,
    CALC_WM_FLOODALL = 3,
    CALC_AM_GENMAP = 4,
    CALC_TN_GENMAP = 5,
    CALC_LM_GENMAP = 6,
    CALC_TX_GENMAP = 7,
    CALC_RUNBATCH = 8,
    CALC_AUTOCOMPLETE = 9,
    CALC_HF_CLAMP = 202,
    CALC_HF_SCALE = 203,
    CALC_HF_SHIFT = 204,
    CALC_HF_CLIP = 205,
    CALC_HF_GRADFILTER = 206,
    CALC_HF_CURVFILTER = 207,
    CALC_HF_INFLATE = 208,
    CALC_HF_DESIGNINFLATE = 209,
    CALC_WM_FLOODSEA = 301,
    CALC_WM_FLOODLAKES = 302,
    CALC_WM_WATERTABLE = 303,
    CALC_WM_MANUALFLOOD = 304,
    CALC_MASKGEN = 401,
    CALC_ALPHA_LAYERLIST = 701,
    CALC_ALPHA_GENMAPS = 702,
    CALC_RUNBATCHQUEUE = 801,
    CALC_RESAMPLE = 1001,
    CALC_CROP = 1002,
    CALC_THREADOP = 2001,
    CALC_SCRIPT = 2002,
    CALC_VIEW_REDRAWBUFFER = 3001,
};

// A map that a calculation replaces: from the start of the calculation to
// its end the former map is kept aside, and it is given back when the
// calculation fails or is aborted.
struct ReplacedMap
{
    std::string Name;
    bool ClearSettings = false; // as FreeMap: the map settings go with the map
    // Run once the start is assured, before the map is freed: the undo
    // record of the map, so that it holds the map itself.
    std::function<void()> Backup;
    // A map a person replaces (a regeneration): when undo is on and Backup
    // made no record, the person is asked whether to go on without one; No
    // refuses the start, the maps and the undo list as they were.
    bool AskWithoutRecord = false;
    // False for a map the calculation changes in place: it is backed up only.
    bool KeepAside = true;
};

class CCalcThread
{
public:
    // Steps run on the project, and the thread reaches its working list,
    // its finalisation list and its memory compactor.
    explicit CCalcThread(CMapGroup& group);
    ~CCalcThread();
    CCalcThread(const CCalcThread&) = delete;
    CCalcThread& operator=(const CCalcThread&) = delete;

    // --- Thread (CCalcThread.cpp) ------------------------------------------------
    // True from the start of a calculation until its thread has ended and been
    // joined; an abort does not make the project idle by itself.
    bool IsBusy();
    // Starts the thread for the code; takes ownership of pArgs in every case.
    // False (with the message box "Calculation aborted: Thread already in use")
    // when a calculation runs, or when the thread cannot be started.
    // A person's calculation that finds the view's display preparation
    // running ends that and waits for it, instead of being refused. A
    // display preparation that finds a calculation running is refused with
    // a log line only.
    bool Begin(int32_t code, std::unique_ptr<CVarList> pArgs = nullptr);
    // The same for a calculation that replaces maps: they are backed up and
    // freed only once the start is assured, and kept aside until its end. A
    // refused start leaves them as they were; one that cannot be kept refuses
    // the start (reported).
    bool Begin(int32_t code, std::unique_ptr<CVarList> pArgs, std::vector<ReplacedMap> replaced);
    // Waits until the thread has ended and marks the project idle; boxes the
    // thread asks for meanwhile take their dismissed answer. Called on the
    // user-interface thread; on the calculation thread it returns at once.
    void Join();
    // Ends a running display preparation and waits for it (not on the
    // calculation thread); false when none runs.
    bool EndDisplayRun();
    // End of every calculation (calculation thread): completion callbacks,
    // abort flag and progress cleared, window hidden, stages and grid freed.
    // A cancelled one has logged its cancel and is not called complete.
    void NotifyFinished(bool cancelled = false);
    // Runs the abort callbacks and sets the abort flag; the calculation ends
    // at its next progress call and the project stays busy until then.
    void Abort();
    bool IsAborted() const { return m_AbortFlag.load(); }

    // --- Maps kept aside while a calculation replaces them (CCalcThread.cpp) -------
    // Frees a project map the running calculation replaces, keeping it aside
    // until the calculation ends (given back when it fails or is aborted).
    // Outside a calculation of this project, or for a map kept already, the
    // map is only freed. False, reported, when the map cannot be freed.
    [[nodiscard]] bool KeepMap(const char* name, bool clearSettings);
    // Whether the running calculation keeps a former map of that name aside
    // (its starter made the map's undo record before freeing it).
    [[nodiscard]] bool KeepsMap(const char* name);

    // --- Undo records of a calculation (CCalcThread.cpp) --------------------------
    // Runs backup, the call that makes an undo record for the calculation
    // starting or running; the record it made is the calculation's own. A
    // calculation that changed nothing leaves none of its own records: one
    // that did not stand and gave back the maps it kept aside, a refused
    // start, and one that says so with MarkUnchanged.
    // mapNames ("HF|WM") are the maps the record holds. True when backup
    // made a record.
    bool BackupForRun(const std::string& mapNames, const std::function<void()>& backup);
    // The running calculation ends having changed nothing (a refused or
    // failed flood), however it ends: the records its start made go.
    void MarkUnchanged() { m_Unchanged.store(true); }

    // --- How a calculation a person started ended (CCalcThread.cpp) ---------------
    // A calculation that failed (not aborted) leaves the text of the reports
    // made while it ran, the most specific first and without those that only
    // name a failed call; the window layer shows it once, in one box, when the
    // project is idle again. The display buffer's own runs leave nothing.
    [[nodiscard]] bool TakeFailure(std::string& firstError);
    // TakeFailure, then that box; false when nothing failed.
    bool ShowFailure();
    // Calculations started so far, but the display buffer's own: a command
    // that started one leaves telling its failure to the calculation's end.
    uint64_t Starts() const { return m_Starts.load(); }
    // A walk-through topic that a step asks for: shown at once outside a
    // calculation, else held until the calculation has ended well, so that
    // a later failure is not followed by a topic announcing success. Of the
    // topics a run held, only the last (the map on screen at its end) shows.
    void ShowGuidePage(int wthruID);

    // --- Steps of the command codes (CCalcThread.cpp) -----------------------------
    // Each part registers the steps it provides from its start-up registration
    // function; a code without a registered step fails the calculation as an
    // unknown code does. Registering an unknown code or a code twice is
    // refused and reported.
    [[nodiscard]] static bool RegisterStep(int32_t code, CalcStepFn step);
    static void UnregisterStep(int32_t code);
    // A table of steps; false when any was refused (the others stay registered).
    [[nodiscard]] static bool RegisterSteps(std::span<const CalcStepEntry> steps);
    static void UnregisterSteps(std::span<const CalcStepEntry> steps);
    // The map shown after a successful step; false for a code that is not a
    // step of the command table.
    [[nodiscard]] static bool GetStepShownMap(int32_t code, std::string& mapName);
    // Runs the step of a code (calculation thread).
    [[nodiscard]] bool Run(int32_t code, CVarList* pArgs);

    // --- Queued blocks and scripts (CCalcThread_Queued.cpp) ------------------------
    // Queues a copy of the block (type id 41 behind the typed pointer), with a
    // copy of its program's units and globals, on "ThreadOps" and starts code
    // 2001. The caller may delete its block at once.
    [[nodiscard]] bool BeginThreadOp(const CVar* pBlockPtr);
    [[nodiscard]] bool OpThreadProc();
    // Queues the script text on "CalcScripts" and starts code 2002.
    [[nodiscard]] bool RunScript(const char* script);
    [[nodiscard]] bool RunScriptThreadProc();
    // The name of the next "ThreadOps" entry: one more than the largest.
    static std::string NextThreadOpName(const CVarList& stack);

    // --- Progress, title, stages, grid map (CCalcThread_Progress.cpp; any thread)
    // False, storing nothing, once the calculation has been aborted.
    [[nodiscard]] bool SetProgress(uint64_t current, uint64_t maximum);
    void GetProgress(uint64_t& current, uint64_t& maximum) const;
    void StartProgress(const char* title, bool showBar, bool estimateTime);
    void StartProgressGrid(const char* title, int paletteMode, bool showBar, bool estimateTime);
    void SetTitle(const char* title);
    std::string GetTitle() const;
    bool ResetProgressWindow();
    void HideProgress();
    void AddStage(const char* name);
    void AdvanceStage();
    bool ClearStages();
    // A copy of "Calc stages" for the progress window.
    bool CopyStages(CVarList& out) const;
    // Held by whoever deletes the working list, where the stage list lives.
    [[nodiscard]] std::unique_lock<std::mutex> LockStages()
    {
        return std::unique_lock<std::mutex>(m_StageMutex);
    }
    [[nodiscard]] bool ProgMapInitVar(int nx, int ny, int mapType, bool wrap, CVar** ppVar);
    CMapWrap* ProgMapInit2(int nx, int ny, int mapType, bool wrap);
    bool ProgMapFree();

private:
    friend int GroupThreadCtrlFn(CCalcRequest* pRequest);

    static void ShowThreadInUse(int32_t runningCode);
    void Reap();
    void End();
    void RunCallbacks(const char* listPath, const char* caller, const char* prefix1, const char* prefix2);
    // The end of a run: its failure kept (after lead, when given), its held
    // guide topics shown or dropped.
    void SettleRun(int32_t code, bool ok, bool aborted, const std::string& lead = {});
    // Keeps the maps of a start aside; false (those kept given back) when one
    // cannot be.
    bool KeepReplaced(std::vector<ReplacedMap>& replaced);
    // Keeps one map aside for the running start; false, reported, when it
    // cannot be.
    bool KeepAside(const std::string& name, bool clearSettings);
    // The end of a run for its kept maps: dropped when it succeeded, else
    // given back (so is one whose replacement cannot be made to stand);
    // true when any was given back. givenBack gets the names of
    // those given back; notBack is set when any could not be.
    bool SettleKept(bool succeeded, std::vector<std::string>* givenBack = nullptr, bool* notBack = nullptr);
    // The end of a run for its own undo records: a record goes when the run
    // changed nothing (MarkUnchanged), or did not stand and each of the
    // record's maps was given back or was and still is empty.
    void SettleRecords(bool stood, const std::vector<std::string>& givenBack, bool notBack);
    // Deletes the run's own records (a refused start).
    void DropRunRecords();
    struct RunRecord
    {
        int Id = -1;
        std::vector<std::string> Maps;
        std::vector<bool> WasEmpty;
        bool AtStart = false; // made by the start, before the thread ran
    };
    CMapGroup& m_Group;
    std::atomic<int32_t> m_Code{0};
    std::atomic<bool> m_AbortFlag{false};
    std::thread m_Thread;
    std::atomic<bool> m_ThreadDone{false};
    std::mutex m_ThreadMutex; // guards m_Thread and the start and join
    std::atomic<uint64_t> m_Progress{0};
    std::atomic<uint64_t> m_ProgressMax{0};
    mutable std::mutex m_TitleMutex;
    std::string m_Title;
    mutable std::mutex m_StageMutex; // "Calc stages"
    std::mutex m_RunMutex;           // the watch, the failure and the held topics
    std::unique_ptr<COperationReport> m_Watch;
    std::atomic<uint64_t> m_Starts{0};
    std::string m_Failure;
    std::vector<int> m_HeldGuidePages;
    std::mutex m_KeptMutex; // the maps the running calculation keeps aside
    std::vector<std::unique_ptr<CKeptMap>> m_Kept;
    std::vector<RunRecord> m_RunRecords; // under m_KeptMutex: the run's own undo records
    std::atomic<bool> m_Unchanged{false};
};
