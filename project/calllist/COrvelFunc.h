#pragma once
// One call of a call-list program, or the registered definition of a
// built-in function. A call is its return variable (which holds the call's
// last result), its declared return type, its arguments (named, typed items;
// an item may itself be a call, a list or a variant) and the function. A call
// made from a definition links to it: the definition's arguments are the
// prototype the call's evaluated arguments are checked against.
#include "project/calllist/COrvelEngine.h"
#include "vars/CVarList.h"

class COrvelFunc
{
public:
    COrvelFunc() = default;
    ~COrvelFunc() = default;
    COrvelFunc(const COrvelFunc&) = delete;
    COrvelFunc& operator=(const COrvelFunc&) = delete;

    // Makes this a definition: the function, the declared type and deep
    // copies of the prototype items.
    [[nodiscard]] bool Create(OrvelFuncPtr pFunc, VarID retType, const CVarList* pArgs);
    // Copies the declared type, return variable, arguments, function and the
    // definition link. Definitions live until exit, so a copied call (a
    // block handed to the calculation thread) can still be checked.
    [[nodiscard]] bool CopyTo(COrvelFunc* pDst) const;
    // Makes this call a copy of the definition the engine finds for the name.
    [[nodiscard]] bool InitByName(const char* name, const COrvelProgram* pProgram);
    // Calls the function with evaluated arguments.
    [[nodiscard]] bool Call(CVarList* pArgs, COrvelBlock* pBlock);

    CVar& RetVal() { return m_RetVal; }
    const CVar& RetVal() const { return m_RetVal; }
    CVarList& Args() { return m_Args; }
    const CVarList& Args() const { return m_Args; }
    VarID GetDeclaredType() const { return m_RetType; }
    OrvelFuncPtr GetFunction() const { return m_pFunc; }
    const COrvelFunc* GetDefinition() const { return m_pDef; }

private:
    CVar m_RetVal;
    VarID m_RetType = VarID_none;
    CVarList m_Args;
    OrvelFuncPtr m_pFunc = nullptr;
    const COrvelFunc* m_pDef = nullptr;
};
