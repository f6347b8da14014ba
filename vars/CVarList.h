#pragma once
// The ordered list of owned variables that is the data of every variable of
// type id 31. Lists nest, so items are addressed by dotted paths
// ("Local.File.AutoSave"); names compare case-sensitively and a lookup finds
// the first item of a name. Reading a path that leads nowhere is not an
// error (false, no report); everything else that fails is reported once
// through ReportError. None of the operations throws.
//
// A list is not safe to use from two threads at once, except the lists of a
// shared tree (ShareTreeLock): the settings tree is read by the window thread
// while calculations add to it, so its lists, and every list nested in them,
// take the one tree lock in each operation.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vars/CVar.h"

class CVarList
{
  public:
    CVarList() = default;
    ~CVarList();

    CVarList(const CVarList&) = delete;
    CVarList& operator=(const CVarList&) = delete;

    // Access by index.
    int nItems() const;
    [[nodiscard]] bool GetItemI(int index, CVar** ppVar = nullptr) const;
    [[nodiscard]] bool GetItemDataPtrI(int index, void** ppData = nullptr) const;
    [[nodiscard]] bool GetItemDataI(int index, VarID id, void** ppData = nullptr) const;
    VarID GetItemTypeI(int index) const;
    bool GetItemNameI(int index, std::string& out) const;
    bool GetItemValueI(int index, VarID id, void* pDst) const;
    bool SetItemValueI(int index, VarID id, const void* pSrc);
    // Index of that very variable, -1 when absent.
    int GetItemIndex(const CVar* pVar) const;
    // Takes the item out without deleting it; the caller then owns it.
    [[nodiscard]] bool DetachItemI(int index);
    bool DeleteItemI(int index);
    void DeleteAll();
    // Moves one item: removed at from, inserted at to (counted after removal).
    [[nodiscard]] bool Sort(int from, int to);
    [[nodiscard]] bool SortTo(const char* name, int to);

    // Access by name (a single name) and by dotted path.
    int FindItemA(const char* name) const;
    [[nodiscard]] bool GetItemA(const char* path, CVar** ppVar = nullptr) const;
    [[nodiscard]] bool ItemExistsA(const char* path) const;
    VarID GetItemTypeA(const char* path) const;
    [[nodiscard]] bool GetItemDataPtrA(const char* path, void** ppData = nullptr) const;
    [[nodiscard]] bool GetItemDataA(const char* path, VarID id, void** ppData = nullptr) const;
    bool GetItemValueA(const char* path, VarID id, void* pDst) const;
    // Creates the item and every missing list on the path, then sets it.
    bool SetItemValueA(const char* path, VarID id, const void* pSrc);
    bool DeleteItemA(const char* path);

    // Creating items (new owned data). The Ex forms take a path and create
    // the missing lists on it; the others take a name.
    bool Create(VarID id, const char* name, CVar** ppVar = nullptr);
    // Create for rebuilding a list as it was stored: only an item of that
    // very name in this list is in use (a dotted name is not a path here).
    bool CreateAsStored(VarID id, const char* name, CVar** ppVar = nullptr);
    [[nodiscard]] bool CreateData(VarID id, const char* name, void** ppData = nullptr);
    bool CreateEx(VarID id, const char* path, CVar** ppVar = nullptr);
    [[nodiscard]] bool CreateDataEx(VarID id, const char* path, void** ppData = nullptr);
    [[nodiscard]] bool GetOrCreate(VarID id, const char* name, CVar** ppVar);
    [[nodiscard]] bool GetOrCreateData(VarID id, const char* name, void** ppData);
    [[nodiscard]] bool GetOrCreateEx(VarID id, const char* path, CVar** ppVar);
    [[nodiscard]] bool GetOrCreateDataEx(VarID id, const char* path, void** ppData);

    // Inserting variables. Add and AddAt take ownership on success only.
    [[nodiscard]] bool Add(CVar* pVar);
    [[nodiscard]] bool AddAt(int index, CVar* pVar);
    // A new item on caller-owned data (never freed by the item).
    [[nodiscard]] bool AddData(VarID id, const char* name, void* pData);
    bool AddCopy(const CVar* pVar);
    bool AddValue(VarID id, const char* path, const void* pSrc);

    // Whole lists.
    bool CopyList(const CVarList* pSrc);   // deep copy of the source
    [[nodiscard]] bool AppendList(const CVarList* pSrc); // appends deep copies
    bool CopyListEx(const CVarList* pSrc); // merges values by name
    [[nodiscard]] bool UpdateList(const CVarList* pSrc); // follows the source by position
    bool IsSameAs(const CVarList& other) const;
    bool AssignParent(CVar* pVar);

    CVar* GetOwner() const { return m_pOwner; }

    // Makes this list and every list nested in it, now and as items come,
    // take the tree lock in each operation. A list that leaves the tree
    // (detached with its item) keeps taking it, which is harmless.
    void ShareTreeLock();
    // The one lock of the shared tree. Recursive: an operation may call
    // others. Hold it to read or write an item's value through a pointer
    // the tree handed out while another thread may use the same item.
    static std::recursive_mutex& TreeLock();

    // Which list this is and how many changes it has seen: something derived
    // from the items (an index of them) still holds while the stamp is the
    // one it was made at. Changes made through an item's own pointer, not
    // through the list, are not seen.
    struct Stamp
    {
        uint64_t List = 0;
        uint64_t Changes = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp GetStamp() const;

  private:
    // The tree lock when this list shares it, else nothing.
    std::unique_lock<std::recursive_mutex> Guard() const;
    // Gives a list held by a new item this list's lock.
    void AdoptItem(CVar* pVar) const;
    int FindName(std::string_view name) const;
    // A non-empty name is in use when this list holds an item of that very
    // name or, with byPath, when it leads to an item as a dotted path.
    bool NameInUse(const std::string& name, bool byPath) const;
    // Makes an item (holding a copy of pData when given) at the end; the
    // reports stand under heading ("<caller> error" and its line break).
    [[nodiscard]] bool CreateImpl(VarID id, const char* name, void* pData, bool byPath, const char* heading,
                                  CVar** ppVar);
    // Puts the item at the index and makes it this list's.
    void PlaceItem(size_t index, CVar* pVar);
    [[nodiscard]] bool AddImpl(CVar* pVar, bool byPath);
    // Walks a dotted path: the list holding the item and its index there.
    [[nodiscard]] bool Locate(std::string_view path, const CVarList** ppList, int* pIndex) const;
    [[nodiscard]] bool GetOrCreateImpl(VarID id, std::string_view name, CVar** ppVar);
    [[nodiscard]] bool GetOrCreateExImpl(VarID id, std::string_view path, CVar** ppVar);
    [[nodiscard]] bool UpdateListImpl(const CVarList* pSrc);
    // True when pList is this list or a list nested anywhere in it.
    bool Contains(const CVarList* pList) const;

    void Changed() { ++m_Changes; }
    // The list whose item pVar is, for a value set through a path.
    static void ChangedHolderOf(const CVar* pVar);
    static uint64_t NextSerial();

    std::vector<CVar*> m_Items;
    CVar* m_pOwner = nullptr;
    uint64_t m_Serial = NextSerial();
    uint64_t m_Changes = 0;
    bool m_Shared = false;
};
