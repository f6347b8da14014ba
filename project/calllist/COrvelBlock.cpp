#include "project/calllist/COrvelBlock.h"

#include "base/Log.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"

namespace
{
// Calling-block chains are short; the limit only stops a chain that a
// faulty program made circular.
constexpr int kMaxScopeDepth = 1024;
} // namespace

COrvelBlock::~COrvelBlock()
{
    Clear();
}

void COrvelBlock::Clear()
{
    m_Calls.DeleteAll();
    m_Locals.DeleteAll();
    m_pCallingBlock = nullptr;
}

bool COrvelBlock::CopyTo(COrvelBlock* pDst) const
{
    if (!pDst)
        return false;
    if (pDst == this)
        return true;
    pDst->Clear();
    if (!pDst->m_Locals.CopyList(&m_Locals) || !pDst->m_Calls.CopyList(&m_Calls))
        return false;
    pDst->m_pCallingBlock = m_pCallingBlock;
    return true;
}

bool COrvelBlock::GetVar(const char* path, CVar** ppVar) const
{
    if (!path || !*path)
        return false;
    // A block handed in as an argument has no program of its own; the
    // globals are then those of the nearest block on the chain that has one.
    const COrvelProgram* pProgram = nullptr;
    const COrvelBlock* pBlock = this;
    for (int depth = 0; pBlock && depth < kMaxScopeDepth; ++depth)
    {
        if (pBlock->m_Locals.GetItemA(path, ppVar))
            return true;
        if (!pProgram)
            pProgram = pBlock->m_pProgram;
        pBlock = pBlock->m_pCallingBlock;
    }
    return pProgram && pProgram->GetGlobals().GetItemA(path, ppVar);
}

bool COrvelBlock::AddFuncCall(const char* name, COrvelFunc** ppFunc)
{
    CVar* pItem = nullptr;
    if (!m_Calls.Create(VarID_OrvelFunc, nullptr, &pItem) || !pItem)
        return ReportFailure("COrvelBlock::AddFuncCall", "cannot create function");
    COrvelFunc* pFunc = nullptr;
    if (!pItem->GetData2(VarID_OrvelFunc, reinterpret_cast<void**>(&pFunc)) || !pFunc)
    {
        ReportError("COrvelBlock::AddFuncCall error:\r\n - cannot get function data");
        m_Calls.DeleteItemI(m_Calls.GetItemIndex(pItem));
        return false;
    }
    if (!pFunc->InitByName(name, m_pProgram))
    {
        ReportError("COrvelBlock::AddFuncCall error:\r\n - cannot initialise function");
        m_Calls.DeleteItemI(m_Calls.GetItemIndex(pItem));
        return false;
    }
    if (ppFunc)
        *ppFunc = pFunc;
    return true;
}
