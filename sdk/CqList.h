#pragma once
// Proxy of a host variable list (type id 31). A new proxy creates and owns
// an empty host list at once. Items are host variables lent while the list
// keeps them; names are dotted paths for the A forms.
#include "sdk/CqVar.h"

class CqList : public CqVar
{
  public:
    CqList();
    using CqVar::Create;
    bool Create();

    int nItems() const;
    // An empty or null name makes an unnamed item.
    qelVar CreateItem(int32_t typeId, const char* name);
    qelVar GetItemI(int index) const;
    qelVar GetItemA(const char* name) const;
    bool DelAll();
    bool GetItemValueA(const char* name, int32_t typeId, void* pOut) const;
    bool GetItemValueI(int index, int32_t typeId, void* pOut) const;
    // Creates the item (and missing parent lists) when it is missing.
    bool SetItemValueA(const char* name, int32_t typeId, const void* pIn);
    // The item must exist.
    bool SetItemValueI(int index, int32_t typeId, const void* pIn);
    const char* GetItemName(int index) const;
    // An existing item only when it has the type id; a missing one is created.
    qelVar GetOrCreateItem(int32_t typeId, const char* name);

    qelVar GetItem(int index) const { return GetItemI(index); }
    qelVar GetItem(const char* name) const { return GetItemA(name); }
    bool GetItemValue(const char* name, int32_t typeId, void* pOut) const
    {
        return GetItemValueA(name, typeId, pOut);
    }
    bool GetItemValue(int index, int32_t typeId, void* pOut) const
    {
        return GetItemValueI(index, typeId, pOut);
    }
    bool SetItemValue(const char* name, int32_t typeId, const void* pIn)
    {
        return SetItemValueA(name, typeId, pIn);
    }
};
