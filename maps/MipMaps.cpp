/*
 * Builds a map's mip-map levels and hands them out by index or by step. mxMip_Alloc fills the
 * map's list with maps that have no storage yet, and mxMip_GetMipMap2 gives a level its mosaic at
 * the first request. mxMip_GenMipsForTile then copies single pixels of one tile into the levels,
 * without averaging, and mxMip_GenMipMaps does this for the whole map under its busy flag and
 * flushes the result. Level i stands for the step increment to the power i + 1, so the order of
 * the list and the stored increment must stay in agreement.
 */
#include "maps/MipMaps.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapSettings.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "platform/MessageBox.h"
#include "platform/SafeNames.h"
#include "platform/Time.h"
#include "vars/SettingsTree.h"

namespace
{
// Null for a null variable or one that yields no map data. The variable keeps the map, so the
// pointer must not be deleted or used after the levels are cleared.
CMapWrap* LevelOf(CVar* var)
{
    void* data = nullptr;
    return var && var->GetData2(VarID_map, &data) ? static_cast<CMapWrap*>(data) : nullptr;
}

// Level i of the map's list; null where there is none.
CMapWrap* LevelAt(CMapWrap* map, int i)
{
    CVar* var = nullptr;
    return map->GetMipMapList().GetItemI(i, &var) ? LevelOf(var) : nullptr;
}

// The types whose altitude range mxMip_GenMipsForTile passes on to the levels.
bool HasRange(int type)
{
    return type == MAPTYPE_HF || type == MAPTYPE_WM;
}
} // namespace

// Replaces the levels by one list entry per step, named after it: increment 4 with maxStep 64
// gives 4, 16 and 64. An increment above maxStep gives an empty list and still returns true. The
// entries get size and storage later, in mxMip_GetMipMap2.
bool mxMip_Alloc(CMapWrap* map, int increment, int maxStep)
{
    if (!map)
        return false;
    if (increment < 2)
        increment = 2;
    if (maxStep < 2)
        maxStep = 64;
    // Handles lent for the old levels end here, as they do at a clear.
    map->ClearMipMaps();
    CVarList& list = map->GetMipMapList();
    // The 64-bit step cannot wrap when the last multiplication passes a maxStep close to INT_MAX.
    for (int64_t step = increment; step <= maxStep; step *= increment)
    {
        if (!list.Create(VarID_map, std::to_string(step).c_str()))
            return ReportFailure("mxMip_Alloc", "cannot create mipmap");
    }
    map->SetMipMapsEnabled(true);
    map->SetMipIncrement(increment);
    map->SetMipMaxStep(maxStep);
    return true;
}

bool mxMip_ClearMipMaps(CMapWrap* map)
{
    if (!map)
        return false;
    map->ClearMipMaps();
    return true;
}

int mxMip_nMipMaps(CMapWrap* map)
{
    return map ? map->GetMipMapList().nItems() : 0;
}

// With increment 4, level 0 gives 4 and level 1 gives 16; a negative level means the map itself,
// step 1. The result is -1 without levels or when the step exceeds an int. The level is not
// checked against the length of the list.
int mxMip_GetResStep(CMapWrap* map, int level)
{
    if (!map || map->GetMipMapList().nItems() == 0)
        return -1;
    if (level < 0)
        return 1;
    int64_t step = 1;
    for (int i = 0; i <= level; ++i)
    {
        step *= map->GetMipIncrement();
        if (step > INT_MAX)
            return -1;
    }
    return static_cast<int>(step);
}

// Searches by computed step: with increment 4, step 16 gives level 1 and step 5 gives -1. Step 1
// gives -1 too, as the map itself is no entry of its list.
int mxMip_GetLevelFromStep(CMapWrap* map, int step)
{
    const int n = mxMip_nMipMaps(map);
    for (int i = 0; i < n; ++i)
        if (mxMip_GetResStep(map, i) == step)
            return i;
    return -1;
}

// On failure *ppVar is left untouched. The variable may hold a level that has no storage yet, as
// nothing is initialised here.
bool mxMip_GetMipMapVar2(CMapWrap* map, int level, CVar** ppVar)
{
    CVar* var = nullptr;
    if (!map || !ppVar || !map->GetMipMapList().GetItemI(level, &var) || !var)
        return ReportFailure("mxMip_GetMipMapVar2", "cannot get mipmap");
    *ppVar = var;
    return true;
}

bool mxMip_GetMipMapVar(CMapWrap* map, int step, CVar** ppVar)
{
    // A step without a level is an ordinary answer and returns false silently; only a level that
    // cannot be fetched is reported.
    const int level = mxMip_GetLevelFromStep(map, step);
    if (level < 0)
        return false;
    CVar* var = nullptr;
    if (!ppVar || !map->GetMipMapList().GetItemI(level, &var) || !var)
        return ReportFailure("mxMip_GetMipMapVar", "cannot get mipmap");
    *ppVar = var;
    return true;
}

std::string mxMip_GetMipMapFolder(const std::string& projectFolder, const std::string& mapName)
{
    // The temporary string behind c_str() lives until the end of this full expression, so the
    // pointer is valid during the call but must not be kept in a variable.
    return FormatStr("%s/MipMaps/%s", projectFolder.empty() ? maps_GetSessionTempDir().c_str() : projectFolder.c_str(),
                     mapName.c_str());
}

// For a map Base in project folder P, step 4 gives the name Mip4 and the path
// P/MipMaps/Base/Mip4/Base_Mip4.mmf. A map whose name is replaced by a number gets a different
// path at each call.
bool mxMip_GetMipMapNames(CMapWrap* map, int step, std::string& levelName, std::string& path)
{
    IMapsShell& shell = MapsShell();
    if (!map || !shell.HasProject())
        return false;
    levelName = FormatStr("Mip%d", step);
    // The map's name becomes a folder: a name that is no plain name gets a
    // fresh number instead, as a nameless map does.
    std::string mapName = map->GetName();
    if (!IsSafeName(mapName))
        mapName = std::to_string(GetUID());
    path = FormatStr("%s/%s/%s_%s.mmf", mxMip_GetMipMapFolder(shell.GetProjectFolder(), mapName).c_str(),
                     levelName.c_str(), mapName.c_str(), levelName.c_str());
    return true;
}

// Creates the level's storage on first use, so fetching a level can create a mosaic. ppLevel may
// be null when only that effect is wanted. Exceptions end here as a notification and false.
bool mxMip_GetMipMap2(CMapWrap* map, int level, CMapWrap** ppLevel)
{
    try
    {
        CVar* var = nullptr;
        if (!map || !map->GetMipMapList().GetItemI(level, &var) || !var)
            return ReportFailure("mxMip_GetMipMap2", "cannot get mipmap");
        CMapWrap* lv = LevelOf(var);
        if (!lv)
            return ReportFailure("mxMip_GetMipMap2", "cannot access mipmap");
        if (!lv->IsInitialised())
        {
            const int step = mxMip_GetResStep(map, level);
            // Catches the -1 of mxMip_GetResStep before it is used as a divisor below.
            if (step < 2)
                return ReportFailure("mxMip_GetMipMap2", "invalid step size");
            std::string levelName;
            std::string path;
            if (!mxMip_GetMipMapNames(map, step, levelName, path))
                return ReportFailure("mxMip_GetMipMap2", "cannot get mipmap names");
            const int tileSize = map->IsMosaic() ? map->GetMosaicTileSize() : 512;
            // Only a map in MAPALLOC_MOSAIC mode shares its own tile format; the rest take the
            // shell's default, which may be null. The shared pointer keeps the format alive during
            // InitMosaic.
            std::shared_ptr<CMosaicTileFormat> format = map->GetAllocMode() == MAPALLOC_MOSAIC
                                                            ? map->GetFormatShared()
                                                            : MapsShell().DefaultTileFormat(levelName, map->GetMapType());
            // Sizes round down, so a width of 1000 at step 16 gives 62. The horizontal scale grows
            // by the step because each level pixel spans that many map pixels.
            if (!lv->InitMosaic(map->GetWidth() / step, map->GetHeight() / step, tileSize, map->GetMapType(), levelName.c_str(), path,
                                format.get(), map->GetHorizScale() * static_cast<float>(step), map->GetWrapFlag(), true))
            {
                ReportError("mxMip_GetMipMap error:\r\n - cannot initialise mipmap mosaic");
                return false;
            }
            // The level counts as not ready until mxMip_GenMipsForTile has finished a tile without
            // error.
            lv->SetMapFlag(MAPFLAG_READY, false);
        }
        if (ppLevel)
            *ppLevel = lv;
        return true;
    }
    catch (...)
    {
        ShowNotification("mxMip_GetMipMap exception!", platform::MB_ICONERROR);
        return false;
    }
}

bool mxMip_GetMipMap(CMapWrap* map, int step, CMapWrap** ppLevel)
{
    const int level = mxMip_GetLevelFromStep(map, step);
    if (level < 0)
        return false;
    return mxMip_GetMipMap2(map, level, ppLevel);
}

// Sets or clears the flag on all initialised levels, or undoes its changes and returns false. A
// level that cannot be fetched is reported and skipped without failing the call; a null map has no
// levels and gives true.
bool mxMip_MarkBusy(CMapWrap* map, bool busy)
{
    const int n = mxMip_nMipMaps(map);
    for (int i = 0; i < n; ++i)
    {
        CMapWrap* lv = LevelAt(map, i);
        if (!lv)
        {
            ReportError("mxMip_MarkBusy error:\r\n - cannot get mipmap");
            continue;
        }
        if (!lv->IsInitialised())
            continue;
        if (lv->SetBusyFlag(busy))
            continue;
        ReportError(busy ? "mxMip_MarkBusy error:\r\n - cannot set mipmap busy state (already in use?); rolling back"
                         : "mxMip_MarkBusy error:\r\n - cannot un-set mipmap busy state; rolling back");
        // Only levels before the refusing one were changed: if level 2 refuses, levels 0 and 1 are
        // set back and level 2 is left alone.
        for (int j = 0; j < i; ++j)
        {
            CMapWrap* prev = LevelAt(map, j);
            if (!prev)
            {
                ReportError("mxMip_MarkBusy error:\r\n - cannot get mipmap (2)");
                continue;
            }
            if (prev->IsInitialised() && !prev->SetBusyFlag(!busy))
                ReportError("mxMip_MarkBusy error:\r\n - cannot un-set mipmap busy state in rollback. Argh!");
        }
        return false;
    }
    return true;
}

// Samples one tile into all levels, creating their storage where needed. Levels must have been
// allocated before, and tileSize must be the one tx and ty were counted with.
bool mxMip_GenMipsForTile(CMapWrap* map, int tx, int ty, int tileSize)
{
    IMapsShell& shell = MapsShell();
    if (!shell.HasProject())
        return ReportFailure("mxMip_GenMipsForTile", "Cannot get map group");
    // A null map becomes increment 0 and is refused just below, so the later code can use map
    // without a test.
    const int incr = map ? map->GetMipIncrement() : 0;
    if (incr <= 1)
    {
        ReportError(FormatStr("mxMip_GenMipsForTile error:\r\n - invalid mipmap incr (%d)", incr));
        return false;
    }
    if (map->GetMipMaxStep() < incr)
    {
        ReportError(FormatStr("mxMip_GenMipsForTile error:\r\n - invalid mipmap max (%d)", map->GetMipMaxStep()));
        return false;
    }
    if (!map->IsInitialised() || tileSize <= 0)
        return ReportFailure("mxMip_GenMipsForTile", "map is not initialised");
    const bool mosaic = map->IsMosaic();
    // From here to the unlock at the end there must be no early return: failures clear ok instead,
    // so that the tile is unlocked on each path.
    if (mosaic && !map->GetMosaic()->SetTileLock(tx, ty, true))
        return ReportFailure("mxMip_GenMipsForTile", "cannot lock tile");
    float range[2] = {0.0f, 0.0f};
    const bool haveRange = HasRange(map->GetMapType()) && map->GetMinMaxAlt(&range[0], &range[1]);

    // The levels once, with their sizes.
    std::vector<CMapWrap*> levels;
    bool ok = true;
    for (int j = 0; j < mxMip_nMipMaps(map); ++j)
    {
        CMapWrap* lv = nullptr;
        if (!mxMip_GetMipMap2(map, j, &lv))
        {
            ReportError("mxMip_GenMipsForTile error:\r\n - cannot get mipmap");
            ok = false;
            break;
        }
        levels.push_back(lv);
    }

    int x0 = tileSize * tx;
    int y0 = tileSize * ty;
    // The last column and row are inclusive and clipped to the map: width 1000, tile size 512 and
    // tx 1 cover 512 to 999.
    const int x1 = std::min(tileSize * (tx + 1), map->GetWidth()) - 1;
    const int y1 = std::min(tileSize * (ty + 1), map->GetHeight()) - 1;
    // The walk goes in steps of 2 and must start on an even coordinate; tile size 5 with tx 1
    // starts at 4 instead of 5.
    if (x0 % 2)
        --x0;
    if (y0 % 2)
        --y0;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    int sleepMs = 0;
    int throttleStep = 1;
    shell.GetThrottle(sleepMs, throttleStep);
    // A throttle step of 2 sleeps after every 8192 visited pixels, whether or not they reached a
    // level.
    const int64_t batch = static_cast<int64_t>(std::max(throttleStep, 1)) * 4096;
    int64_t visited = 0;
    uint8_t px[16];
    for (int y = y0; ok && y <= y1; y += 2)
    {
        for (int x = x0; x <= x1; x += 2)
        {
            if (!map->GetPixel(x, y, px))
            {
                ReportError("mxMip_GenMipsForTile error:\r\n - cannot get pixel");
                ok = false;
                break;
            }
            int64_t step = 1;
            for (CMapWrap* lv : levels)
            {
                step *= incr;
                // Each step is a multiple of the one before, so a pixel that misses one level
                // misses all coarser ones. With increment 2, pixel (8, 4) goes to (4, 2) and (2,
                // 1) and stops at step 8, as 4 is no multiple of it.
                if (x % step != 0 || y % step != 0)
                    break;
                const int lx = static_cast<int>(x / step);
                const int ly = static_cast<int>(y / step);
                // Level sizes are rounded down, so the last sample can fall outside: at width 1001
                // and step 2 the level is 500 wide and x = 1000 would be column 500. Such samples
                // are skipped and are no error.
                if (lx < lv->GetWidth() && ly < lv->GetHeight() && !lv->SetPixel(lx, ly, px))
                {
                    ReportError("mxMip_GenMipsForTile error:\r\n - cannot set pixel");
                    ok = false;
                    break;
                }
            }
            // The break above leaves only the loop over the levels; this one ends the row, and the
            // outer loop tests ok itself.
            if (!ok)
                break;
            if (sleepMs > 0 && ++visited >= batch)
            {
                platform::Sleep(static_cast<uint32_t>(sleepMs));
                visited = 0;
            }
        }
    }
    if (ok)
    {
        for (CMapWrap* lv : levels)
        {
            lv->SetMapFlag(MAPFLAG_READY, true);
            // The levels hold copies of map pixels, so the map's own range bounds them too and no
            // scan is needed.
            if (haveRange)
                lv->SetMinMaxAlt(&range[0], &range[1]);
        }
    }
    if (mosaic && !map->GetMosaic()->SetTileLock(tx, ty, false))
    {
        ReportError("mxMip_GenMipsForTile error:\r\n - cannot unlock tile");
        ok = false;
    }
    if (!ok)
        ReportError("mxMip_GenMipsForTile error:\r\n - mipmap generation failed");
    return ok;
}

// Discards the old levels, allocates new ones, samples tile by tile and flushes. An abort, a
// failed tile or a failed flush clears all levels again, so no partial set remains. The order
// matters: levels must be listed before sampling and filled before the flush.
bool mxMip_GenMipMaps(CMapWrap* map, int increment, int maxStep, bool showProgress)
{
    IMapsShell& shell = MapsShell();
    if (!map || !shell.HasProject())
        return false;
    mxMip_ClearMipMaps(map);
    if (!mxMip_Alloc(map, increment < 1 ? 2 : increment, maxStep < 2 ? 64 : maxStep))
        return false;
    WriteLogStr("mxMip_GenMipMaps");
    const int tileSize = map->IsMosaic() && map->GetMosaicTileSize() > 0 ? map->GetMosaicTileSize() : 512;
    // Rounds up so that a partial tile at the edge counts: width 1000 with tile size 512 gives 2
    // tiles.
    const int ntx = (map->GetWidth() + tileSize - 1) / tileSize;
    const int nty = (map->GetHeight() + tileSize - 1) / tileSize;
    const uint32_t start = platform::GetTickCount();
    if (!map->SetBusyFlag(true))
        return ReportFailure("mxMip_GenMipMaps", "map is busy");
    if (!mxMip_MarkBusy(map, true))
    {
        map->SetBusyFlag(false);
        ReportError("mxMip_GenMipMaps error:\r\n - mipmaps are busy");
        return false;
    }
    if (showProgress)
        shell.StartProgress("Calculating mip-maps", "Calculate mip-maps");
    bool ok = true;
    const int64_t total = static_cast<int64_t>(ntx) * nty;
    int64_t done = 0;
    for (int ty = 0; ok && ty < nty; ++ty)
    {
        for (int tx = 0; tx < ntx; ++tx, ++done)
        {
            // Reports the tiles finished before this one, so four tiles report 0 to 3; a false
            // answer is a user abort and takes the same path as an error.
            if (showProgress && !shell.SetCalcProgress(done, total))
            {
                ok = false;
                break;
            }
            if (!mxMip_GenMipsForTile(map, tx, ty, tileSize))
            {
                ReportError("CMapWrap::GenMipMaps error:\r\n - call to GetMipsForTile failed");
                ok = false;
                break;
            }
        }
    }
    map->SetBusyFlag(false);
    if (showProgress)
        shell.EndProgress("Saving mip-maps");
    if (!ok)
    {
        WriteLogStr("mxMip_GenMipMaps warning:\r\n - calculation aborted following errors");
        (void)mxMip_MarkBusy(map, false); // reported there; the levels go anyway
        mxMip_ClearMipMaps(map);
        return false;
    }
    bool saved = true;
    for (int i = 0; i < mxMip_nMipMaps(map); ++i)
    {
        CMapWrap* lv = LevelAt(map, i);
        if (!lv || !lv->IsInitialised())
            continue;
        // A failed flush is remembered but does not end the loop, so the remaining levels are
        // still flushed before the whole set is cleared.
        if ((lv->GetAllocMode() == MAPALLOC_MOSAIC || lv->GetAllocMode() == MAPALLOC_TEMPMOSAIC) && !lv->FlushMosaic(false))
        {
            ReportError("CMapWrap::GenMipMaps error:\r\n - call to SaveMosaic failed");
            saved = false;
        }
    }
    (void)mxMip_MarkBusy(map, false); // reported there
    if (!saved)
    {
        mxMip_ClearMipMaps(map);
        WriteLogStr("CMapWrap::GenMipMaps warning:\r\n - calculation aborted following errors (2)");
        return false;
    }
    // The unsigned difference stays right when the tick counter wraps once during the run.
    WriteLogStr(FormatStr("CMapWrap::GenMipMaps - completed in %.1fs", static_cast<double>(platform::GetTickCount() - start) / 1000.0));
    return true;
}
