#pragma once
// The tile jobs of the per-pixel maps (attributes, normals, light, texture).
// A generator splits its output map into tiles, describes each tile in a
// tile info list and hands the lists to the tile thread manager, which calls
// the map's registered tile function ("calc.AM.GenTile" ...) once per tile on
// its workers. This header is the one place that writes and reads those
// lists, and the one walk every tile function runs.
//
// A tile info list holds:
//   maps.p<Name>   (60)  the maps of the tile, attached, never owned
//   area.x1 .. y2  (7)   the tile's rectangle in output pixels, inclusive
//   params.*             the map's own parameters, the same for every tile
//   prog.hProgMap  (60)  the progress grid (optional)
//   prog.RunID     (7)   the run the tile belongs to (see CTileRun)
//   TileStateFlag  (7)   always 0, read by nobody
//
// The run's shared counters (progress count and maximum, throttle count and
// interval) live in a host-side run context. Tile lists carry only its id,
// which is checked against the runs alive, so a script that calls a tile
// function can name a run but never an address.
//
// A map's tile function, in short:
//
//     const TileMapDesc kMaps[] = {{"pAM", "attributes map", true}, {"pHF", "heightfield", true}};
//     const TileFnDesc kDesc{"qelfunc_calc_AM_GenTile error", kMaps};
//     bool qelfunc_calc_AM_GenTile(CVar* pRval, CVar* pArgs)
//     {
//         return calc_TileFunction(kDesc, pRval, pArgs, [](const TileInfo& tile) {
//             int32_t bs = 0;
//             if (!tile.Param(kDesc, "BlockSize", VarID_int, &bs)) return false;
//             TileWalk walk{...};             // heading, block size, locks, colours
//             return calc_WalkTile(tile, walk, [&](int x, int y) { ...one pixel... });
//         });
//     }
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/ValueTypes.h"
#include "vars/VarTypes.h"

class CMapGroup;
class CMapWrap;
class CVar;
class CVarList;
class IQelFunc;

// A rectangle in pixels, bounds inclusive.
struct TileArea
{
    int32_t x1 = 0;
    int32_t x2 = -1;
    int32_t y1 = 0;
    int32_t y2 = -1;

    bool operator==(const TileArea&) const = default;
};

// --- The run ---------------------------------------------------------------

// What the tiles of one run share. Workers update it at once; the counts
// feed the progress display and the throttle only, so relaxed atomics do.
struct TileRunCounters
{
    std::atomic<uint64_t> ProgCnt{0};
    std::atomic<uint64_t> ProgMax{0};
    std::atomic<int32_t> SleepCnt{0};
    std::atomic<int32_t> SleepMax{0};
    CMapGroup* Group = nullptr; // the project the run's calculation works on
};

// One run of a generator on a project: its counters, alive (and findable by id) from
// construction to destruction. A tile that found the run keeps its counters
// alive until it returns, even when the run ends meanwhile.
class CTileRun
{
public:
    CTileRun(CMapGroup& group, uint64_t progMax, int32_t sleepMax);
    ~CTileRun();
    CTileRun(const CTileRun&) = delete;
    CTileRun& operator=(const CTileRun&) = delete;

    int32_t Id() const { return m_Id; }
    TileRunCounters& Counters() const { return *m_pCounters; }

private:
    int32_t m_Id = 0;
    std::shared_ptr<TileRunCounters> m_pCounters;
};

// The counters of a live run, or null.
std::shared_ptr<TileRunCounters> calc_FindTileRun(int32_t id);

// --- Building the tile list --------------------------------------------------

struct TileMapItem
{
    const char* Key; // "pAM": the item "maps.pAM"
    CMapWrap* Map;   // null: no item (an optional input the project lacks)
};

// What every tile of one run holds besides its area.
struct TileCommon
{
    std::vector<TileMapItem> Maps;
    const CVarList* Params = nullptr; // copied into "params"; null: an empty list
    CMapWrap* ProgMap = nullptr;      // null: no "prog.hProgMap"
    int32_t RunID = 0;
};

// The tiles of an nx x ny output map with tiles of tileW x tileH pixels,
// clipped to the map: row by row from the top, left to right, or the whole
// order reversed (last row first, last column first).
std::vector<TileArea> calc_TileAreas(int nx, int ny, int tileW, int tileH, bool reversed = false);

// Appends one tile info list to tiles. False when an item cannot be made;
// the caller reports it (the list then holds the tiles added before).
[[nodiscard]] bool calc_AddTileInfo(CVarList& tiles, const TileCommon& common, const TileArea& area);

// --- Reading it: the tile function's frame -----------------------------------

struct TileMapDesc
{
    const char* Key;  // "pAM"
    const char* Word; // "attributes map": the reason "cannot retrieve attributes map"
    bool Required;    // false: a missing item reads as null
};

struct TileFnDesc
{
    const char* Heading;              // of every report: "qelfunc_calc_AM_GenTile error"
    std::span<const TileMapDesc> Maps;
};

// A tile info list as read: maps in the description's order (null where an optional
// one is missing), the area, the run, and the project.
struct TileInfo
{
    std::vector<CMapWrap*> Maps;
    TileArea Area;
    const CVarList* Params = nullptr;
    CMapWrap* ProgMap = nullptr;
    std::shared_ptr<TileRunCounters> Run;
    CMapGroup* Group = nullptr;

    // A parameter of the map's (params.<name>, of that type); a missing one
    // reports "cannot retrieve params.<name>" under the description's heading.
    [[nodiscard]] bool Param(const TileFnDesc& desc, const char* name, VarID id, void* pDst) const;
};

// Reads the list and reports the first problem under the description's heading:
// "invalid arg list handle", "cannot retrieve arg list", "cannot retrieve
// <map word>", "cannot retrieve area.x1", "invalid x1/x2 coords", "invalid
// y1/y2 coords", "cannot retrieve group", "invalid run context".
[[nodiscard]] bool calc_ReadTileInfo(const TileFnDesc& desc, CVar* pArgs, TileInfo& out);

// The named-list form of a registered tile function: reads the list, runs
// the body on it, sets rval (a bool, when there is one) to the tile's result
// and returns that result, as the thread manager needs.
using TileBody = std::function<bool(const TileInfo& tile)>;
[[nodiscard]] bool calc_TileFunction(const TileFnDesc& desc, CVar* pRval, CVar* pArgs, const TileBody& body);

// --- The walk -----------------------------------------------------------------

// A map locked for the tile's run when it is a mosaic, over a rectangle of
// its own pixels. Name goes into the reports: "cannot lock <Name> tile".
struct TileLock
{
    CMapWrap* Map = nullptr; // null: nothing to lock
    const char* Name = "";
    TileArea Rect;
};

// The tile's area in a map whose pixel is ratio output pixels wide, widened
// by margin and clipped to that map.
TileArea calc_TileAreaIn(const TileArea& area, int ratio, int margin, const CMapWrap& map);

struct TileWalk
{
    const char* Heading = ""; // of the lock reports: "calc_AM_GenTile2 error:"
    int BlockSize = 1;
    int Width = 0;  // the output map's size
    int Height = 0;
    std::vector<TileLock> Locks;
    colour Busy{255, 0, 0}; // a block's grid pixel while it is calculated
    colour Done{0, 255, 0}; // and after, unless the block's own colour says otherwise
};

// One pixel of the output map; false stops the tile (the body has reported).
using TilePixelFn = std::function<bool(int x, int y)>;
// A block's finished colour, or none to leave its grid pixel as it is.
using TileBlockDoneFn = std::function<std::optional<colour>(int bx, int by)>;

// The mean colour of a block's samples: the usual preview of a finished block.
struct TileBlockMean
{
    uint64_t Sum[3] = {};
    uint64_t Samples = 0;

    void Add(uint64_t r, uint64_t g, uint64_t b)
    {
        Sum[0] += r;
        Sum[1] += g;
        Sum[2] += b;
        ++Samples;
    }
    // The mean of the samples since the last call (none without samples),
    // and a fresh start for the next block.
    std::optional<colour> Take()
    {
        if (Samples == 0)
            return std::nullopt;
        const colour mean{static_cast<uint8_t>(Sum[0] / Samples), static_cast<uint8_t>(Sum[1] / Samples),
                          static_cast<uint8_t>(Sum[2] / Samples)};
        *this = {};
        return mean;
    }
};

// Runs the tile: locks its mosaics (a failed lock is reported, the others are
// still tried, no pixel is calculated), walks its blocks (progress once per
// block, throttle and abort once per pixel; each pixel of the area inside the
// map exactly once), then unlocks what it locked. False on a failed lock or
// unlock, a failed pixel or an abort (which is not reported).
[[nodiscard]] bool calc_WalkTile(const TileInfo& tile, const TileWalk& walk, const TilePixelFn& pixel,
                                 const TileBlockDoneFn& blockDone = {});

// One row of a block: pixels x1 .. x2 of row y, all inside the tile and the
// map; false stops the tile (the body has reported).
using TileRowFn = std::function<bool(int y, int x1, int x2)>;

// calc_WalkTile for bodies that work a row at a time over the map's buffers:
// the same locks, blocks and progress; the throttle counts the row's pixels
// and the abort flag is read once per row.
[[nodiscard]] bool calc_WalkTileRows(const TileInfo& tile, const TileWalk& walk, const TileRowFn& row,
                                     const TileBlockDoneFn& blockDone = {});
