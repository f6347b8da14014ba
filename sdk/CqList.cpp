/*
 * Forwards list operations to the host through the handle inherited from CqVar; without a handle,
 * lookups and changes give null, zero or false and the host is not called. Access to a value takes
 * two steps, first finding the item and then passing the caller's type id with the value, so a
 * getter returns false both for a missing item and for a refused read.
 */
#include "sdk/CqList.h"

#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

CqList::CqList()
{
    Create();
}

bool CqList::Create()
{
    return CqVar::Create(qVarID_varlist);
}

int CqList::nItems() const
{
    return hvar ? qlist_nItems(hvar) : 0;
}

qelVar CqList::CreateItem(int32_t typeId, const char* name)
{
    if (!hvar)
        return nullptr;
    return qlist_CreateItem(hvar, typeId, name && *name ? name : nullptr);
}

qelVar CqList::GetItemI(int index) const
{
    return hvar ? qlist_GetItemI(hvar, index) : nullptr;
}

qelVar CqList::GetItemA(const char* name) const
{
    return hvar && name ? qlist_GetItemA(hvar, name) : nullptr;
}

bool CqList::DelAll()
{
    return hvar && qlist_DelAll(hvar);
}

bool CqList::GetItemValueA(const char* name, int32_t typeId, void* pOut) const
{
    qelVar item = GetItemA(name);
    return item && qvar_GetValueEx(item, typeId, pOut);
}

bool CqList::GetItemValueI(int index, int32_t typeId, void* pOut) const
{
    qelVar item = GetItemI(index);
    return item && qvar_GetValueEx(item, typeId, pOut);
}

bool CqList::SetItemValueA(const char* name, int32_t typeId, const void* pIn)
{
    if (!hvar || !name || !*name)
        return false;
    qelVar item = qlist_GetItemA(hvar, name);
    // A new item gets the caller's type id; an existing one is kept, and the host's answer decides
    // whether the value is accepted.
    if (!item)
        item = qlist_CreateItem(hvar, typeId, name);
    return item && qvar_SetValueEx(item, typeId, pIn);
}

bool CqList::SetItemValueI(int index, int32_t typeId, const void* pIn)
{
    qelVar item = GetItemI(index);
    return item && qvar_SetValueEx(item, typeId, pIn);
}

const char* CqList::GetItemName(int index) const
{
    qelVar item = GetItemI(index);
    return item ? qvar_GetName(item) : nullptr;
}

qelVar CqList::GetOrCreateItem(int32_t typeId, const char* name)
{
    if (!hvar || !name || !*name)
        return nullptr;
    qelVar item = qlist_GetItemA(hvar, name);
    // An item of another type gives null; no second item is created under its name.
    if (item)
        return qvar_IsType(item, typeId) ? item : nullptr;
    return qlist_CreateItem(hvar, typeId, name);
}
