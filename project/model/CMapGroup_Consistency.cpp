// Keeping the project's maps in agreement: one ground extent and wrap
// behaviour for every map, one altitude scale across the tiles of a mosaic,
// tiles that join without seams, formats the program can save, and the
// texture codex of the attributes map.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "project/model/CMapGroup.h"
#include "vars/CFileConfig.h"

namespace
{
CMapWrap* MapAt(const CVarList& list, int i, std::string& name)
{
    void* data = nullptr;
    // Items that are not maps, or hold no data, give null and leave the name untouched, so callers
    // test the pointer before using either.
    if (!list.GetItemDataI(i, VarID_map, &data) || !data)
        return nullptr;
    list.GetItemNameI(i, name);
    return static_cast<CMapWrap*>(data);
}

// Calls visit(name, map) for every initialised map of the project's list;
// gives the number of items in the list (0 without one).
template <typename Visit> int VisitInitialisedMaps(Visit&& visit)
{
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
        return 0;
    for (int i = 0; i < pMaps->nItems(); ++i)
    {
        std::string name;
        CMapWrap* pMap = MapAt(*pMaps, i, name);
        if (pMap && pMap->IsInitialised())
            visit(name, *pMap);
    }
    // The count includes items that were not visited: a list of five with two initialised maps
    // gives 5. It is not the number of maps changed.
    return pMaps->nItems();
}

bool IsFileMosaic(const CMapWrap& map)
{
    return map.GetAllocMode() == MAPALLOC_MOSAIC || map.GetAllocMode() == MAPALLOC_TEMPMOSAIC;
}

// A saved map in RAM no longer matches its file after a real change of
// scale; a mosaic keeps its scale in its master file.
void MarkRescaled(CMapWrap& map)
{
    if (map.GetMapFlag(MAPFLAG_SAVED) && !map.IsMosaic())
        map.SetMapFlag(MAPFLAG_MODIFIED, true);
}

bool IsRealChange(float oldScale, float newScale)
{
    // The difference is taken relative to the new scale, which must be positive. From 10 to 10.05
    // is about 0.5 percent and does not count; from 10 to 10.2 is about 2 percent and does.
    return std::fabs(oldScale - newScale) / newScale >= 0.01f;
}

int TileSizeOfAlgorithm(const std::string& algorithm)
{
    static const struct
    {
        const char* name;
        int size;
    } kSizes[] = {{"InflateDM8", 8},   {"InflateDM16", 16},   {"InflateDM32", 32},
                  {"InflateDM64", 64}, {"InflateDM128", 128}, {"InflateDM256", 256}};
    for (const auto& entry : kSizes)
        if (algorithm == entry.name)
            return entry.size;
    // Zero means that the algorithm implies no tile size. Names are matched exactly, including
    // case.
    return 0;
}

std::string LowerCase(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool SeamFail(const char* reason)
{
    return ReportFailure("CMapGroup::FixMosaicSeams", reason);
}
} // namespace

// --- Mosaic scales -----------------------------------------------------------------------------

bool CMapGroup::UnifyMosaicScales()
{
    // The heightfield goes first because the water step reads its altitude range. In the other
    // order the water levels could be stored against a range that the heightfield step then
    // changes.
    if (!UnifyMosaicScaleHF())
        return ReportFailureHeaded("CMapGroup::UnifyMosaicScales error", "UnifyMosaicScaleHF returned false");
    if (!UnifyMosaicScaleWM())
        return ReportFailureHeaded("CMapGroup::UnifyMosaicScales error", "UnifyMosaicScaleWM returned false");
    return true;
}

bool CMapGroup::UnifyMosaicScaleHF()
{
    WriteLogStr("Unifying mosaic scales (HF)");
    CMapWrap* pHF = nullptr;
    if (!GetMap("HF", &pHF) || !pHF)
        return false;
    // A map that is not initialised, or not one of the two mosaic kinds, needs no work and counts
    // as success. Only a map that cannot be fetched, or a failed unification, gives false.
    if (!pHF->IsInitialised() || !IsFileMosaic(*pHF))
        return true;
    if (!mxHF_UnifyMosaicScale(pHF))
        return ReportFailureHeaded("CMapGroup::UnifyMosaicScales error", "mxHF_UnifyMosaicScale returned false");
    return true;
}

bool CMapGroup::UnifyMosaicScaleWM()
{
    WriteLogStr("Unifying mosaic scales (WM)");
    CMapWrap* pHF = nullptr;
    CMapWrap* pWM = nullptr;
    if (!GetMap("HF", &pHF) || !pHF || !GetMap("WM", &pWM) || !pWM)
        return false;
    if (!pWM->IsInitialised() || !IsFileMosaic(*pWM))
        return true;
    // Water levels are stored against the ground's range.
    float minAlt = 0.0f;
    float maxAlt = 0.0f;
    // The range comes from the heightfield even when that map is not a mosaic itself; without it
    // the water map is left as it is.
    if (!pHF->GetMinMaxAlt(&minAlt, &maxAlt))
        return ReportFailureHeaded("CMapGroup::UnifyMosaicScaleWM error", "Cannot get heightfield scaling");
    if (!mxWM_UnifyMosaicScale(pWM, minAlt, maxAlt))
        return ReportFailureHeaded("CMapGroup::UnifyMosaicScaleWM error", "mxWM_UnifyMosaicScale returned false");
    return true;
}

// --- Map scales and wrap flags ---------------------------------------------------------------

int CMapGroup::FixMapScales()
{
    // Gives every initialised map the same ground width, nx * scale, by deriving its metres per
    // pixel from its own pixel width. The stored scale takes precedence over the heightfield's
    // own, while an initialised heightfield's width replaces the stored nx.
    WriteLogStr("Checking map scales");
    float scale = -1.0f;
    int nx = 0;
    Settings().Get("HF.HorizScale", VarID_float, &scale);
    Settings().Get("HF.nx", VarID_int, &nx);

    CMapWrap* pHF = nullptr;
    if (GetMap("HF", &pHF) && pHF && pHF->IsInitialised())
    {
        nx = pHF->GetWidth();
        const float old = pHF->GetHorizScale();
        // With no stored scale, the heightfield supplies it unless it is flagged invalid. With a
        // stored one, the heightfield is brought to it, and is marked modified only if the change
        // is real.
        if (scale <= 0.0f && !pHF->GetMapFlag(MAPFLAG_INVALID))
            scale = old;
        else if (scale > 0.0f && old != scale && pHF->SetHorizScale(scale) && IsRealChange(old, scale))
            MarkRescaled(*pHF);
    }
    // Without a positive scale there is no ground width to share out, so no map is touched and the
    // current tile size and scale stay as they were.
    if (scale <= 0.0f)
        return 0;

    int tileSize = 0;
    // The stored tile size is preferred; the algorithm's name is the fallback. This value is
    // provisional, since an initialised DM map in the list replaces it further down.
    if (!Settings().Get("DM.HF_in_DM", VarID_int, &tileSize))
    {
        std::string algorithm;
        Settings().Get("HF.Algorithm", VarID_string, &algorithm);
        tileSize = TileSizeOfAlgorithm(algorithm);
    }
    if (tileSize > 0)
        SetCurTileSizeDM(tileSize);
    SetCurHorizScaleHF(scale);

    return VisitInitialisedMaps(
        [&](const std::string& name, CMapWrap& map)
        {
            // The heightfield is the reference and has been dealt with above.
            if (EqualNoCase(name, "HF"))
                return;
            const int width = map.GetWidth();
            // With nx 1024 and a scale of 10 the ground is 10240 wide, so a map 256 pixels wide
            // gets 40 per pixel. Only widths enter the sum; heights play no part.
            const float target = static_cast<float>(nx) * scale / static_cast<float>(width);
            const float old = map.GetHorizScale();
            // Any difference is written to the map, so rounding differences are removed too, but
            // only a change of at least one percent is logged and can mark the map as modified.
            if (old != target && map.SetHorizScale(target) && IsRealChange(old, target))
            {
                MarkRescaled(map);
                WriteLogStr(
                    FormatStr("Setting horiz scale of '%s' to %fm (was %f)", name.c_str(), target, old));
            }
            // The quotient is the number of heightfield pixels per DM pixel, for example 1024 /
            // 128 = 8. If the DM map is the wider one, the integer division gives 0, which
            // SetCurTileSizeDM refuses, keeping the earlier size.
            if (EqualNoCase(name, "DM") && width != 0 && nx != 0)
                SetCurTileSizeDM(nx / width);
        });
}

int CMapGroup::FixWrapFlags()
{
    WriteLogStr("Checking map wrap flags");
    bool wrap = false;
    // The flag's absence is different from a stored false: without a stored value each map keeps
    // its own wrap behaviour.
    if (!Settings().Get("WrapFlag", VarID_bool, &wrap))
    {
        WriteLogStr(" - flag not found, exiting without changes");
        return 0;
    }
    return VisitInitialisedMaps(
        [wrap](const std::string& name, CMapWrap& map)
        {
            if (map.GetWrapFlag() == wrap)
                return;
            map.SetWrapFlag(wrap);
            WriteLogStr(FormatStr("Setting wrap flag of '%s' to %s", name.c_str(), wrap ? "true" : "false"));
        });
}

// --- Mosaic seams ----------------------------------------------------------------------------

bool CMapGroup::FixMosaicSeams(CMapWrap* pMap, int tileSize)
{
    // Makes neighbouring tiles share their border values by resampling each tile over its own
    // pixels plus the first column and row of the next ones. It rewrites the map in place and also
    // accepts a map that is not a mosaic, in which case tileSize alone sets the grid.
    const int e = tileSize;
    WriteLogStr(FormatStr("CMapGroup::FixMosaicSeams - fixing seams with tile size %d", e));
    if (!pMap)
        return SeamFail("invalid map handle");
    const int nx = pMap->GetWidth();
    const int ny = pMap->GetHeight();
    WriteLogStr(FormatStr(" - map size is %dx%d, native tile size %d", nx, ny, pMap->IsMosaic() ? pMap->GetMosaicTileSize() : 0));
    if (!pMap->IsInitialised())
        return SeamFail("map not initialised");
    if (e <= 0)
        return SeamFail("invalid tile size");
    CMosaicMap* pMosaic = nullptr;
    // The pointer stays null for a map that is not a mosaic; the range handling below depends on
    // that.
    if (pMap->IsMosaic() && !(pMosaic = pMap->GetMosaic()))
        return SeamFail("cannot get mosaic handle");
    // Rewriting pixels does not widen the range, so a unified scale stays
    // valid and is put back after each tile.
    float globalMin = 0.0f;
    float globalMax = 0.0f;
    const bool hasGlobalRange = pMosaic && pMosaic->GetGlobalMinMaxAlt(globalMin, globalMax);

    WriteLogStr(FormatStr("CMapGroup::FixMosaicSeams - initialising temp tile as %dx%d", e + 1, e + 1));
    // One extra column and row make room for the neighbours' first pixels. The same temporary map
    // is reused for all tiles.
    CMapWrap temp;
    if (!temp.InitMap(e + 1, e + 1, pMap->GetMapType(), pMap->GetHorizScale(), false))
        return SeamFail("cannot initialise temporary tile map");
    if (pMap->GetPixelSize() <= 0)
        return SeamFail("cannot initialise pixel");
    std::vector<uint8_t> pixel(static_cast<size_t>(pMap->GetPixelSize()));
    // From here on every way out has to clear the busy flag, including the failed save near the
    // end, or the map would stay locked to others.
    if (!pMap->SetBusyFlag(true))
        return SeamFail("map is busy");

    Calc().StartProgress("Duplicating tile borders", true, true);
    // Rounded up so that a partial tile counts: a width of 1000 with tiles of 256 gives 4 columns,
    // the last one 1000 - 768 = 232 pixels wide.
    const int tilesX = (nx + e - 1) / e;
    const int tilesY = (ny + e - 1) / e;
    // For tiles of 256 this is 257 / 256, so pixel 0 stays at 0 and pixel 255 samples at about
    // 255.996, almost exactly on the neighbour's first column at 256.
    const double stretch = static_cast<double>(e + 1) / e;
    const char* error = nullptr;
    bool aborted = false;
    // The order, left to right and top to bottom, matters. A tile must read the first column and
    // row of its right and lower neighbours before those are resampled, so that both sides of a
    // border are computed from the same original pixels.
    for (int ty = 0; ty < tilesY && !error && !aborted; ++ty)
    {
        for (int tx = 0; tx < tilesX && !error && !aborted; ++tx)
        {
            WriteLogStr(FormatStr("CMapGroup::FixMosaicSeams - beginning tile x%dy%d of %dx%d", tx, ty, tilesX, tilesY));
            const bool lastX = tx == tilesX - 1;
            const bool lastY = ty == tilesY - 1;
            // Nothing follows the bottom-right tile.
            if (lastX && lastY)
                continue;
            Calc().SetTitle(FormatStr("Re-packing tile %d, %d", tx, ty).c_str());
            // A false result is the request to stop. Progress counts tiles row by row: tile 2 of
            // row 1 in a grid 4 wide is step 6.
            if (!Calc().SetProgress(static_cast<uint64_t>(ty) * tilesX + tx, static_cast<uint64_t>(tilesX) * tilesY))
            {
                ReportError("Calculation aborded by user");
                aborted = true;
                break;
            }
            const int x0 = tx * e;
            const int y0 = ty * e;
            const int w = std::min(e, nx - x0);
            const int h = std::min(e, ny - y0);

            // The tile and, where there is one, the first column and row of
            // the next tiles.
            WriteLogStr("CMapGroup::FixMosaicSeams - copying area to temp tile");
            // At the right or bottom edge of the map there is no neighbour to borrow from, so the
            // copy stops at the tile's own pixels.
            const int copyW = w + (lastX ? 0 : 1);
            const int copyH = h + (lastY ? 0 : 1);
            for (int y = 0; y < copyH && !error; ++y)
                for (int x = 0; x < copyW; ++x)
                {
                    if (!pMap->GetPixel(x0 + x, y0 + y, pixel.data()))
                    {
                        error = "GetPixel failed";
                        break;
                    }
                    if (!temp.SetPixel(x, y, pixel.data()))
                    {
                        error = "SetPixel failed";
                        break;
                    }
                }

            // Stretched by (e + 1) / e, the tile's last column and row land
            // on the next tiles' first ones.
            if (!error)
                WriteLogStr("CMapGroup::FixMosaicSeams - interpolating tile");
            for (int y = 0; y < h && !error; ++y)
            {
                // Each direction is stretched separately. A tile in the last row still stretches
                // sideways but keeps its rows, so its samples stay on pixels that were copied.
                const double sy = lastY ? y : y * stretch;
                for (int x = 0; x < w; ++x)
                {
                    const double sx = lastX ? x : x * stretch;
                    if (!temp.LinInterp(sx, sy, pixel.data()))
                    {
                        error = "LinInterp failed";
                        break;
                    }
                    if (!pMap->SetPixel(x0 + x, y0 + y, pixel.data()))
                    {
                        error = "SetPixel failed (#2)";
                        break;
                    }
                }
            }
            if (!error && hasGlobalRange)
            {
                WriteLogStr("CMapGroup::FixMosaicSeams - updating global min/max");
                pMosaic->SetGlobalMinMaxAlt(globalMin, globalMax);
            }
        }
    }
    // Both kinds of stop return false, but only an error is reported here, since the user's abort
    // was reported in the loop. Tiles already finished keep their new pixels, and MAPFLAG_SEAMFIX
    // is not set.
    if (error || aborted)
    {
        if (error)
        {
            SeamFail(error);
            SeamFail("Operation aborted due to error");
        }
        pMap->SetBusyFlag(false);
        return false;
    }

    WriteLogStr("CMapGroup::FixMosaicSeams - marking MAPFLAG_SEAMFIX");
    pMap->SetMapFlag(MAPFLAG_SEAMFIX, true);
    // Only this allocation mode is saved here. A temporary mosaic or a map in RAM gets its new
    // pixels and the flag, and nothing is written to file by this method.
    if (pMap->GetAllocMode() == MAPALLOC_MOSAIC)
    {
        WriteLogStr("CMapGroup::FixMosaicSeams - Unifying scales");
        // The map is held busy here, so the range is taken from the mosaic
        // itself rather than through the busy-checking map function.
        float minAlt = 0.0f;
        float maxAlt = 0.0f;
        if (pMap->GetMapType() == MAPTYPE_HF && pMosaic->UnifyMosaicScaleGet(minAlt, maxAlt))
            pMap->SetMinMaxAlt(&minAlt, &maxAlt);
        WriteLogStr("CMapGroup::FixMosaicSeams - Saving mosaic");
        if (!pMosaic->SaveMosaic())
        {
            pMap->SetBusyFlag(false);
            return SeamFail("call to SaveMosaic failed");
        }
    }
    WriteLogStr("CMapGroup::FixMosaicSeams - releasing busy flag");
    pMap->SetBusyFlag(false);
    WriteLogStr("CMapGroup::FixMosaicSeams - done");
    return true;
}

// --- Formats and geo-reference -----------------------------------------------------------------

bool CMapGroup::CheckGroupFormats()
{
    // Informs the user about formats that are not both native and savable. Finding some still
    // returns true; false means only that a format or its data could not be looked up.
    WriteLogStr("Checking project formats");
    CVarList* pMaps = nullptr;
    if (!GetMapList(&pMaps) || !pMaps)
        return true;
    std::string lines;
    int listed = 0;
    for (int i = 0; i < pMaps->nItems(); ++i)
    {
        std::string name;
        CMapWrap* pMap = MapAt(*pMaps, i, name);
        if (!pMap)
        {
            ReportError("CMapGroup::CheckGroupFormats error:\r\n - cannot get map");
            continue;
        }
        // Maps with neither flag are left out before their format is looked up, so an unused entry
        // cannot make the check fail.
        if (!pMap->GetMapFlag(MAPFLAG_SAVED) && !pMap->GetMapFlag(MAPFLAG_READY))
            continue;
        // A map type of zero means that the map has none yet, so the nominal type chooses the
        // format instead.
        const int type = pMap->GetMapType() ? pMap->GetMapType() : pMap->GetNominalType();
        CVar* pFormatVar = GetActiveFormat(name.c_str(), type);
        if (!pFormatVar)
            return ReportFailure("CMapGroup::CheckGroupFormats", "cannot get format");
        const CFileConfig* pCfg = FileConfigOf(pFormatVar);
        if (!pCfg)
            return ReportFailure("CMapGroup::CheckGroupFormats", "cannot get format data");
        // Both flags are required: a native format that cannot be saved is listed as well.
        if ((pCfg->Flags & FILECFG_NATIVE) && (pCfg->Flags & FILECFG_SAVE))
            continue;
        std::string longName;
        if (!TranslateMapName(name, true, longName))
            longName = name;
        lines += FormatStr("\r\n'.%s', used for %s", pCfg->FileExt.c_str(), LowerCase(longName).c_str());
        ++listed;
    }
    if (listed == 0)
        return true;
    std::string text = "This project contains files in formats that are not fully supported by M4TR:\r\n" + lines;
    text += listed == 1 ? "\r\n\r\nIf you wish to modify or save this project, please select a 'native' file format from the file "
                          "preferences dialog."
                        : "\r\n\r\nIf you wish to modify or save this project, please select 'native' formats for these maps in "
                          "the file preferences dialog.";
    ShowNotification(text, platform::MB_ICONINFORMATION);
    return true;
}

void CMapGroup::FixGeorefExtents()
{
    WriteLogStr("Fixing Geo-referencing extents");
    // The extents default to the heightfield's ground; the stored ones are
    // read as they are and left alone.
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    CMapWrap* pHF = nullptr;
    if (GetMap("HF", &pHF) && pHF && pHF->IsInitialised())
    {
        const double scale = pHF->GetHorizScale();
        right = scale * (pHF->GetWidth() - 1);
        top = scale * (pHF->GetHeight() - 1);
    }
    int16_t units = 0;
    bool manual = false;
    Settings().Get("Georef.HorizUnits", VarID_short, &units);
    Settings().Get("Georef.Extents.left", VarID_double, &left);
    Settings().Get("Georef.Extents.right", VarID_double, &right);
    Settings().Get("Georef.Extents.top", VarID_double, &top);
    Settings().Get("Georef.Extents.bottom", VarID_double, &bottom);
    Settings().Get("Georef.Extents.ManualExtents", VarID_bool, &manual);
}

// --- Texture codex ---------------------------------------------------------------------------

bool CMapGroup::ExportTextureCodex(const char* path)
{
    // Lists each distinct pixel value of the attributes map once, in the order met, with its land
    // type, climate and texture names. The text is built in memory while the map is held busy and
    // is written only after the whole scan has succeeded.
    WriteLogStr("Exporting texture codex");
    CMapWrap* pAM = nullptr;
    if (!GetMap("AM", &pAM) || !pAM)
        return false;
    if (!pAM->IsInitialised())
        return ReportFailure("CMapGroup::ExportTextureCodex", "attributes map not initialised");
    if (pAM->GetBusyFlag() || !pAM->SetBusyFlag(true))
        return ReportFailure("CMapGroup::ExportTextureCodex", "Attributes map is busy");
    // Written whole or not at all.
    platform::ReplacingFile file;
    int code = 0;
    // Opening comes before the scan, so a bad path is reported without walking the map first. The
    // busy flag is already held and has to be released on this way out.
    if (!path || !*path || !file.Open(path, code))
    {
        pAM->SetBusyFlag(false);
        ReportError("CMapGroup::ExportTextureCodex error:\r\n - Cannot open file");
        return false;
    }
    std::string text = "M4TR texture list\n\nID#\tLand type\tClimate\tnTextures\tTexNameList";

    // Block by block: the mosaic's tiles, or the whole map as one block.
    const int nx = pAM->GetWidth();
    const int ny = pAM->GetHeight();
    // For a map in one piece the longer side serves as the block: 1000 by 600 gives a block of
    // 1000 and one block each way.
    const int block = pAM->IsMosaic() ? pAM->GetMosaicTileSize() : std::max(nx, ny);
    const int blocksX = (nx + block - 1) / block;
    const int blocksY = (ny + block - 1) / block;
    // One entry for each value that a 16-bit pixel can take, so any id is a valid index.
    std::vector<bool> seen(65536, false);
    bool failed = false;
    for (int by = 0; by < blocksY && !failed; ++by)
        for (int bx = 0; bx < blocksX && !failed; ++bx)
            for (int y = by * block; y < std::min(ny, (by + 1) * block) && !failed; ++y)
                for (int x = bx * block; x < std::min(nx, (bx + 1) * block); ++x)
                {
                    uint8_t px[2] = {};
                    if (!pAM->GetPixel(x, y, px))
                    {
                        ReportError("CMapGroup::ExportTextureCodex error:\r\n - GetPixel returned false");
                        failed = true;
                        break;
                    }
                    uint16_t id = 0;
                    // The id is the two bytes in the machine's own order: on a little-endian one,
                    // bytes 2 and 3 give 3 * 256 + 2 = 770. The lookups below use the bytes
                    // separately.
                    std::memcpy(&id, px, sizeof id);
                    if (seen[id])
                        continue;
                    // Marked before the lookups, so a value with no matching climate or land type
                    // is tried once and then passed over without a line.
                    seen[id] = true;
                    CClimate* pClimate = nullptr;
                    CLandType* pLandType = nullptr;
                    // Inside the class this name means the project's own GetClimate, so the first
                    // byte indexes the project's climate list, not the application's. The second
                    // byte is a land type within that climate.
                    if (!GetClimate(px[0], &pClimate) || !pClimate->GetLandType(px[1], &pLandType))
                        continue;
                    CMaterial* pMaterial = nullptr;
                    // A land type whose material is not found still gets its line, with a texture
                    // count of 0 and no names.
                    if (!GetMaterialByName(pLandType->MaterialName.c_str(), &pMaterial))
                        pMaterial = nullptr;
                    const int layers = pMaterial ? pMaterial->nLayers() : 0;
                    text += FormatStr("\n%d\t\"%s\"\t\"%s\"\t%d", id, pLandType->Name.c_str(), pClimate->Name.c_str(), layers);
                    for (int i = 0; i < layers; ++i)
                    {
                        CTexLayer* pLayer = nullptr;
                        if (pMaterial->GetLayer(i, &pLayer))
                            text += FormatStr("\t\"%s\"", pLayer->TexFileName.c_str());
                    }
                }
    // The map is no longer needed once the text is complete, so it is released before the file is
    // written, whether or not the scan succeeded.
    pAM->SetBusyFlag(false);
    if (failed)
    {
        // The output is dropped explicitly, so an incomplete list does not replace a file already
        // at the path.
        file.Discard();
        ReportError("CMapGroup::ExportTextureCodex error:\r\n - caclulation aborted after errors");
        return false;
    }
    if (!file.Write(text.data(), text.size(), code) || !file.Commit(false, code))
        return ReportFailure("CMapGroup::ExportTextureCodex", "Cannot write file");
    return true;
}
