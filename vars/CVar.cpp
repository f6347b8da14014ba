#include "vars/CVar.h"

#include "base/HandleTable.h"
#include "base/Log.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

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
    if (!pData && !VARFAC_CreateData(id, &pData))
    {
        ReportError("CVar::Create error:\r\n - invalid VarID: " + std::to_string(id));
        Clear();
        return false;
    }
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
    {
        ReportError("CVar::CreateAndGetData error:\r\n - creation failed");
        return false;
    }
    if (!GetData(ppData))
    {
        ReportError("CVar::CreateAndGetData error:\r\n - cannot retieve data");
        return false;
    }
    return true;
}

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

bool CVar::GetData2(VarID id, void** ppData) const
{
    return id == m_VarID && GetData(ppData);
}

bool CVar::GetValue(void* pDst) const
{
    if (!pDst)
    {
        ReportError("CVar::GetValue error:\r\n - NULL data handle");
        return false;
    }
    if (!VARFAC_CopyValues(m_VarID, m_pData, pDst))
    {
        ReportError("CVar::GetValue error:\r\n - cannot copy data");
        return false;
    }
    return true;
}

bool CVar::SetValue(const void* pSrc)
{
    if (!pSrc)
    {
        ReportError("CVar::SetValue error:\r\n - NULL data handle");
        return false;
    }
    if (!VARFAC_CopyValues(m_VarID, pSrc, m_pData))
    {
        ReportError("CVar::SetValue error:\r\n - cannot copy data");
        return false;
    }
    return true;
}

bool CVar::GetValue2(VarID id, void* pDst) const
{
    if (id != m_VarID)
    {
        ReportError("CVar::GetValue2 error:\r\n - incorrect data type");
        return false;
    }
    return GetValue(pDst);
}

bool CVar::SetValue2(VarID id, const void* pSrc)
{
    if (id != m_VarID)
    {
        ReportError("CVar::SetValue2 error:\r\n - incorrect data type");
        return false;
    }
    return SetValue(pSrc);
}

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
    const std::string newName = name ? name : "";
    const CVarList* pList = m_pParent ? m_pParent->GetList() : nullptr;
    if (!newName.empty() && newName != m_Name && pList && pList->GetItemIndex(this) >= 0)
    {
        for (int i = 0; i < pList->nItems(); ++i)
        {
            CVar* pItem = nullptr;
            if (pList->GetItemI(i, &pItem) && pItem != this && pItem->m_Name == newName)
            {
                ReportError("CVar::Rename error:\r\n - Name '" + newName + "' is already in use");
                return false;
            }
        }
    }
    m_Name = newName;
    return true;
}

bool CVar::GetFullName(std::string& out) const
{
    out = m_Name;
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
    {
        ReportError("CVar::CopyTo error:\r\n - null var handle");
        return false;
    }
    // Copying onto itself would free the very data it is about to read, and
    // emptying a variable that holds this one would delete the source.
    if (pDst == this)
        return true;
    for (const CVar* p = m_pParent; p; p = p->m_pParent)
    {
        if (p == pDst)
        {
            ReportError("CVar::CopyTo error:\r\n - destination holds this variable");
            return false;
        }
    }
    pDst->FreeData();
    pDst->m_Name.clear();
    pDst->m_VarID = VarID_none;
    if (!pDst->Create(m_VarID, m_Name.c_str(), nullptr))
    {
        ReportError("CVar::CopyTo error:\r\n - cannot create new var");
        return false;
    }
    if (m_VarID == VarID_void)
        return true;
    void* pData = nullptr;
    if (!pDst->GetData(&pData))
    {
        ReportError("CVar::CopyTo error:\r\n - cannot access data of new var");
        return false;
    }
    if (!VARFAC_CopyValues(m_VarID, m_pData, pData))
    {
        ReportError("CVar::CopyTo error:\r\n - cannot copy data");
        return false;
    }
    return true;
}

bool CVar::CopyTo(CVar** ppDst) const
{
    if (!ppDst)
    {
        ReportError("CVar::CopyTo error:\r\n - null var handle");
        return false;
    }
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

bool CVar::IsSameAs(const CVar& other) const
{
    if (m_VarID != other.m_VarID || m_Name != other.m_Name)
        return false;
    // Two variables that are not created (empty variants) are alike too.
    if (m_VarID == VarID_void || m_VarID == VarID_none)
        return true;
    if (!other.m_pData)
    {
        ReportError("CVar::IsSameAs error:\r\n - cannot get data");
        return false;
    }
    return VARFAC_CompareData(m_VarID, m_pData, other.m_pData);
}
