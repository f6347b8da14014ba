#pragma once
// The record of one mosaic tile. Plug-ins receive a tile as an opaque handle
// (Handle()), which dies with the record when its mosaic is freed.
//
// Two counts keep a tile in memory: LockCount holds the pins of SetTileLock
// (changed only under the mosaic's lock), PinCount the short pins that pixel
// access takes without the lock. Ready is set while the tile may be used
// without the lock; whoever takes a tile out of memory clears Ready first and
// then waits for PinCount to reach 0, so a reader that pinned the tile either
// sees Ready cleared or is seen by the one closing it.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/HandleTable.h"

#include "maps/MapDefs.h"

class CMosaicMap;
class MemMap;

// Stages of a deferred write-back of a modified tile the compactor chose.
enum : int32_t
{
    TILE_WB_NONE = 0,
    TILE_WB_CLAIMED = 1, // chosen under the lock, waiting to be written
    TILE_WB_WRITING = 2, // being written, without the lock
    TILE_WB_WRITTEN = 3, // written, to be closed under the lock
    TILE_WB_FAILED = 4,  // the write failed; the tile stays loaded and modified
};

struct MosaicTile
{
    int32_t x = 0;
    int32_t y = 0;
    std::atomic<int32_t> LockCount{0};
    int32_t MemMapIndex = -1;
    std::atomic<int32_t> State{TILE_EMPTY};
    int32_t Age = -1;
    uint32_t LastUseTick = 0;
    void* View = nullptr;
    CMosaicMap* Owner = nullptr;
    std::atomic<bool> Modified{false};
    bool Exists = false;

    // Cache bookkeeping.
    std::atomic<bool> Ready{false};
    std::atomic<int32_t> PinCount{0};
    std::atomic<MemMap*> Slot{nullptr};
    std::atomic<int32_t> WriteBack{TILE_WB_NONE};
    bool WriteBackFailed = false; // skipped by the compactor until the next save
    size_t ViewBytes = 0;         // length of the mapped view of a virtual tile
    size_t ViewLead = 0;          // bytes of the view before the tile's pixels

    MosaicTile() = default;
    MosaicTile(const MosaicTile&) = delete;
    MosaicTile& operator=(const MosaicTile&) = delete;
    ~MosaicTile() { m4tr::Handle_Release(HandleSlot); }
    uint64_t Handle() { return m4tr::Handle_Issue(this, m4tr::HandleKind::Tile, HandleSlot); }

  private:
    std::atomic<uint64_t> HandleSlot{0};
};
