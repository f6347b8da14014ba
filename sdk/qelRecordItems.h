#pragma once
// Records kept as variable lists (meshes, graphs): the items after a
// record's version item, each held by a member of the record's class.
#include <cstddef>
#include <cstdint>

#include "sdk/qelTypes.h"
#include "sdk/qelWrappers.h"

namespace qel
{
// One item: the member that keeps its handle, its type and name, the value a
// new item starts with (none when null) and what a failure reports: to
// create it, to set its first value (the create reason when null) and to
// find it in a stored record. A null reason reports nothing.
template <typename Record> struct RecordItem
{
    qelVar Record::*Handle;
    int32_t Type;
    const char* Name;
    const void* Initial;
    const char* CreateReason;
    const char* SetReason;
    const char* LoadReason;
};

template <typename Record, std::size_t N>
void ClearRecordItems(Record& record, const RecordItem<Record> (&items)[N])
{
    for (const RecordItem<Record>& item : items)
        record.*item.Handle = nullptr;
}

// Appends the items to the list in order; fail(reason) ends the first that
// cannot be made and gives the result.
template <typename Record, std::size_t N, typename Fail>
bool CreateRecordItems(Record& record, qelVar hList, const RecordItem<Record> (&items)[N], Fail&& fail)
{
    for (const RecordItem<Record>& item : items)
    {
        const qelVar handle = record.*item.Handle = qlist_CreateItem(hList, item.Type, item.Name);
        if (!handle)
            return fail(item.CreateReason);
        if (item.Initial && !qvar_SetValueEx(handle, item.Type, item.Initial))
            return fail(item.SetReason ? item.SetReason : item.CreateReason);
    }
    return true;
}
} // namespace qel
