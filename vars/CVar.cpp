/*
 * Wraps an untyped data pointer together with a type id and leaves all work on the contents to the
 * type factory, which picks the routine by that id. Create sets id, data and ownership; FreeData
 * drops the data but keeps the id, and Clear, ReInit and CopyTo are built from these two steps.
 * The parent pointer names the variable that owns the enclosing list, and following it upwards
 * gives the dotted name, the check for a name clash and the refusal to overwrite an enclosing
 * variable. No lock is taken here, so callers that share a variable must hold one.
 */
#include "vars/CVar.h"

#include "base/HandleTable.h"
#include "base/Log.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

// A constructor has no result to return, so failures are only reported; a caller can tell a failed
// creation by the type id still being VarID_none.
CVar::CVar(VarID id, const void* pValue)
{
    if (!Create(id))
    {
        ReportError("CVar::CVar error:\r\n - call to Create failed");
        return;
    }
    if (pValue && !SetValue(pValue))
        ReportError("CVar::CVar error:\r\n - call to SetValue failed");
}

CVar::~CVar()
{
    // Its data may still call back with the handle while it is freed (a
    // plug-in record shuts its plug-in down, which names itself): the handle
    // dies after the data.
    Clear();
    m4tr::Handle_Release(m_Handle);
}

uint64_t CVar::Handle()
{
    return m4tr::Handle_Issue(this, m4tr::HandleKind::Var, m_Handle);
}

bool CVar::Create(VarID id, const char* name, void* pData)
{
    if (id == VarID_none)
    {
        ReportError("CVar::Create error:\r\n VTID is invalid");
        return false;
    }
    // Either one blocks creation: FreeData and DetachData leave the id without data, and
    // AttachData can leave data without an id. Clear resets both.
    if (m_VarID != VarID_none || m_pData)
    {
        const std::string typeName = VARFAC_TypeName(id);
        ReportError("CVar::Create error\r\nvariable already created (as " + typeName + " : " + m_Name + ")");
        return false;
    }
    m_OwnsData = (pData == nullptr);
    if (name)
    {
        // A '.' would split the name in a dotted path; say so once per dot,
        // but keep the name as given.
        for (const char* c = name; *c; ++c)
            if (*c == '.')
                ReportError(std::string("CVar::Create error\r\n - Variable name '") + name +
                            "' contains illegal character '.'");
        m_Name = name;
    }
    else
    {
        m_Name.clear();
    }
    // On failure the pointer is still null, so Clear frees nothing and only takes back the name
    // set above.
    if (!pData && !VARFAC_CreateData(id, &pData))
    {
        ReportError("CVar::Create error:\r\n - invalid VarID: " + std::to_string(id));
        Clear();
        return false;
    }
    // Id and pointer must be in place before AssignParent, which refuses an owner that is not of
    // list type or whose data is not that very list.
    m_VarID = id;
    m_pData = pData;
    if (id == VarID_varlist)
        static_cast<CVarList*>(m_pData)->AssignParent(this);
    else
        m_pParent = nullptr;
    return true;
}

bool CVar::CreateAndGetData(VarID id, const char* name, void** ppData)
{
    if (!Create(id, name, nullptr))
        return ReportFailure("CVar::CreateAndGetData", "creation failed");
    if (!GetData(ppData))
        return ReportFailure("CVar::CreateAndGetData", "cannot retieve data");
    return true;
}

// The old data goes first, while the id still tells the factory how to delete it. The new data is
// always owned, even if the old data was only attached.
bool CVar::ReInit(VarID id)
{
    FreeData();
    m_VarID = VarID_none;
    void* pData = nullptr;
    if (!VARFAC_CreateData(id, &pData))
    {
        ReportError("CVar::ReInit error:\r\n - call to VARFAC_CreateData failed for VarID=" +
                    std::to_string(id));
        return false;
    }
    m_VarID = id;
    m_pData = pData;
    m_OwnsData = true;
    if (id == VarID_varlist)
        static_cast<CVarList*>(m_pData)->AssignParent(this);
    return true;
}

// FreeData needs the type id, so it has to run before the id is reset.
void CVar::Clear()
{
    FreeData();
    m_Name.clear();
    m_VarID = VarID_none;
    m_pParent = nullptr;
}

bool CVar::GetData(void** ppData) const
{
    if (!ppData || !m_pData)
        return false;
    *ppData = m_pData;
    return true;
}

// A type mismatch is an ordinary answer here and is not reported; *ppData is then left as it was.
bool CVar::GetData2(VarID id, void** ppData) const
{
    return id == m_VarID && GetData(ppData);
}

bool CVar::GetValue(void* pDst) const
{
    if (!pDst)
        return ReportFailure("CVar::GetValue", "NULL data handle");
    if (!VARFAC_CopyValues(m_VarID, m_pData, pDst))
        return ReportFailure("CVar::GetValue", "cannot copy data");
    return true;
}

// The id alone decides how pSrc is read, so it must point to a value of this variable's type.
// SetValue2 lets the caller have that type checked first.
bool CVar::SetValue(const void* pSrc)
{
    if (!pSrc)
        return ReportFailure("CVar::SetValue", "NULL data handle");
    if (!VARFAC_CopyValues(m_VarID, pSrc, m_pData))
        return ReportFailure("CVar::SetValue", "cannot copy data");
    return true;
}

bool CVar::GetValue2(VarID id, void* pDst) const
{
    if (id != m_VarID)
        return ReportFailure("CVar::GetValue2", "incorrect data type");
    return GetValue(pDst);
}

bool CVar::SetValue2(VarID id, const void* pSrc)
{
    if (id != m_VarID)
        return ReportFailure("CVar::SetValue2", "incorrect data type");
    return SetValue(pSrc);
}

// The type id does not change, so pData must have the form of the current type. Without freeOld
// the old pointer is simply dropped, and whoever still holds it must free it.
bool CVar::AttachData(void* pData, bool freeOld, bool ownsData)
{
    if (freeOld)
        FreeData();
    m_pData = pData;
    m_OwnsData = ownsData;
    return true;
}

void CVar::DetachData()
{
    m_pData = nullptr;
    m_OwnsData = false;
}

// Callers that also change the type reset m_VarID only after this call, because the delete below
// depends on it.
void CVar::FreeData()
{
    if (!m_pData)
        return;
    // Forget the pointer before freeing, so that nothing reached from the
    // data's destructor sees a dangling value here.
    void* pData = m_pData;
    m_pData = nullptr;
    if (m_OwnsData)
        VARFAC_DeleteData(m_VarID, pData);
}

bool CVar::Rename(const char* name)
{
    // Copied first, so that a name pointing into m_Name itself stays readable during the
    // assignment.
    const std::string newName = name ? name : "";
    const CVarList* pList = m_pParent ? m_pParent->GetList() : nullptr;
    // The check applies only when the parent's list really holds this variable, since SetParent
    // can set a parent without that. The empty name is exempt, so a list may hold several unnamed
    // items.
    if (!newName.empty() && newName != m_Name && pList && pList->GetItemIndex(this) >= 0)
    {
        for (int i = 0; i < pList->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pList->GetItemI(i, &pItem) && pItem != this && pItem->m_Name == newName)
                return ReportFailure("CVar::Rename", "Name '" + newName + "' is already in use");
        }
    }
    m_Name = newName;
    return true;
}

bool CVar::GetFullName(std::string& out) const
{
    out = m_Name;
    // Built from the inside out: for c in list b in list a, out goes from "c" to "b.c" to "a.b.c".
    // An unnamed owner still adds its dot, giving ".c".
    for (const CVar* p = m_pParent; p; p = p->m_pParent)
    {
        std::string path;
        path.reserve(p->m_Name.size() + 1 + out.size());
        path.append(p->m_Name).append(1, '.').append(out);
        out.swap(path);
    }
    return true;
}

bool CVar::GetParent(CVar** ppParent) const
{
    if (!ppParent || !m_pParent)
        return false;
    *ppParent = m_pParent;
    return true;
}

// Gives -1 without a parent, when the parent is not a list, and when its list does not hold this
// variable.
int CVar::GetIndexInParent() const
{
    if (!m_pParent)
        return -1;
    const CVarList* pList = m_pParent->GetList();
    return pList ? pList->GetItemIndex(this) : -1;
}

bool CVar::CopyTo(CVar* pDst) const
{
    if (!pDst)
        return ReportFailure("CVar::CopyTo", "null var handle");
    // Copying onto itself would free the very data it is about to read, and
    // emptying a variable that holds this one would delete the source.
    if (pDst == this)
        return true;
    for (const CVar* p = m_pParent; p; p = p->m_pParent)
    {
        if (p == pDst)
            return ReportFailure("CVar::CopyTo", "destination holds this variable");
    }
    // Create refuses a variable that still has an id or data, so both go first. The destination's
    // old value is therefore lost even if a later step fails.
    pDst->FreeData();
    pDst->m_Name.clear();
    pDst->m_VarID = VarID_none;
    if (!pDst->Create(m_VarID, m_Name.c_str(), nullptr))
        return ReportFailure("CVar::CopyTo", "cannot create new var");
    // A void variable has no value to copy, so its type and name already make the copy complete.
    if (m_VarID == VarID_void)
        return true;
    void* pData = nullptr;
    if (!pDst->GetData(&pData))
        return ReportFailure("CVar::CopyTo", "cannot access data of new var");
    if (!VARFAC_CopyValues(m_VarID, m_pData, pData))
        return ReportFailure("CVar::CopyTo", "cannot copy data");
    return true;
}

// pNew is set only when the destination was allocated here, so a failure deletes that one but not
// the caller's variable, and *ppDst keeps its old value.
bool CVar::CopyTo(CVar** ppDst) const
{
    if (!ppDst)
        return ReportFailure("CVar::CopyTo", "null var handle");
    CVar* pNew = nullptr;
    CVar* pDst = *ppDst;
    if (!pDst)
        pDst = pNew = new (std::nothrow) CVar();
    if (!pDst || !CopyTo(pDst))
    {
        ReportError("CVar::CopyTo error\r\n - CopyTo failed");
        delete pNew;
        return false;
    }
    *ppDst = pDst;
    return true;
}

// The cheap tests on id and name come first; equal ids are also what allows one factory routine to
// read both data pointers.
bool CVar::IsSameAs(const CVar& other) const
{
    if (m_VarID != other.m_VarID || m_Name != other.m_Name)
        return false;
    // Two variables that are not created (empty variants) are alike too.
    if (m_VarID == VarID_void || m_VarID == VarID_none)
        return true;
    if (!other.m_pData)
        return ReportFailure("CVar::IsSameAs", "cannot get data");
    return VARFAC_CompareData(m_VarID, m_pData, other.m_pData);
}
