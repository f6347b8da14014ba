/*
 * Runs a project's water operations: flooding seas and lakes from the design map, flooding a plane
 * at one level, flooding a single body by hand, and deleting a body. The sea, plane and manual
 * floods make the water map fit the height field, renew the test map, take the busy flags, let the
 * flood engine spread the water and then update map flags and operation records. The manual flood
 * has two steps: a request is stored in the project settings, then the calculation reads it,
 * floods the test map and commits the result. Deletion needs neither height field nor test map.
 */
#include "calc/water/FloodOps.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/water/FloodEngine.h"
#include "calc/water/FloodOutcome.h"
#include "calc/water/PixelFlood.h"
#include "calc/water/WaterMapState.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "project/CCalcThread.h"
#include "project/CMapGroup.h"
#include "project/ProjectShell.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/CWaterBody.h"
#include "vars/VarTypes.h"

namespace
{
constexpr const char* kSea = "CMapGroup::WM_FloodSea";
constexpr const char* kPlane = "CMapGroup::WM_FloodPlane";
constexpr const char* kLakes = "CMapGroup::WM_FloodLakes";
// Heads the reports of the step that stores a manual request, while kManual heads those of the
// step that calculates it. The report on a refused starting pixel also uses this one.
constexpr const char* kRequest = "CMapGroup::WM_FloodManual";
constexpr const char* kManual = "CMapGroup::WM_ManualFloodCalc";
constexpr const char* kDelete = "CMapGroup::WM_DeleteWaterBody";
constexpr const char* kInvalidHF = "Heightfield data has been invalidated\r\nPlease re-calculate map before proceeding";
// Edge in pixels of a flood tile in the plane and manual floods. PlaneTiles sets it as the tile
// map's scale, and CommitManual and FlagFloodedSquares turn tile indices back into pixels with it,
// so these must stay in step.
constexpr int kTileEdge = 64;
// Value of the design map's Special field that makes a design pixel a seed of the sea flood.
constexpr uint8_t kSeaSeed = 1;

// Rounds the quotient up so that a partial tile at the right or bottom edge still counts: 1000
// pixels in tiles of 64 give 1063 / 64 = 16, not 15. It needs a >= 0 and b > 0; the 64-bit
// arguments keep the sum from overflowing.
int CeilDiv(int64_t a, int64_t b)
{
    return static_cast<int>((a + b - 1) / b);
}

// Fetches the maps in the listed order and stops at the first that is missing, leaving the later
// pointers as the caller set them. A map that is found may still be uninitialised, so callers
// check that themselves.
bool GetMaps(std::initializer_list<std::pair<const char*, CMapWrap**>> maps)
{
    for (const auto& [name, pp] : maps)
        if (!GetMap(name, pp) || !*pp)
            return false;
    return true;
}

// The older reports of these operations have no colon after "error".
bool ErrorNoColon(const char* caller, const char* reason)
{
    return ReportFailureHeaded(std::string(caller) + " error", reason);
}

// Takes a map's busy flag for the operation, or reports it busy.
bool TakeBusy(CMapBusyHold& busy, CMapWrap& map, const char* caller, const char* what)
{
    // The report runs only when the flag could not be taken, and its result is then the
    // function's. Callers chain these calls with ||, so the first busy map ends the chain and
    // gives the only report.
    return busy.Take(map) || ReportFailure(caller, what);
}

// The water map must fit the heightfield; a new one undoes the floods. False
// after the notification of an invalid heightfield, or after initFailed()
// has reported a water map that cannot be made.
template <typename Report>
bool PrepareWaterMap(CMapGroup& group, CMapWrap& hf, CMapWrap& wm, const char* invalidText,
                     Report&& initFailed)
{
    // The height field is checked before the water map is touched, so a refusal here leaves the
    // water map as it was.
    if (hf.GetMapFlag(MAPFLAG_INVALID))
    {
        ShowNotification(invalidText, platform::MB_ICONWARNING);
        return false;
    }
    // An invalid water map is freed even when its size fits, so that the test below does not
    // accept its old content.
    if (wm.GetMapFlag(MAPFLAG_INVALID))
        WM_FreeWhole(wm);
    if (wm.IsInitialised() && wm.GetWidth() == hf.GetWidth() && wm.GetHeight() == hf.GetHeight())
        return true;
    WM_FreeWhole(wm);
    if (!group.AutoInitWM())
        return initFailed();
    // The fresh map holds no water, so the record of the sea flood and those of the operations
    // after it no longer describe it.
    group.Settings().DelOpFlag("FloodSea");
    group.Settings().DelOpsFollowing("FloodSea");
    return true;
}

// The maps a flood from the design map works on: design map, heightfield,
// water map and auxiliary water map.
using FloodMaps = std::array<CMapWrap*, 4>;

// The order of the four maps is relied on by the callers, which unpack the array as design map,
// height field, water map and test map.
bool GetFloodMaps(FloodMaps& maps)
{
    return GetMaps({{"DM", &maps[0]}, {"HF", &maps[1]}, {"WM", &maps[2]}, {"AuxWM", &maps[3]}});
}

// The heightfield check and the water map's preparation such a flood starts
// with, reported under the operation's name.
bool PrepareFlood(CMapGroup& group, CMapWrap& hf, CMapWrap& wm, const char* op)
{
    if (!hf.IsInitialised())
        return ReportFailure(op, "heightfield not initialised.");
    return PrepareWaterMap(group, hf, wm, kInvalidHF, [op] { return ErrorNoColon(op, "cannot initialise water map"); });
}

// The flood-tile map of the plane and manual floods: one pixel per 64 x 64.
CMapWrap* PlaneTiles(CMapGroup& group, CMapWrap& hf, CMapWrap& wm)
{
    // A height field of 1000 x 700 gets 16 x 11 tiles. The map is obtained from the calculation
    // object, and the engine learns the tile edge from its horizontal scale, so a map whose scale
    // cannot be set is of no use and counts as a failure.
    CMapWrap* pTiles = group.Calc().ProgMapInit2(CeilDiv(hf.GetWidth(), kTileEdge), CeilDiv(hf.GetHeight(), kTileEdge),
                                          MAPTYPE_BYTE, wm.GetWrapFlag());
    if (pTiles && !pTiles->SetHorizScale(static_cast<float>(kTileEdge)))
        return nullptr;
    return pTiles;
}

// The steady clock does not jump when the system time is changed, so the span cannot come out
// negative.
float Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

// The result codes of the tiled flood that end an operation.
bool ReportFloodResult(const char* caller, int n)
{
    // Only the storage and map codes get a message. A cancelled flood passes through silently, and
    // callers set their own failure flag instead of relying on the result.
    if (n == kFloodPixelFailed)
        return ErrorNoColon(caller, "calculation aborted due to subroutine error (code = ACCESS)");
    if (n == kFloodNoMap)
        return ErrorNoColon(caller, "calculation aborted due to subroutine error (code = INIT)");
    return false;
}
} // namespace

// Visits the design map's pixels and starts a flood at level 0 from the centre of each sea seed
// that is still dry. Every flood gets its own water-body record, and the ids are kept in a list so
// that a failed or cancelled pass can take them out again.
bool MapGroup_WM_FloodSea(CMapGroup& group)
{
    WriteLogStr("Flooding seas");
    const auto start = std::chrono::steady_clock::now();
    FloodMaps maps{};
    if (!GetFloodMaps(maps))
        return false;
    auto [pDM, pHF, pWM, pAux] = maps;
    if (!pDM->IsInitialised())
        return ReportFailure(kSea, "design-map not initialised.");
    if (!PrepareFlood(group, *pHF, *pWM, kSea))
        return false;
    if (!MapGroup_WM_ClearTests(group))
        return ErrorNoColon(kSea, "call to WM_ClearTests failed");

    const int dmW = pDM->GetWidth();
    const int dmH = pDM->GetHeight();
    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    // Height-field pixels per design pixel, rounded down: 4096 over 512 gives 8. It also becomes
    // the flood-tile edge, so one flood tile covers one design pixel. The same ratio is used for
    // the rows.
    const int r = W / dmW;
    if (r < 1)
        return ReportFailure(kSea, "design map is larger than the heightfield");

    // A failed pass leaves the water map as it found it.
    CMapWrap before;
    // A mosaic water map is not copied; a failed pass then removes its bodies pixel by pixel
    // instead. The copy has to be made before the first seed is written.
    const bool kept = !pWM->IsMosaic() && before.CopyMap(pWM);

    CMapBusyHold busy;
    if (!TakeBusy(busy, *pDM, kSea, "Design map is busy") || !TakeBusy(busy, *pWM, kSea, "Water map is busy") ||
        !TakeBusy(busy, *pHF, kSea, "Heightfield is busy") || !TakeBusy(busy, *pAux, kSea, "AuxWM is busy"))
        return false;
    CMapWrap* pTiles = group.Calc().ProgMapInit2(dmW, dmH, MAPTYPE_BYTE, pWM->GetWrapFlag());
    if (!pTiles || !pTiles->SetHorizScale(static_cast<float>(r)))
        return ReportFailure(kSea, "Cannot initialise byte map");
    group.Calc().StartProgressGrid("Flooding sea", 1, true, true);
    group.Calc().AddStage("Flood sea");

    // Seeds are taken block by block, a block being one mosaic tile of the water map, so that
    // seeds lying in the same tile follow each other. Without a mosaic, the whole map is one
    // block.
    const int B = pWM->IsMosaic() && pWM->GetMosaicTileSize() > 0 ? pWM->GetMosaicTileSize() : std::max(W, H);
    const int nbx = CeilDiv(W, B);
    const int nby = CeilDiv(H, B);
    const uint64_t total = static_cast<uint64_t>(dmW) * static_cast<uint64_t>(dmH);
    uint64_t visited = 0;
    std::vector<uint16_t> created;
    bool failed = false;
    bool done = false;
    for (int by = 0; by < nby && !done; ++by)
        for (int bx = 0; bx < nbx && !done; ++bx)
        {
            // Turns the block's pixel range into a range of design pixels. With B = 256 and r = 8,
            // block 1 covers columns 32 to 63. The end of a block is computed as the start of the
            // next, so no column is skipped or taken twice even when r does not divide B. The
            // 64-bit product avoids overflow.
            const int c0 = std::min(dmW, static_cast<int>(int64_t{bx} * B / r));
            const int c1 = std::min(dmW, static_cast<int>((int64_t{bx} * B + B) / r));
            const int r0 = std::min(dmH, static_cast<int>(int64_t{by} * B / r));
            const int r1 = std::min(dmH, static_cast<int>((int64_t{by} * B + B) / r));
            for (int row = r0; row < r1 && !done; ++row)
                for (int col = c0; col < c1 && !done; ++col)
                {
                    // A false result ends the pass as failed without a message. Both flags are set
                    // because done leaves all four loops, while failed selects the undo
                    // afterwards.
                    if (!group.Calc().SetProgress(visited++, total))
                    {
                        failed = done = true;
                        break;
                    }
                    DMPixel dm;
                    if (!pDM->GetPixel(col, row, &dm))
                    {
                        failed = done = !ErrorNoColon(kSea, "cannot get pixel");
                        break;
                    }
                    if (dm.Special != kSeaSeed)
                        continue;
                    if (group.Calc().IsAborted())
                    {
                        failed = done = true;
                        break;
                    }
                    // Takes the centre of the design pixel: column 3 at r = 8 gives 3.5 * 8 = 28.
                    // The minimum keeps the seed inside the height field.
                    const int sx = std::min(W - 1, static_cast<int>((col + 0.5) * r));
                    const int sy = std::min(H - 1, static_cast<int>((row + 0.5) * r));
                    float h = 0.0f;
                    WMPixel wm;
                    AuxWMPixel aux;
                    // Only the success of these reads matters here, as it gives a storage failure
                    // its own message. The water pixel is read again once the flood test has run.
                    if (!pHF->GetPixel(sx, sy, &h) || !pWM->GetPixel(sx, sy, &wm) || !pAux->GetPixel(sx, sy, &aux))
                    {
                        failed = done = !ErrorNoColon(kSea, "cannot get pixel");
                        break;
                    }
                    const int test = calc_WM_TestPixelFlood(pHF, pWM, pAux, sx, sy, WATER_SEA, 0.0f, false, 0, true);
                    // This must come before the check for test <= 0, because the failure code is
                    // negative too and would otherwise pass for a seed with nothing to flood.
                    if (test == kFloodPixelFailed)
                    {
                        failed = done = true;
                        break;
                    }
                    // Under water already, or above the sea: nothing to flood.
                    if (test <= 0)
                        continue;
                    CWaterBody* pWB = nullptr;
                    uint16_t id = 0;
                    if (group.WBL_AddWB(&pWB) && pWB)
                    {
                        pWB->Type = WATER_SEA;
                        id = pWB->WaterID;
                        // The id is noted before the pixel is written, so a failed write is undone
                        // along with the rest.
                        created.push_back(id);
                        // Reading the pixel afresh keeps whatever the flood test left in it; only
                        // the body id is changed. The id must be there before the flood starts,
                        // since the flood call below is given just the seed's position and no id,
                        // type or level.
                        bool written = pWM->GetPixel(sx, sy, &wm);
                        wm.WaterBodyID = id;
                        written = written && pWM->SetPixel(sx, sy, &wm);
                        // The flood of this seed still runs; the pass ends after it.
                        if (!written)
                            failed = done = !ErrorNoColon(kSea, "call to SetPixel failed");
                    }
                    const int n = MapGroup_WM_RunFlood_Split(group, pHF, pWM, pAux, sx, sy, pTiles);
                    if (n > 0 && id != 0 && group.WBL_GetWB_by_ID(id, &pWB) && pWB)
                    {
                        // The count is known only now. The seed position matters later: deleting a
                        // body starts there and refuses if that pixel does not carry the body's
                        // id.
                        pWB->nPixels = n;
                        pWB->xCoord = sx;
                        pWB->yCoord = sy;
                        pWB->WaterLevel = 0.0f;
                    }
                    if (n < 0)
                    {
                        ReportFloodResult(kSea, n);
                        failed = done = true;
                    }
                }
        }

    // These steps run after success and failure alike. The test map is needed by neither the undo
    // nor the later operations, so its memory is given back here.
    group.Calc().AdvanceStage();
    busy.ReleaseAll();
    WM_FreeWhole(*pAux);
    if (failed)
    {
        // With a copy, every pixel goes back to its former state and just the records remain to be
        // deleted. Otherwise the new bodies are taken out of the map and it is marked invalid,
        // which makes the next PrepareWaterMap free it and make a new one.
        if (kept && pWM->CopyArea(0, 0, &before, 0, 0, W - 1, H - 1))
        {
            // Newest first: the records just made lie at the end of the list.
            for (auto it = created.rbegin(); it != created.rend(); ++it)
                group.WBL_DelWB_by_ID(*it);
        }
        else
        {
            WM_RemoveBodies(group, *pWM, created);
            pWM->SetMapFlag(MAPFLAG_INVALID, true);
        }
        return false;
    }
    // The later operations were calculated from the previous water, so their records are dropped
    // once the sea flood itself is recorded as done.
    SetMapFlag("WS", MAPFLAG_INVALID, true);
    group.Settings().SetOpFlag("FloodSea", true);
    group.Settings().DelOpsFollowing("FloodSea");
    WM_MarkWritten(*pWM);
    const float seconds = Seconds(start);
    group.Settings().Set("CalcTimers.WM.FloodSeas", VarID_float, &seconds);
    return true;
}

// Scans every pixel of the height field and starts a flood wherever the ground lies below the
// level and no water stands that high yet. Each such flood becomes a water body of its own, so
// separate basins get separate bodies. Any type other than lake is flooded as sea.
bool MapGroup_WM_FloodPlane(CMapGroup& group, int type, float level)
{
    CMapWrap* pHF = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pAux = nullptr;
    if (!GetMaps({{"HF", &pHF}, {"WM", &pWM}, {"AuxWM", &pAux}}) || !pHF->IsInitialised())
        return false;
    WriteLogStr("Flooding water plane");
    if (!PrepareWaterMap(group, *pHF, *pWM,
                         "Heightfield data has been invalidated\nPlease re-calculate map before proceeding",
                         []
                         {
                             ReportError(std::string(kPlane) + " error\n - cannot initialise map");
                             return false;
                         }))
        return false;
    if (!MapGroup_WM_ClearTests(group))
        return ErrorNoColon(kPlane, "call to WM_ClearTests failed");

    CMapBusyHold busy;
    if (!TakeBusy(busy, *pWM, kPlane, "Water map is busy") || !TakeBusy(busy, *pHF, kPlane, "Heightfield is busy") ||
        !TakeBusy(busy, *pAux, kPlane, "AuxWM is busy"))
        return false;
    CMapWrap* pTiles = PlaneTiles(group, *pHF, *pWM);
    if (!pTiles)
        return ReportFailure(kPlane, "Cannot initialise byte map");
    group.Calc().StartProgressGrid("Flooding water plane", 1, true, true);

    const int W = pHF->GetWidth();
    const int H = pHF->GetHeight();
    // The height field's mosaic decides the block size first, because each pixel of the scan reads
    // its height; the water map's mosaic comes second. Without either, the whole map is one block.
    int B = std::max(W, H);
    if (pHF->IsMosaic() && pHF->GetMosaicTileSize() > 0)
        B = pHF->GetMosaicTileSize();
    else if (pWM->IsMosaic() && pWM->GetMosaicTileSize() > 0)
        B = pWM->GetMosaicTileSize();
    const uint8_t water = type == WATER_LAKE ? WATER_LAKE : WATER_SEA;
    const uint64_t total = static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
    uint64_t visited = 0;
    bool failed = false;
    for (int by = 0; by < CeilDiv(H, B) && !failed; ++by)
        for (int bx = 0; bx < CeilDiv(W, B) && !failed; ++bx)
            for (int y = by * B; y < std::min(H, (by + 1) * B) && !failed; ++y)
            {
                // Progress and cancelling are checked once per row of a block, not per pixel,
                // while visited still counts single pixels to match the total.
                if (!group.Calc().SetProgress(visited, total))
                {
                    failed = true;
                    break;
                }
                for (int x = bx * B; x < std::min(W, (bx + 1) * B); ++x)
                {
                    ++visited;
                    float h = 0.0f;
                    WMPixel wm;
                    if (!pHF->GetPixel(x, y, &h) || !pWM->GetPixel(x, y, &wm))
                    {
                        failed = !ReportFailure(kPlane, "CCall to GetPixel failed");
                        break;
                    }
                    // At level 12, dry ground at 11.5 starts a flood, ground at 12.0 does not, and
                    // a pixel with water at 15 is left alone. Floods write straight into the water
                    // map, so pixels reached from an earlier seed are seen here as wet and do not
                    // start another body. Written as a negation, the test also skips a height that
                    // is not a number.
                    if (!(level > h) || (wm.Type != WATER_NONE && wm.Level >= level))
                        continue;
                    const int n = MapGroup_WM_FloodLake(group, pHF, pWM, pAux, x, y, level, 0, 0, water, 0, 200, pTiles);
                    // The flood leaves its tiles marked, and the engine keeps the states of a tile
                    // map it is given. Without clearing, the next seed would start with the marks
                    // of this one.
                    pTiles->ZeroMap();
                    // Only these codes end the scan. A flood that could not start, or lake water
                    // that met the sea, just moves on to the next pixel.
                    if (n == kFloodCancelled || n == kFloodNoMap || n == kFloodPixelFailed)
                    {
                        ReportFloodResult(kPlane, n);
                        failed = true;
                        break;
                    }
                }
            }

    busy.ReleaseAll();
    WM_FreeWhole(*pAux);
    group.Calc().ProgMapFree();
    if (failed)
        return false;
    group.Settings().DelOpsFollowing("FloodLakes");
    WM_MarkWritten(*pWM);
    SetMapFlag("WS", MAPFLAG_INVALID, true);
    return true;
}

// Checks the maps and the water map's fit, then leaves the flooding to the lake pass. The
// operation is recorded as done only when that pass succeeds; the records of operations that
// follow it are dropped at the same point.
bool MapGroup_WM_FloodLakes(CMapGroup& group)
{
    WriteLogStr("Flooding lakes");
    FloodMaps maps{};
    if (!GetFloodMaps(maps))
        return false;
    auto [pDM, pHF, pWM, pAux] = maps;
    if (!pDM->IsInitialised())
    {
        ShowNotification("In the absence of a design map, lake-flooding must be done manually.",
                         platform::MB_ICONINFORMATION);
        return false;
    }
    if (!PrepareFlood(group, *pHF, *pWM, kLakes))
        return false;
    // The lake pass makes the test map afresh itself.
    if (!calc_WM_FloodLakes2(group, pDM, pHF, pWM, pAux))
        return false;
    group.Settings().SetOpFlag("FloodLakes", true);
    group.Settings().DelOpsFollowing("FloodLakes");
    return true;
}

namespace
{
// The manual flood's request, kept in the project settings' "Temp.ManualFlood"
// between the user-interface thread and the calculation thread.
struct ManualRequest
{
    // The request is built with a braced list in this field order, so a field added or moved here
    // must be changed there as well as in Items().
    int32_t i = 0;
    int32_t j = 0;
    float Level = 0.0f;
    // Despite the name, this and MaxArea are pixel counts, not areas: they are compared with the
    // flood's count, and are converted to square kilometres only for messages. A MaxArea of 0 sets
    // no limit on the engine's run.
    int32_t MinArea = 0;
    int32_t MaxArea = 0;
    uint8_t Type = 0;
    uint8_t TestMode = 0;
    // Type given to the test map's pixels when the flood fails, so that the place it reached stays
    // distinguishable until that map is freed.
    uint8_t FailType = 0;
    bool UpdateView = false;

    struct Item
    {
        const char* Name;
        VarID Id;
        void* Value;
    };
    // One table serves both Write and Read, so names and types cannot drift apart between them.
    // The entries point into this object: Write reads through the pointers, Read stores through
    // them, and they are good only while the object lives.
    std::array<Item, 9> Items()
    {
        return {{{"i", VarID_int, &i},
                 {"j", VarID_int, &j},
                 {"WaterLevel", VarID_float, &Level},
                 {"MinArea", VarID_int, &MinArea},
                 {"MaxArea", VarID_int, &MaxArea},
                 {"WaterType", VarID_byte, &Type},
                 {"TestMode", VarID_byte, &TestMode},
                 {"FailTestType", VarID_byte, &FailType},
                 {"UpdateView", VarID_bool, &UpdateView}}};
    }

    bool Write(CVarList& list)
    {
        for (const Item& item : Items())
            if (!list.AddValue(item.Id, item.Name, item.Value))
            {
                ReportError(FormatStr("%s error:\r\nCannot create '%s' in 'ManualFlood' list", kRequest, item.Name));
                return false;
            }
        return true;
    }

    // Fills the fields from the stored list and stops at the first that is missing or cannot be
    // read. The fields before it are already set by then, so after a false result the request must
    // not be used.
    bool Read(CMapGroup& group)
    {
        void* pData = nullptr;
        if (!group.Settings().List().GetItemDataA("Temp.ManualFlood", VarID_varlist, &pData) || !pData)
        {
            ReportError(std::string(kManual) + " error:\r\nCannot retrieve 'ManualFlood'");
            return false;
        }
        const auto& list = *static_cast<const CVarList*>(pData);
        for (const Item& item : Items())
            if (!list.GetItemValueA(item.Name, item.Id, item.Value))
            {
                ReportError(FormatStr("%s error:\r\nCannot retrieve '%s' in 'ManualFlood' list", kManual, item.Name));
                return false;
            }
        return true;
    }
};
} // namespace

// Only stores the request and starts the calculation, so a true result says that it began, not
// that anything was flooded. The flood itself is done by MapGroup_WM_ManualFloodCalc, which finds
// the values in the settings.
bool MapGroup_WM_FloodManual(CMapGroup& group, int i, int j, float level, int minArea, int maxArea, uint8_t type,
                             uint8_t testMode, uint8_t failTestType, bool updateView, std::function<void()> backup)
{
    WriteLogStr("Flooding water body (manual)");
    CVar* pTemp = nullptr;
    if (!group.Settings().List().GetOrCreate(VarID_varlist, "Temp", &pTemp) || !pTemp || !pTemp->GetList())
    {
        ReportError(std::string(kRequest) + " error:\r\nCan neither retrieve nor create 'Temp' list");
        return false;
    }
    CVarList& temp = *pTemp->GetList();
    // The list of an earlier request is removed first, so that the new one starts empty and no old
    // value can be read back with it.
    temp.DeleteItemA("ManualFlood");
    CVar* pRequest = nullptr;
    if (!temp.Create(VarID_varlist, "ManualFlood", &pRequest) || !pRequest || !pRequest->GetList())
    {
        ReportError(std::string(kRequest) + " error:\r\nCannot create 'ManualFlood' list");
        return false;
    }
    ManualRequest request{i, j, level, minArea, maxArea, type, testMode, failTestType, updateView};
    if (!request.Write(*pRequest->GetList()))
        return false;
    std::vector<ReplacedMap> changed;
    // Without a backup function the list of changed maps stays empty, and the calculation is given
    // nothing to restore the water map from.
    if (backup)
    {
        ReplacedMap wm;
        wm.Name = "WM";
        wm.Backup = std::move(backup);
        wm.KeepAside = false; // flooded in place
        changed.push_back(std::move(wm));
    }
    return group.Calc().Begin(CALC_WM_MANUALFLOOD, nullptr, std::move(changed));
}

namespace
{
// Square kilometres of a pixel count at the water map's scale.
double Area(double scale, double pixels)
{
    // At a scale of 10, 50000 pixels give 10 * (10 * 50000) = 5000000, which is 5 square
    // kilometres. The arithmetic is in double, so large counts do not overflow an integer.
    return scale * (scale * pixels) / 1000000.0;
}

// Tells what the manual flood came to: a cancel only in the log (the user
// asked for it, and the calculation logs its end), any other failure in one
// box. True only for a flood that is done.
bool TellOutcome(FloodOutcome outcome, const FloodAreas& areas = {})
{
    if (outcome == FloodOutcome::Done)
        return true;
    const std::string text = FloodOutcomeText(outcome, areas);
    if (outcome == FloodOutcome::Cancelled)
        WriteLogStr(std::string(kManual) + " - " + text);
    else
        ShowNotification(text, outcome == FloodOutcome::StorageFailed ? platform::MB_ICONERROR
                                                                      : platform::MB_ICONWARNING);
    return false;
}

// Asks the view to redraw each tile with a mark other than 0. The bounds are inclusive and cut at
// the map's edge: on a map 1000 wide, tile 15 runs from 960 to 999. A tile that cannot be read is
// skipped, as only the display depends on it.
void FlagFloodedSquares(IProjectView& view, CMapWrap& marks, int W, int H)
{
    for (int ty = 0; ty < marks.GetHeight(); ++ty)
        for (int tx = 0; tx < marks.GetWidth(); ++tx)
        {
            uint8_t state = 0;
            if (marks.GetPixel(tx, ty, &state) && state != 0)
                view.FlagMapRedrawRegion(tx * kTileEdge, ty * kTileEdge, std::min(W, (tx + 1) * kTileEdge) - 1,
                                         std::min(H, (ty + 1) * kTileEdge) - 1, false);
        }
}

// Takes the test flood out of the test map over the tiles it marked, and on
// success writes it into the water map as the new body.
bool CommitManual(CMapWrap& wm, CMapWrap& aux, CMapWrap& marks, uint8_t type, bool failed, uint8_t failType,
                  uint16_t id, float level)
{
    // A shore pixel's type is one above that of its water, so water of type 10 has shore 11. Both
    // belong to the flood and are committed together.
    const auto shore = static_cast<uint8_t>(type + 1);
    const int W = wm.GetWidth();
    const int H = wm.GetHeight();
    MapPixels<WMPixel> wp(wm);
    MapPixels<AuxWMPixel> ap(aux);
    for (int ty = 0; ty < marks.GetHeight(); ++ty)
        for (int tx = 0; tx < marks.GetWidth(); ++tx)
        {
            uint8_t state = 0;
            if (!marks.GetPixel(tx, ty, &state))
                return ErrorNoColon(kManual, "could not get WM pixel");
            // The engine marks every tile the flood enters, so unmarked tiles hold nothing of it
            // and their pixels need not be read.
            if (state == 0)
                continue;
            for (int y = ty * kTileEdge; y < std::min(H, (ty + 1) * kTileEdge); ++y)
                for (int x = tx * kTileEdge; x < std::min(W, (tx + 1) * kTileEdge); ++x)
                {
                    AuxWMPixel a;
                    WMPixel w;
                    if (!ap.Get(x, y, a) || !wp.Get(x, y, w))
                        return ErrorNoColon(kManual, "could not get WM pixel");
                    // Takes only pixels that this flood reached and gave its own water or shore
                    // type. Others in a marked tile, such as dry ground beyond the shore, stay as
                    // they are in both maps.
                    if ((a.State != FLOOD_SPREAD && a.State != FLOOD_DONE) || (a.Type != type && a.Type != shore))
                        continue;
                    // A failed flood changes the test map alone. On success the type moves over to
                    // the water map, shore included, and the test map's pixel is emptied.
                    if (failed)
                        a.Type = failType;
                    else
                    {
                        w.WaterBodyID = id;
                        w.Type = a.Type;
                        w.Level = level;
                        if (!wp.Set(x, y, w))
                            return ErrorNoColon(kManual, "cannot set pixel");
                        a.Type = WATER_NONE;
                    }
                    // State and level are reset in both cases, which leaves the pixel open to a
                    // new flood test.
                    a.State = FLOOD_UNTOUCHED;
                    a.Level = 0.0f;
                    if (!ap.Set(x, y, a))
                        return ErrorNoColon(kManual, "cannot set pixel");
                }
        }
    return true;
}
} // namespace

// Reads the stored request, floods from its seed in the test map, judges the count against the
// requested bounds and only then adds a body and writes the water map. Most ways of failing
// therefore leave the water map untouched, and the calculation is told so.
bool MapGroup_WM_ManualFloodCalc(CMapGroup& group)
{
    CMapWrap* pHF = nullptr;
    CMapWrap* pWM = nullptr;
    CMapWrap* pAux = nullptr;
    if (!GetMaps({{"HF", &pHF}, {"WM", &pWM}, {"AuxWM", &pAux}}))
        return false;
    ManualRequest rq;
    if (!rq.Read(group))
        return false;
    // Until the flood is written nothing but the test map changes, unless
    // the water map has to be made again first; so a flood refused or
    // failed on a water map that fitted leaves no undo record.
    const bool wmFits = pHF->IsInitialised() && pWM->IsInitialised() && !pWM->GetMapFlag(MAPFLAG_INVALID) &&
                        pWM->GetWidth() == pHF->GetWidth() && pWM->GetHeight() == pHF->GetHeight();
    // It always gives false, so that "return unchanged() || Report(...)" first marks the
    // calculation and then still runs the report, whose result is returned. When the water map had
    // to be made again, nothing is marked, since that map did change.
    auto unchanged = [&group, wmFits] {
        if (wmFits)
            group.Calc().MarkUnchanged();
        return false;
    };
    if (!pHF->IsInitialised())
    {
        // Called directly because wmFits is false without a height field, so the helper would not
        // mark anything.
        group.Calc().MarkUnchanged();
        return ReportFailure(kManual, "Heightfield isn't initialised");
    }
    if (pHF->GetMapFlag(MAPFLAG_INVALID))
        group.Calc().MarkUnchanged(); // refused before anything is touched
    if (!PrepareWaterMap(group, *pHF, *pWM, kInvalidHF,
                         [] { return ReportFailure(kManual, "cannot initialise WM map"); }))
        return false;
    if (!MapGroup_WM_ClearTests(group))
        return unchanged() || ErrorNoColon(kManual, "call to WM_ClearTests failed");
    if (rq.Type != WATER_SEA && rq.Type != WATER_SEA2 && rq.Type != WATER_LAKE)
        return unchanged() || ReportFailure(kManual, "Water type is dodgy");
    CMapWrap* pTiles = PlaneTiles(group, *pHF, *pWM);
    if (!pTiles)
        return unchanged() || ReportFailure(kManual, "cannot initialise byte map");
    // Besides checking the starting pixel, this puts the seed with its type and level into the
    // test map. It must come before the flood, whose call carries neither. Only a negative result
    // stops here.
    if (calc_WM_TestPixelFlood(pHF, pWM, pAux, rq.i, rq.j, rq.Type, rq.Level, true, 0, true) < 0)
    {
        ShowNotification(std::string(kRequest) + " report:\r\nFlood test failed at starting pixel",
                         platform::MB_ICONINFORMATION);
        return unchanged();
    }

    CMapBusyHold busy;
    if (!TakeBusy(busy, *pWM, kManual, "Water map is busy") || !TakeBusy(busy, *pHF, kManual, "Heightfield is busy") ||
        !TakeBusy(busy, *pAux, kManual, "AuxWM is busy"))
        return unchanged() || TellOutcome(FloodOutcome::MapBusy);
    group.Calc().StartProgressGrid("Flooding lake", 1, true, true);
    // The box starts as the seed pixel alone, so only the tile holding it is pending at first: a
    // seed at (130, 70) lies in tile (2, 1). The engine widens the box as the water spreads.
    FloodBox box{rq.i, rq.i, rq.j, rq.j};
    // The upper bound is passed as a limit, so a flood that grows beyond it stops early. The count
    // is then above MaxArea but need not be the size of the full basin.
    const int M = MapGroup_WM_RunFlood_Tiled(group, pHF, pWM, pAux, box, pTiles, rq.MaxArea);
    // The copy keeps the marks of the reached tiles for the commit and for the redraw, both of
    // which come after the progress display is hidden.
    CMapWrap marks;
    const bool haveMarks = marks.CopyMap(pTiles);
    group.Calc().HideProgress();

    // A Cancel that came after the engine's last check still cancels: the
    // calculation ends as cancelled, so the flood must not stand.
    const FloodOutcome outcome =
        group.Calc().IsAborted() ? FloodOutcome::Cancelled : FloodOutcomeOf(M, rq.MinArea, rq.MaxArea);
    const bool failed = outcome != FloodOutcome::Done;
    uint16_t id = 0;
    // The record is made only after the flood has been accepted, so a refused one leaves no entry
    // in the list. Its position is the seed, which is where a later deletion looks for the id.
    if (!failed)
    {
        CWaterBody* pWB = nullptr;
        if (!group.WBL_AddWB(&pWB) || !pWB)
            return ReportFailure(kManual, "couldn't create water body");
        pWB->xCoord = rq.i;
        pWB->yCoord = rq.j;
        pWB->Type = rq.Type;
        pWB->WaterLevel = rq.Level;
        pWB->nPixels = M;
        id = pWB->WaterID;
    }

    // This runs for a refused flood too, then with id 0: it clears the test pixels and does not
    // write the water map.
    if (haveMarks && !CommitManual(*pWM, *pAux, marks, rq.Type, failed, rq.FailType, id, rq.Level))
    {
        busy.ReleaseAll();
        return TellOutcome(FloodOutcome::StorageFailed);
    }
    busy.ReleaseAll();
    WM_FreeWhole(*pAux);
    if (failed)
    {
        // Only the test map held the flood: the water map, and the water
        // table made from it, are as they were.
        const double scale = pWM->GetHorizScale();
        return unchanged() || TellOutcome(outcome, {Area(scale, M), Area(scale, rq.MaxArea)});
    }
    WM_MarkWritten(*pWM);
    // The water table was derived from the water before this flood, so its record and those of the
    // operations after it are dropped.
    group.Settings().DelOpFlag("WaterTable");
    group.Settings().DelOpsFollowing("WaterTable");
    SetMapFlag("WS", MAPFLAG_INVALID, true);
    if (rq.UpdateView && !failed)
    {
        if (IProjectView* pView = GetProjectView())
        {
            // Only the squares the flood reached change on a shown water map.
            if (pView->GetDisplayType() == 500 && haveMarks)
                FlagFloodedSquares(*pView, marks, pWM->GetWidth(), pWM->GetHeight());
            else
                pView->ShowMap("WM", false, false);
        }
        else
            ReportError(std::string(kManual) + " warning:\r\n - Cannot get view handle");
    }
    return true;
}

// Takes a body out by following it from its recorded position over blocks of the map. A mask holds
// one pixel per block; a marked block is scanned for the id, and a cleared pixel on its border
// marks the blocks next to it. The work thus stays near the body and does not cover the whole map.
bool MapGroup_WM_DeleteWaterBody(CMapGroup& group, int id)
{
    WriteLogStr("Deleting water body");
    CMapWrap* pWM = nullptr;
    if (!GetMap("WM", &pWM) || !pWM)
        return false;
    if (!pWM->IsInitialised())
        return ReportFailure(kDelete, "Water map not initialised");
    CWaterBody* pWB = nullptr;
    // Ids are 16-bit and 0 means no water, so only 1 to 65535 can name a body.
    if (id <= 0 || id > 65535 || !group.WBL_GetWB_by_ID(id, &pWB) || !pWB)
        return ReportFailure(kDelete, "Invalid water body ID");
    WMPixel px;
    if (!pWM->GetPixel(pWB->xCoord, pWB->yCoord, &px))
        return ReportFailure(kDelete, "Cannot get water map pixel");
    // The search begins at this pixel, so if it carries another id the body could not be followed,
    // and nothing is changed.
    if (px.WaterBodyID != id)
        return ReportFailure(kDelete, "Position in WBL is incorrect");

    const int W = pWM->GetWidth();
    const int H = pWM->GetHeight();
    const int b = pWM->IsMosaic() && pWM->GetMosaicTileSize() > 0 ? pWM->GetMosaicTileSize() : kTileEdge;
    CMapWrap mask;
    if (!mask.InitMap(CeilDiv(W, b), CeilDiv(H, b), MAPTYPE_BYTE, 1.0f, pWM->GetWrapFlag()))
        return ReportFailure(kDelete, "Cannot initialise mask map");
    const uint8_t on = 1;
    const uint8_t off = 0;
    mask.SetPixel(pWB->xCoord / b, pWB->yCoord / b, &on);
    CMapBusyHold busy;
    if (!TakeBusy(busy, *pWM, kDelete, "Water map is busy"))
        return false;

    // The coordinates are taken by value because WrapCoords may change them to the opposite side
    // on a wrapping map. Blocks outside the map are dropped.
    auto mark = [&mask, &on](int bx, int by) {
        if (mask.WrapCoords(bx, by))
            mask.SetPixel(bx, by, &on);
    };
    bool ok = true;
    // Passes repeat until one finds no marked block. Blocks marked to the right or below are met
    // in the same pass, those to the left or above in the next. It comes to an end because a mark
    // is set only when a pixel is cleared, and a cleared pixel no longer carries the id.
    for (bool found = true; found && ok;)
    {
        found = false;
        for (int by = 0; by < mask.GetHeight() && ok; ++by)
            for (int bx = 0; bx < mask.GetWidth() && ok; ++bx)
            {
                uint8_t state = 0;
                if (!mask.GetPixel(bx, by, &state))
                {
                    ok = false;
                    break;
                }
                if (state == 0)
                    continue;
                found = true;
                const int x0 = bx * b;
                const int y0 = by * b;
                const int x1 = std::min(W, x0 + b) - 1;
                const int y1 = std::min(H, y0 + b) - 1;
                for (int y = y0; y <= y1 && ok; ++y)
                    for (int x = x0; x <= x1; ++x)
                    {
                        WMPixel w;
                        if (!pWM->GetPixel(x, y, &w))
                        {
                            ok = false;
                            break;
                        }
                        if (w.WaterBodyID != id)
                            continue;
                        w.WaterBodyID = 0;
                        w.Type = WATER_NONE;
                        w.Level = -1.0e10f;
                        if (!pWM->SetPixel(x, y, &w))
                        {
                            ok = false;
                            break;
                        }
                        // Corners too: the water joins its diagonal pixels.
                        const int sx = x == x0 ? -1 : x == x1 ? 1 : 0;
                        const int sy = y == y0 ? -1 : y == y1 ? 1 : 0;
                        // With b = 64, pixel (64, 127) lies on the left and bottom border of block
                        // (1, 1), so sx = -1 and sy = 1, and blocks (0, 1), (1, 2) and (0, 2) are
                        // marked. A pixel inside the block marks nothing.
                        if (sx != 0)
                            mark(bx + sx, by);
                        if (sy != 0)
                            mark(bx, by + sy);
                        if (sx != 0 && sy != 0)
                            mark(bx + sx, by + sy);
                    }
                // The mark is removed only after the whole block has been scanned. A neighbour
                // handled later may set it again, and the block is then scanned once more.
                mask.SetPixel(bx, by, &off);
            }
    }
    busy.ReleaseAll();
    if (!ok)
    {
        // Part of the body may be cleared already, so the map is marked invalid and the next flood
        // will make it anew. The body's record stays in the list.
        pWM->SetMapFlag(MAPFLAG_INVALID, true);
        return ReportFailure(kDelete, "calculation aborted due to error");
    }
    // The record goes last, when no pixel reached by the search refers to it any more.
    group.WBL_DelWB_by_ID(id);
    pWM->SetMapFlag(MAPFLAG_MODIFIED, true);
    group.Settings().DelOpFlag("WaterTable");
    group.Settings().DelOpsFollowing("WaterTable");
    SetMapFlag("WS", MAPFLAG_INVALID, true);
    return true;
}
