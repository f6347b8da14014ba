#include "base/HandleTable.h"

#include <mutex>
#include <vector>

namespace m4tr
{
namespace
{
// Slots live in chunks that are allocated once and never freed, so a lookup
// can read any slot it can name without a lock.
constexpr unsigned kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 1u << 16;
// A freed slot waits behind this many others before it is used again, so a
// stale handle meets a new generation late, and the generation counter of one
// slot turns over only after millions of objects.
constexpr size_t kReuseAfter = 4096;
constexpr uint32_t kGenerationMask = 0xFFFFFF;

struct Slot
{
    // (generation << 8) | kind while the slot holds an object, else 0.
    std::atomic<uint32_t> Tag{0};
    std::atomic<void*> Object{nullptr};
    uint32_t Generation = 0; // under the table's lock
};

// The freed slots, oldest first: a ring that grows when full and never
// shrinks, so that objects made and destroyed at a steady pace allocate
// nothing here (a queue of fixed-size blocks allocated and freed one block
// in so many releases).
class FreeRing
{
  public:
    size_t size() const { return m_Count; }

    uint32_t PopOldest()
    {
        const uint32_t index = m_Items[m_Head];
        m_Head = (m_Head + 1) % m_Items.size();
        --m_Count;
        return index;
    }

    // May throw std::bad_alloc, leaving the ring as it was.
    void Push(uint32_t index)
    {
        if (m_Count == m_Items.size())
            Grow();
        m_Items[(m_Head + m_Count) % m_Items.size()] = index;
        ++m_Count;
    }

  private:
    void Grow()
    {
        std::vector<uint32_t> bigger(m_Items.empty() ? 1024 : 2 * m_Items.size());
        for (size_t k = 0; k < m_Count; ++k)
            bigger[k] = m_Items[(m_Head + k) % m_Items.size()];
        m_Items.swap(bigger);
        m_Head = 0;
    }

    std::vector<uint32_t> m_Items;
    size_t m_Head = 0;
    size_t m_Count = 0;
};

struct Table
{
    std::atomic<Slot*> Chunks[kMaxChunks] = {};
    std::mutex Lock;
    uint32_t Used = 0; // slots handed out so far, free or not
    FreeRing Free;
};

// Never destroyed: objects with handles can die during static destruction.
Table& TheTable()
{
    static Table* table = new Table;
    return *table;
}

uint32_t TagOf(uint64_t handle)
{
    return static_cast<uint32_t>(handle >> 32);
}

uint32_t IndexOf(uint64_t handle)
{
    return static_cast<uint32_t>(handle) - 1; // the low word is index + 1
}

Slot* SlotAt(Table& table, uint32_t index)
{
    const uint32_t chunk = index >> kChunkBits;
    if (chunk >= kMaxChunks)
        return nullptr;
    Slot* pChunk = table.Chunks[chunk].load(std::memory_order_acquire);
    return pChunk ? &pChunk[index & (kChunkSize - 1)] : nullptr;
}

// A slot for a new handle, under the table's lock; false when the table is full.
bool TakeSlot(Table& table, uint32_t& index)
{
    if (table.Free.size() > kReuseAfter)
    {
        index = table.Free.PopOldest();
        return true;
    }
    if (table.Used == kMaxChunks * kChunkSize)
        return false;
    index = table.Used;
    const uint32_t chunk = index >> kChunkBits;
    if (!table.Chunks[chunk].load(std::memory_order_relaxed))
        table.Chunks[chunk].store(new Slot[kChunkSize], std::memory_order_release);
    ++table.Used;
    return true;
}
} // namespace

uint64_t Handle_Issue(void* object, HandleKind kind, std::atomic<uint64_t>& slotOfObject)
{
    if (uint64_t handle = slotOfObject.load(std::memory_order_acquire))
        return handle;
    if (!object)
        return 0;
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.Lock);
    if (uint64_t handle = slotOfObject.load(std::memory_order_acquire))
        return handle;
    uint32_t index = 0;
    if (!TakeSlot(table, index))
        return 0;
    Slot& slot = *SlotAt(table, index);
    slot.Generation = (slot.Generation & kGenerationMask) + 1;
    if (slot.Generation > kGenerationMask)
        slot.Generation = 1;
    const uint32_t tag = (slot.Generation << 8) | static_cast<uint32_t>(kind);
    // The object is published before the tag that makes it findable; the
    // release store also orders the slot's earlier clearing before it.
    slot.Object.store(object, std::memory_order_release);
    slot.Tag.store(tag, std::memory_order_release);
    const uint64_t handle = (static_cast<uint64_t>(tag) << 32) | (static_cast<uint64_t>(index) + 1);
    slotOfObject.store(handle, std::memory_order_release);
    return handle;
}

void* Handle_Find(uint64_t handle, HandleKind kind) noexcept
{
    const uint32_t tag = TagOf(handle);
    if (tag == 0 || (tag & 0xFF) != static_cast<uint32_t>(kind) || static_cast<uint32_t>(handle) == 0)
        return nullptr;
    Slot* pSlot = SlotAt(TheTable(), IndexOf(handle));
    if (!pSlot || pSlot->Tag.load(std::memory_order_acquire) != tag)
        return nullptr;
    void* object = pSlot->Object.load(std::memory_order_acquire);
    // Released or reissued meanwhile: the tag has moved on.
    if (pSlot->Tag.load(std::memory_order_acquire) != tag)
        return nullptr;
    return object;
}

void Handle_Release(std::atomic<uint64_t>& slotOfObject) noexcept
{
    if (slotOfObject.load(std::memory_order_acquire) == 0)
        return;
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.Lock);
    const uint64_t handle = slotOfObject.exchange(0, std::memory_order_acq_rel);
    if (!handle)
        return;
    Slot* pSlot = SlotAt(table, IndexOf(handle));
    if (!pSlot)
        return;
    pSlot->Tag.store(0, std::memory_order_release);
    pSlot->Object.store(nullptr, std::memory_order_release);
    try
    {
        table.Free.Push(IndexOf(handle));
    }
    catch (...)
    {
        // Out of memory: the slot is lost, never reused wrongly.
    }
}
} // namespace m4tr
