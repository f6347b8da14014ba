/*
 * Hands out tile-sized pixel buffers by slot index and takes them back, so that one buffer can
 * serve many tiles in turn. InitTable fixes the tile shape and makes empty slots; AllocTile or
 * AllocTileMemMap then gives a slot memory and marks it in use, and GetTile or GetTileHandle turns
 * the index into a pointer. EraseTile gives a slot back with its memory, CloseTile without it, and
 * FreeUnusedTiles drops the memory that erased slots still hold. The InUse and Stale flags carry
 * the state between these calls, and a slot keeps its index for as long as it is in the table.
 */
#include "maps/CMosaicMemTable.h"

#include <utility>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/MapText.h"
#include "platform/Time.h"

CMosaicMemTable::~CMosaicMemTable()
{
    FreeTable();
}

bool CMosaicMemTable::InitTable(int n, int edge, int bytesPerPixel)
{
    WriteLogStr("CMosaicMemTable::InitTable");
    const uint32_t start = platform::GetTickCount();
    if (n <= 0)
        return ReportFailureHeaded("CMosaicMemTable::InitTable error", "table size must exceed 0");
    if (edge <= 0)
        return ReportFailureHeaded("CMosaicMemTable::InitTable error", "SubMapSize must exceed 0");
    if (bytesPerPixel <= 0)
        return ReportFailureHeaded("CMosaicMemTable::InitTable error", "PixelMemSize must exceed 0");
    // Runs after the argument checks, so a rejected call leaves the existing table as it was, and
    // before the shape is stored, because FreeTable resets it to 0.
    FreeTable();
    m_Slots.reserve(static_cast<size_t>(n));
    // The slots start without pixels; a buffer is allocated only when AllocTile first reaches its
    // slot.
    for (int i = 0; i < n; ++i)
        m_Slots.push_back(std::make_unique<MemMap>());
    m_Edge = edge;
    m_BytesPerPixel = bytesPerPixel;
    WriteLogStr(FormatStr("CMosaicMemTable::InitTable - done in %dms", static_cast<int>(platform::GetTickCount() - start)));
    return true;
}

// The shape travels with the slots because their buffers were allocated to it. Move construction
// swaps with a new, empty table, which leaves the source with no slots and a zero shape.
void CMosaicMemTable::Swap(CMosaicMemTable& other) noexcept
{
    m_Slots.swap(other.m_Slots);
    std::swap(m_Edge, other.m_Edge);
    std::swap(m_BytesPerPixel, other.m_BytesPerPixel);
}

// Changes the number of slots but keeps the tile shape, so InitTable must have succeeded first.
// Growing is allowed while tiles are active; asking for the present size does nothing and
// succeeds.
bool CMosaicMemTable::ReInitTable(int n)
{
    if (!IsInitialised())
        return ReportFailureHeaded("CMosaicMemTable::ReInitTable error", "table is not initialised");
    if (n <= 0)
        return ReportFailureHeaded("CMosaicMemTable::ReInitTable error", "table size must exceed 0");
    if (n > nSlots())
    {
        while (nSlots() < n)
            m_Slots.push_back(std::make_unique<MemMap>());
        return true;
    }
    if (n < nSlots())
    {
        // One active tile blocks shrinking even if its index is below n: with 8 slots and only
        // slot 0 active, ReInitTable(4) fails.
        if (nActiveTiles() > 0)
            return ReportFailureHeaded("CMosaicMemTable::ReInitTable error",
                                       "tiles are still active; cannot shrink table!");
        m_Slots.resize(static_cast<size_t>(n)); // destroys the slots and their buffers
    }
    return true;
}

// Every pointer obtained from GetTile is dangling after this. With the shape back at 0,
// IsInitialised is false and the Alloc methods refuse until InitTable runs again.
bool CMosaicMemTable::FreeTable()
{
    if (IsInitialised())
        CloseAllTiles();
    m_Slots.clear();
    m_Edge = 0;
    m_BytesPerPixel = 0;
    return true;
}

// Accepts a slot in any state, with or without memory, and writes *out only on success. The table
// keeps ownership of the slot.
bool CMosaicMemTable::GetTile(int i, MemMap** out) const
{
    if (!out)
        return ReportFailureHeaded("CMosaicMemTable::GetTile error", "invalid map handle arg");
    if (m_Slots.empty())
        return ReportFailureHeaded("CMosaicMemTable::GetTile error", "MemTable not initialised");
    if (i < 0)
    {
        ReportError(FormatStr("CMosaicMemTable::GetTile error\r\n - index is less than zero (%d)", i));
        return false;
    }
    if (i >= nSlots())
        return ReportFailureHeaded("CMosaicMemTable::GetTile error", "index exceeds MemTable size");
    if (!m_Slots[static_cast<size_t>(i)])
        return ReportFailureHeaded("CMosaicMemTable::GetTile error", "invalid tile handle found in table");
    *out = m_Slots[static_cast<size_t>(i)].get();
    return true;
}

// The stricter lookup for callers about to touch pixels: an erased slot still has memory but is
// refused here, since its pixels belong to no tile.
bool CMosaicMemTable::GetTileHandle(int i, MemMap** out) const
{
    MemMap* slot = nullptr;
    if (!GetTile(i, &slot))
        return ReportFailureHeaded("CMosaicMemTable::GetTileHandle error", "cannot get MemMap handle");
    if (!slot->IsAllocated())
    {
        ReportError(FormatStr("CMosaicMemTable::GetTileHandle error\r\n - MemMap %d is not allocated", i));
        return false;
    }
    if (!slot->InUse)
    {
        ReportError(FormatStr("CMosaicMemTable::GetTileHandle error\r\n - MemMap %d is not in use", i));
        return false;
    }
    *out = slot;
    return true;
}

// The slot is made ready before it joins the table, so when make fails the table keeps its size
// and holds no half-built slot.
template <typename Make> int CMosaicMemTable::AddSlot(const char* fn, const char* failure, Make&& make)
{
    WriteLogStr(FormatStr(
        "%s warning:\r\n - No free maps to alloc! (%d total, %d active, %d free)\r\n - Growing cache "
        "by on tile.",
        fn, nSlots(), nActiveTiles(), nFreeTiles()));
    auto slot = std::make_unique<MemMap>();
    if (!make(*slot))
    {
        ReportFailureHeaded(std::string(fn) + " error", failure);
        return -1;
    }
    slot->InUse = true;
    // The vector may reallocate here, but it holds only owning pointers, so MemMap pointers given
    // out earlier stay valid.
    m_Slots.push_back(std::move(slot));
    return nSlots() - 1;
}

// Scans from index 0 and takes the first idle slot, whether or not it already has memory. A slot
// is marked in use only once its pixels are ready, so a failure leaves it idle.
int CMosaicMemTable::AllocTile([[maybe_unused]] bool zeroFill)
{
    if (!IsInitialised())
    {
        ReportError("CMosaicMemTable::AllocTile error\r\n - MemTable not initialised");
        return -1;
    }
    for (int i = 0; i < nSlots(); ++i)
    {
        MemMap* slot = m_Slots[static_cast<size_t>(i)].get();
        if (!slot)
        {
            ReportError("CMosaicMemTable::AllocTile error\r\n - cannot get map tile");
            return -1;
        }
        if (slot->InUse)
            continue;
        // InitMap zeroes new memory by default, so only a recycled buffer, marked Stale by
        // EraseTile, needs the explicit ZeroMap.
        if (!slot->IsAllocated())
        {
            if (!slot->InitMap(m_Edge, m_Edge, m_BytesPerPixel, true))
            {
                ReportError("CMosaicMemTable::AllocTile error\r\n - could not initialise map!");
                return -1;
            }
        }
        else if (slot->Stale && !slot->ZeroMap())
        {
            ReportError("CMosaicMemTable::AllocTile error\r\n - call to CSubMap::ZeroMap failed");
            return -1;
        }
        // Loaders and callers alike rely on a zeroed tile (a tile file that
        // is missing leaves it as it is).
        slot->Stale = false;
        slot->InUse = true;
        return i;
    }
    return AddSlot("CMosaicMemTable::AllocTile", "could not initialise map!",
                   [&](MemMap& slot) { return slot.InitMap(m_Edge, m_Edge, m_BytesPerPixel, true); });
}

// The pixels must stay valid until the slot is closed, as the slot only points at them. They are
// taken as they are, not zeroed.
int CMosaicMemTable::AllocTileMemMap(void* pixels)
{
    if (!IsInitialised())
    {
        ReportError("CMosaicMemTable::AllocTileMemMap error\r\n - MemTable not initialised");
        return -1;
    }
    for (int i = 0; i < nSlots(); ++i)
    {
        MemMap* slot = m_Slots[static_cast<size_t>(i)].get();
        if (!slot || slot->InUse)
            continue;
        // An idle slot that still has memory cannot take a view, because AttachMap refuses a map
        // that is already set up. Slots used for views must therefore be released with CloseTile,
        // not EraseTile.
        if (slot->IsAllocated())
        {
            ReportError("CMosaicMemTable::AllocTileMemMap error:\r\n - allocated tile is not in use!");
            return -1;
        }
        if (!slot->AttachMap(m_Edge, m_Edge, m_BytesPerPixel, pixels))
        {
            ReportError("CMosaicMemTable::AllocTileMemMap error\r\n - could not initialise map");
            return -1;
        }
        slot->InUse = true;
        return i;
    }
    return AddSlot("CMosaicMemTable::AllocTileMemMap", "could not attach map!",
                   [&](MemMap& slot) { return slot.AttachMap(m_Edge, m_Edge, m_BytesPerPixel, pixels); });
}

bool CMosaicMemTable::EraseTile(int i)
{
    MemMap* slot = nullptr;
    if (!GetTile(i, &slot))
        return ReportFailureHeaded("CMosaicMemTable::EraseTile error", "cannot access map");
    // A slot without memory reports width and height 0, so this check also rejects slots that were
    // never allocated or are already closed.
    if (slot->GetWidth() != m_Edge || slot->GetHeight() != m_Edge)
        return ReportFailureHeaded("CMosaicMemTable::EraseTile error",
                                   "map is not allocated to correct size");
    if (slot->GetPixelSize() != m_BytesPerPixel)
        return ReportFailureHeaded("CMosaicMemTable::EraseTile error",
                                   "map is not allocated to correct PixelMemSize");
    // Tells AllocTile to clear the old pixels before the next tile gets this buffer; without it
    // that tile would show remnants of this one.
    slot->Stale = true;
    slot->InUse = false;
    return true;
}

// The slot itself stays in the table, so the other indices do not shift. Closing a slot that has
// no memory succeeds, as the result of FreeMap is not used.
bool CMosaicMemTable::CloseTile(int i)
{
    if (i < 0 || i >= nSlots() || !m_Slots[static_cast<size_t>(i)])
        return ReportFailure("CMosaicMemTable::CloseTile", "invalid tile index");
    MemMap* slot = m_Slots[static_cast<size_t>(i)].get();
    slot->FreeMap(); // an attached view is only let go
    slot->InUse = false;
    slot->Stale = false;
    return true;
}

bool CMosaicMemTable::CloseAllTiles()
{
    for (int i = 0; i < nSlots(); ++i)
    {
        if (!CloseTile(i))
            return ReportFailure("CMosaicMemTable::CloseAllTiles", "call to CloseTile failed");
    }
    return true;
}

// Goes through the slots in index order and stops after n. With unused slots 1, 3 and 4 and n = 2,
// slots 1 and 3 lose their buffers and the result is 2; with n of 0 or less nothing is freed.
int CMosaicMemTable::FreeUnusedTiles(int n)
{
    int freed = 0;
    for (int i = 0; i < nSlots() && freed < n; ++i)
    {
        MemMap* slot = m_Slots[static_cast<size_t>(i)].get();
        if (!slot)
        {
            ReportError("CMosaicMemTable::FreeUnusedTiles error:\r\n - cannot get tile");
            return 0;
        }
        if (!slot->InUse && slot->IsAllocated())
        {
            slot->FreeMap();
            slot->Stale = false;
            ++freed;
        }
    }
    return freed;
}

template <typename Count> int CMosaicMemTable::CountSlots(const char* fn, Count&& count) const
{
    int n = 0;
    for (const auto& slot : m_Slots)
    {
        if (!slot)
        {
            ReportFailure(fn, "cannot get tile");
            return 0;
        }
        if (count(*slot))
            ++n;
    }
    return n;
}

// Counts every slot not in use, including those that still hold a buffer. With 10 slots, 6 active,
// 3 erased and 1 without memory, this gives 4 while nUnusedTiles gives 3.
int CMosaicMemTable::nFreeTiles() const
{
    return CountSlots("CMosaicMemTable::nFreeTiles", [](const MemMap& slot) { return !slot.InUse; });
}

int CMosaicMemTable::nActiveTiles() const
{
    return CountSlots("CMosaicMemTable::nActiveTiles",
                      [](const MemMap& slot) { return slot.InUse && slot.IsAllocated(); });
}

// Its reports have always been under nActiveTiles's name.
int CMosaicMemTable::nUnusedTiles() const
{
    // This count is the most that FreeUnusedTiles can release at the moment.
    return CountSlots("CMosaicMemTable::nActiveTiles",
                      [](const MemMap& slot) { return !slot.InUse && slot.IsAllocated(); });
}
