/*
 * Holds one host variable handle together with the duty to delete it. Create and CreateShared take
 * ownership, while Attach only borrows. All three first release an owned variable through
 * ReleaseOwned and stop if that fails. m_Owned counts only while hvar is set, so the code tests
 * both before deleting.
 */
#include "sdk/CqVar.h"

#include <string>

#include "sdk/qelBinding.h"
#include "sdk/qelWrappers.h"

CqVar::CqVar(int32_t typeId, const char* name)
{
    if (name)
        CreateShared(typeId, name);
    else
        Create(typeId);
}

CqVar::~CqVar()
{
    // The qualified call names this class's own Delete, since any derived part is already
    // destroyed here.
    if (hvar && m_Owned && !CqVar::Delete())
        qelReportError("CqVar::~CqVar error:\r\n - call to Delete failed");
}

bool CqVar::ReleaseOwned(const char* caller)
{
    // A borrowed or empty handle needs no deletion and counts as success; hvar itself is left for
    // the caller to replace.
    if (hvar && m_Owned && !Delete())
    {
        return qelReportFailure(caller, "call to Delete failed");
    }
    return true;
}

bool CqVar::Attach(qelVar handle)
{
    if (!ReleaseOwned("CqVar::Attach"))
        return false;
    if (!handle)
    {
        // An owned variable was deleted above; nothing is held any more.
        hvar = nullptr;
        m_Owned = false;
        qelWriteToLog("CqVar::Attach error:\r\n - invalid variable handle");
        return false;
    }
    hvar = handle;
    m_Owned = false;
    return true;
}

bool CqVar::Delete()
{
    // Nothing held counts as deleted, so a second call does no harm.
    if (!hvar)
        return true;
    const bool ok = qvar_Delete(&hvar);
    if (!ok)
        qelWriteToLog("CqVar::Delete error:\r\n - call to qvar_Delete failed");
    // Never retried: the handle is forgotten either way.
    hvar = nullptr;
    return ok;
}

bool CqVar::AttachFound(qelVar handle)
{
    // A null handle here means a lookup found nothing: the proxy ends up empty and returns false,
    // without the log entry Attach would write.
    if (handle)
        return Attach(handle);
    if (ReleaseOwned("CqVar::AttachFound"))
        Detach();
    return false;
}

void CqVar::Detach()
{
    // Forgets the handle without deleting it, so an owned variable must be released first or be
    // handed to someone else.
    hvar = nullptr;
    m_Owned = false;
}

bool CqVar::Create(int32_t typeId)
{
    if (!ReleaseOwned("CqVar::Create"))
        return false;
    hvar = qvar_Create(typeId);
    // Ownership follows the result, so a failed creation leaves the proxy empty and owning
    // nothing.
    m_Owned = hvar != nullptr;
    if (!hvar)
        return qelReportFailure("CqVar::Create", "call to qvar_Create failed");
    return true;
}

bool CqVar::CreateShared(int32_t typeId, const char* name)
{
    if (!ReleaseOwned("CqVar::CreateShared"))
        return false;
    hvar = qvar_CreateShared(typeId, name);
    m_Owned = hvar != nullptr;
    if (!hvar)
        return qelReportFailure("CqVar::CreateShared", "call to qvar_CreateShared failed");
    return true;
}

const char* CqVar::GetName() const
{
    return hvar ? qvar_GetName(hvar) : nullptr;
}

int32_t CqVar::GetTypeID() const
{
    return hvar ? qvar_GetTypeID(hvar) : 0;
}

bool CqVar::IsType(int32_t typeId) const
{
    // Without a handle the type counts as 0, matching GetTypeID, so IsType(0) is true for an empty
    // proxy.
    return hvar ? qvar_IsType(hvar, typeId) : typeId == 0;
}

bool CqVar::ReInit(int32_t typeId)
{
    if (!hvar)
        return qelReportFailure("CqVar::ReInit", "variable not initialised");
    if (!qvar_ReInit(hvar, typeId))
        return qelReportFailure("CqVar::ReInit", "call to qvar_ReInit failed");
    return true;
}

bool CqVar::GetValueEx(int32_t typeId, void* pOut) const
{
    return hvar && qvar_GetValueEx(hvar, typeId, pOut);
}

bool CqVar::SetValueEx(int32_t typeId, const void* pIn)
{
    return hvar && qvar_SetValueEx(hvar, typeId, pIn);
}

bool CqVar::CopyValue(qelVar source)
{
    return hvar && qvar_CopyValue(hvar, source);
}

bool CqVar::EditUI(const char* prompt, uint32_t flags, qelVar hOptions)
{
    return hvar && qvar_EditUI(hvar, prompt, flags, hOptions);
}
