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
// new item starts with (none when null) and what the failure texts call it
// (a null name reports nothing).
template <typename Record> struct RecordItem
{
    qelVar Record::*Handle;
    int32_t Type;
    const char* Name;
    const void* Initial;
    const char* What;
};

template <typename Record, std::size_t N>
void ClearRecordItems(Record& record, const RecordItem<Record> (&items)[N])
{
    for (const RecordItem<Record>& item : items)
        record.*item.Handle = nullptr;
}

// Appends the items to the list in order. The first that cannot be made ends
// it with fail(item, settingValue): false while creating the item, true while
// setting its first value; fail gives the result.
template <typename Record, std::size_t N, typename Fail>
bool CreateRecordItems(Record& record, qelVar hList, const RecordItem<Record> (&items)[N], Fail&& fail)
{
    for (const RecordItem<Record>& item : items)
    {
        const qelVar handle = record.*item.Handle = qlist_CreateItem(hList, item.Type, item.Name);
        if (!handle)
            return fail(item, false);
        if (item.Initial && !qvar_SetValueEx(handle, item.Type, item.Initial))
            return fail(item, true);
    }
    return true;
}
} // namespace qel
