#pragma once
// The ordered list of owned variables that is the data of every variable of
// type id 31. Lists nest, so items are addressed by dotted paths
// ("Local.File.AutoSave"); names compare case-sensitively and a lookup finds
// the first item of a name. Reading a path that leads nowhere is not an
// error (false, no report); everything else that fails is reported once
// through ReportError. None of the operations throws.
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
    int nItems() const { return static_cast<int>(m_Items.size()); }
    bool GetItemI(int index, CVar** ppVar = nullptr) const;
    bool GetItemDataPtrI(int index, void** ppData = nullptr) const;
    bool GetItemDataI(int index, VarID id, void** ppData = nullptr) const;
    VarID GetItemTypeI(int index) const;
    bool GetItemNameI(int index, std::string& out) const;
    [[nodiscard]] bool GetItemValueI(int index, VarID id, void* pDst) const;
    [[nodiscard]] bool SetItemValueI(int index, VarID id, const void* pSrc);
    // Index of that very variable, -1 when absent.
    int GetItemIndex(const CVar* pVar) const;
    // Takes the item out without deleting it; the caller then owns it.
    bool DetachItemI(int index);
    bool DeleteItemI(int index);
    void DeleteAll();
    // Moves one item: removed at from, inserted at to (counted after removal).
    bool Sort(int from, int to);
    bool SortTo(const char* name, int to);

    // Access by name (a single name) and by dotted path.
    int FindItemA(const char* name) const;
    bool GetItemA(const char* path, CVar** ppVar = nullptr) const;
    bool ItemExistsA(const char* path) const;
    VarID GetItemTypeA(const char* path) const;
    bool GetItemDataPtrA(const char* path, void** ppData = nullptr) const;
    bool GetItemDataA(const char* path, VarID id, void** ppData = nullptr) const;
    [[nodiscard]] bool GetItemValueA(const char* path, VarID id, void* pDst) const;
    // Creates the item and every missing list on the path, then sets it.
    [[nodiscard]] bool SetItemValueA(const char* path, VarID id, const void* pSrc);
    bool DeleteItemA(const char* path);

    // Creating items (new owned data). The Ex forms take a path and create
    // the missing lists on it; the others take a name.
    bool Create(VarID id, const char* name, CVar** ppVar = nullptr);
    bool CreateData(VarID id, const char* name, void** ppData = nullptr);
    bool CreateEx(VarID id, const char* path, CVar** ppVar = nullptr);
    bool CreateDataEx(VarID id, const char* path, void** ppData = nullptr);
    bool GetOrCreate(VarID id, const char* name, CVar** ppVar);
    bool GetOrCreateData(VarID id, const char* name, void** ppData);
    bool GetOrCreateEx(VarID id, const char* path, CVar** ppVar);
    bool GetOrCreateDataEx(VarID id, const char* path, void** ppData);

    // Inserting variables. Add and AddAt take ownership on success only.
    bool Add(CVar* pVar);
    bool AddAt(int index, CVar* pVar);
    // A new item on caller-owned data (never freed by the item).
    bool AddData(VarID id, const char* name, void* pData);
    bool AddCopy(const CVar* pVar);
    bool AddValue(VarID id, const char* path, const void* pSrc);

    // Whole lists.
    bool CopyList(const CVarList* pSrc);   // deep copy of the source
    bool AppendList(const CVarList* pSrc); // appends deep copies
    bool CopyListEx(const CVarList* pSrc); // merges values by name
    bool UpdateList(const CVarList* pSrc); // follows the source by position
    bool IsSameAs(const CVarList& other) const;
    bool AssignParent(CVar* pVar);

    CVar* GetOwner() const { return m_pOwner; }

  private:
    int FindName(std::string_view name) const;
    // Walks a dotted path: the list holding the item and its index there.
    bool Locate(std::string_view path, const CVarList** ppList, int* pIndex) const;
    bool GetOrCreateImpl(VarID id, std::string_view name, CVar** ppVar);
    bool GetOrCreateExImpl(VarID id, std::string_view path, CVar** ppVar);
    bool UpdateListImpl(const CVarList* pSrc);
    // True when pList is this list or a list nested anywhere in it.
    bool Contains(const CVarList* pList) const;

    std::vector<CVar*> m_Items;
    CVar* m_pOwner = nullptr;
};
