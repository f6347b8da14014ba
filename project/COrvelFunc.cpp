/*
 * Binds a native function to a return type, a return variable and an argument list, and runs it. A
 * binding comes from Create or from InitByName, which copies a prototype held by the script
 * engine. Call hands the function the object's own return variable but the caller's arguments, not
 * the stored ones.
 */
#include "project/COrvelFunc.h"

#include "base/Log.h"

bool COrvelFunc::Create(OrvelFuncPtr pFunc, VarID retType, const CVarList* pArgs)
{
    m_pFunc = nullptr;
    m_RetType = VarID_none;
    m_RetVal.Clear();
    m_Args.DeleteAll();
    if (!pFunc)
    {
        ReportError("COrvelFunc::Create error:\r\n - invalid function pointer");
        return false;
    }
    if (!pArgs)
    {
        ReportError("COrvelFunc::Create error:\r\n - invalid ArgList pointer");
        return false;
    }
    if (!m_RetVal.Create(retType))
    {
        ReportError("COrvelFunc::Create error:\r\n - error creating rval");
        return false;
    }
    if (!m_Args.CopyList(pArgs))
    {
        ReportError("COrvelFunc::Create error:\r\n - error copying arglist");
        return false;
    }
    // Set only after all else succeeded: a failed Create leaves the pointer null, and Call then
    // refuses to run.
    m_pFunc = pFunc;
    m_RetType = retType;
    return true;
}

bool COrvelFunc::CopyTo(COrvelFunc* pDst) const
{
    if (!pDst)
        return false;
    // Copying onto itself must stop here, as the Clear below would wipe the source's return value.
    if (pDst == this)
        return true;
    pDst->m_RetType = m_RetType;
    pDst->m_RetVal.Clear();
    // A return variable without a type has nothing to copy, so the cleared one is already right.
    if (m_RetVal.GetTypeID() != VarID_none && !m_RetVal.CopyTo(&pDst->m_RetVal))
        return false;
    if (!pDst->m_Args.CopyList(&m_Args))
        return false;
    pDst->m_pFunc = m_pFunc;
    pDst->m_pDef = m_pDef;
    return true;
}

bool COrvelFunc::InitByName(const char* name, const COrvelProgram* pProgram)
{
    COrvelFunc* pDef = nullptr;
    if (!name || !GetScriptEngine().GetFunctionPrototype(name, pProgram, &pDef) || !pDef)
    {
        ReportError("COrvelFunc::InitByName error:\r\n - invalid function name");
        return false;
    }
    if (!pDef->CopyTo(this))
    {
        ReportError("COrvelFunc::InitByName error:\r\n - cannot copy func data");
        return false;
    }
    // Must follow CopyTo, which overwrites m_pDef with the prototype's own value.
    m_pDef = pDef;
    return true;
}

bool COrvelFunc::Call(CVarList* pArgs, COrvelBlock* pBlock)
{
    if (!m_pFunc)
    {
        ReportError("COrvelFunc::Call error:\r\n - invalid function handle");
        return false;
    }
    // The variable is reused between calls and made anew only when its type no longer matches the
    // declared one.
    if (m_RetVal.GetTypeID() != m_RetType)
    {
        m_RetVal.Clear();
        if (!m_RetVal.Create(m_RetType))
        {
            ReportError("COrvelFunc::Call error:\r\n - could not create return var");
            return false;
        }
    }
    if (!m_pFunc(&m_RetVal, pArgs, pBlock))
    {
        ReportError("COrvelFunc::Call error:\r\n - function returned an error");
        return false;
    }
    return true;
}
