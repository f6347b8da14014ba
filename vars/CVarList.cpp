#include "vars/CVarList.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "vars/VarFactory.h"


CVarList::~CVarList()
{
    DeleteAll();
}

uint64_t CVarList::NextSerial()
{
    // 0 is no list's, so that a stamp never made matches none.
    static std::atomic<uint64_t> s_Next{1};
    return s_Next.fetch_add(1, std::memory_order_relaxed);
}

std::recursive_mutex& CVarList::TreeLock()
{
    // Never destroyed: the settings tree outlives exit-time destructors.
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

std::unique_lock<std::recursive_mutex> CVarList::Guard() const
{
    return m_Shared ? std::unique_lock<std::recursive_mutex>(TreeLock()) : std::unique_lock<std::recursive_mutex>();
}

void CVarList::ShareTreeLock()
{
    const std::lock_guard<std::recursive_mutex> lock(TreeLock());
    m_Shared = true;
    for (CVar* pVar : m_Items)
        AdoptItem(pVar);
}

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
    const auto lock = Guard();
    return {m_Serial, m_Changes};
}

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

bool CVarList::GetItemDataPtrI(int index, void** ppData) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetItemI(index, &pVar))
        return false;
    return !ppData || pVar->GetData(ppData);
}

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
    {
        ReportError("CVarList::GetItemValueI error:\r\n - type mismatch");
        return false;
    }
    if (!pVar->GetValue(pDst))
    {
        ReportError("CVarList::GetItemValueI error:\r\n - cannot get value");
        return false;
    }
    return true;
}

bool CVarList::SetItemValueI(int index, VarID id, const void* pSrc)
{
    const auto lock = Guard();
    Changed();
    CVar* pVar = nullptr;
    if (!GetItemI(index, &pVar))
        return false;
    if (!pVar->IsType(id))
    {
        ReportError("CVarList::SetItemValueI error:\r\n - type mismatch");
        return false;
    }
    if (!pVar->SetValue(pSrc))
    {
        ReportError("CVarList::SetItemValueI error:\r\n - cannot set value");
        return false;
    }
    return true;
}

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
        items.swap(m_Items);
    }
    for (CVar* pVar : items)
        delete pVar;
}

bool CVarList::Sort(int from, int to)
{
    const auto lock = Guard();
    Changed();
    const int count = nItems();
    if (from < 0 || from >= count)
    {
        ReportError("CVarList::Sort error:\r\n - Invalid 'From' index");
        return false;
    }
    if (to < 0 || to >= count)
    {
        ReportError("CVarList::Sort error:\r\n - Invalid 'To' index");
        return false;
    }
    CVar* pVar = m_Items[static_cast<size_t>(from)];
    m_Items.erase(m_Items.begin() + from);
    m_Items.insert(m_Items.begin() + to, pVar);
    return true;
}

bool CVarList::SortTo(const char* name, int to)
{
    const auto lock = Guard();
    const int from = FindItemA(name);
    if (from < 0)
    {
        ReportError("CVarList::SortTo error:\r\n - item not found");
        return false;
    }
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

bool CVarList::Locate(std::string_view path, const CVarList** ppList, int* pIndex) const
{
    const CVarList* pList = this;
    for (;;)
    {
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
        if (!pSub)
            return false;
        pList = pSub;
        path.remove_prefix(dot + 1);
    }
}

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
    if (!path || !*path)
        return false;
    return GetItemA(path);
}

VarID CVarList::GetItemTypeA(const char* path) const
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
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
    if (!pVar->IsType(id))
    {
        ReportError("CVarList::GetItemValueA error:\r\n - type mismatch for '" + std::string(path) + "'; " +
                    std::to_string(id) + " given, " + std::to_string(pVar->GetTypeID()) + " found");
        return false;
    }
    if (!pVar->GetValue(pDst))
    {
        ReportError("CVarList::GetItemValueA error:\r\n - cannot get value");
        return false;
    }
    return true;
}

bool CVarList::SetItemValueA(const char* path, VarID id, const void* pSrc)
{
    const auto lock = Guard();
    Changed();
    CVar* pVar = nullptr;
    if (!GetOrCreateEx(id, path, &pVar))
    {
        ReportError("CVarList::SetItemValueA error:\r\n - cannot neither get nor create var");
        return false;
    }
    ChangedHolderOf(pVar);
    if (!pVar->SetValue(pSrc))
    {
        ReportError("CVarList::SetItemValueA error:\r\n - cannot set value");
        return false;
    }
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
    return CreateImpl(id, name, ppVar, true);
}

bool CVarList::CreateAsStored(VarID id, const char* name, CVar** ppVar)
{
    return CreateImpl(id, name, ppVar, false);
}

bool CVarList::CreateImpl(VarID id, const char* name, CVar** ppVar, bool byPath)
{
    const auto lock = Guard();
    Changed();
    // A dotted name reaches no item as a path once an item of that very
    // name exists, so the plain name is checked too: two items of one name
    // would make the list's file unreadable.
    if (name && NameInUse(name, byPath))
    {
        ReportError(std::string("CVarList::Create error\r\n - Name '") + name + "' is already in use");
        return false;
    }
    CVar* pVar = new (std::nothrow) CVar();
    if (!pVar || !pVar->Create(id, name, nullptr))
    {
        ReportError("CVarList::Create error\r\n - Could not instanciate " + VARFAC_TypeName(id));
        delete pVar;
        return false;
    }
    m_Items.push_back(pVar);
    pVar->SetParent(m_pOwner);
    AdoptItem(pVar);
    if (ppVar)
        *ppVar = pVar;
    return true;
}

bool CVarList::CreateData(VarID id, const char* name, void** ppData)
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!Create(id, name, &pVar))
    {
        ReportError("CVarList::CreateData error:\r\n - Create returned false");
        return false;
    }
    if (!pVar->GetDataPtr())
    {
        ReportError("CVarList::CreateData error:\r\n - GetData returned false");
        return false;
    }
    if (ppData)
        *ppData = pVar->GetDataPtr();
    return true;
}

bool CVarList::CreateEx(VarID id, const char* path, CVar** ppVar)
{
    const auto lock = Guard();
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
    if (plain ? !CreateImpl(id, path, &pVar, false) : !GetOrCreateEx(id, path, &pVar))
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
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!CreateEx(id, path, &pVar))
    {
        ReportError("CVarList::CreateDataEx error:\r\n - CreateEx returned false");
        return false;
    }
    if (!pVar->GetDataPtr())
    {
        ReportError("CVarList::CreateDataEx error:\r\n - GetData returned false");
        return false;
    }
    if (ppData)
        *ppData = pVar->GetDataPtr();
    return true;
}

bool CVarList::GetOrCreateImpl(VarID id, std::string_view name, CVar** ppVar)
{
    const auto lock = Guard();
    if (name.empty())
    {
        ReportError("CVarList::GetOrCreate error:\r\n - Variable name has zero length");
        return false;
    }
    if (!ppVar)
    {
        ReportError("CVarList::GetOrCreate error:\r\n - ppVar argument is NULL");
        return false;
    }
    // A name holding '.' is taken as a path for the lookup; when nothing is
    // there, the item of that very name is taken or created.
    const std::string nameStr(name);
    CVar* pVar = nullptr;
    if (!GetItemA(nameStr.c_str(), &pVar) && !GetItemI(FindName(nameStr), &pVar) &&
        !Create(id, nameStr.c_str(), &pVar))
    {
        ReportError("CVarList::GetOrCreate error:\r\n - Can neither get nor create variable");
        return false;
    }
    *ppVar = pVar;
    if (!pVar->IsType(id))
    {
        ReportError("CVarList::GetOrCreate error:\r\n - Variable type mismatch");
        return false;
    }
    return true;
}

bool CVarList::GetOrCreate(VarID id, const char* name, CVar** ppVar)
{
    if (!name)
    {
        ReportError("CVarList::GetOrCreate error:\r\n - NULL handle to variable name");
        return false;
    }
    return GetOrCreateImpl(id, name, ppVar);
}

bool CVarList::GetOrCreateData(VarID id, const char* name, void** ppData)
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetOrCreate(id, name, &pVar))
    {
        ReportError("CVarList::GetOrCreateData error:\r\n - Call to GetOrCreate failed");
        return false;
    }
    if (!pVar->GetData(ppData))
    {
        ReportError("CVarList::GetOrCreateData error:\r\n - Call to GetData failed");
        return false;
    }
    return true;
}

bool CVarList::GetOrCreateExImpl(VarID id, std::string_view path, CVar** ppVar)
{
    const auto lock = Guard();
    if (path.empty())
    {
        ReportError("CVarList::GetOrCreateEx error:\r\n - Variable name has zero length");
        return false;
    }
    if (!ppVar)
    {
        ReportError("CVarList::GetOrCreateEx error:\r\n - ppVar argument is NULL");
        return false;
    }
    CVar* pVar = nullptr;
    const std::string pathStr(path);
    if (!GetItemA(pathStr.c_str(), &pVar))
    {
        const size_t dot = path.find('.');
        if (dot != std::string_view::npos)
        {
            const std::string_view head = path.substr(0, dot);
            CVar* pHead = nullptr;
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
    if (!path)
    {
        ReportError("CVarList::GetOrCreateEx error:\r\n - NULL handle to variable name");
        return false;
    }
    return GetOrCreateExImpl(id, path, ppVar);
}

bool CVarList::GetOrCreateDataEx(VarID id, const char* path, void** ppData)
{
    const auto lock = Guard();
    CVar* pVar = nullptr;
    if (!GetOrCreateEx(id, path, &pVar))
    {
        ReportError("CVarList::GetOrCreateDataEx error:\r\n - Call to GetOrCreateEx failed");
        return false;
    }
    if (!pVar->GetData(ppData))
    {
        ReportError("CVarList::GetOrCreateDataEx error:\r\n - Call to GetData failed");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Inserting variables

bool CVarList::Add(CVar* pVar)
{
    return AddImpl(pVar, true);
}

bool CVarList::AddImpl(CVar* pVar, bool byPath)
{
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
    m_Items.push_back(pVar);
    pVar->SetParent(m_pOwner);
    AdoptItem(pVar);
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
    if (index < 0 || index > nItems())
    {
        ReportError("CVarList::AddAt error\r\n - Index is out of range");
        return false;
    }
    m_Items.insert(m_Items.begin() + index, pVar);
    pVar->SetParent(m_pOwner);
    AdoptItem(pVar);
    return true;
}

bool CVarList::AddData(VarID id, const char* name, void* pData)
{
    const auto lock = Guard();
    Changed();
    if (name && NameInUse(name, true))
    {
        ReportError(std::string("CVarList::AddData error\n - Name '") + name + "' is already in use");
        return false;
    }
    CVar* pVar = new (std::nothrow) CVar();
    if (!pVar || !pVar->Create(id, name, pData))
    {
        ReportError("CVarList::AddData error\n - Could not instanciate " + VARFAC_TypeName(id));
        delete pVar;
        return false;
    }
    m_Items.push_back(pVar);
    pVar->SetParent(m_pOwner);
    AdoptItem(pVar);
    return true;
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
    if (!pVar->CopyTo(&pCopy))
    {
        ReportError("CVarList::AddCopy error\r\nCannot copy CVar");
        return false;
    }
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
    const auto srcLock = pSrc ? pSrc->Guard() : std::unique_lock<std::recursive_mutex>();
    Changed();
    if (!pSrc)
    {
        ReportError("CVarList::CopyList error:\r\n - invalid list handle");
        return false;
    }
    // Emptying this list first would delete a source that lies inside it.
    if (Contains(pSrc))
    {
        ReportError("CVarList::CopyList error:\r\n - source is this list or lies within it");
        return false;
    }
    DeleteAll();
    bool result = true;
    for (const CVar* pVar : pSrc->m_Items)
    {
        // Names are compared as they stand: a copy holds every item that
        // its source holds, dotted names beside the lists they seem to name.
        CVar* pCopy = nullptr;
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

bool CVarList::AppendList(const CVarList* pSrc)
{
    const auto lock = Guard();
    const auto srcLock = pSrc ? pSrc->Guard() : std::unique_lock<std::recursive_mutex>();
    Changed();
    if (!pSrc)
    {
        ReportError("CVarList::AppendList error:\r\n - invalid list handle");
        return false;
    }
    // Appending a list to itself would never end with unnamed items.
    if (pSrc == this)
    {
        ReportError("CVarList::AppendList error:\r\n - source is this list");
        return false;
    }
    bool result = true;
    const int count = pSrc->nItems();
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

bool CVarList::CopyListEx(const CVarList* pSrc)
{
    const auto lock = Guard();
    const auto srcLock = pSrc ? pSrc->Guard() : std::unique_lock<std::recursive_mutex>();
    Changed();
    if (!pSrc)
    {
        ReportError("CVarList::CopyListEx error:\r\n - invalid list handle");
        return false;
    }
    const int count = pSrc->nItems();
    for (int i = 0; i < count; ++i)
    {
        CVar* pSrcVar = nullptr;
        if (!pSrc->GetItemI(i, &pSrcVar))
        {
            ReportError("CVarList::CopyListEx error:\r\n - Cannot retrieve list member");
            return false;
        }
        CVar* pDstVar = nullptr;
        if (!GetOrCreate(pSrcVar->GetTypeID(), pSrcVar->GetName().c_str(), &pDstVar))
        {
            ReportError("CVarList::CopyListEx error:\r\n - GetOrCreate error");
            return false;
        }
        if (pSrcVar->IsType(VarID_void))
            continue;
        void* pSrcData = pSrcVar->GetDataPtr();
        if (!pSrcData)
        {
            ReportError("CVarList::CopyListEx error:\r\n - Cannot get var1 data");
            return false;
        }
        void* pDstData = pDstVar->GetDataPtr();
        if (!pDstData)
        {
            ReportError("CVarList::CopyListEx error:\r\n - Cannot get var2 data");
            return false;
        }
        if (pSrcVar->IsType(VarID_varlist))
        {
            if (!static_cast<CVarList*>(pDstData)->CopyListEx(static_cast<const CVarList*>(pSrcData)))
            {
                ReportError("CVarList::CopyListEx error:\r\n - Recursive call for sub-list failed");
                return false;
            }
        }
        else if (!VARFAC_CopyValues(pSrcVar->GetTypeID(), pSrcData, pDstData))
        {
            ReportError("CVarList::CopyList error:\r\n - call to VARFAC_CopyValue failed");
            return false;
        }
    }
    return true;
}

bool CVarList::UpdateList(const CVarList* pSrc)
{
    const auto lock = Guard();
    const auto srcLock = pSrc ? pSrc->Guard() : std::unique_lock<std::recursive_mutex>();
    if (!pSrc)
    {
        ReportError("CVarList::UpdateList error:\r\n - invalid list handle");
        return false;
    }
    // Re-typing an item of this list could free a source that lies inside
    // it; the list itself as source is harmless (nothing changes).
    if (pSrc != this && Contains(pSrc))
    {
        ReportError("CVarList::UpdateList error:\r\n - source lies within this list");
        return false;
    }
    return UpdateListImpl(pSrc);
}

bool CVarList::UpdateListImpl(const CVarList* pSrc)
{
    const auto lock = Guard();
    Changed();
    const int count = pSrc->nItems();
    for (int i = 0; i < count; ++i)
    {
        CVar* pSrcVar = nullptr;
        if (!pSrc->GetItemI(i, &pSrcVar))
        {
            ReportError("CVarList::UpdateList error:\r\n - Cannot retrieve src var");
            return false;
        }
        CVar* pDstVar = nullptr;
        // The source's names stand as they are, dotted ones too.
        if (!GetItemI(i, &pDstVar) &&
            !CreateImpl(pSrcVar->GetTypeID(), pSrcVar->GetName().c_str(), &pDstVar, false))
        {
            ReportError("CVarList::UpdateList error:\r\n - Can neither get nor create dest var");
            return false;
        }
        // Not Rename: an item further on may still hold the name until its
        // own turn comes.
        pDstVar->RenameEvenIfInUse(pSrcVar->GetName().c_str());
        if (!pDstVar->IsType(pSrcVar->GetTypeID()))
        {
            if (!pDstVar->ReInit(pSrcVar->GetTypeID()))
            {
                ReportError("CVarList::UpdateList error:\r\n - Cannot reinit var");
                return false;
            }
            AdoptItem(pDstVar);
        }
        if (pSrcVar->IsType(VarID_void))
            continue;
        void* pSrcData = pSrcVar->GetDataPtr();
        if (!pSrcData)
        {
            ReportError("CVarList::UpdateList error:\r\n - Cannot get src data");
            return false;
        }
        void* pDstData = pDstVar->GetDataPtr();
        if (!pDstData)
        {
            ReportError("CVarList::UpdateList error:\r\n - Cannot get dest data");
            return false;
        }
        if (pSrcVar->IsType(VarID_varlist))
        {
            if (!static_cast<CVarList*>(pDstData)->UpdateListImpl(static_cast<const CVarList*>(pSrcData)))
            {
                ReportError("CVarList::UpdateList error:\r\n - Recursive call for sub-list failed");
                return false;
            }
        }
        else if (!VARFAC_CopyValues(pSrcVar->GetTypeID(), pSrcData, pDstData))
        {
            ReportError("CVarList::UpdateList error:\r\n - call to VARFAC_CopyValue failed");
            return false;
        }
    }
    return true;
}

bool CVarList::IsSameAs(const CVarList& other) const
{
    const auto lock = Guard();
    const auto otherLock = other.Guard();
    if (nItems() != other.nItems())
        return false;
    for (size_t i = 0; i < m_Items.size(); ++i)
        if (!m_Items[i]->IsSameAs(*other.m_Items[i]))
            return false;
    return true;
}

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
    {
        ReportError("CVarList::AssignParent error:\r\n - Cannot get parent data");
        return false;
    }
    if (pVar->GetDataPtr() != this)
    {
        ReportError("CVarList::AssignParent error:\r\n - Parent data handle is incorrect");
        return false;
    }
    m_pOwner = pVar;
    return true;
}
