#pragma once
// The open project: the façade that the rest of the program calls. Exactly
// one exists for the life of the program, as the data of the application
// variable "Map group" (type id 50). The project's maps are not members:
// they are the map variables of the shared list
// "Qelmite.mem.shared.project.maps" (maps/ProjectMapList.h).
//
// The project owns its parts, and callers reach them through its accessors:
// the settings with the operation flags (Settings()), the run-time working
// list (WorkList()), the calculation thread with its progress (Calc()) and
// the finalisation list (Finalisation()). Its own members are the climates,
// the project path and document, the lifecycle, the project file, the
// project maps and their files.
//
// Threads: the settings and the climate list have no lock of their own
// (calculation steps read and write settings while the user-interface thread
// may read them); each part's header says how it is guarded.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/CmyCriticalSection.h"
#include "maps/CCompactorPolicy.h"
#include "project/CCalcThread.h"
#include "project/CFinalisationList.h"
#include "project/CProjectSettings.h"
#include "project/CWorkList.h"
#include "vars/CVarList.h"

class CClimate;
struct ProjectFileRead;
class CMapWrap;
class WaterBodyIndex;

class CMapGroup
{
public:
    CMapGroup();
    virtual ~CMapGroup();
    CMapGroup(const CMapGroup&) = delete;
    CMapGroup& operator=(const CMapGroup&) = delete;

    // --- Parts ----------------------------------------------------------------
    CWorkList& WorkList() { return m_WorkList; }
    const CWorkList& WorkList() const { return m_WorkList; }
    CCalcThread& Calc() { return m_Calc; }
    const CCalcThread& Calc() const { return m_Calc; }
    CFinalisationList& Finalisation() { return m_Finalisation; }

    // --- Accessors ----------------------------------------------------------
    bool IsInit() const { return m_IsInit.load(); }
    int32_t GetCurTileSizeDM() const { return m_CurTileSizeDM.load(); }
    // A size or scale that is not positive is refused and the current one kept.
    bool SetCurTileSizeDM(int32_t size);
    float GetCurHorizScaleHF() const { return m_CurHorizScaleHF.load(); }
    bool SetCurHorizScaleHF(float scale);

    // --- Project settings (CProjectSettings) -----------------------------------
    CProjectSettings& Settings() { return m_Settings; }
    const CProjectSettings& Settings() const { return m_Settings; }

    // --- Climates (CMapGroup_Climates.cpp) ---------------------------------------
    int nClimates() const;
    [[nodiscard]] bool GetClimate(int index, CClimate** ppClimate) const;
    int GetClimateIndex(const char* name) const; // exact, case-sensitive
    [[nodiscard]] bool GetClimateByName(const char* name, CClimate** ppClimate) const;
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

    // --- Lifecycle and project files (CMapGroup_Lifecycle.cpp, CMapGroup_ProjectFile.cpp)
    bool InitGroup();
    bool FreeGroup(bool busyCheck);
    // Reads the project file (and for ".proj" its settings file); no maps.
    // A file that cannot be read or used leaves the open project as it was;
    // a failure once the open project is freed leaves no project open.
    [[nodiscard]] bool LoadProjectFile(const char* path);
    // Opens the project, loads every saved map and shows one.
    [[nodiscard]] bool OpenGroup(const char* path);
    // Re-reads the project file and reloads every saved map.
    bool LoadAll();
    bool SaveProjectFile();
    bool SaveAll(bool saveAllMaps);
    bool SaveGroupAs(const char* path);
    [[nodiscard]] bool SaveGroupAsDialog();
    // Asks the user to save the project first; true once it is saved.
    [[nodiscard]] bool DemandSaveGroup();
    [[nodiscard]] bool LoadQMAP(const char* path, std::string& mapName);
    [[nodiscard]] bool SavePROJ(const char* path);
    // Reads the project file into the project (its maps' entries, scale,
    // wrap flag and climates); a file that cannot be used is reported and
    // changes nothing.
    [[nodiscard]] bool LoadPROJ(const char* path);
    // Reads and checks a project file and its settings file whole, without
    // touching the project; a file that cannot be opened is told in one box
    // that names it, with the reader's details in the log file.
    [[nodiscard]] static bool ReadProjectForOpen(const char* path, ProjectFileRead& out);
    // Whether the file would open as a project (ReadProjectForOpen).
    [[nodiscard]] static bool PeekPROJ(const char* path);
    // What a checked project file holds, into the project; false only when a
    // map cannot be made.
    [[nodiscard]] bool ApplyPROJ(const ProjectFileRead& read);
    [[nodiscard]] bool LoadQPROJ(const char* path);
    // The project settings file "<base>.def.xml" beside the project file.
    [[nodiscard]] bool SaveSettingsFile();
    // False only when the file exists but holds no "Settings" list.
    [[nodiscard]] bool LoadSettingsFile(const char* projectPath);
    // The settings file as read, into the project settings (a missing file
    // is reported as a warning).
    void ApplySettingsFile(const ProjectFileRead& read);

    // --- Project maps (CMapGroup_Maps.cpp) -------------------------------------------
    // Creates (or finds) the standard maps and sets their nominal types.
    bool InitMapList();
    [[nodiscard]] bool AutoInitMap(CMapWrap* pMap, int nx, int ny, int type, float horizScale, bool wrapFlag, bool mosaicFlag,
                     int tileSize, CVar* pFormatVar);
    [[nodiscard]] bool AutoInitWM();
    [[nodiscard]] bool AutoInitWS();
    [[nodiscard]] bool AutoInitAuxWM();
    [[nodiscard]] bool AutoInitAM();
    [[nodiscard]] bool AutoInitSH();
    [[nodiscard]] bool AutoInitLM();
    [[nodiscard]] bool AutoInitSpecLM();
    [[nodiscard]] bool AutoInitTX();
    [[nodiscard]] bool AutoInitTN();
    [[nodiscard]] bool GetDefaultFilenameFor(const char* mapName, std::string& out);
    // The map's own saved file, else its default file; "WBL" names the
    // water-body list. With relative, the project folder is cut off.
    [[nodiscard]] bool GetFilenameFor(const char* mapName, std::string& out, bool relative);
    // The project's folder ("" without a project path) and name (the
    // project file's name without extension).
    std::string GetProjectFolder();
    std::string GetProjectName();

    // --- Map files (CMapGroup_MapFiles.cpp) --------------------------------------------
    [[nodiscard]] bool SaveMapFile3(CMapWrap* pMap, const char* path, CVar* pFormatVar, bool setAsMapFile, bool showProgress);
    [[nodiscard]] bool LoadMapFile2(CMapWrap* pMap, const char* path, int mapType, CVar* pFormatVar, bool setAsMapFile,
                      bool showProgress);
    [[nodiscard]] bool SaveRAW(const char* path, CMapWrap* pMap, bool setAsMapFile, CVar* pFormatVar);
    [[nodiscard]] bool LoadRAW(const char* path, CMapWrap* pMap, int mapType, CVar* pFormatVar);
    bool SaveMapFile(const char* basePath, const char* mapName, const char* ext, bool setAsMapFile);
    [[nodiscard]] bool SaveMapFile2(CMapWrap* pMap, const char* path);
    [[nodiscard]] bool LoadMapFile(const char* path, const char* mapName);
    [[nodiscard]] bool ExportMap(CMapWrap* pMap, const char* path, CVar* pFormatVar, int nx, int ny);
    [[nodiscard]] bool ExportMosaic(CMapWrap* pMap, const char* path, CVar* pFormatVar, const char* mosaicName, int tileSize,
                      int nx, int ny);
    [[nodiscard]] bool SplitToMosaic(CMapWrap* pMap, int tileSize, const char* mosaicName, const char* path, CVar* pFormatVar);
    [[nodiscard]] bool CombineMosaic(CMapWrap* pMap);
    bool AutoSaveMap(const char* mapName);
    bool AutoLoadMap(const char* mapName);
    // Opens a master file as the project map it names.
    [[nodiscard]] bool LoadMosaic(const char* path);

    // --- Height-field import (CMapGroup_HFImport.cpp) --------------------------------------------
    [[nodiscard]] bool HF_ImportFromFile(const char* path);
    [[nodiscard]] bool HF_ImportFromImage(CVarList* pArgs);

    // --- Design map from altitudes (CMapGroup_DesignMap.cpp) -------------------------------
    // The design map made from the height field, and its auxiliary layers
    // derived from its altitudes (DesignLayers.h). Each reports its failures
    // and returns false.
    [[nodiscard]] bool DM_CreateFromHF();
    [[nodiscard]] bool DM_CreateFromHF_SubSample(int tileSize);
    [[nodiscard]] bool DM_GenLayer_AltFromHF(CMapWrap* pDM, CMapWrap* pHF);
    [[nodiscard]] bool DM_GenAuxLayers();

    // --- Map consistency (CMapGroup_Consistency.cpp) -----------------------------------------
    // Scales, wrap flags, mosaic scales and seams, file formats and the
    // texture codex; run on open, save and resample.
    bool UnifyMosaicScales();
    bool UnifyMosaicScaleHF();
    bool UnifyMosaicScaleWM();
    // The number of maps in the map list, 0 when it stops early.
    int FixMapScales();
    int FixWrapFlags();
    [[nodiscard]] bool FixMosaicSeams(CMapWrap* pMap, int tileSize);
    bool CheckGroupFormats();
    void FixGeorefExtents();
    [[nodiscard]] bool ExportTextureCodex(const char* path);

    // --- Water-body list (CMapGroup_WaterBodies.cpp) -----------------------------------------
    // One record per sea or lake of the water map, in the project setting
    // "WM.WaterBodyList", keyed by the id its water pixels carry: 16 bits,
    // 1..65535 (0 is no body). The list exists only in an open project.
    // CWaterBody (vars/CWaterBody.h) is declared by its class key below.
    [[nodiscard]] bool WBL_GetList(CVarList** ppList);
    void WBL_FreeList();
    int WBL_nBodies();
    [[nodiscard]] bool WBL_GetWB(int index, class CWaterBody** ppWB);
    // A null ppWB only asks whether a body has the id.
    [[nodiscard]] bool WBL_GetWB_by_ID(int id, class CWaterBody** ppWB = nullptr);
    // The new body takes one more than the largest id; once that would leave
    // 16 bits, the lowest free id. Refused when every id is taken.
    [[nodiscard]] bool WBL_AddWB(class CWaterBody** ppWB);
    [[nodiscard]] bool WBL_AddWB(int id, class CWaterBody** ppWB);
    bool WBL_DelWB_by_ID(int id);
    // Rebuilds the list from the water map's pixels in id order and saves it
    // when the project has a file: the number of bodies, -1 on failure (the
    // list is then unchanged).
    int WBL_Regenerate();
    // The file is the path with ".xml" in place of its extension; a null or
    // empty path means the project's file for "WBL". Without a list the file
    // is deleted.
    bool WBL_SaveList(const char* path);
    // Reads "<path without extension>.xml", else the older text form at the
    // path itself; the project's list is replaced only by a whole file.
    // Without either file the list is kept.
    [[nodiscard]] bool WBL_LoadList(const char* path);

    // --- Run-time working list (CWorkList) -------------------------------------------
    // Deletes the working list and drops the finalisation list with it.
    void DeleteAllWorkItems();

    // --- Plain state read by the calculations and the view ----------------------
    std::atomic<int32_t> ThrottleSleep{0}; // ms slept after each batch of pixels
    std::atomic<int32_t> ThrottleStep{1};  // batch size factor
    int32_t InflateOffsetBalance = 0;      // alternates the sub-pixel offset
    bool TerraceTilesReversed = false;     // alternates the tile order of the terrace pass
    // Set: the next multi-pass tile walk (channel and thermal erosion, the
    // mosaic inflation) runs from the last tile to the first. Each walk reads
    // and inverts it, so that it starts among the tiles the previous one left
    // in the cache.
    std::atomic<bool> TileOrderFlag{false};
    std::atomic<bool> FitViewFlag{true};   // the view fits its zoom at the next draw
    bool ProjectWrapFlag = false;          // as written to the project file
    // The memory compactor of the project's mosaics; installed as the maps'
    // compactor state source while this project exists. The mosaic cache
    // dialog writes its settings, the view's timer calls TestAndRunCompactor.
    CCompactorPolicy Compactor;

private:
    std::atomic<bool> m_IsInit{false};
    std::atomic<int32_t> m_CurTileSizeDM{-1};
    std::atomic<float> m_CurHorizScaleHF{10.0f};
    CVarList m_ClimateList;
    // The ids in use of the water-body list, kept by the WBL_ functions.
    std::unique_ptr<WaterBodyIndex> m_pWBLIndex;
    WaterBodyIndex& WBL_Index(const CVarList& list);

    // The parts. The calculation thread comes last, so it is destroyed
    // first; the destructor has joined it by then.
    CProjectSettings m_Settings;
    CWorkList m_WorkList;
    CFinalisationList m_Finalisation{*this};
    CCalcThread m_Calc{*this};
};

// Registers the record types of the project and the call-list engine with the
// type factory (ids 40, 41, 42, 44 and 50) and installs the project's
// operations for the application layer. Once, at start-up.
[[nodiscard]] bool PROJECT_RegisterTypes();
// Creates the application variable "Map group" holding the project object and
// points the application object at it; the deletion does the reverse after
// aborting and joining a running calculation.
[[nodiscard]] bool Project_CreateAppMapGroup();
void Project_DeleteAppMapGroup();
