#pragma once
// The cache of tile buffers used by every mosaic: an array of slots, each a
// tile-sized CSubMap with an in-use flag. A slot is free (no memory), unused
// (memory allocated, not in use) or active (in use by one loaded tile). An
// unused slot keeps the pixels of the tile it last held until it is handed
// out again, and is zeroed only then: slots let go for good (a mosaic freed,
// the compactor's purge) are never written again. File mosaics own their
// slot buffers; virtual mosaics attach views of their mapping. The table has
// no lock: its mosaic's lock guards it.
#include <cstdint>
#include <memory>
#include <vector>

#include "maps/CSubMap.h"

class MemMap : public CSubMap
{
public:
    bool InUse = false;
    // Still holds the pixels of the tile it last served.
    bool Stale = false;
};

class CMosaicMemTable
{
public:
    CMosaicMemTable() = default;
    ~CMosaicMemTable();
    CMosaicMemTable(const CMosaicMemTable&) = delete;
    CMosaicMemTable& operator=(const CMosaicMemTable&) = delete;
    // A table moved from is left empty; one moved into lets its own slots go
    // first.
    CMosaicMemTable(CMosaicMemTable&& other) noexcept { Swap(other); }
    CMosaicMemTable& operator=(CMosaicMemTable&& other) noexcept
    {
        if (this != &other)
        {
            FreeTable();
            Swap(other);
        }
        return *this;
    }

    [[nodiscard]] bool InitTable(int n, int edge, int bytesPerPixel);
    [[nodiscard]] bool ReInitTable(int n);
    bool FreeTable();
    bool IsInitialised() const { return !m_Slots.empty() && m_Edge > 0 && m_BytesPerPixel > 0; }
    // Exchanges the slots of two tables; the slots themselves stay where
    // they are, so pointers to them stay good.
    void Swap(CMosaicMemTable& other) noexcept;

    [[nodiscard]] bool GetTile(int i, MemMap** out) const;
    // An allocated slot that is in use.
    [[nodiscard]] bool GetTileHandle(int i, MemMap** out) const;

    // The first slot not in use, with every pixel zero; the table grows by
    // one when all are in use. Returns the slot index or -1.
    int AllocTile(bool zeroFill);
    // The first slot not in use, attached to caller-owned pixels.
    int AllocTileMemMap(void* pixels);
    // Takes slot i out of use, keeping its buffer for the next tile.
    [[nodiscard]] bool EraseTile(int i);
    [[nodiscard]] bool CloseTile(int i);
    bool CloseAllTiles();
    // Releases the buffers of up to n unused slots; returns how many.
    int FreeUnusedTiles(int n);

    int nFreeTiles() const;
    int nActiveTiles() const;
    int nUnusedTiles() const;
    int nSlots() const { return static_cast<int>(m_Slots.size()); }
    int GetEdge() const { return m_Edge; }
    int64_t GetSlotBytes() const { return static_cast<int64_t>(m_Edge) * m_Edge * m_BytesPerPixel; }

private:
  // The slots that count(slot) takes; 0 after a report naming fn when a
  // slot is missing.
  template <typename Count> int CountSlots(const char* fn, Count&& count) const;
  // A slot added at the end when none is free, made ready by make(slot);
  // its index, or -1 after a report naming fn.
  template <typename Make> int AddSlot(const char* fn, const char* failure, Make&& make);
  std::vector<std::unique_ptr<MemMap>> m_Slots;
  int m_Edge = 0;
  int m_BytesPerPixel = 0;
};
