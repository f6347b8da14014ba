/*
 * Keeps a large map as a grid of square tiles, of which only some need have pixels in memory, and
 * moves them between tile files or a virtual mapping and the slots of m_MemTable. A tile is empty,
 * saved or loaded: PrepareTile chooses AllocTileImpl or LoadTile by that state, SaveTile writes it
 * and CloseTile gives up its slot. Loading and saving run under the mosaic lock, which
 * alreadyLocked says the caller holds; GetPixel and SetPixel first try a path without it, built on
 * Ready and PinCount. SetUpTiles, reached here through InitMosaic, must have succeeded before
 * tiles can be used.
 */
#include "maps/CMosaicMap.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapSettings.h"
#include "maps/MapText.h"
#include "maps/MapsShell.h"
#include "maps/MosaicInternal.h"
#include "maps/PerfMon.h"
#include "platform/Time.h"

using namespace mosaic_detail;

namespace
{
// One count for the whole process, shared by all mosaics. SaveTile adds to it when the format
// fails to write a tile. It is atomic because m_Lock belongs to a single mosaic and cannot order
// updates from two of them.
std::atomic<uint64_t> g_TileWriteFailures{0};
} // namespace

uint64_t CMosaicMap::TileWriteFailures()
{
    return g_TileWriteFailures.load();
}

void CMosaicMap::CountTileWriteFailure()
{
    g_TileWriteFailures.fetch_add(1);
}

CMosaicMap::CMosaicMap(CMapWrap* owner) : m_pOwner(owner)
{
    m_Lock.SetName("CMosaicMap::m_PrepareTileLock");
}

CMosaicMap::~CMosaicMap()
{
    // m_MapType is zero until SetUpTiles and again after a releasing FreeMosaic, so the test
    // avoids the report about an inactive mosaic. The call does not save: changes that must be
    // kept have to be written with SaveMosaic, or FreeMosaic with save set, before destruction.
    if (m_MapType != 0)
        FreeMosaic(false, true, false);
    m_MemTable.FreeTable();
    ReleaseVirtual();
}

int CMosaicMap::GetPixelMemSize() const
{
    return m_MapType ? PixelMemSizeOf(m_MapType) : 0;
}

int64_t CMosaicMap::GetTileMemSize() const
{
    // Widened before multiplying: an edge of 32768 at 4 bytes per pixel gives 4294967296, one more
    // than 32 unsigned bits can hold. The result is 0 while no mosaic is set up.
    return static_cast<int64_t>(m_SubMapSize) * m_SubMapSize * GetPixelMemSize();
}

CMosaicTileFormat* CMosaicMap::GetFormat() const
{
    return m_pOwner ? m_pOwner->GetFormat() : nullptr;
}

// Null when there is no owner, which is why the reports in this file put an empty string in its
// place before formatting.
const char* CMosaicMap::GetMapName() const
{
    return m_pOwner ? m_pOwner->GetName().c_str() : nullptr;
}

bool CMosaicMap::GetGlobalMinMaxAlt(float& minAlt, float& maxAlt) const
{
    // The two bounds mean something only while m_UnifiedScale is set. When it is not, both outputs
    // are left untouched, so callers must test the result before using them.
    if (!m_UnifiedScale.load())
        return false;
    minAlt = m_GlobalMinAlt;
    maxAlt = m_GlobalMaxAlt;
    return true;
}

void CMosaicMap::SetGlobalMinMaxAlt(float minAlt, float maxAlt)
{
    m_GlobalMinAlt = minAlt;
    m_GlobalMaxAlt = maxAlt;
    // The flag is stored after the bounds, so a reader that sees it set also finds the new values.
    // Equal bounds count as no range: 0 and 0 clear the flag, 0 and 1200 set it. Changing a pixel
    // of an HF or WM map clears it again.
    m_UnifiedScale.store(minAlt != maxAlt);
}

bool CMosaicMap::SuspendCompactorRefCountIncr()
{
    ++m_SuspendCount;
    return true;
}

// Decrements must match earlier increments one for one, and the pairs may nest: two increments and
// one decrement leave a count of 1.
bool CMosaicMap::SuspendCompactorRefCountDecr()
{
    if (--m_SuspendCount < 0)
        return ReportFailure("CMosaicMap::SuspendCompactorRefCountDecr", "ref count is negative!");
    return true;
}

// --- Tiles -----------------------------------------------------------------------

MosaicTile* CMosaicMap::GetTilePtr(int k) const
{
    if (!IsTileIndex(k))
    {
        ReportError(FormatStr("CMosaicMap::GetTilePtr error\r\n - map index is out of range (%d / %d) in map '%s'", k, GetnMaps(),
                                GetMapName() ? GetMapName() : ""));
        return nullptr;
    }
    if (!m_Tiles)
    {
        ReportError("CMosaicMap::GetTilePtr error\r\n - map pointer is NULL");
        return nullptr;
    }
    return &m_Tiles[static_cast<size_t>(k)];
}

MosaicTile* CMosaicMap::GetTilePtr(int x, int y) const
{
    return GetTilePtr(TileAt(x, y));
}

// Quiet counterpart of GetTilePtr: an index off the mosaic, or a mosaic without tiles, reads as
// TILE_EMPTY and nothing is reported.
int CMosaicMap::GetTileState(int k) const
{
    if (!IsTileIndex(k) || !m_Tiles)
        return TILE_EMPTY;
    return m_Tiles[static_cast<size_t>(k)].State.load();
}

bool CMosaicMap::SetTileState(int k, int state)
{
    if (!IsTileIndex(k) || !m_Tiles)
        return false;
    m_Tiles[static_cast<size_t>(k)].State.store(state);
    return true;
}

bool CMosaicMap::GetTileLock(int k) const
{
    MosaicTile* t = IsTileIndex(k) && m_Tiles ? &m_Tiles[static_cast<size_t>(k)] : nullptr;
    if (!t)
        return ReportFailureHeaded("CMosaicMap::GetTileLock error", "cannot get sub map handle");
    return t->LockCount.load() > 0;
}

// Takes no lock, so the number is a snapshot that other threads can change while the loop runs.
// The test of m_Tiles in the loop condition gives 0 for a mosaic without tiles.
int CMosaicMap::nLockedTiles() const
{
    int n = 0;
    for (int k = 0; k < GetnMaps() && m_Tiles; ++k)
        if (m_Tiles[static_cast<size_t>(k)].LockCount.load() > 0)
            ++n;
    return n;
}

// Hands out the slot of a loaded tile without loading, locking or pinning anything. The pointer
// stays usable only while the tile stays loaded, so callers should hold the tile with SetTileLock,
// because CloseTile refuses a tile whose LockCount is above zero. On failure the output is not
// written.
bool CMosaicMap::GetMemMap(int k, CSubMap** out) const
{
    if (!IsTileIndex(k) || !m_Tiles || !out)
        return false;
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    if (t.State.load() != TILE_LOADED)
        return false;
    MemMap* slot = t.Slot.load();
    if (!slot)
        return false;
    *out = slot;
    return true;
}

bool CMosaicMap::GetMemMap(int x, int y, CSubMap** out) const
{
    return GetMemMap(TileAt(x, y), out);
}

CSubMap* CMosaicMap::GetTileSubMap(const MosaicTile& tile) const
{
    return tile.Slot.load();
}

std::string CMosaicMap::GetMapFileExt()
{
    if (m_Virtual)
    {
        ReportError("CMosaicMap::GetMapFileExt error:\r\n - virtual mosaic has no file format");
        return {};
    }
    CMosaicTileFormat* format = GetFormat();
    if (!format)
    {
        ReportError("CMosaicMap::GetMapFileExt error:\r\n - cannot get config var");
        return {};
    }
    std::string ext = format->GetFileExt();
    // An empty extension is reported but still returned, so an empty result is the one failure
    // sign for all three error cases.
    if (ext.empty())
        ReportError("CMosaicMap::GetMapFileExt error:\r\n - cannot get format data");
    return ext;
}

// For callers that write pixels through a slot pointer rather than SetPixel. Without the flag
// SaveTile takes an unlocked tile for unchanged and closes it without writing. On HF and WM maps
// the common altitude range is dropped as well, since the new pixels may lie outside it.
bool CMosaicMap::MarkTileModified(int k)
{
    MosaicTile* t = GetTilePtr(k);
    if (!t)
        return false;
    t->Modified.store(true);
    if (m_MapType == MAPTYPE_HF || m_MapType == MAPTYPE_WM)
        m_UnifiedScale.store(false);
    return true;
}

// Adds one to the age of the tiles in memory; CloseTile sets -1, which keeps closed tiles out of
// the count. Callers then reset the tile in use, so the age tells how many passes ago it was last
// wanted: ages 0, 4 and -1 become 1, 0 and -1 when the second, loaded tile is prepared. m_Tiles
// must exist, as there is no check here.
void CMosaicMap::AgeTiles()
{
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        if (t.Age >= 0)
            ++t.Age;
    }
}

// Opens the tile to the path without a lock in GetPixel and SetPixel. It must come after the slot
// has its final contents, because from then on other threads read and write the pixels at once. A
// tile that is not loaded, has a write-back under way or has no slot is left as it was.
void CMosaicMap::Publish(MosaicTile& tile)
{
    if (tile.State.load() == TILE_LOADED && tile.WriteBack.load() == TILE_WB_NONE && tile.Slot.load())
        tile.Ready.store(true);
}

// Closes the path without a lock and waits until its users have left. Clearing Ready before
// reading PinCount is essential: a pixel call raises the pin before it tests Ready, so either it
// sees false and backs out, or its pin is seen here and waited for. With the order reversed on
// either side, a slot could be taken away in the middle of a copy.
void CMosaicMap::TakeOutOfService(MosaicTile& tile)
{
    tile.Ready.store(false);
    int round = 0;
    while (tile.PinCount.load() != 0)
        BackOff(round);
}

// --- Layout ------------------------------------------------------------------------

// The limit is fixed rather than derived from the record sizes, so that a
// master file that loads today still loads when a record grows; the budget
// it stands for is checked here instead.
static_assert(int64_t(CMosaicMap::kMaxTiles) * (sizeof(MosaicTile) + sizeof(MemMap) + sizeof(std::unique_ptr<MemMap>)) <=
                  int64_t(256) << 20,
              "the bookkeeping of the largest mosaic outgrows its budget");

// Works out how many tiles cover the map and refuses sizes the rest of the class could not handle.
// The reason is filled in only on failure, and the two counts only on success.
bool CMosaicMap::TileLayout(int nPxlsX, int nPxlsY, int tileEdge, int bytesPerPixel, int& nMapsX, int& nMapsY,
                            std::string& reason)
{
    if (nPxlsX < 1 || nPxlsY < 1 || tileEdge < 1 || bytesPerPixel < 1)
    {
        reason = "size must be greater than zero";
        return false;
    }
    // Divided rather than multiplied: the square of the edge alone nearly
    // fills 64 bits.
    if (int64_t(tileEdge) * tileEdge > SUBMAP_MAX_BYTES / bytesPerPixel)
    {
        reason = FormatStr("a tile of %d x %d pixels exceeds the largest block of %lld bytes", tileEdge, tileEdge,
                           static_cast<long long>(SUBMAP_MAX_BYTES));
        return false;
    }
    // Rounds up so that a partly filled last tile still counts: with an edge of 256, 1000 pixels
    // give 1255 / 256 = 4 tiles, 1024 also give 4, and 1025 give 5. The sums are made in 64 bits,
    // since a size near the largest int plus the edge would overflow.
    const int64_t x = (int64_t(nPxlsX) + tileEdge - 1) / tileEdge;
    const int64_t y = (int64_t(nPxlsY) + tileEdge - 1) / tileEdge;
    // Each factor is below 2^31, so the product fits 64 bits. Both are at least 1, so once the
    // product is within kMaxTiles each count is too, and the casts to int below lose nothing.
    if (x * y > kMaxTiles)
    {
        reason = FormatStr("a mosaic of %d x %d pixels in tiles of %d would have %lld x %lld tiles, more than the %d a "
                           "mosaic may have",
                           nPxlsX, nPxlsY, tileEdge, static_cast<long long>(x), static_cast<long long>(y), kMaxTiles);
        return false;
    }
    nMapsX = static_cast<int>(x);
    nMapsY = static_cast<int>(y);
    return true;
}

// --- Life cycle ------------------------------------------------------------------

bool CMosaicMap::SetUpTiles(const char* heading, int nPxlsX, int nPxlsY, int nMapsX, int nMapsY, int tileEdge,
                            int type, float horizScale, bool isVirtual)
{
    // The array comes first and the fields follow only if it could be made, so running out of
    // memory leaves the description of the mosaic as it was and never pairs new sizes with a
    // missing array.
    try
    {
        m_Tiles.reset(new MosaicTile[static_cast<size_t>(nMapsX) * static_cast<size_t>(nMapsY)]);
    }
    catch (const std::bad_alloc&)
    {
        return ReportFailureHeaded(heading, "cannot initialise map array");
    }
    m_nPxlsX = nPxlsX;
    m_nPxlsY = nPxlsY;
    m_nMapsX = nMapsX;
    m_nMapsY = nMapsY;
    m_SubMapSize = tileEdge;
    m_MapType = type;
    m_UnifiedScale.store(false);
    m_HorizScale = horizScale;
    m_Virtual = isVirtual;
    return true;
}

// Sets up a mosaic whose tiles live in files of the owner's format. The checks on format, pixel
// type, layout and path come before any member is changed, so a refusal there leaves the object
// alone. It takes no lock itself, so no other thread may use the mosaic until it returns.
bool CMosaicMap::InitMosaic(int nPxlsX, int nPxlsY, int subMapSize, int type, const char* name, float horizScale,
                            const std::string& path, bool writeMaster)
{
    WriteLogStr("CMosaicMap::InitMosaic");
    CMosaicTileFormat* format = GetFormat();
    if (!format)
        return ReportFailureHeaded("CMosaicMap::InitMosaic error", "No format set");
    if (!(format->GetFlags() & MAPFORMAT_MOSAIC))
    {
        ReportError(FormatStr("CMosaicMap::InitMosaic error\r\n - File format '%s' is not mosaic-friendly", format->GetFileExt().c_str()));
        return false;
    }
    const int bpp = PixelMemSizeOf(type);
    if (bpp <= 0)
        return false;
    int nMapsX = 0, nMapsY = 0;
    std::string reason;
    if (!TileLayout(nPxlsX, nPxlsY, subMapSize, bpp, nMapsX, nMapsY, reason))
    {
        ReportError("CMosaicMap::InitMosaic error\r\n - " + reason);
        return false;
    }
    if (path.empty())
        return ReportFailureHeaded("CMosaicMap::InitMosaic error", "path string is empty");
    // Kept without its extension, because GetTileNameEx builds the tile names from this path and
    // adds the extension of the format. The folder is made now so that the first tile can be
    // written into it.
    m_MasterPath = StripFileExt(path);
    CreateDir(GetFileDir(path));

    if (!SetUpTiles("CMosaicMap::InitMosaic error", nPxlsX, nPxlsY, nMapsX, nMapsY, subMapSize, type,
                    horizScale, false))
        return false;
    if (m_pOwner)
        m_pOwner->SetName(name ? name : "");

    int cache = maps_GetSettingInt("Local.MosaicCache.DefaultCacheTileCount", 16, true);
    // Nine tiles is the least the cache may hold: a setting of 4 becomes 9, while the default of
    // 16 stays as it is.
    m_CacheSize = std::max(cache, 9);

    if (!m_MemTable.InitTable(GetnMaps(), subMapSize, bpp))
    {
        ReportError("CMosaicMap::InitMosaic error\r\n - cannot initialise MemTable");
        IncrGlobalMemCounter(2, GetTileMemSize() * GetnMaps()); // balanced by the release below
        FreeMosaic(false, true, false);
        return false;
    }
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        // Tiles are numbered row by row, so with 5 tiles to a row index 13 is x = 3, y = 2. TileAt
        // and the pixel methods rely on the same numbering.
        t.x = k % nMapsX;
        t.y = k / nMapsX;
        t.Owner = this;
    }
    WriteLogStr(FormatStr(">> Mosaic name: '%s'", GetMapName() ? GetMapName() : ""));
    WriteLogStr(FormatStr(">> Map type: '%s' (code = %d)", maps_TypeShortName(type).c_str(), type));
    WriteLogStr(FormatStr(">> Filename: '%s'", m_MasterPath.c_str()));
    WriteLogStr(FormatStr(">> Size (pixels): %d x %d", nPxlsX, nPxlsY));
    WriteLogStr(FormatStr(">> Size (tiles): %d x %d", nMapsX, nMapsY));
    WriteLogStr(FormatStr(">> Tile size: %d", subMapSize));
    WriteLogStr(FormatStr(">> File format: '%s' (ext = '%s')", format->GetName().c_str(), format->GetFileExt().c_str()));
    WriteLogStr(FormatStr(">> Cached tiles: %d", m_CacheSize));
    WriteLogStr(FormatStr(">> Cached bytes: %lld", static_cast<long long>(GetTileMemSize() * m_CacheSize)));
    // Counter 2 holds the bytes of tiles that are not in memory. A mosaic of 4 tiles of 262144
    // bytes adds 1048576 here; AllocTileImpl takes one tile off as it loads, CloseTile puts it
    // back, and a releasing FreeMosaic removes the whole sum.
    IncrGlobalMemCounter(2, GetTileMemSize() * GetnMaps());
    if (writeMaster)
        (void)SaveMosaicMaster(); // reported inside; the tiles are usable without it
    WriteLogStr("CMosaicMap::InitMosaic - done!");
    return true;
}

// Writes the changed tiles and closes those that nobody has locked, so after a success the next
// use of such a tile has to prepare it again. Locked tiles are written too but stay loaded. The
// first tile that fails ends the pass; the ones before it are already saved.
bool CMosaicMap::SaveMosaic(bool alreadyLocked)
{
    if (GetnPxls() == 0)
    {
        ReportError("CMosaicMap::SaveMosaic error\n\r - mosaic is not active");
        return false;
    }
    CMosaicLockScope scope(*this, alreadyLocked);
    if (!scope.Lock("CMosaicMap::SaveMosaic"))
        return ReportFailureHeaded("CMosaicMap::SaveMosaic error", "cannot set lock");
    SuspendScope suspend(*this);
    if (m_WriteBackFailures > 0)
    {
        ReportError(FormatStr("CMosaicMap::SaveMosaic warning:\r\n - %d earlier write-back(s) of tiles failed in map '%s'; "
                                "the tiles were kept in memory and are written now",
                                m_WriteBackFailures, GetMapName() ? GetMapName() : ""));
        // Reset once reported, so that each failed write-back is announced a single time.
        m_WriteBackFailures = 0;
    }
    std::unique_ptr<IMapProgressBox> box;
    if (m_MemTable.nActiveTiles() > 0)
        box = MapsShell().OpenProgressBox("Saving mosaic", GetnMaps(), 5);
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        // A write-back still under way has to be settled before the state is read, since its
        // outcome decides whether this tile still has to be saved.
        ResolveWriteBack(t);
        t.WriteBackFailed = false;
        // Only loaded tiles have pixels to write; for empty and saved ones SaveTile would report
        // an error or log a warning.
        if (t.State.load() != TILE_LOADED)
            continue;
        if (box)
        {
            const char* name = GetMapName();
            box->SetText(name && *name ? FormatStr("Saving mosaic '%s' tile (%d, %d)", name, t.x, t.y)
                                       : FormatStr("Saving mosaic tile (%d, %d)", t.x, t.y));
            (void)box->SetPos(k); // shown only: this pass does not stop half-way
        }
        if (!SaveTile(k, true, false))
        {
            ReportError(FormatStr("CMosaicMap::SaveMosaic error\r\n - SaveTile failed for tile (%d,%d - index %d)", t.x, t.y, k));
            return false;
        }
    }
    if (!m_Virtual)
        (void)SaveMosaicMaster(); // reported inside; the tiles are saved
    return true;
}

// Takes the tiles out of memory and, with release set, ends the mosaic altogether. Without release
// the layout stays and tiles can be prepared again. Without save, changes in memory are dropped
// and a later load shows what the file holds.
bool CMosaicMap::FreeMosaic(bool save, bool release, bool alreadyLocked)
{
    if (GetnMaps() == 0)
        return ReportFailure("CMosaicMap::FreeMosaic", "mosaic is not active");
    // A failed save keeps every tile: dropping them would lose the changes.
    if (save && !SaveMosaic(alreadyLocked))
    {
        ReportError(FormatStr("CMosaicMap::FreeMosaic error:\r\n - call to SaveMosaic failed; the tiles of map '%s' are kept",
                                GetMapName() ? GetMapName() : ""));
        return false;
    }
    CMosaicLockScope scope(*this, alreadyLocked);
    if (!scope.Lock("CMosaicMap::FreeMosaic"))
        return ReportFailureHeaded("CMosaicMap::FreeMosaic error", "cannot set lock");
    SuspendScope suspend(*this);
    // This pass only checks, and the closing is left to the next one, so a locked tile or an
    // unknown state is found before any tile has been closed.
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        ResolveWriteBack(t);
        const int state = t.State.load();
        // After a save only locked tiles are still loaded; their slots must not be freed under them.
        if (t.LockCount.load() > 0 && (!save || state == TILE_LOADED))
            return ReportFailure("CMosaicMap::FreeMosaic", "Tile is locked");
        if (state != TILE_EMPTY && state != TILE_LOADED && state != TILE_SAVED)
            return ReportFailureHeaded("CMosaicMap::FreeMosaic error", "unknown map state");
    }
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        if (t.State.load() != TILE_LOADED)
            continue;
        if (!CloseTile(k, true))
            return false;
        // CloseTile leaves a tile of a file mosaic empty. It is raised to saved if a file exists,
        // so that PrepareTile reads the file instead of making a zeroed tile. A virtual tile
        // already comes out of CloseTile as saved.
        if (!m_Virtual)
            t.State.store(t.Exists ? TILE_SAVED : TILE_EMPTY);
    }
    m_MemTable.CloseAllTiles();
    if (release)
    {
        // The table and the tile array go only when m_Drainers is zero, so whoever is counted
        // there still finds both.
        int round = 0;
        while (m_Drainers.load() != 0)
            BackOff(round);
        ++m_TableGen;
        // Must come before the sizes are cleared below, because GetTileMemSize would then give 0
        // and the counter would keep the bytes of this mosaic. All tiles are closed by now, so the
        // full sum added at the start is what has to go.
        IncrGlobalMemCounter(2, -GetTileMemSize() * GetnMaps());
        m_MemTable.FreeTable();
        m_Tiles.reset();
        m_nMapsX = m_nMapsY = m_nPxlsX = m_nPxlsY = m_SubMapSize = m_MapType = 0;
        m_MasterPath.clear();
        m_UnifiedScale.store(false);
        m_PendingList.clear();
        ReleaseVirtual();
    }
    return true;
}

// --- Tile operations -------------------------------------------------------------

bool CMosaicMap::PrepareTile(int x, int y, bool alreadyLocked)
{
    return PrepareTile(TileAt(x, y), alreadyLocked); // the same report for a tile off the mosaic
}

// Brings a tile into memory whatever its state: a loaded one is refreshed, a saved one is read and
// an empty one gets a zeroed slot. It does not hold the tile there, so a later compaction may
// close it again; use SetTileLock to keep it.
bool CMosaicMap::PrepareTile(int k, bool alreadyLocked)
{
    if (!IsTileIndex(k) || !m_Tiles)
        return ReportFailureHeaded("CMosaicMap::PrepareTile error", "map out of range");
    CMosaicLockScope scope(*this, alreadyLocked);
    if (!scope.Lock("CMosaicMap::PrepareTile"))
        return ReportFailureHeaded("CMosaicMap::PrepareTile error", "cannot set state lock");
    // Done before the tile itself is handled, so that its age ends at 0 while the others have
    // grown older.
    AgeTiles();
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    bool ok = false;
    switch (t.State.load())
    {
    case TILE_LOADED:
        // The tile may be loaded and yet closed to the path without a lock because of a
        // write-back. Settling that first lets the Publish at the end open it again.
        ResolveWriteBack(t);
        t.Age = 0;
        t.LastUseTick = platform::GetTickCount();
        ok = true;
        break;
    case TILE_SAVED:
        ok = LoadTile(k, true);
        if (!ok)
            ReportError("CMosaicMap::PrepareTile error\r\n - cannot load sub map");
        break;
    case TILE_EMPTY:
        // Asks for zeroes, since an empty tile has no file to fill it, and holds back publishing
        // because Publish follows below.
        ok = AllocTileImpl(k, true, true, false);
        if (!ok)
            ReportError("CMosaicMap::PrepareTile error\r\n - cannot init sub map");
        break;
    default:
        ReportError("CMosaicMap::PrepareTile error\r\n - unknown map state");
        break;
    }
    if (ok)
        Publish(t);
    return ok;
}

// Gives the tile a slot but never reads its file, even if the tile is saved; LoadTile is the call
// that does. It publishes at once, so the contents count as final from here on.
bool CMosaicMap::AllocTile(int x, int y, bool zeroFill, bool alreadyLocked)
{
    const int k = TileAt(x, y);
    if (k < 0)
        return ReportFailureHeaded("CMosaicMap::AllocTile error", "cannot get sub map pointer");
    return AllocTileImpl(k, zeroFill, alreadyLocked, true);
}

bool CMosaicMap::AllocTile(int k, bool zeroFill, bool alreadyLocked)
{
    return AllocTileImpl(k, zeroFill, alreadyLocked, true);
}

// Common core of the allocating calls: makes room by running the compactor, takes a slot and marks
// the tile loaded. With publish false the caller still has to fill the slot and call Publish
// itself; LoadTile needs this so that no pixel call sees the slot before the file has been read.
// zeroFill has no effect on a virtual mosaic, whose slot is a view of the mapping.
bool CMosaicMap::AllocTileImpl(int k, bool zeroFill, bool alreadyLocked, bool publish)
{
    if (maps_CacheLogging() && IsTileIndex(k))
        WriteLogStr(FormatStr("CMosaicMap::AllocTile - allocating x%dy%d (k=%d)", k % m_nMapsX, k / m_nMapsX, k));
    int compactorState = 0;
    if (!MapsShell().GetCompactorState(compactorState))
        return ReportFailureHeaded("CMosaicMap::AllocTile error", "cannot get map group");
    if (m_CacheSize < 1)
        SetCacheSize(16);
    if (!IsTileIndex(k) || !m_Tiles)
        return ReportFailureHeaded("CMosaicMap::AllocTile error", "cannot get sub map pointer");
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    CMosaicLockScope scope(*this, alreadyLocked);
    if (!scope.Lock("CMosaicMap::AllocTile"))
        return ReportFailureHeaded("CMosaicMap::AllocTile error", "cannot get lock");
    // Tested only under the lock, because another thread may have loaded the tile while this one
    // was waiting.
    if (t.State.load() == TILE_LOADED)
        return true; // another caller got there first

    // Pinned, so the compactor cannot pick it while it runs.
    t.LockCount.fetch_add(1);
    const uint32_t now = platform::GetTickCount();
    bool ok = true;
    if (!(compactorState == 1 && m_ProjectMap))
    {
        int count = 0;
        bool force = false;
        const uint32_t minAge = CompactorCountsAtAlloc(compactorState, now, count, force);
        // Runs before the slot is taken, so that room is made first. A negative result is a
        // failure and stops the allocation; the tile then keeps its earlier state.
        if (RunCompactor(1, count, minAge, force, true, true) < 0)
        {
            ReportError("CMosaicMap::AllocTile error\r\n - call to RunCompactor failed");
            ok = false;
        }
    }
    m_LastCompactorState = compactorState;

    int slot = -1;
    if (ok && !m_Virtual)
    {
        slot = m_MemTable.AllocTile(zeroFill);
        if (slot < 0)
        {
            ReportError("CMosaicMap::AllocTile error\r\n - cannot init map in mem table");
            ok = false;
        }
        else if (maps_CacheLogging() && m_MemTable.nActiveTiles() > m_CacheSize + 1)
        {
            WriteLogStr(FormatStr("CMosaicMap::AllocTile warning - '%s' (type %s/%d) is overcaching to %d/%d tiles",
                                    GetMapName() ? GetMapName() : "", maps_TypeShortName(m_MapType).c_str(), m_MapType,
                                    m_MemTable.nActiveTiles(), m_CacheSize));
        }
    }
    else if (ok)
    {
        slot = MapVirtualTile(t, k);
        ok = slot >= 0;
    }
    if (ok)
    {
        MemMap* mem = nullptr;
        (void)m_MemTable.GetTile(slot, &mem); // the slot was just mapped, so it exists
        t.MemMapIndex = slot;
        t.Slot.store(mem);
        t.Age = 0;
        t.LastUseTick = now;
        // The state is set after the slot and its index, so that GetMemMap, which looks at the
        // state first, finds a slot once it reads loaded.
        t.State.store(TILE_LOADED);
        IncrGlobalMemCounter(2, -GetTileMemSize());
    }
    t.LockCount.fetch_sub(1);
    if (ok && publish)
        Publish(t);
    return ok;
}

bool CMosaicMap::LoadTile(int x, int y, bool alreadyLocked)
{
    return LoadTile(TileAt(x, y), alreadyLocked); // the same report for a tile off the mosaic
}

// Reads a saved tile from its file into a fresh slot. A tile already loaded counts as success and
// an empty one as an error, since it has no file to read. For a virtual mosaic there is no file
// either, and mapping the view is the whole job.
bool CMosaicMap::LoadTile(int k, bool alreadyLocked)
{
    if (!IsTileIndex(k) || !m_Tiles)
        return ReportFailure("CMosaicMap::LoadTile", "Cannot get sub map wrapper (case 1)");
    if (m_Virtual)
    {
        if (!AllocTileImpl(k, false, alreadyLocked, true))
            return ReportFailure("CMosaicMap::LoadTile", "call to AllocTile failed for virtual mosaic");
        return true;
    }
    CMosaicLockScope scope(*this, alreadyLocked);
    if (!scope.Lock("CMosaicMap::LoadTile"))
        return ReportFailure("CMosaicMap::LoadTile", "cannot get lock");
    // Held as a shared pointer so that the format outlives the read even if the owner lets go of
    // it meanwhile.
    std::shared_ptr<CMosaicTileFormat> format = m_pOwner ? m_pOwner->GetFormatShared() : nullptr;
    if (!format)
        return ReportFailure("CMosaicMap::LoadTile", "Cannot get file config");
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    const int state = t.State.load();
    if (state == TILE_LOADED)
    {
        WriteLogStr(FormatStr("CMosaicMap::LoadTile warning:\r\n - map state of x%dy%d was 'LOADED' (%d); aborting load", t.x, t.y, state));
        return true;
    }
    if (state != TILE_SAVED)
    {
        ReportError(FormatStr("CMosaicMap::LoadTile error:\r\n - map state of x%dy%d is not 'SAVED' (%d)", t.x, t.y, state));
        return false;
    }
    AgeTiles();
    t.LockCount.fetch_add(1);
    // Drops the count on each of the returns below. It is declared after the lock scope and so
    // destroyed before it, which means a lock taken here is still held when the count goes down.
    struct Unpin
    {
        MosaicTile& tile;
        ~Unpin() { tile.LockCount.fetch_sub(1); }
    } unpin{t};

    // Neither zeroed nor published: the file is about to fill the slot, and until then pixel calls
    // must go through the lock.
    if (!AllocTileImpl(k, false, true, false))
        return ReportFailure("CMosaicMap::LoadTile", "cannot init sub map");
    MemMap* slot = t.Slot.load();
    if (!slot || !slot->InUse)
        return ReportFailure("CMosaicMap::LoadTile", "cannot get SubMap handle from MemTable");
    if (!slot->IsAllocated())
        return ReportFailure("CMosaicMap::LoadTile", "SubMap is not initialised");
    if (slot->GetWidth() != m_SubMapSize || slot->GetHeight() != m_SubMapSize)
        return ReportFailure("CMosaicMap::LoadTile", "SubMapSize isn't correct");
    if (!format->IsPluginFormat() || !(format->GetFlags() & MAPFORMAT_LOADTILE))
        return ReportFailure("CMosaicMap::LoadTile", "Unsupported format");
    // Read by the same name the writers use: with "InvertY" the flipped row.
    const int row = format->GetInvertY() ? m_nMapsY - 1 - t.y : t.y;
    std::string fileName;
    if (!GetTileNameEx(t.x, row, fileName, format->GetFileExt().c_str(), m_MasterPath.c_str()))
    {
        ReportError(FormatStr("CMosaicMap::LoadTile error:\r\n - Cannot get tile name for mosaic '%s'\r\n - MMF is '%s'",
                                GetMapName() ? GetMapName() : "", m_MasterPath.c_str()));
        return false;
    }
    bool ok = true;
    // A missing file is not a failure: AllocTileImpl has already made the tile loaded, and the
    // call returns true. With Exists cleared, an unchanged tile becomes empty instead of saved
    // when it is closed, so the next use does not look for the file again.
    if (!myPathFileExists(fileName))
    {
        ReportError(FormatStr("CMosaicMap::LoadTile warning for map '%s':\r\n - Map file for sub map x%dy%d was not found (tile "
                                "has been initialised empty)",
                                GetMapName() ? GetMapName() : "", t.x, t.y));
        t.Exists = false;
    }
    else if (format->LoadTileFile(*m_pOwner, t, fileName))
    {
        t.Modified.store(false);
        t.State.store(TILE_LOADED);
        t.Age = 0;
        t.LastUseTick = platform::GetTickCount();
    }
    else
    {
        ReportError(FormatStr("CMosaicMap::LoadTile error\r\n - call to format-specific LoadTile failed for file '%s'", fileName.c_str()));
        ok = false;
    }
    Publish(t);
    return ok;
}

bool CMosaicMap::SaveTile(int x, int y, bool alreadyLocked, bool freeSlot)
{
    const int k = TileAt(x, y);
    if (k < 0)
        return ReportFailureHeaded("CMosaicMap::SaveTile error", "cannot retrieve mosaic sub map handle");
    return SaveTile(k, alreadyLocked, freeSlot);
}

// Writes a changed tile and then closes it unless somebody has it locked. True means there was
// nothing to write or the file was written, not that the tile has left memory. freeSlot is passed
// on to CloseTile.
bool CMosaicMap::SaveTile(int k, bool alreadyLocked, bool freeSlot)
{
    if (!IsTileIndex(k) || !m_Tiles)
        return ReportFailureHeaded("CMosaicMap::SaveTile error", "map index out of range");
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    if (maps_CacheLogging())
        WriteLogStr(FormatStr("CMosaicMap::SaveTile - saving x%dy%d (k=%d)", t.x, t.y, k));
    CMosaicLockScope scope(*this, alreadyLocked);
    if (!scope.Lock("CMosaicMap::SaveTile"))
        return ReportFailure("CMosaicMap::SaveTile", "cannot get lock");
    ResolveWriteBack(t);
    if (m_Virtual)
    {
        // Changes to a virtual tile were made in the mapping itself, so closing the view takes the
        // place of writing a file.
        if (!CloseTile(k, false))
            return ReportFailure("CMosaicMap::SaveTile", "call to CloseTile failed for virtual mosaic");
        return true;
    }
    std::shared_ptr<CMosaicTileFormat> format = m_pOwner ? m_pOwner->GetFormatShared() : nullptr;
    if (!format)
        return ReportFailureHeaded("CMosaicMap::SaveTile error", "handle to file config var is NULL");
    const int state = t.State.load();
    if (state == TILE_SAVED)
    {
        WriteLogStr(FormatStr("CMosaicMap::SaveTile warning:\r\n - map state of x%dy%d was 'SAVED' (%d); aborting save", t.x, t.y, state));
        return true;
    }
    if (state != TILE_LOADED)
    {
        ReportError(FormatStr("CMosaicMap::SaveTile error:\r\n - map state of x%dy%d is not 'LOADED' (%d)", t.x, t.y, state));
        return false;
    }
    // An unchanged tile is closed without touching the disk and becomes saved only if it has a
    // file; otherwise it stays empty and is zeroed at its next use. An unchanged tile that is
    // locked goes on and is written.
    if (!t.Modified.load() && t.LockCount.load() == 0)
    {
        if (!CloseTile(k, freeSlot))
            ReportError(FormatStr("CMosaicMap::SaveTile error:\r\n - CloseTile failed for tile x%dy%d in map %s", t.x, t.y,
                                    GetMapName() ? GetMapName() : ""));
        else if (t.Exists)
            t.State.store(TILE_SAVED);
        return true;
    }
    const std::string ext = format->GetFileExt();
    if (ext.empty())
        return ReportFailureHeaded("CMosaicMap::SaveTile error", "file extension is null");
    MemMap* slot = t.Slot.load();
    if (!slot || !slot->InUse || !slot->IsAllocated())
    {
        ReportError(FormatStr("CMosaicMap::SaveTile error\r\n - cannot get SubMap handle from MemTable for tile (%d,%d) in map %s", t.x,
                                t.y, GetMapName() ? GetMapName() : ""));
        return false;
    }
    if (slot->GetWidth() != m_SubMapSize || slot->GetHeight() != m_SubMapSize)
        return ReportFailureHeaded("CMosaicMap::SaveTile error", "SubMapSize isn't correct");
    if (!format->IsPluginFormat() || !(format->GetFlags() & MAPFORMAT_SAVETILE))
        return ReportFailureHeaded("CMosaicMap::SaveTile error", "unrecognised file extension");
    // Only the file name is flipped, not the tile's own y. With 4 rows, row 0 is stored as 3 and
    // row 3 as 0. LoadTile must use the same formula, or tiles would come back in the wrong rows.
    const int row = format->GetInvertY() ? m_nMapsY - 1 - t.y : t.y;
    std::string fileName;
    if (!GetTileNameEx(t.x, row, fileName, ext.c_str(), m_MasterPath.c_str()))
    {
        ReportError(FormatStr("CMosaicMap::SaveTile error:\r\n - Cannot get tile name for mosaic '%s'\r\n - MMF is '%s'",
                                GetMapName() ? GetMapName() : "", m_MasterPath.c_str()));
        return false;
    }
    // Cleared before the write, so a holder's change during the write is not lost.
    t.Modified.store(false);
    // Counted as locked for the duration of the write, so that CloseTile would refuse to take the
    // slot from under the format.
    t.LockCount.fetch_add(1);
    const bool ok = format->SaveTileFile(*m_pOwner, t, fileName);
    t.LockCount.fetch_sub(1);
    if (!ok)
    {
        // Set again so that the pixels still count as unsaved: the tile stays loaded and the next
        // save tries once more.
        t.Modified.store(true);
        CountTileWriteFailure();
        ReportError("CMosaicMap::SaveTile error\r\n - call to format-specific SaveTile failed");
        return false;
    }
    t.Exists = true;
    // The file is complete, but a holder still uses the slot. Whatever the holder changes later
    // marks the tile as modified again and goes out with the next save.
    if (t.LockCount.load() > 0)
    {
        WriteLogStr(FormatStr("CMosaicMap::SaveTile warning:\r\n - tile x%dy%d was locked, so it won't be closed. Will now return true...",
                                t.x, t.y));
        return true;
    }
    // A failure to close is only logged, because the pixels are already in the file; the tile then
    // does not become saved.
    if (!CloseTile(k, freeSlot))
        WriteLogStr(FormatStr("CMosaicMap::SaveTile error:\r\n - call to CloseTile failed for tile x%dy%d in map %s", t.x, t.y,
                                GetMapName() ? GetMapName() : ""));
    else
        t.State.store(TILE_SAVED);
    return true;
}

bool CMosaicMap::CloseTile(int x, int y, bool freeSlot)
{
    const int k = TileAt(x, y);
    if (k < 0)
        return ReportFailureHeaded("CMosaicMap::CloseTile error", "map coordiantes out of range");
    return CloseTile(k, freeSlot);
}

// Takes a tile out of memory without writing it, so unsaved changes are lost unless SaveTile has
// run. It takes no lock itself and relies on the caller holding the mosaic lock. A file tile ends
// up empty, and callers raise it to saved when it has a file; a virtual tile ends up saved.
bool CMosaicMap::CloseTile(int k, bool freeSlot)
{
    if (!IsTileIndex(k))
        return ReportFailureHeaded("CMosaicMap::CloseTile error", "map index out of range");
    if (!m_Tiles)
        return ReportFailureHeaded("CMosaicMap::CloseTile error", "mosaic not initialised");
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    if (t.LockCount.load() > 0)
    {
        ReportError(FormatStr("CMosaicMap::CloseTile error\r\n - tile %d is locked (LockCount is %d)", k, t.LockCount.load()));
        return false;
    }
    if (maps_CacheLogging())
        WriteLogStr(FormatStr("CMosaicMap::CloseTile - closing x%dy%d (k=%d)", t.x, t.y, k));
    const int state = t.State.load();
    if (state == TILE_SAVED)
    {
        ReportError("CMosaicMap::CloseTile warning\r\n - tile was already saved");
        return true;
    }
    if (state != TILE_LOADED)
        return ReportFailureHeaded("CMosaicMap::CloseTile error", "tile is not loaded");
    if (t.MemMapIndex < 0)
        return ReportFailureHeaded("CMosaicMap::CloseTile error", "tile MemMapIndex is invalid");
    // Has to come before the slot is closed or erased, since pixel calls may still be copying from
    // it. After this, new ones fall back to SetTileLock and wait for the mosaic lock.
    TakeOutOfService(t);
    if (m_Virtual)
    {
        if (!m_MemTable.CloseTile(t.MemMapIndex))
            return ReportFailureHeaded("CMosaicMap::CloseTile error",
                                       "cannot close MemMap in virtual mosaic");
        if (!UnmapTileView(t))
            return ReportFailureHeaded("CMosaicMap::CloseTile error", "cannot unmap view in virtual mosaic");
        t.State.store(TILE_SAVED);
    }
    else
    {
        if (m_MemTable.IsInitialised())
        {
            // The slot is given back only while the table is over the cache size; otherwise it is
            // just erased. With a cache of 16 and freeSlot set, 17 active tiles lead to a close
            // and 16 to an erase.
            if (freeSlot && m_MemTable.nActiveTiles() > m_CacheSize)
            {
                if (!m_MemTable.CloseTile(t.MemMapIndex))
                    return ReportFailureHeaded("CMosaicMap::CloseTile error", "cannot close MemMap");
            }
            else if (!m_MemTable.EraseTile(t.MemMapIndex))
                return ReportFailureHeaded("CMosaicMap::CloseTile error", "cannot erase MemMap");
        }
        t.State.store(TILE_EMPTY);
    }
    t.Slot.store(nullptr);
    t.Age = -1;
    t.LastUseTick = 0;
    t.MemMapIndex = -1;
    IncrGlobalMemCounter(2, GetTileMemSize());
    return true;
}

bool CMosaicMap::SetTileLock(int x, int y, bool lock, bool alreadyLocked)
{
    return SetTileLock(TileAt(x, y), lock, alreadyLocked); // the same report for a tile off the mosaic
}

// Locks count, so each lock needs its own unlock. Locking also brings the tile into memory, and
// while the count is above zero CloseTile refuses it. Unlocking neither saves nor closes the tile;
// it only allows that to happen later.
bool CMosaicMap::SetTileLock(int k, bool lock, bool alreadyLocked)
{
    if (!IsTileIndex(k))
        return ReportFailureHeaded("CMosaicMap::SetTileLock error", "map index out of range");
    const int x = k % m_nMapsX;
    const int y = k / m_nMapsX;
    CMosaicLockScope scope(*this, alreadyLocked);
    // The holder text is built only when the lock is really taken, which spares the formatting in
    // calls from SetTileArrayLock.
    if (!alreadyLocked)
    {
        const std::string holder =
            FormatStr("CMosaicMap::SetTileLock(%s,x%dy%d,%d)", GetMapName() ? GetMapName() : "", x, y, lock ? 1 : 0);
        if (!scope.Lock(holder.c_str()))
            return ReportFailureHeaded("CMosaicMap::SetTileLock error", "cannot get lock");
    }
    if (!m_Tiles)
        return ReportFailureHeaded("CMosaicMap::SetTileLock error", "cannot get sub map handle");
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    if (lock)
    {
        // Raised before the tile is prepared, so that it is already protected when preparing it
        // runs the compactor; it is taken back if preparing fails.
        t.LockCount.fetch_add(1);
        if (!PrepareTile(k, true))
        {
            ReportError(FormatStr("CMosaicMap::SetTileLock error\r\n - cannot prepare sub map %d, %d in map %s", x, y,
                                    GetMapName() ? GetMapName() : ""));
            t.LockCount.fetch_sub(1);
            return false;
        }
    }
    else
    {
        const int count = t.LockCount.load();
        if (count <= 0)
        {
            ReportError(FormatStr("CMosaicMap::SetTileLock error\r\n - cannot decrement %d lock count for tile %d, %d in map %s; set "
                                    "lock count to 0",
                                    count, x, y, GetMapName() ? GetMapName() : ""));
            t.LockCount.store(0);
            return false;
        }
        t.LockCount.fetch_sub(1);
    }
    t.LastUseTick = platform::GetTickCount();
    return true;
}

// Takes the mosaic lock once for the whole list, so that no other thread gets in between two of
// its tiles. An index listed twice is counted twice and must be unlocked twice. The first failure
// ends the loop, and tiles handled before it keep their new counts.
bool CMosaicMap::SetTileArrayLock(const int* indexes, int count, bool lock)
{
    CMosaicLockScope scope(*this, false);
    const std::string holder =
        FormatStr("CMosaicMap::SetTileArrayLock(%s,%d tiles,%d)", GetMapName() ? GetMapName() : "", count, lock ? 1 : 0);
    if (!scope.Lock(holder.c_str()))
        return ReportFailureHeaded("CMosaicMap::SetTileArrayLock error", "cannot get lock");
    for (int i = 0; i < count; ++i)
    {
        if (!SetTileLock(indexes[i], lock, true))
            return ReportFailureHeaded("CMosaicMap::SetTileArrayLock error", "call to SetTileLock failed");
    }
    return true;
}

// --- Pixels -------------------------------------------------------------------------

bool CMosaicMap::GetPixel(int64_t k, void* out)
{
    if (m_nPxlsX <= 0)
        return false;
    // Pixels are numbered row by row: with a width of 1000, index 2503 is x = 503, y = 2. A small
    // negative index yields a negative x or y, which the other overload turns down.
    return GetPixel(static_cast<int>(k % m_nPxlsX), static_cast<int>(k / m_nPxlsX), out);
}

// Copies one pixel, and out must have room for GetPixelMemSize bytes. A published tile is read
// without the mosaic lock; any other is locked, loaded if need be, read and unlocked, and as
// PrepareTile publishes it, later reads can take the short way.
bool CMosaicMap::GetPixel(int x, int y, void* out)
{
    const int edge = m_SubMapSize;
    if (edge <= 0 || !m_Tiles || x < 0 || y < 0 || x >= m_nPxlsX || y >= m_nPxlsY)
        return false;
    // With an edge of 256 and 4 tiles to a row, pixel (700, 300) lies in tile (2, 1) at offset
    // (188, 44), and k is 2 + 1 * 4 = 6.
    const int tx = x / edge;
    const int ty = y / edge;
    const int px = x - tx * edge;
    const int py = y - ty * edge;
    const int k = tx + ty * m_nMapsX;
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    const int bpp = GetPixelMemSize();

    // Pinned for the copy: whoever takes the tile out waits for the pin.
    t.PinCount.fetch_add(1);
    if (t.Ready.load())
    {
        const MemMap* slot = t.Slot.load();
        std::memcpy(out, slot->LinePtrFast(py) + static_cast<int64_t>(px) * bpp, static_cast<size_t>(bpp));
        t.PinCount.fetch_sub(1);
        return true;
    }
    // The pin has to go before SetTileLock asks for the mosaic lock. A thread in TakeOutOfService
    // may hold that lock while it waits for the pins to reach zero, and the two would wait for
    // each other forever.
    t.PinCount.fetch_sub(1);

    if (!SetTileLock(k, true))
        return ReportFailureHeaded("CMosaicMap::GetPixel error", "cannot prepare tile");
    bool ok = false;
    const MemMap* slot = t.Slot.load();
    if (!slot || !slot->IsAllocated())
        ReportError(FormatStr("CMosaicMap::GetPixel error\r\n - cannot get SubMap handle from MemTable for map '%s'\r\n - tile %d,%d of "
                                "%dx%d\r\n - pixel %d,%d of %dx%d\r\n - tile size %d",
                                GetMapName() ? GetMapName() : "", tx, ty, m_nMapsX, m_nMapsY, x, y, m_nPxlsX, m_nPxlsY, edge));
    else if (slot->GetWidth() != edge || slot->GetHeight() != edge)
        ReportError("CMosaicMap::GetPixel error\r\n - subMapSize isn't correct");
    else
        ok = slot->GetPixel(px, py, out);
    SetTileLock(k, false);
    return ok;
}

// Writes one pixel the same two ways GetPixel reads one, and also marks the tile as modified so
// that SaveTile writes it. On HF and WM maps each write drops the common altitude range, since the
// new value may lie outside it.
bool CMosaicMap::SetPixel(int x, int y, const void* data)
{
    const int edge = m_SubMapSize;
    if (edge <= 0 || !m_Tiles || x < 0 || y < 0 || x >= m_nPxlsX || y >= m_nPxlsY)
        return false;
    const int tx = x / edge;
    const int ty = y / edge;
    const int px = x - tx * edge;
    const int py = y - ty * edge;
    const int k = tx + ty * m_nMapsX;
    MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
    const int bpp = GetPixelMemSize();
    const bool unifies = m_MapType == MAPTYPE_HF || m_MapType == MAPTYPE_WM;

    t.PinCount.fetch_add(1);
    if (t.Ready.load())
    {
        if (unifies)
            m_UnifiedScale.store(false, std::memory_order_relaxed);
        // Relaxed order is enough here, because lowering the pin below publishes the flag and the
        // pixel together to a thread that waits for the count to reach zero.
        t.Modified.store(true, std::memory_order_relaxed);
        MemMap* slot = t.Slot.load();
        std::memcpy(slot->LinePtrFast(py) + static_cast<int64_t>(px) * bpp, data, static_cast<size_t>(bpp));
        t.PinCount.fetch_sub(1);
        return true;
    }
    // Given back before the lock is asked for, for the same reason as in GetPixel.
    t.PinCount.fetch_sub(1);

    if (!SetTileLock(k, true))
        return ReportFailureHeaded("CMosaicMap::SetPixel error", "cannot prepare tile");
    bool ok = false;
    MemMap* slot = t.Slot.load();
    if (!slot || !slot->IsAllocated())
        ReportError(FormatStr("CMosaicMap::SetPixel error\r\n - cannot get SubMap handle from MemTable for map '%s'\r\n - tile "
                                "%d,%d\r\n - pixel %d,%d\r\n - tile size %d",
                                GetMapName() ? GetMapName() : "", tx, ty, x, y, edge));
    else if (slot->GetWidth() != edge || slot->GetHeight() != edge)
        ReportError("CMosaicMap::SetPixel error\r\n - SubMapSize isn't correct");
    else
    {
        if (unifies)
            m_UnifiedScale.store(false);
        t.Modified.store(true);
        ok = slot->SetPixel(px, py, data);
        if (!ok)
            ReportError(FormatStr("CMosaicMap::SetPixel error\r\n - call to CSubMap::SetPixel failed for map pixel x%d,y%d (x%d,y%d in "
                                    "tile %d/%d, map size = %dx%d, tile size = %d)",
                                    x, y, px, py, tx, ty, m_nPxlsX, m_nPxlsY, edge));
    }
    SetTileLock(k, false);
    return ok;
}

// Makes the whole mosaic read as zero by dropping tiles instead of writing to them: each becomes
// empty, and PrepareTile zeroes it when it is next used. Nothing is saved, and the tile files stay
// on disk but are no longer read. A loaded tile that is locked cannot be closed and ends the pass
// with a failure, after the tiles before it have been emptied.
bool CMosaicMap::ZeroMap(bool alreadyLocked)
{
    WriteLogStr("CMosaicMap::ZeroMosaic");
    if (!m_Tiles)
        return ReportFailure("CMosaicMap::ZeroMap", "cannot get mosaic sub map");
    CMosaicLockScope scope(*this, alreadyLocked);
    if (!scope.Lock("CMosaicMap::ZeroMap"))
        return false;
    SuspendScope suspend(*this);
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        // Settled first, so that a write-back still under way cannot bear on the state and flags
        // reset below.
        ResolveWriteBack(t);
        if (t.State.load() == TILE_LOADED && !CloseTile(k, false))
            return ReportFailure("CMosaicMap::ZeroMap", "call to SetCloseTile failed");
        t.State.store(TILE_EMPTY);
        t.Modified.store(false);
        // With Exists left set, closing an unchanged tile later would make it saved, and its next
        // use would bring back the old file.
        t.Exists = false;
        t.WriteBackFailed = false;
    }
    // The mapping of a virtual mosaic is emptied too, so that tiles prepared
    // later read as zero rather than showing the old pixels.
    if (m_Virtual && !ZeroVirtualMapping())
        return false;
    return true;
}
