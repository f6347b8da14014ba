// Whole-mosaic scans and rewrites: the empty test, the altitude range shared
// by all tiles, the horizontal scale, and the names of tile files.
#include <algorithm>

#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "maps/MosaicInternal.h"

using namespace mosaic_detail;

// Writes the name into `out` as base, tile column, tile row and extension. `ext` comes without its
// dot, since the format string adds one: path "alps", tile (2, 0) and ext "raw" give
// "alps_x2y0.raw". `out` is cleared before the checks, so a refused call leaves an empty string
// rather than an old name.
bool CMosaicMap::GetTileNameEx(int x, int y, std::string& out, const char* ext, const char* path) const
{
    out.clear();
    if (!path)
        return ReportFailure("CMosaicMap::GetTileNameEx", "NULL path name");
    if (!*path)
        return ReportFailure("CMosaicMap::GetTileNameEx", "zero-length path name");
    if (!ext)
        return ReportFailure("CMosaicMap::GetTileNameEx", "NULL file extension");
    if (!*ext)
        return ReportFailure("CMosaicMap::GetTileNameEx", "zero-length file ext");
    const std::string base = GetFileExt(path).empty() ? std::string(path) : StripFileExt(path);
    out = FormatStr("%s_x%dy%d.%s", base.c_str(), x, y, ext);
    return true;
}

bool CMosaicMap::GetTileName(int x, int y, std::string& out)
{
    const std::string ext = GetMapFileExt();
    // InitMosaicVirtual clears `m_MasterPath`, so for a virtual mosaic this call ends at the
    // zero-length path check.
    return GetTileNameEx(x, y, out, ext.c_str(), m_MasterPath.c_str());
}

// Looks for the first non-zero byte and stops there, so a mosaic with data in an early tile is
// answered quickly, while a blank one is read through to the end.
bool CMosaicMap::IsEmpty()
{
    if (GetnPxls() == 0)
        return true;
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        // A tile in this state is passed over without being locked, which spares the load.
        if (t.State.load() == TILE_EMPTY)
            continue;
        // Locked for the scan, which also loads a saved tile.
        if (!SetTileLock(k, true))
            return ReportFailureHeaded("CMosaicMap:::IsEmpty error", "call to LoadTile failed");
        const CSubMap* slot = t.Slot.load();
        bool zero = true;
        if (!slot || !slot->IsAllocated())
        {
            ReportError("CMosaicMap::IsEmpty error:\r\n - cannot get SubMap handle from MemTable");
            // A tile whose memory cannot be reached counts as holding data. The flag is set
            // instead of returning here, so that the lock is still released below.
            zero = false;
        }
        else
        {
            const auto* p = static_cast<const uint8_t*>(slot->GetDataPtr());
            // Comparing bytes works for every pixel type, but it is stricter than comparing
            // values: a float of -0.0 has its sign bit set and counts as data.
            zero = std::all_of(p, p + slot->GetMemSize(), [](uint8_t b) { return b == 0; });
        }
        SetTileLock(k, false);
        if (!zero)
            return false;
    }
    return true;
}

// Gives the shared range if the caller allows it and one is set; otherwise it measures the tile's
// own pixels under a tile lock.
bool CMosaicMap::GetTileMinMaxAlt(int x, int y, float& minAlt, float& maxAlt, bool useGlobal)
{
    if (!HasAltitude(m_MapType))
        return ReportFailure("CMosaicMap::GetTileMinMaxAlt", "incorrect map type");
    if (useGlobal && GetGlobalMinMaxAlt(minAlt, maxAlt))
        return true;
    if (x < 0 || x >= m_nMapsX || y < 0 || y >= m_nMapsY || !m_Tiles)
    {
        ReportError(FormatStr("CMosaicMap::GetTileMinMaxAlt error\n - cannot get pointer to mosaic map (%d, %d)", x, y));
        return false;
    }
    // Tiles are numbered row by row: with 4 tiles across, tile (1, 2) has index 1 + 2 * 4 = 9.
    const int k = x + y * m_nMapsX;
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    // Success here leaves `minAlt` and `maxAlt` as they came in, so callers must initialise both.
    // CalcMinMaxAlt passes 0 and 0, which its lo < hi test then drops.
    if (t.State.load() == TILE_EMPTY)
        return true;
    if (!SetTileLock(k, true))
    {
        ReportError("CMosaicMap::GetTileMinMaxAlt error error\n - call to LoadTile failed");
        return false;
    }
    bool ok = true;
    const CSubMap* slot = t.Slot.load();
    if (!slot || !slot->IsAllocated())
    {
        ReportError("CMosaicMap::GetTileMinMaxAlt error error\n - cannot get SubMap handle from MemTable");
        ok = false;
    }
    else
    {
        // Every pixel of the slot, the edge pixels beyond the map included.
        const int bpp = slot->GetPixelSize();
        const auto* p = static_cast<const uint8_t*>(slot->GetDataPtr());
        const int64_t n = slot->GetPixelCount();
        // The first pixel seeds both ends, so the loop starts at 1 and no artificial start value
        // can leak into the result.
        float lo = PixelAltitude(m_MapType, p);
        float hi = lo;
        for (int64_t i = 1; i < n; ++i)
        {
            const float v = PixelAltitude(m_MapType, p + i * bpp);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        minAlt = lo;
        maxAlt = hi;
    }
    // Reached with or without a usable slot, so the lock taken above is released on both paths.
    SetTileLock(k, false);
    return ok;
}

bool CMosaicMap::CalcMinMaxAlt(float& minAlt, float& maxAlt)
{
    minAlt = 0.0f;
    maxAlt = 0.0f;
    std::unique_ptr<IMapProgressBox> box;
    box = MapsShell().OpenProgressBox("Finding mosaic minima and maxima", 25, 5);
    // With 100 tiles the bar moves once every 4 tiles. Below 25 tiles the division gives 0, and
    // the lower bound of 1 keeps `k % step` from dividing by zero.
    const int step = std::max(1, GetnMaps() / 25);
    bool first = true;
    for (int k = 0; k < GetnMaps(); ++k)
    {
        if (box && k % step == 0)
            (void)box->SetPos(k / step); // shown only: this pass does not stop half-way
        const int state = GetTileState(k);
        if (state != TILE_LOADED && state != TILE_SAVED)
            continue;
        float lo = 0.0f;
        float hi = 0.0f;
        // The last argument is false so that the pixels are measured; with true, a range already
        // set would simply come back.
        if (!GetTileMinMaxAlt(k % m_nMapsX, k / m_nMapsX, lo, hi, false))
            continue;
        if (!(lo < hi))
            continue; // a flat tile says nothing about the range
        // The first range replaces the zeros set at the start. Merging with them would turn a
        // mosaic of 300...900 into 0...900.
        if (first)
        {
            minAlt = lo;
            maxAlt = hi;
            first = false;
        }
        else
        {
            minAlt = std::min(minAlt, lo);
            maxAlt = std::max(maxAlt, hi);
        }
    }
    WriteLogStr(FormatStr("CMosaicMap::CalcMinMaxAlt report\n - calculated min/max to be %.1f...%.1f", minAlt, maxAlt));
    return true;
}

// Returns the shared range, creating it on first need. A virtual mosaic just records the range;
// the other kind has its tile files rewritten by UnifyMosaicScaleSet.
bool CMosaicMap::UnifyMosaicScaleGet(float& minAlt, float& maxAlt)
{
    if (GetGlobalMinMaxAlt(minAlt, maxAlt))
        return true;
    float lo = 0.0f;
    float hi = 0.0f;
    if (!CalcMinMaxAlt(lo, hi))
        return ReportFailure("CMosaicMap::UnifyMosaicScaleGet", "call to CalcMinMaxAlt failed");
    // CalcMinMaxAlt yields 0 and 0 when no tile contributed, which becomes 0...1 here, so the
    // range stored never has zero width.
    if (!(hi > lo))
        hi = lo + 1.0f;
    if (m_Virtual)
    {
        SetGlobalMinMaxAlt(lo, hi);
    }
    else if (!UnifyMosaicScaleSet(lo, hi))
        return ReportFailure("CMosaicMap::UnifyMosaicScaleGet", "call to UnifyMosaicScaleSet failed");
    minAlt = m_GlobalMinAlt;
    maxAlt = m_GlobalMaxAlt;
    return true;
}

bool CMosaicMap::UnifyMosaicScaleSet(float minAlt, float maxAlt)
{
    if (m_Virtual)
        return ReportFailure("CMosaicMap::UnifyMosaicScaleSet",
                             "function call not needed for virtual mosaic");
    // Equal limits alone are not enough: a pass that failed on a tile leaves the limits stored but
    // the flag cleared, and the same call must then run again.
    if (m_UnifiedScale.load() && minAlt == m_GlobalMinAlt && maxAlt == m_GlobalMaxAlt)
        return true;
    SetGlobalMinMaxAlt(minAlt, maxAlt);
    std::unique_ptr<IMapProgressBox> box;
    box = MapsShell().OpenProgressBox("Saving mosaic maps", GetnMaps(), 5);
    // Every tile file is written anew against the shared range. A tile that
    // cannot be rewritten keeps a file of the old range: the range is then
    // not unified and the failure is passed on.
    for (int k = 0; k < GetnMaps(); ++k)
    {
        if (box)
            (void)box->SetPos(k); // shown only: this pass does not stop half-way
        if (!m_Tiles)
        {
            ReportError(FormatStr("CMosaicMap::UnifyMosaicScaleSet error\n - cannot get pointer to mosaic map %d", k));
            m_UnifiedScale.store(false);
            return false;
        }
        const int state = GetTileState(k);
        if (state == TILE_EMPTY)
            continue;
        if (state == TILE_SAVED && !LoadTile(k, false))
        {
            ReportError(FormatStr("CMosaicMap::UnifyMosaicScaleSet error:\r\n - cannot load tile %d", k));
            m_UnifiedScale.store(false);
            return false;
        }
        // The state is read again because LoadTile may have changed it since the test above.
        if (GetTileState(k) != TILE_LOADED)
            continue;
        // The pixels are unchanged, but the file has to be written again because the range it is
        // written against is new.
        m_Tiles[static_cast<size_t>(k)].Modified.store(true);
        if (!SaveTile(k, false, false))
        {
            ReportError(FormatStr("CMosaicMap::UnifyMosaicScaleSet error:\r\n - cannot save tile %d", k));
            m_UnifiedScale.store(false);
            return false;
        }
    }
    if (!SaveMosaicMaster())
        return ReportFailure("CMosaicMap::UnifyMosaicScaleSet", "call to SaveMosaicMaster failed");
    return true;
}

// Changes the scale in memory and, where the tile format stores it, in each tile file too. A
// virtual mosaic has no such files, so setting the member is enough.
bool CMosaicMap::SetHorizScale(float scale)
{
    if (scale <= 0.0f)
        return ReportFailure("CMosaicMap::SetHorizScale", "invalid scale argument");
    if (m_Virtual)
    {
        m_HorizScale = scale;
        return true;
    }
    CMosaicTileFormat* format = GetFormat();
    if (format && StoresScale(format->GetFileExt()) && GetnPxls() > 0)
    {
        // Tiles of these formats carry the scale: each is read with the old
        // scale in force and written with the new one.
        for (int k = 0; k < GetnMaps(); ++k)
        {
            const int state = GetTileState(k);
            if (state == TILE_EMPTY)
                continue;
            if (state == TILE_SAVED && !LoadTile(k, false))
                return ReportFailure("CMosaicMap::SetHorizScale", "cannot load tile");
            m_Tiles[static_cast<size_t>(k)].Modified.store(true);
            // SaveTile gets no scale argument, so the member holds the new value just for this
            // call. The old one returns at once, because the next LoadTile must read its file
            // under the scale it was written with.
            const float old = m_HorizScale;
            m_HorizScale = scale;
            const bool saved = SaveTile(k, false, false);
            m_HorizScale = old;
            if (!saved)
                return ReportFailure("CMosaicMap::SetHorizScale", "cannot save tile");
        }
    }
    // Takes the new value for good once no tile is left to read under the old one, and before the
    // master file is saved.
    m_HorizScale = scale;
    if (GetnPxls() > 0 && !SaveMosaicMaster())
        return ReportFailure("CMosaicMap::SetHorizScale", "call to SaveMosaicMaster failed");
    return true;
}
