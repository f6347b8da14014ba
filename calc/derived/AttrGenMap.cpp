/*
 * Calculates the attributes map, the land-type code of each pixel, in tiles handed to the thread
 * manager. calc_AM_GenMap checks and reserves the maps, plans tiles and progress blocks, and runs
 * one or two passes through RunPass. When the map is finer than the height field, a first pass
 * fills a survey map at height-field size, and the second pass uses it as a mask. Each tile comes
 * back through the registered calc.AM.GenTile function to calc_AM_GenTile2, which picks the codes
 * with its own CAMPixelSource. Both passes share one progress grid, and success marks the
 * dependent maps as outdated.
 */
#include "calc/derived/AttrGenMap.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/MapChecks.h"
#include "calc/derived/AttrLookups.h"
#include "calc/derived/AttrPixel.h"
#include "calc/derived/TileJobs.h"
#include "host/CFileConfigTileFormat.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CThreadManager.h"
#include "vars/CFileConfig.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// RunPass finds the tile function by this name, so it must stay equal to the name in the table at
// the end.
constexpr const char* kTileFunction = "calc.AM.GenTile";
constexpr int kRamTileSize = 512;
constexpr int kSurveyTileSize = 256;
constexpr int32_t kThrottleInterval = 256;

int CeilDiv(int a, int b)
{
    // Rounds up: 1025 pixels in tiles of 512 give (1025 + 511) / 512 = 3. It needs a non-negative
    // a and a positive b.
    return (a + b - 1) / b;
}

// The maps of a tile info list, in the order of TileInfo::Maps.
enum TileMapIndex : size_t
{
    kAM,
    kHF,
    kDM,
    kWM,
    kWS,
    kMask,
};
// The order must follow TileMapIndex, since calc_AM_GenTile2 indexes the maps with it, and the
// names must be those RunPass hands over. The two entries with true are the maps that
// calc_AM_GenTile2 refuses to work without.
const TileMapDesc kTileMaps[] = {{"pAM", "attributes map", true}, {"pHF", "heightfield", true},
                                 {"pDM", "design map", false},    {"pWM", "water map", false},
                                 {"pWS", "salinity map", false},  {"pMaskAM", "survey map", false}};
const TileFnDesc kTileDesc{"qelfunc_calc_AM_GenTile error", kTileMaps};

constexpr const char* kTile2 = "calc_AM_GenTile2 error";

// A map the tile reads or writes, locked when it is a mosaic; a map not
// initialised is left alone.
void AddLock(TileWalk& walk, CMapWrap* pMap, const char* name, const TileArea& area, int ratio, int margin)
{
    if (pMap && pMap->IsInitialised())
        walk.Locks.push_back({pMap, name, calc_TileAreaIn(area, ratio, margin, *pMap)});
}

// --- The generator --------------------------------------------------------------------

bool Fail(const char* reason)
{
    return ReportFailureHeaded("calc_AM_GenMap error", reason);
}

bool FailTiles(const char* reason)
{
    return ReportFailureHeaded("calc_AM_GenMap2 error", reason);
}

// Borrowed pointers to the maps of one pass; null stands for an optional map that is absent. The
// survey pass works on a copy with a different output and no mask.
struct PassMaps
{
    CMapWrap* pAM = nullptr;
    CMapWrap* pDM = nullptr;
    CMapWrap* pHF = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pWS = nullptr;
    CMapWrap* pMask = nullptr;
};

// Builds the tile info lists of one pass and runs them under the run.
bool RunPass(const PassMaps& maps, const std::vector<TileArea>& areas, int amInHF, int blockSize,
             const CTileRun& run, CMapWrap* pGrid)
{
    IQelFunc* pTileFn = FN_GetQelFunc(kTileFunction);
    if (!pTileFn)
        return FailTiles("Cannot retrieve tile function)");
    // These two values reach the worker by name: qelfunc_calc_AM_GenTile reads AM_in_HF and
    // BlockSize back, so names and types have to agree on both sides.
    CVar params;
    if (!params.Create(VarID_varlist, "params") || !params.GetList() ||
        !params.GetList()->AddValue(VarID_int, "AM_in_HF", &amInHF) ||
        !params.GetList()->AddValue(VarID_int, "BlockSize", &blockSize))
        return FailTiles("Cannot create tile info (list)");
    const TileCommon common{{{"pAM", maps.pAM},
                             {"pHF", maps.pHF},
                             {"pDM", maps.pDM},
                             {"pWM", maps.pWM},
                             {"pWS", maps.pWS},
                             {"pMaskAM", maps.pMask}},
                            params.GetList(),
                            pGrid,
                            run.Id()};
    CVar tiles;
    if (!tiles.Create(VarID_varlist, "TileList") || !tiles.GetList())
        return FailTiles("Cannot create tile info (list)");
    // One info entry per tile, all built from the same common part; the first that can't be made
    // ends the pass before any tile has started.
    for (const TileArea& a : areas)
        if (!calc_AddTileInfo(*tiles.GetList(), common, a))
            return FailTiles("Cannot create tile info (list)");
    if (!threadman_RunTiles(pTileFn, tiles.GetList()))
        return FailTiles("call to calcman failed");
    return true;
}

// Counts a block once for each tile that touches it. With blocks of 3 and tiles of 256, block 85
// (pixels 255 to 257) is counted for the tile ending at 255 and again for the one starting at 256.
// Tile bounds are inclusive, hence the + 1.
uint64_t BlocksVisited(const std::vector<TileArea>& areas, int bs)
{
    uint64_t n = 0;
    for (const TileArea& a : areas)
        n += static_cast<uint64_t>(a.x2 / bs - a.x1 / bs + 1) * static_cast<uint64_t>(a.y2 / bs - a.y1 / bs + 1);
    return n;
}

// The survey map at height-field size: a file mosaic in the session's
// temporary folder when the height field is a mosaic, else in RAM.
bool InitSurvey(CMapWrap& survey, CMapWrap& hf, std::string& folder)
{
    const float scale = hf.GetHorizScale();
    if (!hf.IsMosaic())
    {
        if (survey.InitMap(hf.GetWidth(), hf.GetHeight(), MAPTYPE_AM, scale, hf.GetWrapFlag()))
            return true;
        return Fail("cannot initialise low-res AM");
    }
    CVar* pFormatVar = GetActiveFormat("AM", MAPTYPE_AM);
    if (!pFormatVar)
        return Fail("Cannot get active format");
    const CFileConfig* pCfg = FileConfigOf(pFormatVar);
    if (!pCfg)
        return Fail("Cannot retrieve config variable");
    // The survey has to be tiled like the height field, so a format that can't hold a mosaic stops
    // the calculation with a message to the user.
    if (!(pCfg->Flags & FILECFG_MOSAIC))
    {
        ShowNotification(FormatStr("The file format '%s' is not supported for mosaic maps.\r\nPlease select a different "
                                   "file format.",
                                   pCfg->FileExt.c_str()),
                         platform::MB_ICONINFORMATION);
        return false;
    }
    // The folder is set only on the mosaic path. The caller takes an empty string to mean that
    // there is nothing on disk to delete.
    folder = Join(Join(maps_GetSessionTempDir(), "AM"), "Survey");
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pFormatVar);
    if (format && survey.InitMosaic(hf.GetWidth(), hf.GetHeight(), hf.GetMosaicTileSize(), MAPTYPE_AM, "TempAM",
                                    Join(folder, "TempAM"), format.get(), scale, hf.GetWrapFlag(), true))
        return true;
    return Fail("Cannot initialise TempAM mosaic");
}

// Takes a map's busy flag for the run, with the log line and the report of
// the check; an absent optional map is no check.
bool TakeBusy(CMapBusyHold& busy, CMapWrap* pMap, const char* log, const char* reason)
{
    if (!pMap)
        return true;
    WriteLogStr(log);
    return busy.Take(*pMap) || Fail(reason);
}

// Called only after a successful run. It drops the recorded operations that follow GenAM and flags
// what was derived from the old codes: the TX map, the alpha type list and each alpha image that
// still exists.
void MarkDependantsStale(CMapGroup& group)
{
    group.Settings().SetOpFlag("GenAM", true);
    group.Settings().DelOpsFollowing("GenAM");
    CMapWrap* pTX = nullptr;
    if (GetMap("TX", &pTX) && pTX)
        pTX->SetMapFlag(MAPFLAG_INVALID, true);
    CVarList& settings = group.Settings().List();
    CVar* pAlpha = nullptr;
    if (settings.GetItemA("Alpha", &pAlpha) && pAlpha && pAlpha->GetList())
    {
        // Set only when the project already has an Alpha list, so a project that never made alpha
        // maps gets no such setting.
        const bool dirty = true;
        group.Settings().Set("Alpha.TypeListIsDirty", VarID_bool, &dirty);
    }
    CVar* pImages = nullptr;
    if (settings.GetItemA("Alpha.Images", &pImages) && pImages && pImages->GetList())
    {
        const CVarList& images = *pImages->GetList();
        for (int i = 0; i < images.nItems(); ++i)
        {
            std::string name;
            CMapWrap* pMap = nullptr;
            if (images.GetItemNameI(i, name) && GetMap(name.c_str(), &pMap) && pMap)
                pMap->SetMapFlag(MAPFLAG_INVALID, true);
        }
    }
}
} // namespace

// A 4096 x 2048 map in RAM gets tiles of 512 (8 x 4) and blocks of 4096 / 64 = 64, so a progress
// grid of 64 x 32 cells. Sizes of zero or less give empty tile and grid counts.
AMTilePlan calc_AM_PlanTiles(int nx, int ny, int mosaicTileSize)
{
    AMTilePlan plan;
    plan.TileSize = mosaicTileSize > 0 ? mosaicTileSize : kRamTileSize;
    int bs = std::max(std::max(nx, ny) / 64, 1);
    // A block may not be larger than a tile. At 16384 pixels and mosaic tiles of 128, 256 is
    // halved to 128. The loop ends at 1 at the latest, because the tile size is positive.
    while (bs > plan.TileSize)
        bs /= 2;
    plan.BlockSize = std::max(bs, 1);
    plan.TilesX = CeilDiv(std::max(nx, 0), plan.TileSize);
    plan.TilesY = CeilDiv(std::max(ny, 0), plan.TileSize);
    plan.GridX = CeilDiv(std::max(nx, 0), plan.BlockSize);
    plan.GridY = CeilDiv(std::max(ny, 0), plan.BlockSize);
    return plan;
}

// Shrinks the block by the resolution ratio so that a survey block covers about the same ground as
// a full-size one: 64 at ratio 4 gives 16. The floor of 1 matters for small maps, where 2 / 4
// would give 0 and a division by zero later.
int calc_AM_SurveyBlockSize(int blockSize, int amInHF)
{
    const int bs = amInHF > 0 ? blockSize / amInHF : blockSize;
    return bs > 0 ? bs : 1;
}

// Works in one of two ways. From ratio 2 upwards it picks pixel by pixel, with the survey as mask;
// at ratio 1 it picks whole rows of a block without a mask. The survey pass itself always takes
// the second way.
bool calc_AM_GenTile2(const TileInfo& tile, int amInHF, int blockSize)
{
    if (tile.Maps.size() != std::size(kTileMaps) || !tile.Maps[kAM] || !tile.Maps[kHF])
        return ReportFailureHeaded(kTile2, "invalid arguments");
    CMapWrap& am = *tile.Maps[kAM];
    CMapWrap* const pDM = tile.Maps[kDM];
    CMapWrap* const pHF = tile.Maps[kHF];
    CMapWrap* const pWM = tile.Maps[kWM];
    CMapWrap* const pWS = tile.Maps[kWS];
    CMapWrap* const pMask = tile.Maps[kMask];
    const int r = std::max(amInHF, 1);

    TileWalk walk;
    walk.Heading = "calc_AM_GenTile2 error:";
    walk.BlockSize = std::max(blockSize, 1);
    walk.Width = am.GetWidth();
    walk.Height = am.GetHeight();
    // The output is locked for exactly the tile's own pixels. The source maps are coarser by r and
    // are asked for with a margin of 2 around the tile.
    AddLock(walk, &am, "AM", tile.Area, 1, 0);
    AddLock(walk, pHF, "HF", tile.Area, r, 2);
    AddLock(walk, pWM, "WM", tile.Area, r, 2);
    AddLock(walk, pWS, "WS", tile.Area, r, 2);
    // The mask's ratio is taken from the two widths instead of from r; the width test keeps the
    // division from failing.
    if (pMask && pMask->IsInitialised() && pMask->GetWidth() > 0)
        AddLock(walk, pMask, "MaskAM", tile.Area, std::max(am.GetWidth() / pMask->GetWidth(), 1), 2);

    // The climates, land types and map buffers are resolved once per tile,
    // under its locks.
    CAMPixelSource source;
    // An empty value means that binding has not been tried yet. It waits for the first pixel,
    // because the locks listed above are not held until the walk runs.
    std::optional<bool> bound;
    // Every S-th pixel of a block, in both directions, adds its land type's
    // colour to the block's mean, which its progress-grid cell shows.
    const int sample = std::max(walk.BlockSize / 2, 1);
    // One accumulator serves all blocks of the tile in turn, so the walk has to finish a block,
    // and call blockDone, before it enters the next.
    TileBlockMean mean;
    const int bs = walk.BlockSize;
    int blockX = -1;
    int blockY = -1;
    // A map in RAM without mip-maps takes the codes straight into its rows;
    // other storage goes through the pixel setter.
    const bool directAM = !am.IsMosaic() && am.GetAllocMode() == MAPALLOC_RAM && !am.GetMipMapsEnabled();
    // Every sampled pixel's land-type colour goes into its block's mean.
    const auto sampled = [&](int x, int y, uint16_t code) {
        // Tested on map coordinates. A block of 64 has a step of 32 and so contributes four
        // pixels; a block of 1 contributes its only pixel.
        if (x % sample != 0 || y % sample != 0)
            return true;
        uint32_t packed = 0;
        if (!calc_AM_GetPixelColour(*tile.Group, code, &packed))
            return false;
        mean.Add(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
        return true;
    };
    const auto blockDone = [&](int, int) { return mean.Take(); };

    if (r >= 2)
    {
        uint16_t* amRow = nullptr;
        // No row has the number -1, so the first pixel always fetches its row pointer; after that
        // it is fetched again only when y changes.
        int amRowY = -1;
        const auto pixel = [&](int x, int y) {
            if (!bound)
                bound = source.Bind(*tile.Group, pDM, pHF, pWM, pWS, pMask, "calc_AM_GenPixelEx error:\r\n - ");
            uint16_t code = 0;
            if (!*bound || !source.GenPixelEx(x, y, r, 1, &code, true))
                return ReportFailureHeaded(kTile2, "couldn't calculate high-res attributes-map pixel");
            if (directAM && y != amRowY)
            {
                amRow = reinterpret_cast<uint16_t*>(am.GetLinePtr(y));
                amRowY = y;
            }
            // The raw write has no bounds check of its own, so a column outside the map, or a row
            // without a pointer, goes to the setter instead, whose failure stops the tile.
            if (amRow && x >= 0 && x < walk.Width)
                amRow[x] = code;
            else if (!am.SetPixel(x, y, &code))
                return ReportFailureHeaded(kTile2, FormatStr("cannot set AMpxl x%dy%d", x, y));
            return sampled(x, y, code);
        };
        return calc_WalkTile(tile, walk, pixel, blockDone);
    }

    // At height-field resolution a row of a block is chosen at once, the
    // land types' noise taken from bands of the block.
    std::vector<uint16_t> codes;
    const auto row = [&](int y, int x1, int x2) {
        if (!bound)
            bound = source.Bind(*tile.Group, pDM, pHF, pWM, pWS, nullptr, "calc_AM_GenPixel error:\r\n - ");
        if (!*bound)
            return ReportFailureHeaded(kTile2, "couldn't calculate attributes-map pixel");
        // The noise window is moved only on entering another block, not for each row. This counts
        // on x1 to x2 lying within one block.
        if (x1 / bs != blockX || y / bs != blockY)
        {
            blockX = x1 / bs;
            blockY = y / bs;
            // The window is the block cut to the tile and the map. With blocks of 3 and a tile
            // starting at x 256, block 85 would begin at 255, so the window starts at 256.
            source.SetNoiseWindow(std::max(blockX * bs, tile.Area.x1),
                                  std::min({blockX * bs + bs - 1, tile.Area.x2, walk.Width - 1}),
                                  std::max(blockY * bs, tile.Area.y1),
                                  std::min({blockY * bs + bs - 1, tile.Area.y2, walk.Height - 1}));
        }
        // Codes go straight into the map's row when it allows that, otherwise into a scratch row
        // that is reused between calls and copied out below. Either way out[0] belongs to x1.
        uint16_t* out = nullptr;
        if (directAM && x1 >= 0 && x2 < walk.Width)
            if (auto* line = reinterpret_cast<uint16_t*>(am.GetLinePtr(y)))
                out = line + x1;
        const bool viaSetter = !out;
        if (viaSetter)
        {
            codes.resize(static_cast<size_t>(x2 - x1 + 1));
            out = codes.data();
        }
        if (!source.GenRow(y, x1, x2, out))
            return ReportFailureHeaded(kTile2, "couldn't calculate attributes-map pixel");
        // Both storage ways pass through this loop, since the progress colours need each code even
        // when it is already in the map.
        for (int x = x1; x <= x2; ++x)
        {
            const uint16_t code = out[x - x1];
            if (viaSetter && !am.SetPixel(x, y, &code))
                return ReportFailureHeaded(kTile2, FormatStr("cannot set AMpxl x%dy%d", x, y));
            if (!sampled(x, y, code))
                return false;
        }
        return true;
    };
    return calc_WalkTileRows(tile, walk, row, blockDone);
}

// Refusals up to the freeing of the old map leave the project as it was. After that the previous
// attributes map is gone, and a failed run ends without one.
bool calc_AM_GenMap(CMapGroup& group)
{
    WriteLogStr("Calculating attributes map");
    const uint64_t startMs = platform::GetTickCount64();
    PassMaps maps;
    if (!GetMap("DM", &maps.pDM))
        return Fail("cannot get design map handle");
    if (!GetMap("HF", &maps.pHF) || !maps.pHF)
        return Fail("cannot get heightfield handle");
    if (!maps.pHF->IsInitialised())
        return Fail("heightfield is not initialised");
    if (!GetMap("AM", &maps.pAM) || !maps.pAM)
        return Fail("cannot get attributes map handle");
    if (!GetMap("WM", &maps.pWM))
        return Fail("cannot get water map handle");
    if (!GetMap("WS", &maps.pWS))
        return Fail("cannot get salinity map handle");
    // A design map that exists but holds no data counts as absent; the water and salinity maps get
    // the same treatment further down.
    if (maps.pDM && !maps.pDM->IsInitialised())
        maps.pDM = nullptr;
    // A box from the calculation thread goes through the notification
    // interface, which hands it to the user-interface thread.
    if (calc_NotifyIfInvalid(
            *maps.pHF, "Heightfield data has been invalidated\r\nPlease re-calculate map before proceeding"))
        return false;
    if (maps.pAM->IsInitialised())
        maps.pAM->FreeMap(true);
    // The map was freed just above, so its size and storage are set up afresh here; nx and ny may
    // be read only after this.
    if (!group.AutoInitAM() || !maps.pAM->IsInitialised())
        return Fail("cannot initialise map");

    CMapBusyHold busy;
    if (!TakeBusy(busy, maps.pDM, "Checking DM", "Design map is busy") ||
        !TakeBusy(busy, maps.pHF, "Checking HF", "Heightfield is busy") ||
        !TakeBusy(busy, maps.pAM, "Checking AM", "Attributes map is busy"))
        return false;
    if (maps.pWM && !maps.pWM->IsInitialised())
        maps.pWM = nullptr;
    if (!TakeBusy(busy, maps.pWM, "Checking WM", "Water map is busy"))
        return false;
    if (maps.pWS && !maps.pWS->IsInitialised())
        maps.pWS = nullptr;
    if (!TakeBusy(busy, maps.pWS, "Checking WS", "Salinity map is busy"))
        return false;

    // Workers only read the land types: reversed altitude pairs are put in
    // order here, once, before any of them starts.
    calc_AM_OrderAltitudeLimits(group);

    const int nx = maps.pAM->GetWidth();
    const int ny = maps.pAM->GetHeight();
    WriteLogStr("Calculating block size");
    // A mosaic is worked in its own tile size; the 0 passed for a map in RAM selects the default.
    const AMTilePlan plan = calc_AM_PlanTiles(nx, ny, maps.pAM->IsMosaic() ? maps.pAM->GetMosaicTileSize() : 0);
    WriteLogStr("Creating progress display");
    // One cell per block of the full-size map. The survey pass draws into the same grid.
    CMapWrap* pGrid = group.Calc().ProgMapInit2(plan.GridX, plan.GridY, MAPTYPE_RGB, false);
    if (!pGrid)
        return Fail("cannot create progress map");

    int32_t amInHF = 1;
    // A project without this setting is calculated at height-field resolution, with no survey
    // pass.
    if (!group.Settings().Get("AM.AM_in_HF", VarID_int, &amInHF))
        amInHF = 1;
    bool ok = true;
    CMapWrap survey;
    std::string surveyFolder;
    if (amInHF > 1)
    {
        WriteLogStr("Creating survey AM");
        group.Calc().StartProgressGrid("Surveying land types", 0, true, false);
        group.Calc().AddStage("Generate AM survey");
        if (!InitSurvey(survey, *maps.pHF, surveyFolder))
        {
            group.Calc().HideProgress();
            return Fail("cannot create TempAM map");
        }
        // The survey reads the same sources but writes to the temporary map. It has no mask, as it
        // is what produces one.
        PassMaps surveyMaps = maps;
        surveyMaps.pAM = &survey;
        surveyMaps.pMask = nullptr;
        const int surveyBS = calc_AM_SurveyBlockSize(plan.BlockSize, amInHF);
        const int ts = survey.IsMosaic() ? survey.GetMosaicTileSize() : kSurveyTileSize;
        const std::vector<TileArea> areas =
            calc_TileAreas(survey.GetWidth(), survey.GetHeight(), ts, ts, true);
        // The count reaches the number of survey blocks the tiles visit.
        const CTileRun run(group, BlocksVisited(areas, surveyBS), kThrottleInterval);
        // RunPass stands left of the && so that it is called whatever ok holds.
        ok = RunPass(surveyMaps, areas, 1, surveyBS, run, pGrid) && ok;
        group.Calc().AdvanceStage();
        group.Calc().ResetProgressWindow();
        // Halves the colours of the survey picture, 200 becoming 100, so the cells that the main
        // pass fills in afterwards stand out against a darker preview.
        for (int y = 0; y < pGrid->GetHeight(); ++y)
            for (int x = 0; x < pGrid->GetWidth(); ++x)
            {
                colour c{};
                if (pGrid->GetPixel(x, y, &c))
                {
                    c = colour{static_cast<uint8_t>(c.r >> 1), static_cast<uint8_t>(c.g >> 1),
                               static_cast<uint8_t>(c.b >> 1)};
                    pGrid->SetPixel(x, y, &c);
                }
            }
        WriteLogStr("Completed survey AM");
    }

    // With a survey the progress window is already open, and only its title and stage change.
    if (amInHF <= 1)
        group.Calc().StartProgressGrid("Calculating land types", 0, true, false);
    group.Calc().SetTitle("Calculating land types");
    group.Calc().AddStage("Generate attributes map");
    // Without a survey this map is not initialised. That does no harm: the tile skips its lock
    // and, at ratio 1, hands no mask to the pixel source.
    maps.pMask = &survey;
    {
        const CTileRun run(group, static_cast<uint64_t>(plan.GridX) * static_cast<uint64_t>(plan.GridY),
                           kThrottleInterval);
        ok = RunPass(maps, calc_TileAreas(nx, ny, plan.TileSize, plan.TileSize), std::max(amInHF, 1),
                     plan.BlockSize, run, pGrid) &&
             ok;
    }

    busy.ReleaseAll();
    group.Calc().HideProgress();
    group.Calc().AdvanceStage();
    // The map is released before its folder is deleted, as its tile files lie there. The
    // error_code form keeps a file that can't be removed from throwing and spoiling a finished
    // calculation.
    const auto dropSurvey = [&] {
        survey.FreeMap(true);
        if (!surveyFolder.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(surveyFolder, ec);
        }
    };
    if (!ok)
    {
        // A failed run may have filled only some tiles, so the map is thrown away instead of being
        // left half done.
        maps.pAM->FreeMap(true);
        dropSurvey();
        return false;
    }
    MarkDependantsStale(group);
    // The flags are set last, when all tiles are in: the map is ready and valid, but differs from
    // what was saved.
    maps.pAM->SetMapFlag(MAPFLAG_READY, true);
    maps.pAM->SetMapFlag(MAPFLAG_INVALID, false);
    maps.pAM->SetMapFlag(MAPFLAG_MODIFIED, true);
    // Milliseconds to seconds, so 12500 is stored as 12.5. The time includes the survey pass.
    const float seconds = static_cast<float>(platform::GetTickCount64() - startMs) / 1000.0f;
    group.Settings().Set("CalcTimers.AM.GenMap", VarID_float, &seconds);
    dropSurvey();
    return true;
}

// --- Registered names ----------------------------------------------------------------

bool qelfunc_calc_AM_GenMap(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.AM.GenMap", pRval, pArgs, [](CalcArgs& a) {
        CMapGroup* g = a.Project("calc_AM_GenMap error", "cannot get group handle");
        return g && calc_AM_GenMap(*g);
    });
}

bool qelfunc_calc_AM_GenTile(CVar* pRval, CVar* pArgs)
{
    // The && chain starts the tile only after both parameters were read, so the initial values of
    // 1 never stand in for a missing one.
    return calc_TileFunction(kTileDesc, pRval, pArgs, [](const TileInfo& tile) {
        int32_t amInHF = 1;
        int32_t blockSize = 1;
        return tile.Param(kTileDesc, "AM_in_HF", VarID_int, &amInHF) &&
               tile.Param(kTileDesc, "BlockSize", VarID_int, &blockSize) &&
               calc_AM_GenTile2(tile, amInHF, blockSize);
    });
}

namespace
{
// Ties the names used by scripts and by the thread manager to their functions. Dropping the
// calc.AM.GenTile row would make each pass fail at its function lookup.
const HostFnRow kRows[] = {
    CalcRow("calc.AM.GenPixel2", qelfunc_calc_AM_GenPixel2, "qelfunc_calc_AM_GetPixel2"),
    CalcRow("calc.AM.GenMap", qelfunc_calc_AM_GenMap, "qelfunc_calc_AM_GenMap", CalcForm::NoArgs),
    CalcRow("calc.AM.GenTile", qelfunc_calc_AM_GenTile, "qelfunc_calc_AM_GenTile"),
};
} // namespace

std::span<const HostFnRow> Calc_AttributesRows()
{
    return kRows;
}
