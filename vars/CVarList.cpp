/*
 * Keeps an ordered list of variables that it owns, and reaches them by index, by plain name or by
 * a dotted path through sub-lists. New items pass through CreateImpl or AddImpl, which check the
 * name, and end in PlaceItem, which sets the parent and extends sharing to sub-lists. A shared
 * list guards its methods with one recursive mutex common to all shared lists, while an unshared
 * list takes no lock. Writing methods call Changed before they check their arguments. Whole lists
 * are copied in four ways: CopyList replaces, AppendList adds, CopyListEx merges by name and
 * UpdateList matches by position.
 */
#include "vars/CVarList.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "vars/VarFactory.h"

namespace
{
// The heading of the reports of items made by Create and its relatives.
const char* const kCreateHeading = "CVarList::Create error\r\n";
} // namespace

// The list owns its items, so they die with it; one that must live on has to be taken out with
// DetachItemI beforehand.
CVarList::~CVarList()
{
    DeleteAll();
}

uint64_t CVarList::NextSerial()
{
    // 0 is no list's, so that a stamp never made matches none.
    static std::atomic<uint64_t> s_Next{1};
    // Relaxed order is enough, since only the uniqueness of the number matters and no other data
    // is published through it.
    return s_Next.fetch_add(1, std::memory_order_relaxed);
}

// The mutex has to be recursive because the public methods call each other while holding it, as
// GetItemI does with nItems.
std::recursive_mutex& CVarList::TreeLock()
{
    // Never destroyed: the settings tree outlives exit-time destructors.
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

// An unshared list gets an empty lock object, so callers write the same code in both cases.
// m_Shared is read before any lock is held, so a list has to be shared before other threads can
// reach it.
std::unique_lock<std::recursive_mutex> CVarList::Guard() const
{
    return m_Shared ? std::unique_lock<std::recursive_mutex>(TreeLock()) : std::unique_lock<std::recursive_mutex>();
}

void CVarList::ShareTreeLock()
{
    // Locks the mutex directly, as Guard would give an empty lock while m_Shared is still false.
    // The flag must be set before the loop, since AdoptItem does nothing for an unshared list.
    const std::lock_guard<std::recursive_mutex> lock(TreeLock());
    m_Shared = true;
    for (CVar* pVar : m_Items)
        AdoptItem(pVar);
}

// Together with ShareTreeLock this walks down the whole tree, so that one lock covers each
// sub-list below a shared list. Any path by which a sub-list enters a shared list has to end here.
void CVarList::AdoptItem(CVar* pVar) const
{
    if (!m_Shared || !pVar)
        return;
    if (CVarList* pSub = pVar->GetList(); pSub && pSub != this)
        pSub->ShareTreeLock();
}

int CVarList::nItems() const
{
    const auto lock = Guard();
    return static_cast<int>(m_Items.size());
}

CVarList::Stamp CVarList::GetStamp() const
{
    // Both numbers are read under one lock, so the pair describes a single state of the list.
    const auto lock = Guard();
    return {m_Serial, m_Changes};
}

// An item's parent is the variable owning its list, so the list is found by going up to that owner
// and down to its data. This notifies only the direct holder, and does nothing for an item whose
// list has no owner.
void CVarList::ChangedHolderOf(const CVar* pVar)
{
    if (CVar* pOwner = pVar ? pVar->GetParentPtr() : nullptr)
        if (CVarList* pList = pOwner->GetList())
            pList->Changed();
}

// ---------------------------------------------------------------------------
// Access by index

bool CVarList::GetItemI(int index, CVar** ppVar) const
{
    const auto lock = Guard();
    if (index < 0 || index >= nItems())
        return false;
    if (ppVar)
        *ppVar = m_Items[static_cast<size_t>(index)];
    return true;
}

// With ppData null the result only tells that the index is valid, not that the item has data.
bool CVarList::GetItemDataPtrI(int index, void** ppData) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetItemI(index, &pVar))
        return false;
    return !ppData || pVar->GetData(ppData);
}

// Another type is a quiet false here, while GetItemValueI reports it.
bool CVarList::GetItemDataI(int index, VarID id, void** ppData) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetItemI(index, &pVar) || !pVar->IsType(id))
        return false;
    return !ppData || pVar->GetData(ppData);
}

VarID CVarList::GetItemTypeI(int index) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    return GetItemI(index, &pVar) ? pVar->GetTypeID() : VarID_none;
}

// The name is copied under the lock, so the caller's string does not depend on the item living on.
bool CVarList::GetItemNameI(int index, std::string& out) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetItemI(index, &pVar))
        return false;
    out = pVar->GetName();
    return true;
}

bool CVarList::GetItemValueI(int index, VarID id, void* pDst) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetItemI(index, &pVar))
        return false;
    if (!pVar->IsType(id))
        return ReportFailure("CVarList::GetItemValueI", "type mismatch");
    if (!pVar->GetValue(pDst))
        return ReportFailure("CVarList::GetItemValueI", "cannot get value");
    return true;
}

bool CVarList::SetItemValueI(int index, VarID id, const void* pSrc)
{
    const auto lock = Guard();
    // Counted before the checks, so a call that fails counts as a change too; a reader comparing
    // stamps may then look again for nothing, but does not miss a change.
    Changed();
    CVar* pVar = nullptr;
    if (!GetItemI(index, &pVar))
        return false;
    if (!pVar->IsType(id))
        return ReportFailure("CVarList::SetItemValueI", "type mismatch");
    if (!pVar->SetValue(pSrc))
        return ReportFailure("CVarList::SetItemValueI", "cannot set value");
    return true;
}

// Compares addresses, not names, so it also finds unnamed items and tells apart items of the same
// name.
int CVarList::GetItemIndex(const CVar* pVar) const
{
    const auto lock = Guard();
    if (!pVar)
        return -1;
    for (size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i] == pVar)
            return static_cast<int>(i);
    return -1;
}

// The caller owns the item afterwards and must delete it or put it in another list. Clearing the
// parent keeps its full name from running through an owner that no longer holds it.
bool CVarList::DetachItemI(int index)
{
    const auto lock = Guard();
    Changed();
    if (index < 0 || index >= nItems())
        return false;
    CVar* pVar = m_Items[static_cast<size_t>(index)];
    m_Items.erase(m_Items.begin() + index);
    pVar->SetParent(nullptr);
    return true;
}

bool CVarList::DeleteItemI(int index)
{
    // Out of the list first, so that the list never holds a dying item; it
    // dies outside the tree lock, as what it holds may wait on other threads.
    CVar* pVar = nullptr;
    {
        const auto lock = Guard();
        Changed();
        if (index < 0 || index >= nItems())
            return false;
        pVar = m_Items[static_cast<size_t>(index)];
        m_Items.erase(m_Items.begin() + index);
    }
    delete pVar;
    return true;
}

void CVarList::DeleteAll()
{
    // Items go in list order; the list reads as empty while they do.
    std::vector<CVar*> items;
    {
        const auto lock = Guard();
        Changed();
        // The swap moves the items out in one step, so an item's destructor that calls back into
        // this list finds no half-deleted entries.
        items.swap(m_Items);
    }
    for (CVar* pVar : items)
        delete pVar;
}

// Moves one item; to is its index after the move. With A B C D, moving 0 to 2 first leaves B C D
// and then gives B C A D; moving 3 to 1 gives A D B C. The largest to, count - 1, equals the size
// after the erase and so means the end.
bool CVarList::Sort(int from, int to)
{
    const auto lock = Guard();
    Changed();
    const int count = nItems();
    if (from < 0 || from >= count)
        return ReportFailure("CVarList::Sort", "Invalid 'From' index");
    if (to < 0 || to >= count)
        return ReportFailure("CVarList::Sort", "Invalid 'To' index");
    CVar* pVar = m_Items[static_cast<size_t>(from)];
    m_Items.erase(m_Items.begin() + from);
    m_Items.insert(m_Items.begin() + to, pVar);
    return true;
}

bool CVarList::SortTo(const char* name, int to)
{
    const auto lock = Guard();
    // The name is looked up in this list only and is not split at dots, so an item of a sub-list
    // cannot be moved from here.
    const int from = FindItemA(name);
    if (from < 0)
        return ReportFailure("CVarList::SortTo", "item not found");
    return Sort(from, to);
}

// ---------------------------------------------------------------------------
// Access by name and path

int CVarList::FindName(std::string_view name) const
{
    for (size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i]->GetName() == name)
            return static_cast<int>(i);
    return -1;
}

// A dot in the name has no special meaning here: "a.b" finds an item of exactly that name, not
// item b of list a.
int CVarList::FindItemA(const char* name) const
{
    const auto lock = Guard();
    if (!name)
    {
        ReportError("CVarList::FindItemA error\r\n - item name is NULL");
        return -1;
    }
    if (!*name)
    {
        ReportError("CVarList::FindItemA error\r\n - Zero length item name");
        return -1;
    }
    return FindName(name);
}

// Goes down one list per path part: for "a.b.c" it finds a here, b in the list of a, and c in the
// list of b, and returns that last list with the index of c. The outputs are set only on success.
// A missing item is a quiet false, a malformed path is reported. Callers hold the lock, which in a
// shared tree covers the sub-lists too.
bool CVarList::Locate(std::string_view path, const CVarList** ppList, int* pIndex) const
{
    const CVarList* pList = this;
    for (;;)
    {
        // Without a dot, find gives npos and substr then takes the whole rest, so the last part
        // needs no separate treatment.
        const size_t dot = path.find('.');
        const std::string_view head = path.substr(0, dot);
        if (head.empty())
        {
            // A path that is empty, begins or ends with '.', or holds "..".
            ReportError("CVarList::GetItemA error\r\n - VarTag is zero-length");
            return false;
        }
        const int index = pList->FindName(head);
        if (index < 0)
            return false;
        if (dot == std::string_view::npos)
        {
            *ppList = pList;
            *pIndex = index;
            return true;
        }
        const CVarList* pSub = pList->m_Items[static_cast<size_t>(index)]->GetList();
        // An item that is not a list has nothing below it, so "x.y" with x a plain value counts as
        // not found.
        if (!pSub)
            return false;
        pList = pSub;
        path.remove_prefix(dot + 1);
    }
}

// Like GetItemI, this can serve as an existence test, with ppVar null. The pointer is not
// protected once the lock is released.
bool CVarList::GetItemA(const char* path, CVar** ppVar) const
{
    const auto lock = Guard();
    if (!path)
    {
        ReportError("CVarList::GetItemA error\r\n - VarTag is NULL");
        return false;
    }
    const CVarList* pList = nullptr;
    int index = -1;
    if (!Locate(path, &pList, &index))
        return false;
    if (ppVar)
        *ppVar = pList->m_Items[static_cast<size_t>(index)];
    return true;
}

bool CVarList::ItemExistsA(const char* path) const
{
    const auto lock = Guard();
    // Null and empty paths are answered before GetItemA, which would report them as errors; asking
    // for them is allowed here.
    if (!path || !*path)
        return false;
    return GetItemA(path);
}

VarID CVarList::GetItemTypeA(const char* path) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    // An item not found and one that was never created both give VarID_none.
    return GetItemA(path, &pVar) ? pVar->GetTypeID() : VarID_none;
}

bool CVarList::GetItemDataPtrA(const char* path, void** ppData) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetItemA(path, &pVar))
        return false;
    return !ppData || pVar->GetData(ppData);
}

bool CVarList::GetItemDataA(const char* path, VarID id, void** ppData) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetItemA(path, &pVar) || !pVar->IsType(id))
        return false;
    return !ppData || pVar->GetData(ppData);
}

bool CVarList::GetItemValueA(const char* path, VarID id, void* pDst) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetItemA(path, &pVar))
        return false;
    // Only the exact type is accepted and nothing is converted, because the value is copied in
    // that type's form into the caller's memory.
    if (!pVar->IsType(id))
    {
        ReportError("CVarList::GetItemValueA error:\r\n - type mismatch for '" + std::string(path) + "'; " +
                    std::to_string(id) + " given, " + std::to_string(pVar->GetTypeID()) + " found");
        return false;
    }
    if (!pVar->GetValue(pDst))
        return ReportFailure("CVarList::GetItemValueA", "cannot get value");
    return true;
}

// Creates the item, and any lists missing on the way, when the path leads nowhere. An existing
// item of another type makes the call fail and is not re-typed.
bool CVarList::SetItemValueA(const char* path, VarID id, const void* pSrc)
{
    const auto lock = Guard();
    Changed();
    CVar* pVar = nullptr;
    if (!GetOrCreateEx(id, path, &pVar))
        return ReportFailure("CVarList::SetItemValueA", "cannot neither get nor create var");
    // The item may lie in a sub-list, whose own change count must move as well; Changed above was
    // called only for this list.
    ChangedHolderOf(pVar);
    if (!pVar->SetValue(pSrc))
        return ReportFailure("CVarList::SetItemValueA", "cannot set value");
    return true;
}

bool CVarList::DeleteItemA(const char* path)
{
    if (!path)
    {
        ReportError("CVarList::DeleteItemA error\r\n - VarTag is NULL");
        return false;
    }
    if (!*path)
    {
        ReportError("CVarList::DeleteItemA error\r\n - VarTag is zero-length");
        return false;
    }
    CVar* pVar = nullptr;
    {
        // Finding and detaching share one lock, so the index cannot go stale between them. The
        // delete below waits until the block has ended, since freeing the item may involve other
        // threads.
        const auto lock = Guard();
        const CVarList* pList = nullptr;
        int index = -1;
        if (!Locate(path, &pList, &index))
            return false;
        // Locate only reads; the list it found is one of ours.
        pVar = pList->m_Items[static_cast<size_t>(index)];
        if (!const_cast<CVarList*>(pList)->DetachItemI(index))
            return false;
    }
    delete pVar;
    return true;
}

// ---------------------------------------------------------------------------
// Creating items

bool CVarList::NameInUse(const std::string& name, bool byPath) const
{
    if (name.empty())
        return false;
    return FindName(name) >= 0 || (byPath && ItemExistsA(name.c_str()));
}

bool CVarList::Create(VarID id, const char* name, CVar** ppVar)
{
    return CreateImpl(id, name, nullptr, true, kCreateHeading, ppVar);
}

// Differs from Create only in not reading the name as a path: with an item b in list a, Create
// refuses "a.b", while this makes an item literally called "a.b" beside a.
bool CVarList::CreateAsStored(VarID id, const char* name, CVar** ppVar)
{
    return CreateImpl(id, name, nullptr, false, kCreateHeading, ppVar);
}

bool CVarList::CreateImpl(VarID id, const char* name, void* pData, bool byPath, const char* heading,
                          CVar** ppVar)
{
    const auto lock = Guard();
    Changed();
    // A dotted name reaches no item as a path once an item of that very
    // name exists, so the plain name is checked too: two items of one name
    // would make the list's file unreadable.
    if (name && NameInUse(name, byPath))
    {
        ReportError(std::string(heading) + " - Name '" + name + "' is already in use");
        return false;
    }
    CVar* pVar = new (std::nothrow) CVar();
    // Create comes before the item enters the list, so a failure leaves the items as they were.
    // The variable does not own data passed in by the caller, so deleting it here leaves pData to
    // the caller.
    if (!pVar || !pVar->Create(id, name, pData))
    {
        ReportError(std::string(heading) + " - Could not instanciate " + VARFAC_TypeName(id));
        delete pVar;
        return false;
    }
    PlaceItem(m_Items.size(), pVar);
    if (ppVar)
        *ppVar = pVar;
    return true;
}

// The index must lie in 0 .. size, where size appends. It makes no check of the name, which is the
// caller's duty.
void CVarList::PlaceItem(size_t index, CVar* pVar)
{
    m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(index), pVar);
    // The parent is the variable holding this list, or null while the list has no owner. It is set
    // after CVar::Create, which clears the parent of non-list variables.
    pVar->SetParent(m_pOwner);
    AdoptItem(pVar);
}

namespace
{
// The data of the variable that make gets or creates, reported under caller
// with makeFailure or dataFailure. Without ppData only the data is checked
// when that is allowed (optional).
template <typename Make>
bool DataOfMade(Make make, const char* caller, const char* makeFailure, const char* dataFailure,
                void** ppData, bool optional)
{
    CVar* pVar = nullptr;
    // The item is already in the list at this point, so a failure over its data further down does
    // not take it out again.
    if (!make(&pVar))
        return ReportFailure(caller, makeFailure);
    void* pData = pVar->GetDataPtr();
    if (!pData || (!ppData && !optional))
        return ReportFailure(caller, dataFailure);
    if (ppData)
        *ppData = pData;
    return true;
}
} // namespace

bool CVarList::CreateData(VarID id, const char* name, void** ppData)
{
    // Held across creating the item and reading its data pointer, so that no other thread can
    // remove the item of a shared list in between.
    const auto lock = Guard();
    return DataOfMade([&](CVar** ppVar) { return Create(id, name, ppVar); }, "CVarList::CreateData",
                      "Create returned false", "GetData returned false", ppData, true);
}

// The strict form of GetOrCreateEx: an item already at the path is an error. Missing lists on the
// way are created.
bool CVarList::CreateEx(VarID id, const char* path, CVar** ppVar)
{
    const auto lock = Guard();
    // A null path counts as not existing here, is not plain below either, and so ends in
    // GetOrCreateEx, which reports it.
    if (ItemExistsA(path))
    {
        ReportError(std::string("CVarList::CreateEx error\r\n - Name '") + path + "' already in use");
        return false;
    }
    CVar* pVar = nullptr;
    // A plain name is an item of this list, just found absent: created at
    // once, without walking the path steps again (a script's compile makes
    // thousands of such items).
    const bool plain = path && *path && !std::strchr(path, '.');
    if (plain ? !CreateImpl(id, path, nullptr, false, kCreateHeading, &pVar)
              : !GetOrCreateEx(id, path, &pVar))
    {
        ReportError("CVarList::CreateEx error\r\n - Cannot create var");
        return false;
    }
    if (ppVar)
        *ppVar = pVar;
    return true;
}

bool CVarList::CreateDataEx(VarID id, const char* path, void** ppData)
{
    // The lock spans both steps, as in CreateData, and is taken again inside CreateEx.
    const auto lock = Guard();
    return DataOfMade([&](CVar** ppVar) { return CreateEx(id, path, ppVar); }, "CVarList::CreateDataEx",
                      "CreateEx returned false", "GetData returned false", ppData, true);
}

bool CVarList::GetOrCreateImpl(VarID id, std::string_view name, CVar** ppVar)
{
    const auto lock = Guard();
    if (name.empty())
        return ReportFailure("CVarList::GetOrCreate", "Variable name has zero length");
    if (!ppVar)
        return ReportFailure("CVarList::GetOrCreate", "ppVar argument is NULL");
    // A name holding '.' is taken as a path for the lookup; when nothing is
    // there, the item of that very name is taken or created.
    const std::string nameStr(name);
    CVar* pVar = nullptr;
    // Three tries in order: the name as a path, an item of that literal name, then a new item.
    // FindName gives -1 when nothing matches, which GetItemI turns into false, so the chain goes
    // on to Create.
    if (!GetItemA(nameStr.c_str(), &pVar) && !GetItemI(FindName(nameStr), &pVar) &&
        !Create(id, nameStr.c_str(), &pVar))
        return ReportFailure("CVarList::GetOrCreate", "Can neither get nor create variable");
    *ppVar = pVar;
    // The item has already been handed out, so on a type mismatch the caller gets false together
    // with a pointer to the item found.
    if (!pVar->IsType(id))
        return ReportFailure("CVarList::GetOrCreate", "Variable type mismatch");
    return true;
}

bool CVarList::GetOrCreate(VarID id, const char* name, CVar** ppVar)
{
    // Checked before the call, because turning a null pointer into a string_view would read
    // through it.
    if (!name)
        return ReportFailure("CVarList::GetOrCreate", "NULL handle to variable name");
    return GetOrCreateImpl(id, name, ppVar);
}

// Unlike CreateData, this needs ppData: the last argument false makes a null one a failure, though
// the item may have been created by then.
bool CVarList::GetOrCreateData(VarID id, const char* name, void** ppData)
{
    const auto lock = Guard();
    return DataOfMade([&](CVar** ppVar) { return GetOrCreate(id, name, ppVar); }, "CVarList::GetOrCreateData",
                      "Call to GetOrCreate failed", "Call to GetData failed", ppData, false);
}

// Creates missing lists one level per call. For "a.b.c" in an empty list it makes list a here,
// calls itself on that list with "b.c" to make list b, and there with "c" to make the item of type
// id. Lists made on the way stay even if a later step fails.
bool CVarList::GetOrCreateExImpl(VarID id, std::string_view path, CVar** ppVar)
{
    const auto lock = Guard();
    if (path.empty())
        return ReportFailure("CVarList::GetOrCreateEx", "Variable name has zero length");
    if (!ppVar)
        return ReportFailure("CVarList::GetOrCreateEx", "ppVar argument is NULL");
    CVar* pVar = nullptr;
    const std::string pathStr(path);
    // The whole path is tried first, so nothing is created when the item exists already.
    if (!GetItemA(pathStr.c_str(), &pVar))
    {
        const size_t dot = path.find('.');
        if (dot != std::string_view::npos)
        {
            const std::string_view head = path.substr(0, dot);
            CVar* pHead = nullptr;
            // The type asked for is a list, so an existing item of another type at this place
            // stops the call instead of being replaced.
            if (!GetOrCreateImpl(VarID_varlist, head, &pHead))
            {
                ReportError(
                    "CVarList::GetOrCreateEx error:\r\n - can neither get nore create required VarList '" +
                    std::string(head) + "'");
                return false;
            }
            if (!pHead->IsType(VarID_varlist))
            {
                ReportError("CVarList::GetOrCreateEx error:\r\n - required VarList '" + std::string(head) +
                            "' is wrong type");
                return false;
            }
            CVarList* pSub = pHead->GetList();
            if (!pSub)
            {
                ReportError("CVarList::GetOrCreateEx error:\r\n - cannot retrieve data from VarList '" +
                            std::string(head) + "'");
                return false;
            }
            // The sub-list handles the rest of the path and sets ppVar itself, so the code below
            // serves only an item found at once or a plain name.
            return pSub->GetOrCreateExImpl(id, path.substr(dot + 1), ppVar);
        }
        if (!GetOrCreateImpl(id, path, &pVar))
        {
            if (pVar)
                *ppVar = pVar;
            ReportError("CVarList::GetOrCreateEx error:\r\n - Can neither get nor create variable");
            return false;
        }
    }
    *ppVar = pVar;
    // As in GetOrCreateImpl, the item found is handed out before its type is checked, so a false
    // result may still come with a pointer.
    if (!pVar->IsType(id))
    {
        ReportError("CVarList::GetOrCreateEx error:\r\n - Variable type mismatch (" +
                    VARFAC_TypeName(pVar->GetTypeID()) + " vs. " + VARFAC_TypeName(id) + ")");
        return false;
    }
    return true;
}

bool CVarList::GetOrCreateEx(VarID id, const char* path, CVar** ppVar)
{
    // The null test has to come before the conversion to string_view, as in GetOrCreate.
    if (!path)
        return ReportFailure("CVarList::GetOrCreateEx", "NULL handle to variable name");
    return GetOrCreateExImpl(id, path, ppVar);
}

bool CVarList::GetOrCreateDataEx(VarID id, const char* path, void** ppData)
{
    const auto lock = Guard();
    return DataOfMade([&](CVar** ppVar) { return GetOrCreateEx(id, path, ppVar); },
                      "CVarList::GetOrCreateDataEx", "Call to GetOrCreateEx failed", "Call to GetData failed",
                      ppData, false);
}

// ---------------------------------------------------------------------------
// Inserting variables

bool CVarList::Add(CVar* pVar)
{
    return AddImpl(pVar, true);
}

bool CVarList::AddImpl(CVar* pVar, bool byPath)
{
    // The name check and the insertion share one lock, so two threads cannot both find a name free
    // and add it twice. Unnamed variables pass the check.
    const auto lock = Guard();
    Changed();
    if (!pVar)
    {
        ReportError("CVarList::Add error\r\nNull handle to CVar");
        return false;
    }
    if (NameInUse(pVar->GetName(), byPath))
    {
        ReportError("CVarList::Add error\r\nVariable name '" + pVar->GetName() + "' already in use");
        return false;
    }
    PlaceItem(m_Items.size(), pVar);
    return true;
}

bool CVarList::AddAt(int index, CVar* pVar)
{
    const auto lock = Guard();
    Changed();
    if (!pVar)
    {
        ReportError("CVarList::AddAt error\r\n - Null handle to CVar");
        return false;
    }
    if (NameInUse(pVar->GetName(), true))
    {
        ReportError("CVarList::Add error\r\n - Variable name already exists");
        return false;
    }
    // One past the last item is allowed and appends: with three items, 0 to 3 are valid.
    if (index < 0 || index > nItems())
    {
        ReportError("CVarList::AddAt error\r\n - Index is out of range");
        return false;
    }
    PlaceItem(static_cast<size_t>(index), pVar);
    return true;
}

// The new variable is attached to pData without owning it, so the data must outlive the item and
// the caller frees it.
bool CVarList::AddData(VarID id, const char* name, void* pData)
{
    return CreateImpl(id, name, pData, true, "CVarList::AddData error\n", nullptr);
}

bool CVarList::AddCopy(const CVar* pVar)
{
    const auto lock = Guard();
    if (!pVar)
    {
        ReportError("CVarList::AddCopy error\r\nNull handle to CVar");
        return false;
    }
    CVar* pCopy = nullptr;
    // The pointer starts as null, so CopyTo allocates the variable, and deletes it again if
    // copying fails; pCopy is then still null and needs no cleanup here.
    if (!pVar->CopyTo(&pCopy))
    {
        ReportError("CVarList::AddCopy error\r\nCannot copy CVar");
        return false;
    }
    // Until Add succeeds the copy belongs to nobody else, so a refused name means it has to be
    // deleted here.
    if (!Add(pCopy))
    {
        delete pCopy;
        return false;
    }
    return true;
}

bool CVarList::AddValue(VarID id, const char* path, const void* pSrc)
{
    const auto lock = Guard();
    Changed();
    CVar* pVar = nullptr;
    // A null or empty path makes an unnamed item at the end of this list; anything else must be a
    // path not yet in use.
    if (path && *path)
    {
        if (!CreateEx(id, path, &pVar))
        {
            ReportError("CVarList::AddValue error\r\n - Call to CreateEx failed");
            return false;
        }
    }
    else if (!Create(id, nullptr, &pVar))
    {
        ReportError("CVarList::AddValue error\r\n - Call to Create failed");
        return false;
    }
    // CreateEx may have put the item in a sub-list, whose change count has to move too. If the
    // value then cannot be set, the item stays in place.
    ChangedHolderOf(pVar);
    if (!pVar->SetValue(pSrc))
    {
        ReportError("CVarList::AddValue error\r\n - Call to SetData failed");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Whole lists

bool CVarList::Contains(const CVarList* pList) const
{
    const auto lock = Guard();
    if (pList == this)
        return true;
    for (const CVar* pVar : m_Items)
    {
        const CVarList* pSub = pVar->GetList();
        if (pSub && pSub->Contains(pList))
            return true;
    }
    return false;
}

bool CVarList::CopyList(const CVarList* pSrc)
{
    const auto lock = Guard();
    // Both locks are on the same recursive mutex, so the order in which two lists are locked
    // cannot lead to a deadlock.
    const auto srcLock = pSrc ? pSrc->Guard() : std::unique_lock<std::recursive_mutex>();
    Changed();
    if (!pSrc)
        return ReportFailure("CVarList::CopyList", "invalid list handle");
    // Emptying this list first would delete a source that lies inside it.
    if (Contains(pSrc))
        return ReportFailure("CVarList::CopyList", "source is this list or lies within it");
    // From here on the old contents are gone. A failing item is reported and skipped, so a false
    // result means a partial copy, not the old list.
    DeleteAll();
    bool result = true;
    for (const CVar* pVar : pSrc->m_Items)
    {
        // Names are compared as they stand: a copy holds every item that
        // its source holds, dotted names beside the lists they seem to name.
        CVar* pCopy = nullptr;
        // Only a copy that was also added reaches the continue; both failures fall through to the
        // report below. AddImpl does not take over a refused copy, hence the delete.
        if (!pVar->CopyTo(&pCopy))
            ReportError("CVarList::AddCopy error\r\nCannot copy CVar");
        else if (!AddImpl(pCopy, false))
            delete pCopy;
        else
            continue;
        ReportError("CVarList::CopyList error:\r\n - cannot copy var");
        result = false;
    }
    return result;
}

// Adds deep copies behind the existing items. An item whose name is already in use is reported and
// left out while the rest still go in, and the result is then false.
bool CVarList::AppendList(const CVarList* pSrc)
{
    const auto lock = Guard();
    const auto srcLock = pSrc ? pSrc->Guard() : std::unique_lock<std::recursive_mutex>();
    Changed();
    if (!pSrc)
        return ReportFailure("CVarList::AppendList", "invalid list handle");
    // Appending a list to itself would never end with unnamed items.
    if (pSrc == this)
        return ReportFailure("CVarList::AppendList", "source is this list");
    bool result = true;
    const int count = pSrc->nItems();
    // The count is fixed at the start, so items the source gains during the loop are not copied;
    // the second test ends the loop if it shrinks instead.
    for (int i = 0; i < count && i < pSrc->nItems(); ++i)
    {
        if (!AddCopy(pSrc->m_Items[static_cast<size_t>(i)]))
        {
            ReportError("CVarList::AppendList error:\r\n - cannot copy var");
            result = false;
        }
    }
    return result;
}

namespace
{
// What an item copy reports: its caller, the two missing data, and the
// caller named when the value copy fails.
struct CopyTexts
{
    const char* Caller;
    const char* NoSrcData;
    const char* NoDstData;
    const char* ValueCaller;
};

// Copies the data of src into dst, a sub-list by copyList; a void item has
// none to copy.
template <typename CopyList>
bool CopyItemData(const CVar& src, CVar& dst, const CopyTexts& texts, CopyList copyList)
{
    // Both variables must be of the same type by now, since one type id serves for both data
    // pointers below.
    if (src.IsType(VarID_void))
        return true;
    void* pSrcData = src.GetDataPtr();
    if (!pSrcData)
        return ReportFailure(texts.Caller, texts.NoSrcData);
    void* pDstData = dst.GetDataPtr();
    if (!pDstData)
        return ReportFailure(texts.Caller, texts.NoDstData);
    if (src.IsType(VarID_varlist))
        return copyList(*static_cast<CVarList*>(pDstData), *static_cast<const CVarList*>(pSrcData)) ||
               ReportFailure(texts.Caller, "Recursive call for sub-list failed");
    return VARFAC_CopyValues(src.GetTypeID(), pSrcData, pDstData) ||
           ReportFailure(texts.ValueCaller, "call to VARFAC_CopyValue failed");
}
} // namespace

// Merges by name: with a=1, b=2 here and b=3, c=4 in the source, the result is a=1, b=3, c=4. It
// stops at the first error, and what was merged by then stays.
bool CVarList::CopyListEx(const CVarList* pSrc)
{
    const auto lock = Guard();
    const auto srcLock = pSrc ? pSrc->Guard() : std::unique_lock<std::recursive_mutex>();
    Changed();
    if (!pSrc)
        return ReportFailure("CVarList::CopyListEx", "invalid list handle");
    const int count = pSrc->nItems();
    for (int i = 0; i < count; ++i)
    {
        CVar* pSrcVar = nullptr;
        if (!pSrc->GetItemI(i, &pSrcVar))
            return ReportFailure("CVarList::CopyListEx", "Cannot retrieve list member");
        CVar* pDstVar = nullptr;
        // An item of the same name but another type makes the merge fail, and so does an unnamed
        // source item, as GetOrCreate refuses an empty name. A dotted name is first looked up as a
        // path.
        if (!GetOrCreate(pSrcVar->GetTypeID(), pSrcVar->GetName().c_str(), &pDstVar))
            return ReportFailure("CVarList::CopyListEx", "GetOrCreate error");
        const CopyTexts texts{"CVarList::CopyListEx", "Cannot get var1 data", "Cannot get var2 data",
                              "CVarList::CopyList"};
        if (!CopyItemData(*pSrcVar, *pDstVar, texts,
                          [](CVarList& dst, const CVarList& src) { return dst.CopyListEx(&src); }))
            return false;
    }
    return true;
}

// Makes item i of this list equal to item i of the source in name, type and value, keeping the
// variables themselves, so pointers to them stay usable. Surplus items remain: with three items
// here and two in the source, the third is untouched.
bool CVarList::UpdateList(const CVarList* pSrc)
{
    const auto lock = Guard();
    const auto srcLock = pSrc ? pSrc->Guard() : std::unique_lock<std::recursive_mutex>();
    if (!pSrc)
        return ReportFailure("CVarList::UpdateList", "invalid list handle");
    // Re-typing an item of this list could free a source that lies inside
    // it; the list itself as source is harmless (nothing changes).
    if (pSrc != this && Contains(pSrc))
        return ReportFailure("CVarList::UpdateList", "source lies within this list");
    // The test for a source inside this list is made once here for the whole tree; sub-lists
    // recurse into UpdateListImpl directly.
    return UpdateListImpl(pSrc);
}

bool CVarList::UpdateListImpl(const CVarList* pSrc)
{
    const auto lock = Guard();
    // Runs for each sub-list the recursion enters, so each one counts its own change.
    Changed();
    const int count = pSrc->nItems();
    for (int i = 0; i < count; ++i)
    {
        CVar* pSrcVar = nullptr;
        if (!pSrc->GetItemI(i, &pSrcVar))
            return ReportFailure("CVarList::UpdateList", "Cannot retrieve src var");
        CVar* pDstVar = nullptr;
        // The source's names stand as they are, dotted ones too.
        if (!GetItemI(i, &pDstVar) && !CreateImpl(pSrcVar->GetTypeID(), pSrcVar->GetName().c_str(), nullptr,
                                                  false, kCreateHeading, &pDstVar))
            return ReportFailure("CVarList::UpdateList", "Can neither get nor create dest var");
        // Not Rename: an item further on may still hold the name until its
        // own turn comes.
        pDstVar->RenameEvenIfInUse(pSrcVar->GetName().c_str());
        if (!pDstVar->IsType(pSrcVar->GetTypeID()))
        {
            // ReInit swaps the data within the same variable, so its place, name and parent stay.
            // Data pointers taken from the item earlier are no longer good.
            if (!pDstVar->ReInit(pSrcVar->GetTypeID()))
                return ReportFailure("CVarList::UpdateList", "Cannot reinit var");
            // The new data may be a sub-list that did not pass through PlaceItem, so it has to be
            // brought under the tree lock here.
            AdoptItem(pDstVar);
        }
        const CopyTexts texts{"CVarList::UpdateList", "Cannot get src data", "Cannot get dest data",
                              "CVarList::UpdateList"};
        if (!CopyItemData(*pSrcVar, *pDstVar, texts,
                          [](CVarList& dst, const CVarList& src) { return dst.UpdateListImpl(&src); }))
            return false;
    }
    return true;
}

bool CVarList::IsSameAs(const CVarList& other) const
{
    const auto lock = Guard();
    const auto otherLock = other.Guard();
    // Equal counts are also what makes it possible to index both lists with the same i below.
    if (nItems() != other.nItems())
        return false;
    for (size_t i = 0; i < m_Items.size(); ++i)
        if (!m_Items[i]->IsSameAs(*other.m_Items[i]))
            return false;
    return true;
}

// Sets the variable that PlaceItem gives to new items as their parent. Null drops the owner.
// Otherwise the variable must already be of list type and hold exactly this list as its data, or
// paths built through it would lead to another list.
bool CVarList::AssignParent(CVar* pVar)
{
    const auto lock = Guard();
    if (!pVar)
    {
        m_pOwner = nullptr;
        return true;
    }
    if (!pVar->IsType(VarID_varlist))
    {
        ReportError("CVarList::AssignParent error:\r\n - Parent is wrong type ('" +
                    VARFAC_TypeName(pVar->GetTypeID()) + "')");
        return false;
    }
    if (!pVar->GetDataPtr())
        return ReportFailure("CVarList::AssignParent", "Cannot get parent data");
    if (pVar->GetDataPtr() != this)
        return ReportFailure("CVarList::AssignParent", "Parent data handle is incorrect");
    m_pOwner = pVar;
    return true;
}
