#pragma once
// The open project: its settings with the operation flags (CProjectSettings),
// climates, project path, run-time working list (CWorkList), and the calculation thread
// with its progress, abort, completion and finalisation state. Exactly one
// exists for the life
// of the program, as the data of the application variable "Map group" (type
// id 50). The project's maps are not members: they are the map variables of
// the shared list "Qelmite.mem.shared.project.maps" (ProjectAccess.h).
//
// Threads: the settings and the climate list have no lock of their own
// (calculation steps read and write settings while the user-interface thread
// may read them). The calculation state (command code, abort flag, progress
// pair) is atomic; the working list's top level (CWorkList), the stage list
// and the calculation title are guarded by small locks; the finalisation list
// (CFinalisationList) by the named lock "FinalisationLock".
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/CmyCriticalSection.h"
#include "maps/CCompactorPolicy.h"
#include "project/CFinalisationList.h"
#include "project/CProjectSettings.h"
#include "project/CWorkList.h"
#include "vars/CVarList.h"

class CClimate;
class CMapWrap;
class CMapGroup;
struct CCalcRequest;

// The procedure of the calculation thread: runs the step of the request's
// command code, reports the end of the calculation and owns the request.
int GroupThreadCtrlFn(CCalcRequest* pRequest);

// The step of a calculation command code, run on the calculation thread.
// pArgs is the request's argument object (null for most codes).
using CalcStepFn = bool (*)(CMapGroup& group, CVarList* pArgs);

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

class CMapGroup
{
public:
    CMapGroup();
    virtual ~CMapGroup();
    CMapGroup(const CMapGroup&) = delete;
    CMapGroup& operator=(const CMapGroup&) = delete;

    // --- Accessors ----------------------------------------------------------
    bool IsInit() const { return m_IsInit.load(); }
    int32_t GetCurTileSizeDM() const { return m_CurTileSizeDM.load(); }
    bool SetCurTileSizeDM(int32_t size);
    float GetCurHorizScaleHF() const { return m_CurHorizScaleHF.load(); }
    bool SetCurHorizScaleHF(float scale);

    // --- Project settings (CProjectSettings) -----------------------------------
    CProjectSettings& Settings() { return m_Settings; }
    const CProjectSettings& Settings() const { return m_Settings; }
    [[nodiscard]] bool SetGroupSetting(const char* key, VarID id, const void* pValue)
    {
        return m_Settings.Set(key, id, pValue);
    }
    bool GetGroupSetting(const char* key, VarID id, void* pValue) const { return m_Settings.Get(key, id, pValue); }
    // Null deletes every project setting.
    bool DelGroupSetting(const char* key) { return m_Settings.Delete(key); }
    bool GroupSettingExists(const char* key) const { return m_Settings.Exists(key); }
    VarID GetSettingType(const char* key) const { return m_Settings.GetType(key); }
    CVarList& GetSettings() { return m_Settings.List(); }

    bool GetOpFlag(const char* step) const { return m_Settings.GetOpFlag(step); }
    void SetOpFlag(const char* step, bool value) { m_Settings.SetOpFlag(step, value); }
    void DelOpFlag(const char* step) { m_Settings.DelOpFlag(step); }
    void DelOpsFollowing(const char* step) { m_Settings.DelOpsFollowing(step); }

    // --- Climates -----------------------------------------------------------
    int nClimates() const;
    bool GetClimate(int index, CClimate** ppClimate) const;
    int GetClimateIndex(const char* name) const; // exact, case-sensitive
    bool GetClimateByName(const char* name, CClimate** ppClimate) const;
    bool AddClimate(int appIndex);
    bool AddClimateByName(const char* name); // any letter case
    void ClearClimates();
    // The project's climate references (type id 340), for handles to them.
    const CVarList& GetClimateList() const { return m_ClimateList; }

    // --- Project path and document -------------------------------------------
    std::string GetProjectPath();
    bool HasProjectPath();
    // The project path without its extension (".proj", cut at the last dot).
    std::string GetProjectBasePath();
    // Null clears the path; otherwise the extension must be proj, mgf or qproj.
    bool SetProjectPath(const char* path);
    void ResetDocName();
    bool UpdateDocName();
    bool AddProjectToMRU();
    // True when any initialised project map is modified or was never saved.
    bool IsModified();

    // --- Lifecycle ------------------------------------------------------------
    bool InitGroup();
    bool FreeGroup(bool busyCheck);

    // --- Project files and lifecycle (CMapGroup_Lifecycle.cpp, CMapGroup_ProjectFile.cpp) ---
    // Reads the project file (and for ".proj" its settings file); no maps.
    // A failure leaves no project open.
    bool LoadProjectFile(const char* path);
    // Opens the project, loads every saved map and shows one.
    bool OpenGroup(const char* path);
    // Re-reads the project file and reloads every saved map.
    bool LoadAll();
    bool SaveProjectFile();
    bool SaveAll(bool saveAllMaps);
    bool SaveGroupAs(const char* path);
    bool SaveGroupAsDialog();
    // Asks the user to save the project first; true once it is saved.
    bool DemandSaveGroup();
    bool LoadQMAP(const char* path, std::string& mapName);
    bool SavePROJ(const char* path);
    bool LoadPROJ(const char* path);
    bool LoadPROJ_Aux0(const char* path, CVarList& projectData);
    bool LoadPROJ_Aux1(const char* path, CVarList& projectData);
    bool LoadQPROJ(const char* path);
    // The project settings file "<base>.def.xml" beside the project file.
    bool SaveSettingsFile();
    // False only when the file exists but holds no "Settings" list.
    bool LoadSettingsFile(const char* projectPath);

    // --- Project maps (CMapGroup_Maps.cpp) -------------------------------------------
    // Creates (or finds) the standard maps and sets their nominal types.
    bool InitMapList();
    bool AutoInitMap(CMapWrap* pMap, int nx, int ny, int type, float horizScale, bool wrapFlag, bool mosaicFlag,
                     int tileSize, CVar* pFormatVar);
    bool AutoInitWM();
    bool AutoInitWS();
    bool AutoInitAuxWM();
    bool AutoInitAM();
    bool AutoInitSH();
    bool AutoInitLM();
    bool AutoInitSpecLM();
    bool AutoInitTX();
    bool AutoInitTN();
    bool GetDefaultFilenameFor(const char* mapName, std::string& out);
    // The map's own saved file, else its default file; "WBL" names the
    // water-body list. With relative, the project folder is cut off.
    bool GetFilenameFor(const char* mapName, std::string& out, bool relative);
    // The project's folder ("" without a project path) and name (the
    // project file's name without extension).
    std::string GetProjectFolder();
    std::string GetProjectName();

    // --- Map files (CMapGroup_MapFiles.cpp) --------------------------------------------
    bool SaveMapFile3(CMapWrap* pMap, const char* path, CVar* pFormatVar, bool setAsMapFile, bool showProgress);
    bool LoadMapFile2(CMapWrap* pMap, const char* path, int mapType, CVar* pFormatVar, bool setAsMapFile,
                      bool showProgress);
    bool SaveRAW(const char* path, CMapWrap* pMap, bool setAsMapFile, CVar* pFormatVar);
    bool LoadRAW(const char* path, CMapWrap* pMap, int mapType, CVar* pFormatVar);
    bool SaveMapFile(const char* basePath, const char* mapName, const char* ext, bool setAsMapFile);
    bool SaveMapFile2(CMapWrap* pMap, const char* path);
    bool LoadMapFile(const char* path, const char* mapName);
    bool ExportMap(CMapWrap* pMap, const char* path, CVar* pFormatVar, int nx, int ny);
    bool ExportMosaic(CMapWrap* pMap, const char* path, CVar* pFormatVar, const char* mosaicName, int tileSize,
                      int nx, int ny);
    bool SplitToMosaic(CMapWrap* pMap, int tileSize, const char* mosaicName, const char* path, CVar* pFormatVar);
    bool CombineMosaic(CMapWrap* pMap);
    bool AutoSaveMap(const char* mapName);
    bool AutoLoadMap(const char* mapName);
    // Opens a master file as the project map it names.
    bool LoadMosaic(const char* path);

    // --- Height-field import (CMapGroup_HFImport.cpp) --------------------------------------------
    bool HF_ImportFromFile(const char* path);
    bool HF_ImportFromImage(CVarList* pArgs);

    // --- Run-time working list (CWorkList) -------------------------------------------
    CWorkList& WorkList() { return m_WorkList; }
    const CWorkList& WorkList() const { return m_WorkList; }
    bool GetWorkItem(const char* name, CVar** ppVar) const { return m_WorkList.GetItem(name, ppVar); }
    bool GetOrCreateWorkItem(VarID id, const char* name, CVar** ppVar)
    {
        return m_WorkList.GetOrCreateItem(id, name, ppVar);
    }
    bool GetOrCreateWorkList(const char* name, CVarList** ppList) { return m_WorkList.GetOrCreateList(name, ppList); }
    bool DeleteWorkItem(const char* name) { return m_WorkList.DeleteItem(name); }
    // Deletes the working list and drops the finalisation list with it.
    void DeleteAllWorkItems();

    // --- Calculation thread ----------------------------------------------------
    // True from the start of a calculation until its thread has ended and been
    // joined; an abort does not make the project idle by itself.
    bool IsBusy();
    int32_t GetCalcCode() const { return m_CalcCode.load(); }
    // Starts the thread for the code; takes ownership of pArgs in every case.
    // False (with the message box "Calculation aborted: Thread already in use")
    // when a calculation runs, or when the thread cannot be started.
    bool BeginCalcThread(int32_t code, std::unique_ptr<CVarList> pArgs = nullptr);
    // Queues the script text on "CalcScripts" and starts code 2002.
    bool RunCalcScript(const char* script);
    // Queues a copy of the block (type id 41 behind the typed pointer), with a
    // copy of its program's units and globals, on "ThreadOps" and starts code
    // 2001. The caller may delete its block at once.
    bool BeginThreadOp(const CVar* pBlockPtr);
    // Waits until the calculation thread has ended and marks the project idle.
    // Must not be called on the calculation thread.
    void JoinCalcThread();
    // The name of the next "ThreadOps" entry: one more than the largest.
    static std::string NextThreadOpName(const CVarList& stack);

    // Runs the step of a code (calculation thread).
    bool RunCalc(int32_t code, CVarList* pArgs);
    bool OpThreadProc();
    bool RunCalcScriptThreadProc();

    // Steps of the command codes. Each part registers the steps it provides
    // from its start-up registration function; a code without a registered
    // step fails the calculation as an unknown code does. Registering an
    // unknown code or a code twice is refused and reported.
    static bool RegisterCalcStep(int32_t code, CalcStepFn step);
    static void UnregisterCalcStep(int32_t code);
    // The map shown after a successful step; false for a code that is not a
    // step of the command table.
    static bool GetCalcStepShownMap(int32_t code, std::string& mapName);

    // --- Progress, stages, abort and completion (any thread) --------------------
    // False, storing nothing, once the calculation has been aborted.
    bool SetCalcProgress(uint64_t current, uint64_t maximum);
    void GetCalcProgress(uint64_t& current, uint64_t& maximum) const;
    bool IsAborted() const { return m_AbortFlag.load(); }
    void StartCalcProgress(const char* title, bool showBar, bool estimateTime);
    void StartCalcProgressGrid(const char* title, int paletteMode, bool showBar, bool estimateTime);
    void SetCalcTitle(const char* title);
    std::string GetCalcTitle() const;
    bool ResetProgressWindow();
    void HideCalcProgress();
    void AddCalcStage(const char* name);
    void AdvanceCalcStage();
    bool ClearCalcStages();
    // A copy of "Calc stages" for the progress window.
    bool CopyCalcStages(CVarList& out) const;
    bool ProgMapInitVar(int nx, int ny, int mapType, bool wrap, CVar** ppVar);
    CMapWrap* ProgMapInit2(int nx, int ny, int mapType, bool wrap);
    bool ProgMapFree();
    // End of every calculation (calculation thread): completion callbacks,
    // abort flag and progress cleared, window hidden, stages and grid freed.
    void NotifyCalcFinished();
    // Runs the abort callbacks and sets the abort flag; the calculation ends
    // at its next progress call and the project stays busy until then.
    void AbortCalc();

    // --- Finalisation list (CFinalisationList) -------------------------------------------
    CFinalisationList& Finalisation() { return m_Finalisation; }
    bool AddFinalisationList(const CVarList* pList) { return m_Finalisation.Add(pList); }
    bool RunFinalisationList() { return m_Finalisation.Run(); }
    bool RunFinalisationOp(const CVarList* pOp) { return m_Finalisation.RunOp(pOp); }
    void ClearFinalisationList() { m_Finalisation.Clear(); }
    bool IsFinalisationPending() { return m_Finalisation.IsPending(); }
    bool IsFinalisationDeferred() { return m_Finalisation.IsDeferred(); }
    CmyCriticalSection& GetFinalisationLock() { return m_Finalisation.GetLock(); }

    // --- Plain state read by the calculations and the view ----------------------
    std::atomic<int32_t> ThrottleSleep{0}; // ms slept after each batch of pixels
    std::atomic<int32_t> ThrottleStep{1};  // batch size factor
    bool InflateDirection = false;         // alternates at every inflation pass
    int32_t InflateOffsetBalance = 0;      // alternates the sub-pixel offset
    std::atomic<bool> FitViewFlag{true};   // the view fits its zoom at the next draw
    bool ProjectWrapFlag = false;          // as written to the project file
    // The memory compactor of the project's mosaics; installed as the maps'
    // compactor state source while this project exists. The mosaic cache
    // dialog writes its settings, the view's timer calls TestAndRunCompactor.
    CCompactorPolicy Compactor;
    int TestAndRunCompactor() { return Compactor.TestAndRunCompactor(); }

private:
    friend int GroupThreadCtrlFn(CCalcRequest* pRequest);

    void ReapCalcThread();
    void EndCalcThread();
    void RunCallbacks(const char* listPath, const char* caller, const char* prefix1, const char* prefix2);

    std::atomic<bool> m_IsInit{false};
    std::atomic<int32_t> m_CalcCode{0};
    std::atomic<bool> m_AbortFlag{false};
    std::thread m_CalcThread;
    std::atomic<bool> m_ThreadDone{false};
    std::mutex m_ThreadMutex; // guards m_CalcThread and the start and join
    std::atomic<uint64_t> m_Progress{0};
    std::atomic<uint64_t> m_ProgressMax{0};
    mutable std::mutex m_TitleMutex;
    std::string m_CalcTitle;


    std::atomic<int32_t> m_CurTileSizeDM{-1};
    std::atomic<float> m_CurHorizScaleHF{10.0f};

    mutable std::mutex m_StageMutex;              // "Calc stages"
    CWorkList m_WorkList;
    CFinalisationList m_Finalisation{*this};
    CVarList m_ClimateList;
    CProjectSettings m_Settings;
};

// Registers the record types of the project and the call-list engine with the
// type factory (ids 40, 41, 42, 44 and 50) and installs the project's
// operations for the application layer. Once, at start-up.
bool Project_RegisterTypes();
// Creates the application variable "Map group" holding the project object and
// points the application object at it; the deletion does the reverse after
// aborting and joining a running calculation.
bool Project_CreateAppMapGroup();
void Project_DeleteAppMapGroup();
