#pragma once
// One map stored as a grid of square tiles, of which only some are in memory
// at a time. File mosaics keep the other tiles in tile files written through
// the owner's tile format; virtual mosaics keep them in a file mapping.
//
// Locking: the named lock "CMosaicMap::m_PrepareTileLock" serialises tile
// state changes. It is not re-entrant, so operations take an alreadyLocked
// argument that a caller holding it sets. Pixel access of a loaded tile takes
// no lock: it pins the tile for the copy. Code that works on a tile's pixels
// directly (GetMemMap, GetTileSubMap) locks the tile first with SetTileLock.
//
// Tile cache: the cache size is the number of tiles a mosaic aims to hold.
// The compactor takes the least recently prepared unlocked tiles out of
// memory. Modified tiles it chooses are written back after the lock is
// released by the operation that holds it (a caller that took the lock
// itself calls DrainWriteBacks after releasing it); until then pixel access
// to them waits. A failed write-back keeps the tile loaded and modified and
// is reported again by the next SaveMosaic, which writes it again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/CmyCriticalSection.h"
#include "maps/CMosaicMemTable.h"
#include "maps/MosaicTile.h"

class CMapWrap;
class CMosaicTileFormat;

// How a hand-over of storage from one map to another ended. NotApplicable:
// the two maps' kinds allow none (the caller may copy instead), nothing
// changed and nothing was reported. Failed: one was allowed but could not be
// made (a tile locked, a lock not had); reported, nothing changed.
enum class StorageHandOver
{
    Done,
    NotApplicable,
    Failed,
};

// Everything that holds and describes a mosaic's tiles, in one place, so that
// a hand-over exchanges it whole. The lock, the owner, the project flag, the
// compactor's state and the counts other threads read stay with each mosaic.
struct MosaicStorage
{
    std::string m_MasterPath;
    std::unique_ptr<MosaicTile[]> m_Tiles;
    CMosaicMemTable m_MemTable;
    int m_CacheSize = 0;
    int m_nPxlsX = 0;
    int m_nPxlsY = 0;
    int m_nMapsX = 0;
    int m_nMapsY = 0;
    int m_SubMapSize = 0;
    int m_MapType = 0;
    float m_HorizScale = 1.0f;
    float m_GlobalMinAlt = 0.0f;
    float m_GlobalMaxAlt = 0.0f;
    int m_MappingFd = -1; // the mapping of a virtual mosaic
    int64_t m_MappingSize = 0;
    bool m_Virtual = false;
    uint32_t m_LastHoldBonusTick = 0;
    uint32_t m_LastDeepPurgeTick = 0;
    // Write-back of tiles the compactor chose (guarded by the lock).
    std::vector<int> m_PendingList;
    int m_WriteBackFailures = 0;
};

class CMosaicMap : private MosaicStorage
{
public:
    explicit CMosaicMap(CMapWrap* owner);
    ~CMosaicMap();
    CMosaicMap(const CMosaicMap&) = delete;
    CMosaicMap& operator=(const CMosaicMap&) = delete;

    // --- Accessors (no checks, no lock) -------------------------------------
    int GetnPxlsX() const { return m_nPxlsX; }
    int GetnPxlsY() const { return m_nPxlsY; }
    int64_t GetnPxls() const { return static_cast<int64_t>(m_nPxlsX) * m_nPxlsY; }
    int GetnMapsX() const { return m_nMapsX; }
    int GetnMapsY() const { return m_nMapsY; }
    int GetnMaps() const { return m_nMapsX * m_nMapsY; }
    int GetSubMapSize() const { return m_SubMapSize; }
    int GetMapType() const { return m_MapType; }
    float GetHorizScale() const { return m_HorizScale; }
    int GetPixelMemSize() const;
    int64_t GetTileMemSize() const;
    CMosaicTileFormat* GetFormat() const;
    const char* GetMapName() const;
    bool IsVirtual() const { return m_Virtual; }
    // Bytes of the mapping that holds a virtual mosaic's tiles.
    int64_t GetMappingSize() const { return m_MappingSize; }
    [[nodiscard]] bool GetGlobalMinMaxAlt(float& minAlt, float& maxAlt) const;
    void SetGlobalMinMaxAlt(float minAlt, float maxAlt);
    bool IsUnifiedScale() const { return m_UnifiedScale.load(std::memory_order_relaxed); }
    void ClearUnifiedScale() { m_UnifiedScale.store(false); }
    bool SuspendCompactorRefCountIncr();
    bool SuspendCompactorRefCountDecr();
    int GetSuspendCount() const { return m_SuspendCount.load(); }
    void SetProjectMapFlag(bool flag) { m_ProjectMap = flag; }
    [[nodiscard]] bool GetProjectMapFlag() const { return m_ProjectMap; }
    int GetCacheSize() const { return m_CacheSize; }
    CmyCriticalSection& GetLock() { return m_Lock; }
    // The slot table; read it only while holding the lock or while no other
    // thread uses the mosaic.
    const CMosaicMemTable& GetMemTable() const { return m_MemTable; }

    // --- Tiles -------------------------------------------------------------
    MosaicTile* GetTilePtr(int k) const;
    MosaicTile* GetTilePtr(int x, int y) const;
    int GetTileState(int k) const;
    [[nodiscard]] bool SetTileState(int k, int state);
    [[nodiscard]] bool GetTileLock(int k) const;
    int nLockedTiles() const;
    // The slot of a loaded tile; lock the tile before touching its pixels.
    [[nodiscard]] bool GetMemMap(int k, CSubMap** out) const;
    [[nodiscard]] bool GetMemMap(int x, int y, CSubMap** out) const;
    // The pixels of a loaded tile, for the tile format hooks.
    CSubMap* GetTileSubMap(const MosaicTile& tile) const;
    // The extension of the owner's tile format; empty for a virtual mosaic.
    std::string GetMapFileExt();

    // --- Layout ----------------------------------------------------------------
    // Every tile keeps a record and a cache slot for the mosaic's whole life,
    // loaded or not, so the tile count bounds that bookkeeping. 2^20 tiles
    // hold the largest heightfield a project makes (131072 pixels square) in
    // tiles of 128, or a map of four times its resolution in tiles of 512,
    // with about 150 MB of records; more tiles are refused before anything
    // is allocated.
    static constexpr int kMaxTiles = 1 << 20;
    // The tile grid of a mosaic of nPxlsX x nPxlsY pixels in tiles of
    // tileEdge, computed in 64 bits. False, with the reason for the report,
    // for sizes below 1, a tile larger than one in-memory block or more than
    // kMaxTiles tiles.
    [[nodiscard]] static bool TileLayout(int nPxlsX, int nPxlsY, int tileEdge, int bytesPerPixel, int& nMapsX,
                                         int& nMapsY, std::string& reason);

    // --- Life cycle ----------------------------------------------------------
    [[nodiscard]] bool InitMosaic(int nPxlsX, int nPxlsY, int subMapSize, int type, const char* name, float horizScale,
                                  const std::string& path, bool writeMaster);
    [[nodiscard]] bool InitMosaicVirtual(int nPxlsX, int nPxlsY, int tileEdge, int type, float horizScale, int allocFlags);
    [[nodiscard]] bool SaveMosaic(bool alreadyLocked = false);
    // Exchanges the storage of two mosaics of any kind, either of them free:
    // tiles, cache slots, mapping or master path, sizes and range change
    // sides; no tile file is touched. Failed, changing nothing, when a tile of
    // either is locked, a write-back is under way or a lock cannot be had.
    [[nodiscard]] StorageHandOver SwapStorage(CMosaicMap& other);
    bool FreeMosaic(bool save, bool release, bool alreadyLocked = false);

    // --- Tile operations -----------------------------------------------------
    [[nodiscard]] bool PrepareTile(int k, bool alreadyLocked = false);
    [[nodiscard]] bool PrepareTile(int x, int y, bool alreadyLocked = false);
    bool AllocTile(int x, int y, bool zeroFill, bool alreadyLocked = false);
    bool AllocTile(int k, bool zeroFill, bool alreadyLocked = false);
    [[nodiscard]] bool LoadTile(int x, int y, bool alreadyLocked = false);
    [[nodiscard]] bool LoadTile(int k, bool alreadyLocked = false);
    bool SaveTile(int x, int y, bool alreadyLocked = false, bool freeSlot = false);
    bool SaveTile(int k, bool alreadyLocked = false, bool freeSlot = false);
    // Caller holds the lock.
    bool CloseTile(int k, bool freeSlot);
    bool CloseTile(int x, int y, bool freeSlot);
    bool SetTileLock(int x, int y, bool lock, bool alreadyLocked = false);
    bool SetTileLock(int k, bool lock, bool alreadyLocked = false);
    [[nodiscard]] bool SetTileArrayLock(const int* indexes, int count, bool lock);
    // Marks a tile's pixels as changed.
    [[nodiscard]] bool MarkTileModified(int k);

    // --- Pixels --------------------------------------------------------------
    [[nodiscard]] bool GetPixel(int x, int y, void* out);
    [[nodiscard]] bool GetPixel(int64_t k, void* out);
    [[nodiscard]] bool SetPixel(int x, int y, const void* data);
    bool ZeroMap(bool alreadyLocked = false);
    bool IsEmpty();

    // --- Altitude range ------------------------------------------------------
    [[nodiscard]] bool GetTileMinMaxAlt(int x, int y, float& minAlt, float& maxAlt, bool useGlobal);
    [[nodiscard]] bool CalcMinMaxAlt(float& minAlt, float& maxAlt);
    [[nodiscard]] bool UnifyMosaicScaleGet(float& minAlt, float& maxAlt);
    [[nodiscard]] bool UnifyMosaicScaleSet(float minAlt, float maxAlt);
    bool SetHorizScale(float scale);

    // --- Cache -----------------------------------------------------------------
    bool SetCacheSize(int tiles);
    // Returns the tiles released plus the unused slots freed; 0 when it did
    // not run; -1 on error.
    int RunCompactor(int minCount, int maxCount, uint32_t minAgeMs, bool force, bool alreadyLocked, bool keepOne);
    // Tile files any mosaic of the process could not write so far (a save or
    // a write-back refused, a full disk); a run compares it before and after.
    static uint64_t TileWriteFailures();
    // Tiles chosen by the compactor whose write-back has not finished.
    int nPendingWriteBacks() const { return m_nPending.load(); }
    // Writes back the tiles the compactor chose; the lock must not be held.
    void DrainWriteBacks();

    // --- Tile files ----------------------------------------------------------
    [[nodiscard]] bool GetTileNameEx(int x, int y, std::string& out, const char* ext, const char* path) const;
    [[nodiscard]] bool GetTileName(int x, int y, std::string& out);
    // The master path without its extension; empty for a virtual mosaic.
    const std::string& GetMasterPath() const { return m_MasterPath; }

    // --- Master file and whole-mosaic rewrites (CMosaicMap_MasterFile.cpp) -------
    // The master file of this mosaic under another path, name and format; a
    // path without extension gets ".mmf".
    [[nodiscard]] bool SaveMosaicMasterEx(const std::string& path, const char* mosaicName, const CMosaicTileFormat* format);
    [[nodiscard]] bool SaveMosaicMaster();
    // Initialises the owner map from a master file (the owner must be free).
    [[nodiscard]] bool LoadMosaicMaster(const std::string& path);
    // Writes one loaded tile in another format under another master path.
    [[nodiscard]] bool ExportTile(int x, int y, CMosaicTileFormat* format, const std::string& path);
    [[nodiscard]] bool ExportTile(int k, CMosaicTileFormat* format, const std::string& path);
    // Every tile, empty ones too, and a master file under path; the mosaic
    // stays where it is.
    [[nodiscard]] bool ExportMosaic(const std::string& path, const char* mosaicName, CMosaicTileFormat* format);
    // Moves the mosaic to path: the tiles that have files and the master file.
    [[nodiscard]] bool SaveMosaicAs(const std::string& path);
    // Rewrites every tile that has a file in the new format, which becomes
    // the owner's format.
    [[nodiscard]] bool ChangeMosaicFormat(const CMosaicTileFormat* newFormat);

private:
  // The tile array of a new mosaic and the sizes it is made with; false
  // after a report under heading.
  bool SetUpTiles(const char* heading, int nPxlsX, int nPxlsY, int nMapsX, int nMapsY, int tileEdge, int type,
                  float horizScale, bool isVirtual);
  friend class CMosaicLockScope;

  bool IsTileIndex(int k) const { return k >= 0 && k < GetnMaps(); }
  // The index of the tile at column x, row y; -1 for none.
  int TileAt(int x, int y) const
  {
      return x < 0 || x >= m_nMapsX || y < 0 || y >= m_nMapsY ? -1 : x + y * m_nMapsX;
  }
    bool AllocTileImpl(int k, bool zeroFill, bool alreadyLocked, bool publish);
    int MapVirtualTile(MosaicTile& tile, int k);
    void AgeTiles();
    void Publish(MosaicTile& tile);
    void TakeOutOfService(MosaicTile& tile);
    void ResolveWriteBack(MosaicTile& tile);
    void FinalizeWriteBack(MosaicTile& tile, bool close);
    bool ClaimWriteBack(MosaicTile& tile, int k);
    int ActiveSlotsNotPending() const;
    bool ReleaseTileForPixelAccess(int k);
    void ReleaseVirtual();
    [[nodiscard]] bool UnmapTileView(MosaicTile& tile);
    [[nodiscard]] bool ZeroVirtualMapping();
    [[nodiscard]] bool ScanTileRange(MosaicTile& tile, float& minAlt, float& maxAlt, bool& any);
    uint32_t CompactorCountsAtAlloc(int state, uint32_t now, int& count, bool& force);
    static void CountTileWriteFailure();

    MosaicStorage& Storage() { return *this; }

    CmyCriticalSection m_Lock;
    bool m_ProjectMap = false;
    // Whether the tiles' range was made one; atomic, so it is exchanged on
    // its own beside the storage.
    std::atomic<bool> m_UnifiedScale{false};
    int m_LastCompactorState = 0;
    std::atomic<int> m_SuspendCount{0};
    CMapWrap* m_pOwner = nullptr;

    std::atomic<int> m_nPending{0};
    std::atomic<int> m_Drainers{0}; // threads writing tiles back without the lock
    uint32_t m_TableGen = 0;        // raised whenever the tile table is released
};
