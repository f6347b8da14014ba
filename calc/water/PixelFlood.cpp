/*
 * Commits flood claims pixel by pixel, and fills the pits that the design map's lakes layer asks
 * for. calc_WM_FloodLakes2 marks pits on a small height field, then walks the design map and hands
 * the marked blocks to LakePass, where Pit picks a start pixel and SearchLevel tries levels from
 * it. These trials write real water, so LakePass keeps the ids of the bodies made and an
 * unsuccessful pass removes them at the end. The test map must be cleared before the first flood,
 * and the flood-tile map after each level trial.
 */
#include "calc/water/PixelFlood.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/MapAreas.h"
#include "calc/water/FloodEngine.h"
#include "calc/water/WaterPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapBusyHold.h"
#include "maps/MipMaps.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "vars/VarTypes.h"

int calc_WM_TestPixelFlood(CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pTestWM, int x, int y, uint8_t type, float level,
                           bool testOnly, uint16_t waterBodyId, bool stopAtDry)
{
    auto fail = [](const char* text) {
        ReportError(text);
        return kFloodPixelFailed;
    };
    if (!pHF)
        return fail("calc_WM_TestPixelFlood error:\r\n - invalid pHF argument");
    if (!pWM)
        return fail("calc_WM_TestPixelFlood error:\r\n - invalid pWM argument");
    if (!pTestWM)
        return fail("calc_WM_TestPixelFlood error:\r\n - invalid pTestWM argument");
    // Wrapping comes first because the fast read below takes in-map coordinates. A position
    // outside is an ordinary refusal, not an error, so a flood can run up to the map's edge.
    if (!pHF->WrapCoords(x, y))
        return 0;
    float h = 0.0f;
    WMPixel wm;
    AuxWMPixel aux;
    if (!pHF->GetPixelFast(x, y, &h))
        return fail("calc_WM_TestPixelFlood error:\r\ncannot retrieve HF pixel");
    if (!pWM->GetPixel(x, y, &wm))
        return fail("calc_WM_TestPixelFlood error:\r\ncannot retrieve WM pixel");
    if (!pTestWM->GetPixel(x, y, &aux))
        return fail("calc_WM_TestPixelFlood error:\r\ncannot retrieve TestWM pixel");
    bool writeWM = false;
    bool writeAux = false;
    // The decision works on the local copies. For a lake (30) at level 7, ground at 5 gives type
    // 30 still to spread from, while ground at 9 gives shore type 31, already done, or a refusal
    // with stopAtDry.
    const int r = DecidePixelFlood(h, wm, aux, type, level, testOnly, waterBodyId, stopAtDry, writeWM, writeAux);
    // Refusals and the sea conflict leave before either write, so both maps stay as they were.
    if (r <= 0)
        return r;
    // A claim that did not reach both maps would leave the flood inconsistent.
    if (writeWM && !pWM->SetPixel(x, y, &wm))
        return fail("calc_WM_TestPixelFlood error:\r\n - cannot set WM pixel");
    if (writeAux && !pTestWM->SetPixel(x, y, &aux))
        return fail("calc_WM_TestPixelFlood error:\r\n - cannot set TestWM pixel");
    return 1;
}

namespace
{
constexpr const char* kLakes = "calc_WM_FloodLakes2";

// Its result serves as the failing return value; the main loop inverts it to set the pass's Error.
bool Fail(const std::string& reason)
{
    return ReportFailure(kLakes, reason);
}

// Rounds up so that a partial block at the edge gets a cell of its own: 1025 pixels in blocks of 8
// give 1032 / 8 = 129. Needs a non-negative a and a positive b.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Frees a map made for the call only.
struct ScratchMap
{
    ~ScratchMap()
    {
        if (Map.IsMosaic())
            Map.FreeMosaic();
        Map.FreeMap(true);
    }
    CMapWrap Map;
};

// Pits of the small height field: 255 where no 4-neighbour is lower.
bool MakeLakeMask(CMapWrap& small, CMapWrap& mask)
{
    for (int y = 0; y < small.GetHeight(); ++y)
        for (int x = 0; x < small.GetWidth(); ++x)
        {
            float v = 0.0f;
            if (!small.GetPixel(x, y, &v))
                return Fail("cannot get HF mipmap pixel");
            bool pit = true;
            const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : nb)
            {
                float w = 0.0f;
                // The comparison is strict, so level ground counts as a pit throughout. A
                // neighbour that cannot be read does not rule the pit out.
                if (small.GetPixel(n[0], n[1], &w) && w < v)
                    pit = false;
            }
            const uint8_t m = pit ? 255 : 0;
            if (!mask.SetPixel(x, y, &m))
                return Fail(FormatStr("cannot set mask pixel %d,%d (mask %dx%d, subHF %dx%d)", x, y, mask.GetWidth(),
                                      mask.GetHeight(), small.GetWidth(), small.GetHeight()));
        }
    return true;
}

// Clears what one flood marked in a clean flood-tile map: the tiles within
// its bounds, or the whole map where its rows cannot be reached.
void ClearMarks(CMapWrap& tiles, const FloodBox& marked)
{
    // An inverted box means that the flood marked nothing.
    if (marked.x0 > marked.x1 || marked.y0 > marked.y1)
        return;
    const float scale = tiles.GetHorizScale();
    // Rows are written directly only for an unsplit map in RAM with one byte per pixel, since the
    // memset below counts pixels as bytes.
    CSubMap* pSub = tiles.IsMosaic() || tiles.GetAllocMode() != MAPALLOC_RAM || tiles.GetPixelSize() != 1
                        ? nullptr
                        : tiles.GetSubMap();
    // Written as a negated range so that a NaN scale also takes the whole-map path; the upper
    // bound keeps the cast to int in range.
    if (!pSub || !(scale >= 1.0f && scale < 1.0e9f))
    {
        tiles.ZeroMap();
        return;
    }
    // The flood's bounds are in water-map pixels and the scale is the pixels per tile. With T =
    // 32, bounds 40 to 100 clear tiles 1 to 3.
    const int T = static_cast<int>(scale);
    const int tx0 = std::max(0, marked.x0 / T);
    const int tx1 = std::min(tiles.GetWidth() - 1, marked.x1 / T);
    const uint8_t zero = 0;
    for (int ty = std::max(0, marked.y0 / T); ty <= std::min(tiles.GetHeight() - 1, marked.y1 / T); ++ty)
        if (tiles.HasSharedPixels()) // the calculation window draws it meanwhile
            for (int tx = tx0; tx <= tx1; ++tx)
                (void)tiles.SetPixelFast(tx, ty, &zero); // in range; SetPixelFast reports a failed write
        else if (uint8_t* row = pSub->LinePtrFast(ty); row && tx0 <= tx1)
            std::memset(row + tx0, 0, static_cast<size_t>(tx1 - tx0 + 1));
    // The memset bypasses the map's own setters, so the change is flagged and the stored extremes
    // are reset here.
    tiles.SetMapFlag(MAPFLAG_MODIFIED, true);
    tiles.ResetMinMaxAlt();
}

// The state one lake pass shares between its floods. Error and Aborted both end the pass, and the
// caller's loops test them as well.
struct LakePass
{
    CMapGroup& Group;
    CMapWrap& HF;
    CMapWrap& WM;
    CMapWrap& Test;
    CMapWrap& Blocks;
    double AreaScale;
    double DepthScale;
    float Scale;
    std::vector<uint16_t> Created;
    bool Error = false;
    bool Aborted = false;

    // The flood's bounds, within which it marked the flood-tile map.
    FloodBox Marked;

    int Flood(int x, int y, float level, int minPixels, int maxPixels, uint8_t mode, CMapWrap* pBlocks)
    {
        uint16_t id = 0;
        const int r = MapGroup_WM_FloodLake(Group, &HF, &WM, &Test, x, y, level, minPixels, maxPixels, WATER_LAKE, mode, 0,
                                            pBlocks, &id, &Marked);
        // The id is kept before the result is looked at, so a body that was numbered but then
        // failed is still removed with the others.
        if (id != 0)
            Created.push_back(id);
        // Only storage failures stop the pass. Meeting the sea or breaking an area bound is a
        // normal answer to a trial level.
        if (r == kFloodNoMap || r == kFloodPixelFailed)
            Error = true;
        return r;
    }

    // The four 4 x 4 windows of one pit block, each starting at column 0 of
    // the block and two rows further down.
    void Pit(int mx, int my, uint8_t Lk)
    {
        bool found = false;
        // The largest lake in pixels, in proportion to the lakes value. With R = 8, AreaScale is
        // 4096: a value of 51 allows 819 pixels, and even a value of 1 allows 16, so the cap never
        // falls to zero.
        const double area = Lk * AreaScale / 255.0;
        for (int J = 0; J <= 12; J += 4)
        {
            if (Error || Aborted || found)
                return;
            // Read before the window's floods, so an abort already requested ends the pass after
            // this window, and one raised during it is noticed later.
            const bool abortSeen = Group.Calc().IsAborted();
            bool any = false;
            float K = 0.0f;
            int px = 0;
            int py = 0;
            for (int y = 8 * my + J / 2; y <= 8 * my + J / 2 + 3; ++y)
                for (int x = 8 * mx; x <= 8 * mx + 3; ++x)
                {
                    float h = 0.0f;
                    // The mask size is rounded up, so a block on the right or bottom edge can
                    // reach past the height field.
                    if (x >= HF.GetWidth() || y >= HF.GetHeight() || !HF.GetPixel(x, y, &h))
                        continue;
                    if (!any || h < K)
                    {
                        K = h;
                        px = x;
                        py = y;
                        any = true;
                    }
                }
            // A shallow trial, a fifth of the horizontal scale above the lowest pixel, must
            // succeed before the level search is worth its floods.
            if (any && Flood(px, py, K + Scale / 5.0f, 2, static_cast<int>(area), 2, nullptr) > 0)
                SearchLevel(px, py, K, Lk, area, found);
            if (abortSeen)
                Aborted = true;
        }
    }

    // Climbs 1/16, 1/8, 1/4, 1/2 and 1 of Q above the window's lowest pixel
    // while the floods succeed, and bisects after the first failure.
    void SearchLevel(int px, int py, float K, uint8_t Lk, double area, bool& found)
    {
        // The depth range grows with the lakes value from just over 0.1 to 1.0 of DepthScale. At
        // scale 10 DepthScale is 500, so a value of 255 starts 31.25 above the lowest pixel.
        const double Q = (0.1 + 0.9 * Lk / 255.0) * DepthScale;
        double S = 1.0 / 16.0;
        double step = 0.0;
        bool refined = false;
        int failures = 0;
        for (int k = 0; k < 5 && failures <= 2 && !Error; ++k)
        {
            // The area cap loosens with each trial: 0.36, 0.52, 0.68, 0.84 and 1.0 of the area.
            const int maxK = static_cast<int>((0.2 + (k + 1) * 0.8 / 5.0) * area);
            const int r = Flood(px, py, static_cast<float>(K + S * Q), 1, maxK, 1, &Blocks);
            if (r < 1)
            {
                ++failures;
                refined = true;
                // Step is zero only if the very first trial fails; S is then halved. Otherwise it
                // holds the last doubling: success at 1/16 and failure at 1/8 give step 1/32 and S
                // = 3/32, midway between them. A success there moves on to 7/64.
                step = step == 0.0 ? S / 2.0 : step / 2.0;
                S -= step;
            }
            else
            {
                if (refined)
                {
                    step /= 2.0;
                    S += step;
                }
                else
                {
                    step = S;
                    S *= 2.0;
                }
                // Success on the fourth or fifth trial settles the block, and Pit skips its
                // remaining windows.
                if (k > 2)
                    found = true;
            }
            // Needed after failed trials too, or the next one would start among old marks.
            ClearMarks(Blocks, Marked);
        }
    }
};
} // namespace

bool calc_WM_FloodLakes2(CMapGroup& group, CMapWrap* pDM, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pTestWM)
{
    WriteLogStr("Flooding lakes");
    const auto start = std::chrono::steady_clock::now();
    if (!pDM || !pDM->IsInitialisedAs(MAPTYPE_DM))
        return Fail("design map not initialised.");
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return Fail("heightfield not initialised.");
    // The floods use one pair of coordinates for both maps, so their sizes must agree.
    if (!pWM || !pWM->IsInitialisedAs(MAPTYPE_WM) || pWM->GetWidth() != pHF->GetWidth() ||
        pWM->GetHeight() != pHF->GetHeight())
        return Fail("incorrect water map size / type");
    if (!pTestWM || !MapGroup_WM_ClearTests(group))
        return Fail("cannot clear the test map");

    // Height-field pixels per design-map pixel along one side. A width of 4096 over 512 gives 8.
    const int R = pHF->GetWidth() / pDM->GetWidth();
    const float scale = pHF->GetHorizScale();
    const double depthScale = scale * 500.0 / 10.0;
    // The area of 64 design-map pixels, counted in height-field pixels.
    const double areaScale = static_cast<double>(R) * R * 64;
    const int maskW = CeilDiv(pWM->GetWidth(), 8);
    const int maskH = CeilDiv(pWM->GetHeight(), 8);
    // Mask pixels per design-map pixel along one side. R below 8 gives zero, and the mask loops
    // would then visit nothing.
    const int blockSize = R / 8;
    if (blockSize == 0)
        return Fail("Invalid block size");

    ScratchMap mask;
    if (!mask.Map.InitMap(maskW, maskH, MAPTYPE_BYTE, 1.0f, false))
        return Fail("Cannot initialise lake mask map");
    if (!pHF->GetMipMapsEnabled() || pHF->GetMipMaxStep() < 8)
        if (!mxMip_GenMipMaps(pHF, 8, 8, true))
            return Fail("Cannot generate HF mipmaps");
    ScratchMap resampled;
    CMapWrap* pSmall = nullptr;
    // Without a mipmap the small height field is resampled into a scratch map, which must outlive
    // pSmall.
    if (!mxMip_GetMipMap(pHF, 8, &pSmall) || !pSmall)
    {
        WriteLogStr("calc_WM_FloodLakes2 warning:\r\n - MipMap did not exist; generating mini HF from subsample");
        if (!calc_map_Resize(pHF, &resampled.Map, maskW, maskH, 0))
            return Fail("Can neither get nor create HF mipmap");
        pSmall = &resampled.Map;
    }
    if (!MakeLakeMask(*pSmall, mask.Map))
        return Fail("error encountered when generating mask");

    CMapBusyHold busy;
    if (!busy.Take(*pDM))
        return Fail("Design map is busy");
    if (!busy.Take(*pWM))
        return Fail("Water map is busy");
    if (!busy.Take(*pHF))
        return Fail("Heightfield is busy");
    if (!busy.Take(*pTestWM))
        return Fail("AuxWM is busy");
    // One tile per design-map pixel. The scale set here is what ClearMarks divides by.
    CMapWrap* pBlocks = group.Calc().ProgMapInit2(pDM->GetWidth(), pDM->GetHeight(), MAPTYPE_BYTE, pWM->GetWrapFlag());
    if (!pBlocks || !pBlocks->SetHorizScale(static_cast<float>(R)))
        return Fail("Cannot initialise byte map");
    group.Calc().StartProgressGrid("Flooding lakes", 1, true, true);
    group.Calc().AddStage("Flood lakes");

    LakePass pass{group, *pHF, *pWM, *pTestWM, *pBlocks, areaScale, depthScale, scale, {}, false, false, {}};
    const int dmW = pDM->GetWidth();
    const int dmH = pDM->GetHeight();
    const uint64_t total = static_cast<uint64_t>(dmW) * static_cast<uint64_t>(dmH);
    uint64_t visited = 0;
    // A mosaic water map is walked tile by tile, any other as one single tile.
    const int T = pWM->IsMosaic() && pWM->GetMosaicTileSize() > 0 ? pWM->GetMosaicTileSize()
                                                                 : std::max(pWM->GetWidth(), pWM->GetHeight());
    const int ntx = CeilDiv(pWM->GetWidth(), T);
    const int nty = CeilDiv(pWM->GetHeight(), T);
    for (int ty = 0; ty < nty && !pass.Error && !pass.Aborted; ++ty)
        for (int tx = 0; tx < ntx && !pass.Error && !pass.Aborted; ++tx)
        {
            // Neighbouring tiles share the same rounded border, so no design-map pixel is missed
            // or visited twice. With T = 1000 and R = 32, tile 0 takes 0 to 30 and tile 1 takes 31
            // to 61. The 64-bit product avoids overflow.
            const int w1 = std::min(dmH, static_cast<int>(int64_t{ty} * T / R));
            const int w2 = std::min(dmH, static_cast<int>(int64_t{ty + 1} * T / R));
            const int u1 = std::min(dmW, static_cast<int>(int64_t{tx} * T / R));
            const int u2 = std::min(dmW, static_cast<int>(int64_t{tx + 1} * T / R));
            for (int w = w1; w < w2 && !pass.Error && !pass.Aborted; ++w)
                for (int u = u1; u < u2 && !pass.Error && !pass.Aborted; ++u)
                {
                    group.Calc().SetTitle(FormatStr("Flooding lakes on block %d, %d", u + 1, w + 1).c_str());
                    if (!group.Calc().SetProgress(visited++, total))
                    {
                        pass.Aborted = true;
                        break;
                    }
                    DMPixel dm;
                    if (!pDM->GetPixel(u, w, &dm))
                    {
                        pass.Error = !Fail("cannot get design map pixel");
                        break;
                    }
                    if (dm.Lakes == 0)
                        continue;
                    // Aborted is not tested here because Pit returns at once when it is set.
                    for (int my = w * blockSize; my < std::min((w + 1) * blockSize, maskH) && !pass.Error; ++my)
                        for (int mx = u * blockSize; mx < std::min((u + 1) * blockSize, maskW) && !pass.Error; ++mx)
                        {
                            uint8_t m = 0;
                            if (!mask.Map.GetPixel(mx, my, &m))
                            {
                                pass.Error = !Fail("Cannot get mask pixel");
                                break;
                            }
                            if (m != 0)
                                pass.Pit(mx, my, dm.Lakes);
                        }
                }
        }

    group.Calc().AdvanceStage();
    // The test map is released before it is freed below. The water map stays held until any
    // rollback is over.
    busy.Release(*pDM);
    busy.Release(*pHF);
    busy.Release(*pTestWM);
    if (pTestWM->IsMosaic())
        pTestWM->FreeMosaic();
    pTestWM->FreeMap(true);
    // The last check catches an abort raised after the loops last looked.
    if (pass.Error || pass.Aborted || group.Calc().IsAborted())
    {
        // Seas and the water of earlier passes stay; this pass's lakes go.
        WM_RemoveBodies(group, *pWM, pass.Created);
        busy.Release(*pWM);
        pWM->SetMapFlag(MAPFLAG_INVALID, true);
        return false;
    }
    busy.Release(*pWM);
    // The lakes changed the water that WS goes with, so WS is marked out of date; its absence is
    // no failure.
    CMapWrap* pWS = nullptr;
    if (GetMap("WS", &pWS) && pWS)
        pWS->SetMapFlag(MAPFLAG_INVALID, true);
    pWM->SetMapFlag(MAPFLAG_READY, true);
    pWM->SetMapFlag(MAPFLAG_INVALID, false);
    pWM->SetMapFlag(MAPFLAG_MODIFIED, true);
    const float seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    group.Settings().Set("CalcTimers.WM.FloodLakes", VarID_float, &seconds);
    return true;
}
