#pragma once
// The typed, named variable in which every setting, argument, return value
// and record of the program lives. A variable never handles its data itself:
// the type factory (VarFactory.h) creates, frees, copies and compares it by
// type id. None of the operations throws; each failure is reported once
// through ReportError and returned as false.
#include <atomic>
#include <cstdint>
#include <string>

#include "vars/VarTypes.h"

class CVarList;

class CVar
{
  public:
    CVar() = default;
    // Creates an unnamed variable of the type and, when pValue is given,
    // copies that value in. The object exists even when either step fails.
    explicit CVar(VarID id, const void* pValue = nullptr);
    ~CVar();

    CVar(const CVar&) = delete;
    CVar& operator=(const CVar&) = delete;

    // Creation. With pData null the factory makes new owned data; otherwise
    // the variable is attached to the caller's data and never frees it.
    // A name must not contain '.': it is reported but still used.
    bool Create(VarID id, const char* name = nullptr, void* pData = nullptr);
    [[nodiscard]] bool CreateAndGetData(VarID id, const char* name, void** ppData);
    // Replaces the data by fresh data of another type; name, parent and place
    // in the list stay. On failure the variable is left not created.
    [[nodiscard]] bool ReInit(VarID id);
    // Back to "not created": data freed (if owned), name emptied, no parent.
    void Clear();

    // Data access.
    bool IsType(VarID id) const { return m_VarID == id; }
    [[nodiscard]] bool GetData(void** ppData) const;
    [[nodiscard]] bool GetData2(VarID id, void** ppData) const;
    // Copy the value out to / in from caller memory holding the type's data
    // form (a plain value, or an object of the type's class).
    bool GetValue(void* pDst) const;
    bool SetValue(const void* pSrc);
    [[nodiscard]] bool GetValue2(VarID id, void* pDst) const;
    bool SetValue2(VarID id, const void* pSrc);
    bool AttachData(void* pData, bool freeOld, bool ownsData);
    // Forgets the data without freeing it.
    void DetachData();
    // Frees owned data; the data pointer becomes null, the type id stays.
    void FreeData();

    // Naming and position. A list's file holds each name once, so Rename
    // refuses (reported, false) a name another item of the list holding
    // this variable has; null gives the empty name.
    bool Rename(const char* name);
    // The name without that check, for lists that hold a name twice by
    // design and are never written as a variable file (the display schemes),
    // and for a list passing through names on its way to its source's.
    void RenameEvenIfInUse(const char* name) { m_Name = name ? name : ""; }
    // The dotted path through the owning variables of the enclosing lists.
    bool GetFullName(std::string& out) const;
    [[nodiscard]] bool GetParent(CVar** ppParent) const;
    void SetParent(CVar* pParent) { m_pParent = pParent; }
    int GetIndexInParent() const;

    // Copy and comparison. CopyTo makes the destination a deep copy; the
    // pointer form allocates the destination when *ppDst is null.
    [[nodiscard]] bool CopyTo(CVar* pDst) const;
    [[nodiscard]] bool CopyTo(CVar** ppDst) const;
    // Same type id, same name (case-sensitive) and equal values.
    bool IsSameAs(const CVar& other) const;

    // Plain accessors (no reports).
    const std::string& GetName() const { return m_Name; }
    VarID GetTypeID() const { return m_VarID; }
    void* GetDataPtr() const { return m_pData; }
    CVar* GetParentPtr() const { return m_pParent; }
    [[nodiscard]] bool OwnsData() const { return m_OwnsData; }
    // The list of a variable of type id 31, else null.
    CVarList* GetList() const { return m_VarID == VarID_varlist ? static_cast<CVarList*>(m_pData) : nullptr; }

    // The opaque handle under which the variable crosses a C boundary: issued
    // on first use, the same for the variable's life, dead with it.
    uint64_t Handle();

  private:
    std::string m_Name;
    VarID m_VarID = VarID_none;
    void* m_pData = nullptr;
    CVar* m_pParent = nullptr;
    bool m_OwnsData = false;
    std::atomic<uint64_t> m_Handle{0};
};
