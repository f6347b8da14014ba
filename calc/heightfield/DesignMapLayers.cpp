/*
 * Copies one layer at a time between a design map and a map of its own, and prepares the maps and
 * tiles that passes over the design map work on. A layer copy checks its arguments first, then
 * makes the destination fit the source's size, and only then walks the pixels through one shared
 * loop that takes the per-pixel work as a callback. The pass helpers fill in handles left null
 * from the project's "DM" and "HF" maps and cut the design map along the height field's mosaic
 * tiles. The table at the end offers the two layer copies as host functions.
 */
#include "calc/heightfield/DesignMapLayers.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "calc/CalcWrapper.h"
#include "calc/MapChecks.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/thread/CCalcThread.h"

namespace
{
// The byte of a layer of 1..8 within the pixel.
constexpr int LayerByte(int layerID)
{
    // Layer 1 is byte 2 and layer 8 is byte 9, so no byte layer reaches bytes 0 and 1. The id must
    // already have been held to 1..8, as nothing is checked here.
    return layerID + 1;
}

// The altitude field holds -32768..32767; a value beyond is held at the end
// it passed rather than wrapped.
int16_t AltitudeOf(float value)
{
    // The negated test also catches NaN, for which every ordering comparison is false. NaN is the
    // one value unequal to itself and becomes 0; the rest of this branch, -32768 included, becomes
    // -32768.
    if (!(value > -32768.0f))
        return value != value ? 0 : -32768;
    // Both ends are dealt with before the cast, because converting a float outside the target's
    // range is undefined in C++.
    if (value >= 32767.0f)
        return 32767;
    // 12.9 gives 12 and -12.9 gives -12.
    return static_cast<int16_t>(value); // toward zero
}

// Frees a map of the wrong type or size, saying so.
void FreeIfMismatched(CMapWrap& map, int type, int nx, int ny, const char* caller, const char* what)
{
    if (!map.IsInitialised())
        return;
    // The size is compared only when the type is right, so a map wrong in both respects is
    // reported for its type and freed once.
    if (map.GetMapType() != type)
    {
        ReportWarningFailure(caller, std::string(what) + " initialised as wrong type; freeing");
        map.FreeMap(false);
    }
    else if (map.GetWidth() != nx || map.GetHeight() != ny)
    {
        ReportWarningFailure(caller, std::string(what) + " initialised as wrong size; freeing");
        map.FreeMap(false);
    }
}

// Makes map one of that type and the size of like, after freeing one of
// the wrong type or size.
bool FitMap(CMapWrap& map, int type, const CMapWrap& like, const char* caller, const char* what,
            const char* initFailure)
{
    const int nx = like.GetWidth();
    const int ny = like.GetHeight();
    // A map that already fits is left alone, contents included. That lets one layer be set in an
    // existing design map while its other layers stay.
    FreeIfMismatched(map, type, nx, ny, caller, what);
    // Only a newly made map takes its scale and wrap flag from like; one that was kept retains its
    // own.
    if (!map.IsInitialised() && !map.InitMap(nx, ny, type, like.GetHorizScale(), like.GetWrapFlag()))
        return ReportWarningFailure(caller, initFailure);
    return true;
}

// Calls copy(x, y, px) with each pixel of the design map, row by row, then
// marks the written map ready and modified. False after a report.
template <typename Copy>
bool CopyLayerPixels(CMapWrap& dm, CMapWrap& written, int nx, int ny, const char* caller, Copy&& copy)
{
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            // The whole pixel is fetched even when the design map is the map being written, so
            // that the callback can change one field and put the others back unchanged.
            DMPixel px;
            if (!dm.GetPixel(x, y, &px))
                return ReportWarningFailure(caller, "cannot get DM pixel value");
            // The callback has reported its own failure, so nothing is added here. Pixels written
            // before the failure stay written.
            if (!copy(x, y, px))
                return false;
        }
    // The flags are set only after the last pixel; a copy that stops early does not reach them.
    written.SetMapFlag(MAPFLAG_READY, true);
    written.SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}
} // namespace

bool DM_CheckPassMaps(const char* heading, CMapWrap* pHF, CMapWrap* pDM)
{
    return calc_CheckMap(heading, pHF, MAPTYPE_HF, "heightfield") &&
           calc_CheckMap(heading, pDM, MAPTYPE_DM, "design map");
}

// The two handles are references, so a caller that passes null gets the project's map back in its
// own variable. The result is a byte map of the design map's size, or null after a report under
// heading.
CMapWrap* DM_OpenFeaturePass(CMapGroup& group, CMapWrap*& pHF, CMapWrap*& pDM, const char* heading,
                             const char* noGrid)
{
    const auto fail = [heading](const char* reason) -> CMapWrap*
    {
        ReportFailureHeaded(heading, reason);
        return nullptr;
    };
    // Resetting the handle when the lookup fails makes the null test below cover both a failed
    // lookup and a missing map.
    if (!pDM && !GetMap("DM", &pDM))
        pDM = nullptr;
    if (!pDM)
        return fail("cannot get design map");
    if (!pHF && !GetMap("HF", &pHF))
        pHF = nullptr;
    if (!pHF)
        return fail("cannot get heightfield");
    if (!pDM->IsInitialisedAs(MAPTYPE_DM))
        return fail("design map not initialised");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return fail("heightfield not initialised");
    // With a narrower height field the whole-number ratio of the widths would be 0, for example
    // 512 / 1024, and no block size could be formed from it.
    if (pHF->GetWidth() < pDM->GetWidth())
        return fail("heightfield narrower than design map");
    CMapWrap* pGrid = group.Calc().ProgMapInit2(pDM->GetWidth(), pDM->GetHeight(), MAPTYPE_BYTE, false);
    return pGrid ? pGrid : fail(noGrid);
}

// Unlike DM_OpenFeaturePass, this reports nothing itself and checks neither type nor size. Both
// lookups are tried even if the first fails.
bool DM_PassMaps(CMapWrap*& pHF, CMapWrap*& pDM)
{
    if (!pDM && !GetMap("DM", &pDM))
        pDM = nullptr;
    if (!pHF && !GetMap("HF", &pHF))
        pHF = nullptr;
    return pHF && pDM;
}

// The rectangles are in design-map pixels with U2 and W2 exclusive. R, the height-field pixels per
// design-map pixel, must be at least 1 because the edges are divided by it.
std::vector<DMRect> DM_TilesInOrder(CMapWrap& hf, int dmWidth, int dmHeight, int R, bool reversed)
{
    // Without a usable mosaic the whole height field counts as a single tile.
    const bool mosaic = hf.IsMosaic() && hf.GetMosaicTileSize() > 0;
    // The 64-bit sizes make the edge products below 64-bit too, so they cannot overflow an int on
    // large mosaics.
    const int64_t tileX = mosaic ? hf.GetMosaicTileSize() : hf.GetWidth();
    const int64_t tileY = mosaic ? hf.GetMosaicTileSize() : hf.GetHeight();
    const int tilesX = mosaic ? hf.GetMosaicTilesX() : 1;
    const int tilesY = mosaic ? hf.GetMosaicTilesY() : 1;
    std::vector<DMRect> tiles;
    for (int j = 0; j < tilesY; ++j)
        for (int i = 0; i < tilesX; ++i)
        {
            // Reversal mirrors both indices, giving the exact opposite order: 2 x 2 tiles run
            // (1,1), (0,1), (1,0), (0,0).
            const int tx = reversed ? tilesX - 1 - i : i;
            const int ty = reversed ? tilesY - 1 - j : j;
            // A tile's end and its neighbour's start come from the same expression, so tiles
            // neither overlap nor leave gaps when R does not divide the tile size. Tiles of 100
            // with R = 8 have edges at 0, 12, 25 and 37.
            const DMRect rect{static_cast<int>(std::min<int64_t>(tx * tileX / R, dmWidth)),
                              static_cast<int>(std::min<int64_t>((tx + 1) * tileX / R, dmWidth)),
                              static_cast<int>(std::min<int64_t>(ty * tileY / R, dmHeight)),
                              static_cast<int>(std::min<int64_t>((ty + 1) * tileY / R, dmHeight))};
            // Tiles smaller than R can round to nothing: with size 4 and R = 8 the first spans
            // 0..0 and is dropped, while the second spans 0..1 and is kept.
            if (rect.U1 < rect.U2 && rect.W1 < rect.W2)
                tiles.push_back(rect);
        }
    return tiles;
}

bool calc_DM_SetLayer(CMapWrap* pDM, CMapWrap* pLayer, int layerID)
{
    static const char* const kCaller = "calc_DM_SetLayer";
    if (!pDM)
        return ReportFailure(kCaller, "invalid design map handle");
    if (!pLayer)
        return ReportFailure(kCaller, "invalid layer handle");
    if (!pLayer->IsInitialised())
        return ReportFailure(kCaller, "layer is not initialised");
    // The id and the layer's type are settled before the design map is touched, since fitting it
    // may free it with all its layers.
    if (layerID == DMLAYER_ALTITUDE)
    {
        if (!pLayer->IsMapType(MAPTYPE_HF))
            return ReportFailure(kCaller, "layer is not initialised as heightfield");
    }
    else if (layerID >= 1 && layerID <= 8)
    {
        if (!pLayer->IsMapType(MAPTYPE_BYTE))
            return ReportFailure(kCaller, "layer is not initialised as byte map");
    }
    else
        return ReportFailure(kCaller, "unsupported layer ID");

    if (!FitMap(*pDM, MAPTYPE_DM, *pLayer, kCaller, "design map", "cannot initialise design map"))
        return false;

    const int layerType = pLayer->GetMapType();
    return CopyLayerPixels(*pDM, *pDM, pLayer->GetWidth(), pLayer->GetHeight(), kCaller,
                           [&](int x, int y, DMPixel& px)
                           {
                               if (layerType == MAPTYPE_BYTE)
                               {
                                   uint8_t value = 0;
                                   if (!pLayer->GetPixel(x, y, &value))
                                       return ReportWarningFailure(kCaller, "cannot get byte map pixel");
                                   // The id is known to be 1..8 here, because a byte map passed
                                   // the checks above only with such an id.
                                   reinterpret_cast<uint8_t*>(&px)[LayerByte(layerID)] = value;
                               }
                               else if (layerType == MAPTYPE_HF)
                               {
                                   float value = 0.0f;
                                   if (!pLayer->GetPixel(x, y, &value))
                                       return ReportWarningFailure(kCaller, "cannot get heightfield pixel");
                                   px.Alt = AltitudeOf(value);
                               }
                               else
                                   return ReportWarningFailure(kCaller, "unsupported layer type");
                               return pDM->SetPixel(x, y, &px) ||
                                      ReportWarningFailure(kCaller, "cannot set DM pixel value");
                           });
}

bool calc_DM_GetLayer(CMapWrap* pDM, CMapWrap* pLayer, int layerID)
{
    static const char* const kCaller = "calc_DM_GetLayer";
    if (!pDM)
        return ReportFailure(kCaller, "invalid design map handle");
    if (!pLayer)
        return ReportFailure(kCaller, "invalid layer handle");
    // The source must exist already; only the destination layer is created or replaced on demand.
    if (!pDM->IsInitialisedAs(MAPTYPE_DM))
        return ReportFailure(kCaller, "design map is not initialised");
    if (layerID < 0 || layerID > 8)
        return ReportFailure(kCaller, "unsupported layer ID");

    const int type = layerID == DMLAYER_ALTITUDE ? MAPTYPE_HF : MAPTYPE_BYTE;
    if (!FitMap(*pLayer, type, *pDM, kCaller, "layer", "cannot initialise layer map"))
        return false;

    const int layerType = pLayer->GetMapType();
    return CopyLayerPixels(*pDM, *pLayer, pDM->GetWidth(), pDM->GetHeight(), kCaller,
                           [&](int x, int y, const DMPixel& px)
                           {
                               if (layerType == MAPTYPE_HF)
                               {
                                   // Every 16-bit altitude fits a float exactly, so reading loses
                                   // nothing. A fraction is lost on setting: 12.9 stored comes
                                   // back as 12.
                                   const float value = px.Alt;
                                   return pLayer->SetPixel(x, y, &value) ||
                                          ReportWarningFailure(kCaller, "cannot set heightfield pixel");
                               }
                               if (layerType == MAPTYPE_BYTE)
                               {
                                   const uint8_t value =
                                       reinterpret_cast<const uint8_t*>(&px)[LayerByte(layerID)];
                                   return pLayer->SetPixel(x, y, &value) ||
                                          ReportWarningFailure(kCaller, "cannot set byte map pixel");
                               }
                               return ReportWarningFailure(kCaller, "unsupported layer type");
                           });
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_DM_SetLayer(CVar* pRval, CVar* pArgs)
{
    // The argument indices follow the order of kLayerArgs: design map, layer, layer id.
    return CalcWrap("calc.DM.SetLayer", pRval, pArgs,
                    [](CalcArgs& a) { return calc_DM_SetLayer(a.Map(0), a.Map(1), a.Int(2)); });
}

bool qelfunc_calc_DM_GetLayer(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.DM.GetLayer", pRval, pArgs,
                    [](CalcArgs& a) { return calc_DM_GetLayer(a.Map(0), a.Map(1), a.Int(2)); });
}

// The layer id's read has a reason of its own.
constexpr HostFnArgs kLayerArgs = {HostFnArg{"hDM"}, HostFnArg{"hLayer"},
                                   HostFnArg{nullptr, HostFnHandle::Map, false, "cannot get layer ID"}};

const HostFnRow kRows[] = {
    CalcRow("calc.DM.SetLayer", qelfunc_calc_DM_SetLayer, "qelfunc_calc_DM_SetLayer", CalcForm::Ordinary,
            false, " input", kLayerArgs),
    CalcRow("calc.DM.GetLayer", qelfunc_calc_DM_GetLayer, "qelfunc_calc_DM_GetLayer", CalcForm::Ordinary,
            false, " input", kLayerArgs),
};
} // namespace

std::span<const HostFnRow> Calc_DesignMapRows()
{
    // The table has static storage, so the returned span stays valid after the call.
    return kRows;
}
