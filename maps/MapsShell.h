#pragma once
// What map storage needs of the layers above it: the open project's memory
// compactor state, the running calculation's progress and the progress boxes,
// the workers that share out whole-map passes, the tile formats of the format
// lists, and the project as the mip-map levels see it; tests also stand in
// here for the whole-map passes and meet the delay points. The program installs
// its shell at start-up and removes it at shutdown; tests install their own.
// Until then map storage works as it does before a project exists: no
// compactor state (a mosaic cannot allocate tiles), no progress shown, every
// pass on the caller's thread, no tile format found, no mip-maps.
//
// Calls come from any thread that works on maps, the compactor's and the
// tile workers' included; an implementation takes care of its own locking.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMapWrap;
class CMosaicTileFormat;

// A progress box; false from SetPos means the user cancelled.
class IMapProgressBox
{
public:
    virtual ~IMapProgressBox() = default;
    [[nodiscard]] virtual bool SetPos(int64_t pos) = 0;
    virtual void SetText(const std::string& text) = 0;
};

class IMapsShell
{
public:
    virtual ~IMapsShell() = default;

    // --- The open project ---------------------------------------------------
    // The memory compactor state: -1 purge, 0 hold, 1 expand. False when
    // there is no project.
    [[nodiscard]] virtual bool GetCompactorState(int& state) = 0;
    virtual bool HasProject() = 0;
    // The folder of the project file; "" while it has none.
    virtual std::string GetProjectFolder() = 0;
    // Milliseconds to sleep after each batch of step x 4096 pixels; 0 for none.
    virtual void GetThrottle(int& sleepMs, int& step) = 0;

    // --- Progress -----------------------------------------------------------
    // True while the project runs a calculation.
    virtual bool IsCalcRunning() = 0;
    // A stage of the running calculation.
    virtual void BeginCalcStage(const std::string& text) = 0;
    // False once the user has aborted.
    [[nodiscard]] virtual bool SetCalcProgress(int64_t count, int64_t total) = 0;
    virtual void EndCalcStage() = 0;
    // A calculation of its own with one stage (the mip-map levels), and its
    // end with the title of what follows.
    virtual void StartProgress(const std::string& title, const std::string& stage) = 0;
    virtual void EndProgress(const std::string& nextTitle) = 0;
    // A progress box; null when none can be shown.
    virtual std::unique_ptr<IMapProgressBox> OpenProgressBox(const std::string& text, int64_t maximum,
                                                             unsigned style) = 0;

    // --- Workers ------------------------------------------------------------
    // Runs piece(0) .. piece(count - 1), handed out in that order, on as many
    // threads as the project allows; pieces not started when one returns
    // false are skipped. True when every piece ran and returned true; a count
    // of 0 is true at once. A piece reports its own failure.
    [[nodiscard]] virtual bool RunPieces(int count, const std::function<bool(int piece)>& piece) = 0;

    // --- Tile formats of the format lists -----------------------------------
    // The default tile format of a map name and type; null when there is none.
    virtual std::shared_ptr<CMosaicTileFormat> DefaultTileFormat(const std::string& mapName, int type) = 0;
    // The format of the map's list with that file extension; null when none.
    virtual std::shared_ptr<CMosaicTileFormat> TileFormatByExt(const std::string& mapName, int type,
                                                               const std::string& ext) = 0;
    // Copies a mosaic's format over the list format of the same extension of
    // the project map of that name (a tile reader may have learnt options
    // from the file); nothing when there is no such map or list format.
    virtual void UpdateListTileFormat(const std::string& mapName, int type, const CMosaicTileFormat& format) = 0;

    // --- Memory -------------------------------------------------------------
    // Memory runs short: the program opens its RAM chart (any thread; the
    // window layer hands the work to its own thread). Nothing by default.
    virtual void EnsureRamChartShown() {}

    // --- Whole-map passes ---------------------------------------------------
    // The altitude rescale (maps_ClampMap) and the resample (maps_ResampleMap)
    // run here: this layer's own unless a test stands in for them.
    [[nodiscard]] virtual bool ClampMap(CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress);
    [[nodiscard]] virtual bool ResampleMap(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags);

    // --- Delay points ---------------------------------------------------------
    // Map storage passes a named point where a test may force an interleaving
    // of threads. Nothing by default.
    virtual void TestPoint(const char* /*point*/) {}
};

// Map storage while no shell is installed.
class CMapsShellDefaults : public IMapsShell
{
public:
    [[nodiscard]] bool GetCompactorState(int&) override { return false; }
    bool HasProject() override { return false; }
    std::string GetProjectFolder() override { return {}; }
    void GetThrottle(int& sleepMs, int& step) override
    {
        sleepMs = 0;
        step = 1;
    }
    bool IsCalcRunning() override { return false; }
    void BeginCalcStage(const std::string&) override {}
    [[nodiscard]] bool SetCalcProgress(int64_t, int64_t) override { return true; }
    void EndCalcStage() override {}
    void StartProgress(const std::string&, const std::string&) override {}
    void EndProgress(const std::string&) override {}
    std::unique_ptr<IMapProgressBox> OpenProgressBox(const std::string&, int64_t, unsigned) override
    {
        return nullptr;
    }
    // In order, on the caller's thread.
    [[nodiscard]] bool RunPieces(int count, const std::function<bool(int piece)>& piece) override
    {
        for (int i = 0; i < count; ++i)
            if (!piece(i))
                return false;
        return true;
    }
    std::shared_ptr<CMosaicTileFormat> DefaultTileFormat(const std::string&, int) override { return nullptr; }
    std::shared_ptr<CMosaicTileFormat> TileFormatByExt(const std::string&, int, const std::string&) override
    {
        return nullptr;
    }
    void UpdateListTileFormat(const std::string&, int, const CMosaicTileFormat&) override {}
};

// Installs the shell (null restores the defaults). At start-up and shutdown,
// on the user-interface thread, while no map work runs.
void InstallMapsShell(IMapsShell* shell);
// The installed shell, or the defaults.
IMapsShell& MapsShell();
bool IsMapsShellInstalled();

// A delay point of map storage: the installed shell's TestPoint.
void maps_TestPoint(const char* point);
