/*
 * Keeps a use count and a bit for each water-body id, with a second bit level marking full words,
 * so a free id is found without scanning the records. Callers sync first, change the list, then
 * report that change; each step stores the list's stamp, and a differing stamp makes the next sync
 * rebuild everything.
 */
#include "project/model/WaterBodyIndex.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "vars/CWaterBody.h"
#include "vars/VarTypes.h"

void WaterBodyIndex::Sync(const CVarList& list)
{
    if (!(list.GetStamp() == m_Stamp))
        Rebuild(list);
}

int WaterBodyIndex::Uses(int id) const
{
    // The counts are empty until the first rebuild, so every id then reads as unused.
    if (id < 0 || id > kMaxID || m_Uses.empty())
        return 0;
    return static_cast<int>(m_Uses[static_cast<size_t>(id)]);
}

void WaterBodyIndex::Added(const CVarList& list, int id)
{
    Take(id);
    // Taking over the new stamp keeps the next Sync from rebuilding. It would also hide any other
    // change made since the last Sync.
    m_Stamp = list.GetStamp();
}

void WaterBodyIndex::Removed(const CVarList& list, int id)
{
    Drop(id);
    m_Stamp = list.GetStamp();
}

void WaterBodyIndex::Rebuild(const CVarList& list)
{
    m_Uses.assign(kMaxID + 1, 0);
    std::fill(std::begin(m_Bits), std::end(m_Bits), 0);
    std::fill(std::begin(m_Full), std::end(m_Full), 0);
    m_Largest = 0;
    SetBit(0); // no body has id 0, and none may take it
    for (int i = 0; i < list.nItems(); ++i)
    {
        void* pData = nullptr;
        if (list.GetItemDataI(i, VarID_WaterBody, &pData) && pData)
            Take(static_cast<const CWaterBody*>(pData)->WaterID);
    }
    m_Stamp = list.GetStamp();
}

// The id must lie within 0..kMaxID, as it indexes the counts directly.
void WaterBodyIndex::Take(int id)
{
    if (m_Uses[static_cast<size_t>(id)]++ == 0)
        SetBit(id);
    m_Largest = std::max(m_Largest, id);
}

void WaterBodyIndex::Drop(int id)
{
    if (id <= 0 || id > kMaxID || m_Uses[static_cast<size_t>(id)] == 0)
        return;
    // Another record still has this id, so its bit and the largest id stand.
    if (--m_Uses[static_cast<size_t>(id)] > 0)
        return;
    const size_t w = static_cast<size_t>(id) / 64;
    m_Bits[w] &= ~(uint64_t{1} << (id % 64));
    m_Full[w / 64] &= ~(uint64_t{1} << (w % 64));
    if (id != m_Largest)
        return;
    // The largest is now the highest bit left (id 0's bit is always set).
    size_t k = w;
    while (k > 0 && m_Bits[k] == 0)
        --k;
    // With ids 3 and 130 in use, dropping 130 walks from word 2 down to word 0, where bits 0 and 3
    // are set: 0 + 63 - 60 = 3.
    m_Largest = static_cast<int>(k * 64) + 63 - std::countl_zero(m_Bits[k]);
}

void WaterBodyIndex::SetBit(int id)
{
    const size_t w = static_cast<size_t>(id) / 64;
    m_Bits[w] |= uint64_t{1} << (id % 64);
    if (m_Bits[w] == ~uint64_t{0})
        m_Full[w / 64] |= uint64_t{1} << (w % 64);
}

int WaterBodyIndex::LowestFree() const
{
    for (size_t f = 0; f < std::size(m_Full); ++f)
        if (m_Full[f] != ~uint64_t{0})
        {
            // With ids 0..69 taken, word 0 is full, so w is 1; its six low bits are set, giving 64
            // + 6 = 70.
            const size_t w = f * 64 + static_cast<size_t>(std::countr_one(m_Full[f]));
            return static_cast<int>(w * 64) + std::countr_one(m_Bits[w]);
        }
    return 0;
}
