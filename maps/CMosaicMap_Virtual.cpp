// Virtual mosaics: the tiles live in one shared memory object (in place of
// the system page file) or in a temporary raw file, and a tile in memory is
// a mapped view of its part. Views are aligned to the page size for both
// kinds, so any tile size can be mapped.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#include "base/Log.h"
#include "base/MapTypes.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/MapSettings.h"
#include "maps/MapText.h"
#include "maps/MosaicInternal.h"
#include "maps/PerfMon.h"

using namespace mosaic_detail;

namespace
{
std::string MappingErrorText(int code)
{
    const std::string msg = SysErrorText(code);
    if (!msg.empty())
        return FormatStr("CMosiacMap::InitMosaicVirtual error:\r\n - CreateFileMapping failed with error code %d\r\n - Message: %s", code, msg.c_str());
    return FormatStr("CMosiacMap::InitMosaicVirtual error:\r\n - CreateFileMapping failed with error code %d", code);
}
} // namespace

// Checks the arguments, obtains a zero-filled object large enough for all tiles, then sets up the
// tile array and memory table. No tile is mapped here; MapVirtualTile does that for one tile at a
// time. Until the descriptor is stored in `m_MappingFd` it belongs to this function, and a failure
// of SetUpTiles has to close it.
bool CMosaicMap::InitMosaicVirtual(int nPxlsX, int nPxlsY, int tileEdge, int type, float horizScale, int allocFlags)
{
    WriteLogStr("Initialising virtual mosaic");
    if (nPxlsX < 1 || nPxlsY < 1)
    {
        WriteLogStr("CMosaicMap::InitMosaicVirtual error:\r\n - invalid map size");
        return false;
    }
    // Types without a fixed pixel size here, MAPTYPE_USER included, get 0 and are refused by the
    // next test.
    const int bpp = type > 0 && type != MAPTYPE_USER ? PixelMemSizeOf(type) : 0;
    if (bpp <= 0)
    {
        WriteLogStr("CMosaicMap::InitMosaicVirtual error:\r\n - invalid map type");
        return false;
    }
    if (horizScale <= 0.0f)
    {
        WriteLogStr("CMosaicMap::InitMosaicVirtual error:\r\n - invalid horiz scale");
        return false;
    }
    if (tileEdge < 1)
        tileEdge = 256;
    int nMapsX = 0, nMapsY = 0;
    std::string reason;
    if (!TileLayout(nPxlsX, nPxlsY, tileEdge, bpp, nMapsX, nMapsY, reason))
    {
        ReportError("CMosaicMap::InitMosaicVirtual error:\r\n - " + reason);
        return false;
    }
    // The cast comes first so the product is formed in 64 bits. An edge of 256 with 4-byte pixels
    // gives 262144 bytes. Tiles at the right and bottom border take the full size too, which lets
    // MapVirtualTile find a tile by multiplying its index.
    const int64_t tileBytes = static_cast<int64_t>(tileEdge) * tileEdge * bpp;
    const int64_t mappingSize = static_cast<int64_t>(nMapsX) * nMapsY * tileBytes;

    int fd = -1;
    // Tested first, so shared memory is used if both flags are set.
    if (allocFlags & MAPALLOC_VIRTUAL)
    {
        // Anonymous shared memory plays the part of the system page file.
        fd = ::memfd_create("M4TR_VirtualMosaic", MFD_CLOEXEC);
        // A new object has length 0, and touching a mapped page beyond its end raises SIGBUS, so
        // it gets its full length before any view exists. The added range reads as zero.
        if (fd < 0 || ::ftruncate(fd, mappingSize) != 0)
        {
            // The error code is read as the argument, before close() can overwrite errno.
            ReportError(MappingErrorText(errno));
            if (fd >= 0)
                ::close(fd);
            return false;
        }
    }
    else if (allocFlags & MAPALLOC_VIRTUALFILE)
    {
        const std::string dir = maps_GetSessionTempDir() + "/VirtualMosaic";
        CreateDir(dir);
        const std::string file = dir + FormatStr("/page%d.raw", maps_GetNamedUID("vmos"));
        WriteLogStr(FormatStr("CMosiacMap::InitMosaicVirtual report:\r\n - allocating page file '%s'\r\n - size = %lldB",
                                GetFileName(file).c_str(), static_cast<long long>(mappingSize)));
        const uint32_t start = platform::GetTickCount();
        int wfd = ::open(file.c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
        if (wfd < 0)
            return ReportFailure("CMosiacMap::InitMosaicVirtual", "creat failed to create temp file");
        if (::ftruncate(wfd, mappingSize) != 0)
        {
            ::close(wfd);
            ReportError("CMosiacMap::InitMosaicVirtual error:\r\n - chsize failed to expand temp file");
            return false;
        }
        ::close(wfd);
        WriteLogStr(FormatStr(" - completed in %dms", static_cast<int>(platform::GetTickCount() - start)));
        // Opened without O_TRUNC, which would throw away the length just set.
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return ReportFailure("CMosiacMap::InitMosaicVirtual", "CreateFile failed to load temp file");
        // Gone from the folder at once; the data lives until the handle is closed.
        ::unlink(file.c_str());
    }
    else
        return ReportFailure("CMosiacMap::InitMosaicVirtual", "unsupported allocation mode");

    if (!SetUpTiles("CMosaicMap::InitMosaicVirtual error", nPxlsX, nPxlsY, nMapsX, nMapsY, tileEdge, type,
                    horizScale, true))
    {
        ::close(fd);
        return false;
    }
    // From here the object owns the descriptor, and ReleaseVirtual closes it.
    m_MappingFd = fd;
    m_MappingSize = mappingSize;
    m_MasterPath.clear();

    const std::string typeKey = "Local.MosaicCache.GenericMaps." + maps_TypeShortName(type);
    // A setting for the map type comes first, then the general default, then 64; the value is in
    // units of 1048576 bytes.
    int64_t budget = maps_GetSettingInt64(typeKey.c_str(), 0, false);
    if (budget < 1)
        budget = maps_GetSettingInt64("Local.MosaicCache.GenericMaps.Default", 64, true);
    if (budget < 1)
        budget = 64;
    // A budget of 64 with 262144-byte tiles gives 256 tiles. With tiles of 16 MB it would give 4,
    // and the floor raises that to 32, so large tiles can exceed the budget.
    m_CacheSize = static_cast<int>(std::max<int64_t>(budget * 1048576 / tileBytes, 32));

    if (!m_MemTable.InitTable(GetnMaps(), tileEdge, bpp))
    {
        ReportError("CMosaicMap::InitMosaic error\r\n - cannot initialise MemTable");
        IncrGlobalMemCounter(2, tileBytes * GetnMaps()); // balanced by the release below
        FreeMosaic(false, true, false);
        return false;
    }
    const uint32_t now = platform::GetTickCount();
    for (int k = 0; k < GetnMaps(); ++k)
    {
        MosaicTile& t = m_Tiles[static_cast<size_t>(k)];
        t.x = k % nMapsX;
        t.y = k / nMapsX;
        t.Owner = this;
        // One tick value is shared by all tiles, so none starts out older than another.
        t.LastUseTick = now;
    }
    IncrGlobalMemCounter(2, tileBytes * GetnMaps());
    WriteLogStr(">> Initialised OK");
    return true;
}

// Maps the part of the object that belongs to tile `k`, enters it in the memory table and returns
// the slot, or -1 on failure. The view is recorded in the tile only once both steps have worked.
int CMosaicMap::MapVirtualTile(MosaicTile& tile, int k)
{
    if (m_MappingFd < 0)
    {
        ReportError("CMosaicMap::AllocTile error\r\n - invalid page file mem map handle for virtual mosaic");
        return -1;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0)
    {
        ReportError("CMosaicMap::AllocTile error\r\n - invalid page size for virtual mosaic");
        return -1;
    }
    const int64_t tileBytes = GetTileMemSize();
    const int64_t offset = static_cast<int64_t>(k) * tileBytes;
    // mmap needs an offset on a page boundary, so the view starts up to one page early. With
    // 20000-byte tiles and 4096-byte pages, tile 1 begins at 20000: the lead is 3616, the view
    // starts at 16384 and is 23616 bytes long.
    const int64_t lead = offset % page;
    const size_t length = static_cast<size_t>(tileBytes + lead);
    // MAP_SHARED sends writes to the object itself, so a tile's pixels survive unmapping and are
    // there when it is mapped again.
    void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_MappingFd, static_cast<off_t>(offset - lead));
    if (view == MAP_FAILED)
    {
        ReportError("CMosaicMap::AllocTile error\r\n - call to MapViewOfFile failed for virtual mosaic");
        return -1;
    }
    // The table is given the address of the first pixel, past the lead.
    const int slot = m_MemTable.AllocTileMemMap(static_cast<uint8_t*>(view) + lead);
    if (slot < 0)
    {
        ::munmap(view, length);
        ReportError("CMosaicMap::AllocTile error\r\n - cannot init map in mem table for virtual mosaic");
        return -1;
    }
    // The unshifted address and full length are kept because munmap needs the page-aligned start,
    // not the pixel address.
    tile.View = view;
    tile.ViewBytes = length;
    tile.ViewLead = static_cast<size_t>(lead);
    return slot;
}

// A tile without a view counts as success, so a second call does no harm. The fields are cleared
// even if munmap fails, so the same range is not unmapped twice.
bool CMosaicMap::UnmapTileView(MosaicTile& tile)
{
    if (!tile.View)
        return true;
    const bool ok = ::munmap(tile.View, tile.ViewBytes) == 0;
    tile.View = nullptr;
    tile.ViewBytes = 0;
    tile.ViewLead = 0;
    return ok;
}

// Keeps the descriptor and any views. Between the two cuts the object has no length, so no thread
// may touch a mapped tile while this runs; afterwards existing views read zero as well.
bool CMosaicMap::ZeroVirtualMapping()
{
    // Cutting the object to nothing and back drops its pages: it reads as zero.
    if (m_MappingFd < 0 || ::ftruncate(m_MappingFd, 0) != 0 || ::ftruncate(m_MappingFd, m_MappingSize) != 0)
        return ReportFailure("CMosaicMap::ZeroMap", "cannot empty the mapping of the virtual mosaic");
    return true;
}

// Closing the descriptor does not remove views: the kernel keeps the object until the last one is
// unmapped, which is the work of UnmapTileView.
void CMosaicMap::ReleaseVirtual()
{
    if (m_MappingFd >= 0)
        ::close(m_MappingFd);
    m_MappingFd = -1;
    m_MappingSize = 0;
    m_Virtual = false;
}

namespace
{
StorageHandOver Refused(const char* caller, const char* reason)
{
    (void)ReportFailure(caller, reason);
    return StorageHandOver::Failed;
}
} // namespace

// Exchanges the contents of two mosaics without copying pixels. Both are locked and checked before
// anything moves, so a refusal leaves each with its own storage.
StorageHandOver CMosaicMap::SwapStorage(CMosaicMap& other)
{
    static const char* const kCaller = "CMosaicMap::SwapStorage";
    // Must come before the locks, which would otherwise both be asked of the same mosaic.
    if (&other == this)
        return StorageHandOver::NotApplicable;
    CMosaicLockScope mine(*this, false);
    CMosaicLockScope theirs(other, false);
    if (!mine.Lock(kCaller) || !theirs.Lock(kCaller))
        return Refused(kCaller, "cannot set lock");
    // A tile someone holds locked must stay where its holder finds it; a
    // write-back under way finishes first.
    for (CMosaicMap* m : {this, &other})
    {
        for (int k = 0; k < m->GetnMaps(); ++k)
        {
            MosaicTile& t = m->m_Tiles[static_cast<size_t>(k)];
            m->ResolveWriteBack(t);
            if (t.LockCount.load() > 0)
                return Refused(kCaller, "a tile of the mosaic handed over is locked");
        }
        int round = 0;
        while (m->m_Drainers.load() != 0)
            BackOff(round);
        // Read after the drainers have gone, since one still at work could change the count.
        if (m->m_nPending.load() != 0)
            return Refused(kCaller, "tiles are waiting to be written back");
    }

    std::swap(Storage(), other.Storage());
    // The flag is atomic and is exchanged by hand: the other mosaic receives this one's value and
    // hands back its former one, so true here and false there become false here and true there.
    m_UnifiedScale.store(other.m_UnifiedScale.exchange(m_UnifiedScale.load()));
    // A writer that read a generation before the exchange finds it changed.
    for (CMosaicMap* m : {this, &other})
    {
        ++m->m_TableGen;
        // The tiles arrived with the storage and still name their former mosaic as owner.
        for (int k = 0; k < m->GetnMaps(); ++k)
            m->m_Tiles[static_cast<size_t>(k)].Owner = m;
    }
    return StorageHandOver::Done;
}
