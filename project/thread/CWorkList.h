#pragma once
// The project's run-time working list: items that live while the program
// runs and are never saved (the project path, the stage list and the grid
// map of the progress window, the stacks of queued operations). Items are
// found by name; the top level is guarded by one lock, so the calculation
// thread and the user-interface thread can add and delete items side by
// side. A returned item stays valid until it is deleted; the owner of an
// item guards what is inside it.
#include <mutex>

#include "vars/CVarList.h"

class CWorkList
{
public:
    CWorkList() = default;
    CWorkList(const CWorkList&) = delete;
    CWorkList& operator=(const CWorkList&) = delete;

    [[nodiscard]] bool GetItem(const char* name, CVar** ppVar) const;
    [[nodiscard]] bool GetOrCreateItem(VarID id, const char* name, CVar** ppVar);
    [[nodiscard]] bool GetOrCreateList(const char* name, CVarList** ppList);
    bool DeleteItem(const char* name);
    void DeleteAll();

private:
    mutable std::recursive_mutex m_Mutex;
    CVarList m_List;
};
