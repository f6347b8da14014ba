#pragma once
// The busy flags an operation holds on its maps, given back on every way out
// of it. A map is held once however often it is taken; a map the caller
// already holds can be listed as shared, so that taking it again succeeds
// without touching its flag.
#include <vector>

#include "maps/CMapWrap.h"

class CMapBusyHold
{
public:
    CMapBusyHold() = default;
    ~CMapBusyHold() { ReleaseAll(); }
    CMapBusyHold(const CMapBusyHold&) = delete;
    CMapBusyHold& operator=(const CMapBusyHold&) = delete;

    // Sets the map's busy flag. False when someone else holds it; nothing is
    // reported, the caller knows what the map is to the user.
    [[nodiscard]] bool Take(CMapWrap& map)
    {
        if (Listed(map))
            return true;
        if (!map.SetBusyFlag(true))
            return false;
        m_Maps.push_back({&map, true});
        return true;
    }
    // A flag set before the hold was made, released with the others.
    void Adopt(CMapWrap& map)
    {
        if (!Listed(map))
            m_Maps.push_back({&map, true});
    }
    // A map the caller holds: taking it again succeeds, and it stays busy.
    void Share(CMapWrap& map)
    {
        if (!Listed(map))
            m_Maps.push_back({&map, false});
    }
    // Gives one flag back early (a busy map cannot be freed).
    void Release(CMapWrap& map)
    {
        for (Entry& e : m_Maps)
            if (e.Map == &map && e.Owned)
            {
                map.SetBusyFlag(false);
                e.Owned = false;
            }
    }
    void ReleaseAll()
    {
        for (const Entry& e : m_Maps)
            if (e.Owned)
                e.Map->SetBusyFlag(false);
        m_Maps.clear();
    }

private:
    struct Entry
    {
        CMapWrap* Map;
        bool Owned;
    };
    bool Listed(const CMapWrap& map) const
    {
        for (const Entry& e : m_Maps)
            if (e.Map == &map)
                return true;
        return false;
    }
    std::vector<Entry> m_Maps;
};

// Takes the flag of an optional map for a run (null: nothing to take). A busy
// map is told to the user in a box with the given text, and everything held
// is given back.
[[nodiscard]] bool TakeBusyOrTell(CMapBusyHold& busy, CMapWrap* pMap, const char* box);
