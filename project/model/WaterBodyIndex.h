#pragma once
// The ids in use of the project's water-body list, so that a new body's id
// and a look-up by id cost no scan of the list. The water-body functions of
// the project keep it up to date as they change the list; a change made any
// other way (the settings replaced or merged) shows in the list's stamp, and
// the list is then read again, once. Records keep the id they were made with.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vars/CVarList.h"

class WaterBodyIndex
{
public:
    static constexpr int kMaxID = UINT16_MAX;

    // Matches the list, reading it again when it changed other than through
    // Added and Removed.
    void Sync(const CVarList& list);

    // Use counts (an id read twice from outside counts twice).
    int Uses(int id) const;

    // One more than the largest; past 16 bits the lowest free id; 0 when
    // every id is taken.
    int NextID() const { return m_Largest < kMaxID ? m_Largest + 1 : LowestFree(); }

    // After the list, in sync before, gained a record of this id (or lost
    // one), the only change since.
    void Added(const CVarList& list, int id);
    void Removed(const CVarList& list, int id);

private:
    static constexpr size_t kWords = (kMaxID + 1) / 64;

    void Rebuild(const CVarList& list);
    void Take(int id);
    void Drop(int id);
    void SetBit(int id);
    int LowestFree() const;

    CVarList::Stamp m_Stamp;
    std::vector<uint32_t> m_Uses;
    uint64_t m_Bits[kWords] = {};      // a bit per id in use (id 0 always set)
    uint64_t m_Full[kWords / 64] = {}; // a bit per full word of m_Bits
    int m_Largest = 0;
};
