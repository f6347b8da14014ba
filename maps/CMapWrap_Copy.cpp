// Whole-map operations of CMapWrap: opening and moving mosaic files, copies
// between maps of any storage, export as a mosaic of another tile size and
// format, split and combine, clearing and the emptiness test.
//
// Copies go pixel by pixel through GetPixel and SetPixel, block by block or
// tile by tile, so that a mosaic on either side keeps only the tiles of the
// current block in its cache and a destination keeps its mip levels right.
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapSettings.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "maps/MipMaps.h"
#include "platform/Time.h"
#include "vars/SettingsTree.h"

namespace
{
// Rounds towards minus infinity, so blocks of negative (wrapped) positions
// line up too.
int FloorDiv(int a, int b)
{
    const int q = a / b;
    // C++ division drops the fraction towards zero, so -1 / 512 gives 0 and would put -1 in the
    // block of 0..511. With a remainder and unlike signs the quotient is lowered by one: -1 lands
    // in block -1, which covers -512..-1, while -512 divides evenly and stays at -1.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Types whose altitude range LoadMosaic prepares and CombineMosaic carries over. LoadMosaic adds
// MAPTYPE_DM by itself, and ExportMosaic handles the range for MAPTYPE_HF alone.
bool HasAltitudeRange(int type)
{
    return type == MAPTYPE_HF || type == MAPTYPE_WM;
}

// Size of the one-pixel stack buffers in the copy loops below. A map type with larger pixels would
// need this raised; CopyArea refuses such a size before it touches its buffer.
constexpr int kMaxPixelBytes = 16;
} // namespace

// --- Mosaic files ---------------------------------------------------------------------

bool CMapWrap::LoadMosaic(const std::string& path)
{
    WriteLogStr(FormatStr("CMapWrap::LoadMosaic - loading '%s'", path.c_str()));
    const uint32_t start = platform::GetTickCount();
    // The path, storage mode and flags are set here only after the master has loaded, so they
    // never describe a mosaic that failed to open.
    if (!m_Mosaic.LoadMosaicMaster(path))
        return ReportFailureHeaded("CMapWrap::LoadMosaic error", "error calling CMosaicMap::LoadMosaic");
    // CombineMosaic reopens the mosaic from this path after it has freed the map, so it has to
    // name the master file.
    m_FilePath = path;
    m_AllocMode = MAPALLOC_MOSAIC;
    m_HorizScale = m_Mosaic.GetHorizScale();
    // The content has just come from the file, so the map starts out as saved and unmodified.
    SetMapFlag(MAPFLAG_MODIFIED, false);
    SetMapFlag(MAPFLAG_MOSAIC, true);
    SetMapFlag(MAPFLAG_SAVED, true);
    SetMapFlag(MAPFLAG_READY, true);
    // The stored global range (if any) is already the map's min/max.
    if (m_MapType == MAPTYPE_DM || HasAltitudeRange(m_MapType))
        (void)InitMinMaxBuffer(); // fails only for types without a range
    WriteLogStr(FormatStr("CMapWrap::LoadMosaic - done in %dms", static_cast<int>(platform::GetTickCount() - start)));
    return true;
}

bool CMapWrap::SaveMosaic(const std::string& path)
{
    // Both file mosaics and temporary ones can be saved. Other storage is turned down without an
    // error report, so the caller has only the return value to go by.
    if (!IsInitialised() || !m_IsMosaic || (m_AllocMode != MAPALLOC_MOSAIC && m_AllocMode != MAPALLOC_TEMPMOSAIC))
        return false;
    if (!m_Mosaic.SaveMosaicAs(path))
        return false;
    // A path without an extension gets ".mmf": "out/a" becomes "out/a.mmf", while "out/a.mmf" is
    // kept. SplitToMosaic applies the same rule before it loads a master.
    m_FilePath = GetFileExt(path).empty() ? path + ".mmf" : path;
    // A temporary mosaic saved under a path of its own is a file mosaic now.
    m_AllocMode = MAPALLOC_MOSAIC;
    // The flags change only after SaveMosaicAs has succeeded, so a failed save leaves the map
    // marked as modified if it was.
    SetMapFlag(MAPFLAG_SAVED, true);
    SetMapFlag(MAPFLAG_MODIFIED, false);
    return true;
}

// --- Copies ------------------------------------------------------------------------------

bool CMapWrap::CopyArea(int dx, int dy, CMapWrap* src, int x1, int y1, int x2, int y2)
{
    if (!src)
        return ReportFailureHeaded("CMapWrap::CopyArea error", "invalid source map");
    if (!src->IsInitialised())
        return ReportFailureHeaded("CMapWrap::CopyArea error", "source map not initialised");
    // Pixels are moved as raw bytes without conversion, so both maps must have the same type and
    // with it the same pixel layout.
    if (src->GetMapType() != m_MapType)
        return ReportFailureHeaded("CMapWrap::CopyArea error", "map type mismatch");
    const int bpp = m_BytesPerPixel;
    if (bpp <= 0 || bpp > kMaxPixelBytes)
        return ReportFailureHeaded("CMapWrap::CopyArea error", "cannot initialise pixel buffer");
    // The corners are inclusive, so x1 == x2 is one column. A reversed rectangle is empty: it
    // counts as success and does not mark the map as modified.
    if (x1 > x2 || y1 > y2)
        return true;

    // Two maps in RAM without wrapping or mip levels on the way: whole rows.
    const bool inSrc = x1 >= 0 && y1 >= 0 && x2 < src->GetWidth() && y2 < src->GetHeight();
    // The far edge is dx plus the inclusive span: columns 10..19 copied to dx = 5 end at 5 + 9 =
    // 14, which fits a map 15 wide.
    const bool inDst = dx >= 0 && dy >= 0 && dx + (x2 - x1) < GetWidth() && dy + (y2 - y1) < GetHeight();
    // Whole rows bypass SetPixel, which does the wrapping and writes the mip levels. That is why
    // both rectangles must lie inside their maps and the destination must have no mip levels for
    // this route.
    if (m_AllocMode == MAPALLOC_RAM && src->m_AllocMode == MAPALLOC_RAM && !m_MipMapsEnabled && inSrc && inDst)
    {
        const size_t bytes = static_cast<size_t>(x2 - x1 + 1) * static_cast<size_t>(bpp);
        // Within one map a move to higher rows runs from the last row to the first. Moving rows
        // 0..9 to 1..10 in rising order would overwrite row 1 with row 0 before row 1 had been
        // read.
        const bool upwards = src == this && dy > y1;
        for (int i = 0; i <= y2 - y1; ++i)
        {
            const int row = upwards ? y2 - y1 - i : i;
            const uint8_t* from = src->m_SubMap.GetLinePtr(y1 + row);
            uint8_t* to = m_SubMap.GetLinePtr(dy + row);
            if (!from || !to)
                return ReportFailureHeaded("CMapWrap::CopyArea error", "cannot initialise pixel buffer");
            // memmove, not memcpy: when a map is copied onto itself in the same row, the two
            // column ranges may overlap.
            std::memmove(to + static_cast<size_t>(dx) * bpp, from + static_cast<size_t>(x1) * bpp, bytes);
        }
        // SetPixelFast would have dropped the cached range with each pixel; the row copy has to do
        // it itself.
        m_MinMaxValid.store(false);
        SetMapFlag(MAPFLAG_MODIFIED, true);
        return true;
    }

    // Blocks follow the tiles of a mosaic source, so one source tile is finished before the next
    // is needed. Other sources have no tiles and get blocks of 512.
    const int block = src->IsMosaic() && src->GetMosaicTileSize() > 0 ? src->GetMosaicTileSize() : 512;
    uint8_t px[kMaxPixelBytes];
    bool ok = true;
    // With block = 512 and columns -10..600 the blocks are -1, 0 and 1. The clipping below cuts
    // them to -10..-1, 0..511 and 512..600, so each position is copied once.
    for (int by = FloorDiv(y1, block); ok && by <= FloorDiv(y2, block); ++by)
    {
        for (int bx = FloorDiv(x1, block); ok && bx <= FloorDiv(x2, block); ++bx)
        {
            const int ya = std::max(by * block, y1);
            const int yb = std::min(by * block + block - 1, y2);
            const int xa = std::max(bx * block, x1);
            const int xb = std::min(bx * block + block - 1, x2);
            for (int y = ya; ok && y <= yb; ++y)
            {
                for (int x = xa; x <= xb; ++x)
                {
                    // A skipped pixel leaves the destination pixel as it was and does not make the
                    // copy fail, unlike a failed write below.
                    if (!src->GetPixel(x, y, px))
                        continue; // outside a source that does not wrap
                    if (!SetPixel(dx + x - x1, dy + y - y1, px))
                    {
                        // A lost write would leave a copy that only looks complete.
                        ReportError(FormatStr("CMapWrap::CopyArea error\r\n - cannot set pixel (%d, %d)", dx + x - x1, dy + y - y1));
                        ok = false;
                        break;
                    }
                }
            }
        }
    }
    // Set after a failed copy as well, because pixels before the failing one have already been
    // written.
    SetMapFlag(MAPFLAG_MODIFIED, true);
    return ok;
}

// Turns this map into a copy of src: storage of the same size and type, then pixels, then
// settings. The checks come first, so a refused source leaves this map untouched; once FreeMap has
// run, a failure no longer gives the old content back.
bool CMapWrap::CopyMap(CMapWrap* src)
{
    if (!src)
        return ReportFailureHeaded("CMapWrap::CopyMap error", "handle to map is NULL");
    if (!src->IsInitialised())
        return ReportFailureHeaded("CMapWrap::CopyMap error", "map not initialised");
    if (src->m_AllocMode == MAPALLOC_MOSAIC || src->m_AllocMode == MAPALLOC_TEMPMOSAIC)
        return ReportFailure("CMapWrap::CopyMap", "cannot clone mosaic");
    // Must come before FreeMap, which would otherwise free the very map that is to be copied.
    if (src == this)
        return true;
    int request = src->m_AllocMode;
    // A RAM source that reports itself contiguous is requested as MAPALLOC_SMALLRAM; any other
    // mode is passed on unchanged.
    if (request == MAPALLOC_RAM && src->IsContiguous())
        request = MAPALLOC_SMALLRAM;
    const int tileSize = src->IsMosaic() ? src->GetMosaicTileSize() : 0;
    if (m_Initialised)
        FreeMap(true);
    if (!InitMap2(src->GetWidth(), src->GetHeight(), src->GetMapType(), src->GetHorizScale(), src->GetWrapFlag(), request, tileSize))
        return ReportFailureHeaded("CMapWrap::CopyMap error", "cannot initialise map");
    // CopyArea takes inclusive corners, hence the minus one on both sides.
    if (!CopyArea(0, 0, src, 0, 0, src->GetWidth() - 1, src->GetHeight() - 1))
        return ReportFailureHeaded("CMapWrap::CopyMap error", "call to CMapWrap::CopyArea failed");
    if (!m_pSettings || !src->m_pSettings || !m_pSettings->CopyList(src->m_pSettings))
        return ReportFailureHeaded("CMapWrap::CopyMap error", "call to Settings::CopyList failed");
    return true;
}

// Builds a new mosaic at path with the tile size, format and settings of src, and makes this map
// that mosaic. This is the way to duplicate the file and temporary mosaics that CopyMap refuses.
bool CMapWrap::CopyMosaic(CMapWrap* src, const std::string& path)
{
    if (!src)
        return ReportFailureHeaded("CMapWrap::CopyMosaic error", "handle to map is NULL");
    if (!src->IsInitialised())
        return ReportFailureHeaded("CMapWrap::CopyMosaic error", "map not initialised");
    // A copy onto itself is refused here too, since FreeMap below would destroy the source.
    if (!src->IsMosaic() || src == this)
        return ReportFailureHeaded("CMapWrap::CopyMosaic error", "cannot copy non-mosaic");
    if (m_Initialised)
        FreeMap(true);
    // Taking the source's tile size makes the tiles of both maps cover the same pixels, so the
    // loops work on one tile of each at a time.
    const int edge = src->GetMosaicTileSize();
    if (!InitMosaic(src->GetWidth(), src->GetHeight(), edge, src->GetMapType(), src->GetName().c_str(), path, src->GetFormat(),
                    src->GetHorizScale(), src->GetWrapFlag(), true))
    {
        ReportError("CMapWrap::CopyMosaic error\r\n - cannot initialise mosaic map");
        return false;
    }
    uint8_t px[kMaxPixelBytes];
    const int nx = GetWidth();
    const int ny = GetHeight();
    for (int tx = 0; tx < m_Mosaic.GetnMapsX(); ++tx)
    {
        for (int ty = 0; ty < m_Mosaic.GetnMapsY(); ++ty)
        {
            // The last tiles may reach past the map. With a height of 1000 and an edge of 512, the
            // second tile runs over rows 512..999 and not up to 1023.
            for (int y = ty * edge; y < std::min(ny, (ty + 1) * edge); ++y)
            {
                for (int x = tx * edge; x < std::min(nx, (tx + 1) * edge); ++x)
                {
                    if (!src->GetPixel(x, y, px))
                        return ReportFailure("CMapWrap::CopyMosaic", "GetPixel failed");
                    if (!SetPixel(x, y, px))
                        return ReportFailure("CMapWrap::CopyMosaic", "SetPixel failed in new mosaic");
                }
            }
        }
    }
    std::shared_ptr<CMosaicTileFormat> format = GetFormatShared();
    if (!format)
        return ReportFailureHeaded("CMapWrap::CopyMosaic error", "cannot get format");
    // The clone has to be taken before CopyList overwrites the settings, because SetFormat needs
    // it afterwards to put the new map's own format back.
    std::shared_ptr<CMosaicTileFormat> copy = format->Clone();
    if (!copy)
        return ReportFailureHeaded("CMapWrap::CopyMosaic error", "cannot copy format");
    if (!m_pSettings || !src->m_pSettings || !m_pSettings->CopyList(src->m_pSettings))
        return ReportFailureHeaded("CMapWrap::CopyMosaic error", "call to Settings::CopyList failed");
    // The settings copy replaced the "FileFormat" item with the source's.
    if (!SetFormat(copy.get()))
        return ReportFailureHeaded("CMapWrap::CopyMosaic error", "cannot set format");
    // Flushing comes last, when pixels, settings and format are all in place.
    if (!FlushMosaic(true))
        return ReportFailureHeaded("CMapWrap::CopyMosaic error", "call to SaveMosaic failed");
    return true;
}

// --- Export, split and combine ---------------------------------------------------------

bool CMapWrap::ExportMosaic(const std::string& path, CMosaicTileFormat* format, const char* name, int tileSize)
{
    // There are three routes. A mosaic that already has the wanted tile size exports itself;
    // otherwise the pixels are re-tiled into a second mosaic, written straight to path. If the
    // format asks for a full map, that second mosaic is an intermediate in the session's temporary
    // folder, from which the real export is then made.
    if (!IsInitialised())
        return ReportFailure("CMapWrap::ExportMosaic", "map is not initialised");
    if (path.empty())
        return ReportFailure("CMapWrap::ExportMosaic", "zero-length file name");
    if (!format)
        return ReportFailure("CMapWrap::ExportMosaic", "invalid format handle");
    // No pixel changes tile when the sizes agree, so the mosaic can handle the change of path,
    // name and format alone.
    if (m_IsMosaic && tileSize == m_Mosaic.GetSubMapSize())
    {
        if (!m_Mosaic.ExportMosaic(path, name, format))
            return ReportFailure("CMapWrap::ExportMosaic", "call to CMosaicMap::ExportMosaic failed");
        return true;
    }
    const bool needsFullMap = format->GetBoolOption("MosaicExportNeedsFullMap", false);
    std::string target = path;
    std::shared_ptr<CMosaicTileFormat> targetFormat = format->Clone();
    if (needsFullMap)
    {
        const int uid = GetUID();
        // The map's UID names both the folder and the file: 7 gives ExportMosaic/7/7.mmf under the
        // temporary folder.
        target = FormatStr("%s/ExportMosaic/%d/%d.mmf", maps_GetSessionTempDir().c_str(), uid, uid);
        // The intermediate is kept in this map's own format, or the shell's default for the type
        // if it has none. The requested format comes into play at the second export.
        targetFormat = m_Format ? m_Format : MapsShell().DefaultTileFormat(name ? name : "", m_MapType);
    }
    // Catches both a clone that failed and a missing default format.
    if (!targetFormat)
        return ReportFailure("CMapWrap::ExportMosaic", "cannot get format config var");
    CMapWrap temp;
    if (!temp.InitMosaic(GetWidth(), GetHeight(), tileSize, m_MapType, name, target, targetFormat.get(), GetHorizScale(), m_WrapFlag, true))
        return ReportFailure("CMapWrap::ExportMosaic", "cannot initialise new mosaic map");
    CMosaicMap& out = temp.m_Mosaic;
    // The range of a mosaic is found by reading its tiles: working it out
    // through the map would rewrite the source's tile files.
    float range[2] = {0.0f, 0.0f};
    bool haveRange = false;
    // If no range can be had, haveRange stays false and the export goes on without setting one.
    if (m_MapType == MAPTYPE_HF)
        haveRange = (m_IsMosaic && !m_MinMaxValid.load()) ? m_Mosaic.CalcMinMaxAlt(range[0], range[1]) : GetMinMaxAlt(&range[0], &range[1]);
    std::unique_ptr<IMapProgressBox> box;
    box = MapsShell().OpenProgressBox("Exporting mosaic", out.GetnMaps(), 1);
    const int edge = out.GetSubMapSize();
    const int nx = GetWidth();
    const int ny = GetHeight();
    uint8_t px[kMaxPixelBytes];
    bool ok = true;
    for (int k = 0; ok && k < out.GetnMaps(); ++k)
    {
        // Tiles are counted row by row: with 3 tiles across, k = 5 is tile (2, 1).
        const int tx = k % out.GetnMapsX();
        const int ty = k / out.GetnMapsX();
        // The range is handed over before each tile is filled and once more after the loop, so it
        // is in place when SaveMosaic runs.
        if (haveRange)
            out.SetGlobalMinMaxAlt(range[0], range[1]);
        if (box)
            (void)box->SetPos(k); // shown only: this pass does not stop half-way
        for (int y = ty * edge; ok && y < std::min(ny, (ty + 1) * edge); ++y)
        {
            for (int x = tx * edge; x < std::min(nx, (tx + 1) * edge); ++x)
            {
                // A pixel that cannot be read ends the export, since the loops stay inside the map
                // and there are no outside positions to skip as in CopyArea.
                if (!GetPixel(x, y, px))
                {
                    ReportError("CMapWrap::ExportMosaic error:\r\n - GetPixel failed");
                    ok = false;
                    break;
                }
                if (!out.SetPixel(x, y, px))
                {
                    ReportError("CMapWrap::ExportMosaic error:\r\n - SetPixel failed in new mosaic");
                    ok = false;
                    break;
                }
            }
        }
    }
    if (ok && haveRange)
        out.SetGlobalMinMaxAlt(range[0], range[1]);
    box.reset();
    if (ok && !out.SaveMosaic(false))
    {
        ReportError("CMapWrap::ExportMosaic error:\r\n - call to SaveMosaic failed");
        ok = false;
    }
    // The intermediate already has the requested tile size, so the mosaic's own export is enough
    // for the last step.
    if (ok && needsFullMap && !out.ExportMosaic(path, name, format))
    {
        ReportError("CMapWrap::ExportMosaic error:\r\n - Secondary call to CMosaicMap::ExportMosaic failed");
        ok = false;
    }
    // Failures in the loops and saves only clear ok, so they all pass through here and the second
    // map is freed on success and failure alike.
    temp.FreeMap(true);
    return ok;
}

// Replaces this map by a mosaic on disk: export, free, then load the result back. The order
// matters, because after FreeMap the exported file is where the pixels come from.
bool CMapWrap::SplitToMosaic(int tileSize, const char* name, const std::string& path, CMosaicTileFormat* format)
{
    if (!IsInitialised())
        return ReportFailure("CMapWrap::SplitToMosaic", "Map not initialised");
    if (!format)
        return ReportFailureHeaded("CMapWrap::SplitToMosaic error", "pConfigVar argument is NULL");
    if (!SetBusyFlag(true))
        return ReportFailure("CMapWrap::SplitToMosaic", "Map is busy");
    const bool exported = ExportMosaic(path, format, name, tileSize);
    // The busy flag covers the export alone and is given back on both outcomes, before the map is
    // freed and reloaded.
    SetBusyFlag(false);
    if (!exported)
        return ReportFailureHeaded("CMapWrap::SplitToMosaic error", "call to CMapWrap::ExportMosaic failed");
    FreeMap(true);
    const std::string master = GetFileExt(path).empty() ? path + ".mmf" : path;
    if (!LoadMosaic(master))
        return ReportFailureHeaded("CMapWrap::SplitToMosaic error", "call to CMapWrap::LoadMosaic failed");
    return true;
}

// The reverse of SplitToMosaic: reads a mosaic file back into a map made by InitMap. Anything but
// a file mosaic, a temporary mosaic included, is left as it is with a warning and counts as
// success.
bool CMapWrap::CombineMosaic()
{
    if (!IsInitialised())
        return ReportFailure("CMapWrap::CombineMosaic", "Map not initialised");
    if (m_AllocMode != MAPALLOC_MOSAIC)
    {
        ReportError("CMapWrap::CombineMosaic warning:\r\n - Map not allocated as a mosaic");
        return true;
    }
    if (!SetBusyFlag(true))
        return ReportFailure("CMapWrap::CombineMosaic", "Map is busy");
    // The pixels are read back from the file further down, so changes still held in memory have to
    // be written before FreeMap drops them.
    if (!FlushMosaic(true))
    {
        SetBusyFlag(false);
        ReportError("CMapWrap::CombineMosaic error:\r\n - call to SaveMosaic failed");
        return false;
    }
    // Size, type, scale, wrapping and path are copied to locals because the map is freed and
    // rebuilt from them.
    const int nx = GetWidth();
    const int ny = GetHeight();
    const int type = m_MapType;
    const float scale = GetHorizScale();
    const bool wrap = m_WrapFlag;
    const std::string master = m_FilePath;
    float range[2] = {0.0f, 0.0f};
    bool haveRange = false;
    if (HasAltitudeRange(type))
    {
        // The range is fetched while the mosaic is still loaded. Failing to get it gives a
        // warning, not an error: the combined map is then left without a range set here.
        haveRange = GetMinMaxAlt(&range[0], &range[1]);
        if (!haveRange)
            ReportError("CMapWrap::CombineMosaic warning:\r\n - cannot get heightfield min/max alt");
    }
    SetBusyFlag(false);
    FreeMap(false);
    if (!InitMap(nx, ny, type, scale, wrap))
        return ReportFailureHeaded("CMapWrap::CombineMosaic warning:", "call to InitMap failed");
    SetBusyFlag(true);
    bool ok = true;
    {
        // The block limits the life of the second map, so the reopened mosaic is gone before the
        // busy flag is cleared and the flags are set.
        CMapWrap source;
        if (!source.LoadMosaic(master))
        {
            ReportError("CMapWrap::CombineMosaic error\r\n - cannot get mosaic pixel");
            ok = false;
        }
        std::unique_ptr<IMapProgressBox> box;
        CMosaicMap* in = source.GetMosaic();
        if (ok && in)
        {
            box = MapsShell().OpenProgressBox("Combining mosaic", in->GetnMaps(), 1);
            const int edge = in->GetSubMapSize();
            uint8_t px[kMaxPixelBytes];
            for (int k = 0; ok && k < in->GetnMaps(); ++k)
            {
                if (box)
                    (void)box->SetPos(k); // shown only: this pass does not stop half-way
                const int tx = k % in->GetnMapsX();
                const int ty = k / in->GetnMapsX();
                for (int y = ty * edge; ok && y < std::min(ny, (ty + 1) * edge); ++y)
                {
                    for (int x = tx * edge; x < std::min(nx, (tx + 1) * edge); ++x)
                    {
                        // The loop bounds are clipped to nx and ny, so the tiles can be read
                        // directly without the wrapping of CMapWrap::GetPixel.
                        if (!in->GetPixel(x, y, px))
                        {
                            ReportError("CMapWrap::CombineMosaic error\r\n - cannot get mosaic pixel");
                            ok = false;
                            break;
                        }
                        if (!SetPixel(x, y, px))
                        {
                            ReportError("CMapWrap::CombineMosaic error\r\n - cannot set pixel");
                            ok = false;
                            break;
                        }
                    }
                }
            }
        }
    }
    SetBusyFlag(false);
    if (!ok)
    {
        // A partly filled RAM map is freed so that it cannot be taken for a finished one.
        if (m_AllocMode == MAPALLOC_RAM)
            FreeMap(true);
        return false;
    }
    // Must follow the pixel loop, as each SetPixel clears m_MinMaxValid and would throw the range
    // away again.
    if (haveRange)
        SetMinMaxAlt(&range[0], &range[1]);
    SetMapFlag(MAPFLAG_MODIFIED, true);
    // The combined map has no file of its own yet, so it counts as unsaved.
    SetMapFlag(MAPFLAG_SAVED, false);
    SetMapFlag(MAPFLAG_READY, true);
    return true;
}

// --- Clearing and the emptiness test ------------------------------------------------------

bool CMapWrap::ZeroMap()
{
    // A map without storage has nothing to clear, which counts as success.
    if (!m_Initialised || m_BytesPerPixel <= 0)
        return true;
    const bool cleared = m_IsMosaic ? m_Mosaic.ZeroMap(false) : m_SubMap.ZeroMap();
    // The modified flag and the range are updated even if clearing failed, since part of the
    // pixels may have been zeroed by then.
    SetMapFlag(MAPFLAG_MODIFIED, true);
    m_MinMaxValid.store(false);
    // Levels that cannot be cleared are reported but do not change the result, which speaks for
    // the full-size map.
    if (m_MipMapsEnabled && !mxMip_ClearMipMaps(this))
        ReportError("CMapWrap::ZeroMap error:\r\n - call to mxMip_ClearMipMaps failed");
    return cleared;
}

// True if every byte of the map is zero. A map that is not initialised counts as empty; a busy one
// cannot be looked at and counts as not empty, so false is no proof of content.
bool CMapWrap::IsEmpty()
{
    if (!IsInitialised())
        return true;
    if (!SetBusyFlag(true))
        return false;
    bool empty = true;
    if (m_IsMosaic)
    {
        empty = m_Mosaic.IsEmpty();
    }
    else
    {
        const size_t bytes = static_cast<size_t>(m_SubMap.GetWidth()) * static_cast<size_t>(m_BytesPerPixel);
        for (int y = 0; empty && y < m_SubMap.GetHeight(); ++y)
        {
            const uint8_t* row = m_SubMap.GetLinePtr(y);
            // A row that cannot be read gives the cautious answer, not empty.
            if (!row)
            {
                ReportError("CMapWrap::IsEmpty error\r\n - cannot get map control");
                empty = false;
                break;
            }
            for (size_t i = 0; i < bytes; ++i)
            {
                // The test is on bytes, not values: a float of -0.0 has its sign bit set and so
                // makes a map non-empty.
                if (row[i] != 0)
                {
                    empty = false;
                    break;
                }
            }
        }
    }
    SetBusyFlag(false);
    return empty;
}
