#pragma once
// The proxy of one host variable. A proxy holds one handle and knows whether
// it created the variable (Create, CreateShared): only then does it delete
// the variable when it is destroyed or replaced. Attach always holds a handle
// without owning it. Delete deletes the held variable whether owned or not;
// Detach forgets the handle without touching the host.
//
// A proxy is used by one thread at a time. Several proxies may hold the same
// handle; the owning one must outlive the others.
#include <cstdint>

#include "host/qel_api.h"

class CqVar
{
  public:
    CqVar() = default;
    // CreateShared(typeId, name) when a name is given, else Create(typeId).
    CqVar(int32_t typeId, const char* name);
    virtual ~CqVar();
    CqVar(const CqVar&) = delete;
    CqVar& operator=(const CqVar&) = delete;

    virtual bool Attach(qelVar handle);
    // Attaches what a look-up found. A look-up that found nothing (a null
    // handle) leaves the wrapper empty and false without a report: finding
    // nothing is an answer, and a look-up that failed has reported itself.
    bool AttachFound(qelVar handle);
    virtual bool Delete();
    virtual void Detach();

    qelVar GetHandle() const { return hvar; }
    bool IsOwned() const { return hvar && m_Owned; }

    // A new variable in the plug-in's own temporary list of the host.
    bool Create(int32_t typeId);
    // A new variable that other plug-ins find by name (qvar_GetSharedVar).
    bool CreateShared(int32_t typeId, const char* name);

    // Without a handle these return the failure value and call nothing.
    const char* GetName() const;
    int32_t GetTypeID() const;
    // True for type id 0 when no handle is held.
    bool IsType(int32_t typeId) const;
    bool ReInit(int32_t typeId);
    // The value in the variable's own representation; refused unless the
    // variable has exactly that type id (conversions are qvar_Cast).
    bool GetValueEx(int32_t typeId, void* pOut) const;
    bool SetValueEx(int32_t typeId, const void* pIn);
    bool CopyValue(qelVar source);
    bool EditUI(const char* prompt, uint32_t flags, qelVar hOptions);

  protected:
    // Deletes an owned variable before a new one is held; false (reported
    // with the caller's name) when that delete fails.
    bool ReleaseOwned(const char* caller);

    qelVar hvar = nullptr;
    bool m_Owned = false;
};
