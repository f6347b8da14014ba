/*
 * Holds the data of a call or definition and makes the actual jump into the built-in. Create fills
 * a definition; InitByName turns an object into a call by copying the definition the engine finds
 * and linking back to it. Call then runs the function on arguments that the engine has already
 * evaluated and checked.
 */
#include "project/calllist/COrvelFunc.h"

#include "base/Log.h"

bool COrvelFunc::Create(OrvelFuncPtr pFunc, VarID retType, const CVarList* pArgs)
{
    // The function pointer is cleared first and set last, so after a failed Create the object
    // holds none and Call refuses it. pArgs must not be this object's own list, which is emptied
    // before the copy.
    m_pFunc = nullptr;
    m_RetType = VarID_none;
    m_RetVal.Clear();
    m_Args.DeleteAll();
    if (!pFunc)
        return ReportFailure("COrvelFunc::Create", "invalid function pointer");
    if (!pArgs)
        return ReportFailure("COrvelFunc::Create", "invalid ArgList pointer");
    if (!m_RetVal.Create(retType))
        return ReportFailure("COrvelFunc::Create", "error creating rval");
    if (!m_Args.CopyList(pArgs))
        return ReportFailure("COrvelFunc::Create", "error copying arglist");
    m_pFunc = pFunc;
    m_RetType = retType;
    return true;
}

bool COrvelFunc::CopyTo(COrvelFunc* pDst) const
{
    if (!pDst)
        return false;
    if (pDst == this)
        return true;
    pDst->m_RetType = m_RetType;
    pDst->m_RetVal.Clear();
    // An object that was never created has a return variable without a type, and there is nothing
    // to copy from it.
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
        return ReportFailure("COrvelFunc::InitByName", "invalid function name");
    if (!pDef->CopyTo(this))
        return ReportFailure("COrvelFunc::InitByName", "cannot copy func data");
    // Set after CopyTo, which overwrites m_pDef with the definition's own link, and Create leaves
    // that one unset.
    m_pDef = pDef;
    return true;
}

bool COrvelFunc::Call(CVarList* pArgs, COrvelBlock* pBlock)
{
    if (!m_pFunc)
        return ReportFailure("COrvelFunc::Call", "invalid function handle");
    // A function may have re-created its return variable on the last run, for example from variant
    // to string. The declared type is restored first, while a variable of the right type keeps its
    // previous value.
    if (m_RetVal.GetTypeID() != m_RetType)
    {
        m_RetVal.Clear();
        if (!m_RetVal.Create(m_RetType))
            return ReportFailure("COrvelFunc::Call", "could not create return var");
    }
    if (!m_pFunc(&m_RetVal, pArgs, pBlock))
        return ReportFailure("COrvelFunc::Call", "function returned an error");
    return true;
}
