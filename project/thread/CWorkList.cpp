/*
 * Finds, creates and deletes named items of one variable list, each call under the same recursive
 * lock, which is released on return: pointers handed out are used without it.
 */
#include "project/thread/CWorkList.h"

bool CWorkList::GetItem(const char* name, CVar** ppVar) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_List.GetItemA(name, ppVar);
}

bool CWorkList::GetOrCreateItem(VarID id, const char* name, CVar** ppVar)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_List.GetOrCreateEx(id, name, ppVar) && *ppVar;
}

// An item that yields no list counts as a failure, and *ppList is then left unwritten.
bool CWorkList::GetOrCreateList(const char* name, CVarList** ppList)
{
    CVar* pVar = nullptr;
    if (!ppList || !GetOrCreateItem(VarID_varlist, name, &pVar) || !pVar || !pVar->GetList())
        return false;
    *ppList = pVar->GetList();
    return true;
}

bool CWorkList::DeleteItem(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_List.ItemExistsA(name) && m_List.DeleteItemA(name);
}

void CWorkList::DeleteAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_List.DeleteAll();
}
