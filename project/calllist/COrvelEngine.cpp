/*
 * Runs call-list programs, in which a block is a list of calls and a call's arguments may
 * themselves be calls, lists or variants. Built-ins register as definitions in the settings tree
 * during Init, which has to succeed in taking the program list before programs can be created or
 * run. ExecuteProgram finds "main" and hands its calls to ExecuteList, which runs calls through
 * ExecuteFunc and CallFunc; CallFunc goes back to ExecuteList for the arguments, so the innermost
 * calls run first. Results travel outwards through the swap list of each level. The definitions
 * and programs belong to the settings tree, and the engine keeps just a pointer to the program
 * list.
 */
#include "project/calllist/COrvelEngine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/TextUtils.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "project/calllist/OrvelBuiltins.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

namespace
{
const char* const kFuncDefRoot = "OrvelScript.FuncDef";
const char* const kScriptsPath = "OrvelScript.Scripts";
// CreateProgram copies these names into a new program in this order, and GetFunctionPrototype
// searches in the same order, so a name defined under both Core and Var resolves to the one in
// Core.
const char* const kDefaultUnits[] = {"Core", "Project", "View", "Calc", "Var"};

// A miss is silent, because GetFunctionPrototype tries several paths before it reports one. With a
// null ppDef this is a plain existence test.
bool FindDefinition(const std::string& path, COrvelFunc** ppDef)
{
    void* pData = nullptr;
    if (!SettingsTree().GetItemDataA(path.c_str(), VarID_OrvelFunc, &pData) || !pData)
        return false;
    if (ppDef)
        *ppDef = static_cast<COrvelFunc*>(pData);
    return true;
}

// Re-creates a variable in place with another type, keeping its name and
// its parent link (a list item stays an item of its list).
bool Recreate(CVar* pVar, VarID id)
{
    // Name and parent are read before Clear because both have to be given back to the re-created
    // variable.
    const std::string name = pVar->GetName();
    CVar* pParent = pVar->GetParentPtr();
    pVar->Clear();
    if (!pVar->Create(id, name.c_str()))
        return false;
    pVar->SetParent(pParent);
    return true;
}
} // namespace

namespace
{
std::unique_ptr<COrvelEngine> g_pProgramEngine;
} // namespace

COrvelEngine& GetScriptEngine()
{
    // The program's engine, which start-up creates. Until then (and in
    // tests that run without the program's start-up) one engine of the
    // process stands in for it.
    if (g_pProgramEngine)
        return *g_pProgramEngine;
    static COrvelEngine s_Engine;
    return s_Engine;
}

bool Project_CreateScriptEngine()
{
    // The engine is installed before Init runs, so GetScriptEngine already returns this one to the
    // registrations. It stays installed when Init returns false.
    g_pProgramEngine = std::make_unique<COrvelEngine>();
    return g_pProgramEngine->Init();
}

void Project_DeleteScriptEngine()
{
    // Definitions and programs stay in the settings tree, since the engine does not own them. A
    // later GetScriptEngine falls back to the static engine.
    g_pProgramEngine.reset();
}

namespace
{
std::vector<OrvelUnitRegistration>& AddedUnits()
{
    // A function-local static is built on first use, so a unit added during another source file's
    // static initialisation finds the list constructed.
    static std::vector<OrvelUnitRegistration> s_Units;
    return s_Units;
}
} // namespace

bool COrvelEngine::AddBuiltinUnit(OrvelUnitRegistration registration)
{
    auto& units = AddedUnits();
    // Null gives false, and a registration already in the list gives true without running it
    // again.
    if (!registration || std::find(units.begin(), units.end(), registration) != units.end())
        return registration != nullptr;
    units.push_back(registration);
    COrvelEngine& engine = GetScriptEngine();
    // A null m_pScripts means that Init has not taken the program list yet, so the unit just waits
    // in the list for Init to register it. Otherwise it is registered now and its own result is
    // returned.
    return !engine.m_pScripts || registration(engine);
}

bool COrvelEngine::Init()
{
    bool ok = OrvelBuiltins_RegisterCore(*this);
    // The call stands before "&& ok" so that it runs even after an earlier unit failed. With the
    // operands swapped, the first refusal would skip the remaining units.
    ok = OrvelBuiltins_RegisterProject(*this) && ok;
    ok = OrvelBuiltins_RegisterView(*this) && ok;
    ok = OrvelBuiltins_RegisterMapMembers(*this) && ok;
    // A registration run from here must not call AddBuiltinUnit with a new unit, because push_back
    // may move the storage this loop is walking.
    for (OrvelUnitRegistration registration : AddedUnits())
        ok = registration(*this) && ok;
    ok = OrvelBuiltins_RegisterVar(*this) && ok;
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, kScriptsPath, &pData) || !pData)
    {
        m_pScripts = nullptr;
        return false;
    }
    // The list is taken even when a registration was refused, so the engine can hold programs
    // although Init returns false.
    m_pScripts = static_cast<CVarList*>(pData);
    return ok;
}

bool COrvelEngine::CreateFunc(const char* name, OrvelFuncPtr pFunc, VarID retType, const CVarList* pProto)
{
    // A std::string must not be built from a null pointer, and both the path and the error text
    // are put together before the name is tested.
    const std::string shown = name ? name : "";
    const std::string path = std::string(kFuncDefRoot) + "." + shown;
    void* pData = nullptr;
    if (!name || !*name || !SettingsTree().CreateDataEx(VarID_OrvelFunc, path.c_str(), &pData) || !pData)
    {
        ReportError(FormatStr("COrvelEngine::CreateFunc error:\r\n - cannot create function instance for '%s'",
                             shown.c_str()));
        return false;
    }
    if (!static_cast<COrvelFunc*>(pData)->Create(pFunc, retType, pProto))
    {
        ReportError(FormatStr("COrvelEngine::CreateFunc error:\r\n - cannot create function '%s'", shown.c_str()));
        // The tree entry exists before it is filled. It is removed again on failure, or lookups
        // would find a definition without a function and the name could not be registered anew.
        SettingsTree().DeleteItemA(path.c_str());
        return false;
    }
    return true;
}

// The first match wins. With the default units, "proj_Init" is looked up as
// "OrvelScript.FuncDef.proj_Init", then with "Core." and then with "Project." before the name,
// where the search ends if that definition exists. Without a program just the first path is tried,
// so the name has to carry its unit. An error is reported only after the last path has missed.
bool COrvelEngine::GetFunctionPrototype(const char* name, const COrvelProgram* pProgram, COrvelFunc** ppDef) const
{
    if (!name || !*name)
        return false;
    if (FindDefinition(std::string(kFuncDefRoot) + "." + name, ppDef))
        return true;
    if (pProgram)
    {
        const CVarList& units = pProgram->GetUnits();
        for (int i = 0; i < units.nItems(); ++i)
        {
            std::string unit;
            if (!units.GetItemValueI(i, VarID_string, &unit))
                return ReportFailure("COrvelEngine::GetFunctionPrototype", "could not retrieve unit name");
            // An empty unit name would put two dots in a row into the path.
            if (unit.empty())
                continue;
            if (FindDefinition(std::string(kFuncDefRoot) + "." + unit + "." + name, ppDef))
                return true;
        }
    }
    ReportError(FormatStr("COrvelEngine::GetFunctionPrototype error:\r\n - function '%s' not found", name));
    return false;
}

bool COrvelEngine::CreateProgram(const char* name, COrvelProgram** ppProgram)
{
    if (!m_pScripts)
        return false;
    void* pData = nullptr;
    if (!name || !*name || !m_pScripts->CreateDataEx(VarID_OrvelProgram, name, &pData) || !pData)
        return ReportFailure("COrvelEngine::CreateProgram", "cannot create program");
    auto* pProgram = static_cast<COrvelProgram*>(pData);
    for (const char* unit : kDefaultUnits)
    {
        const std::string text = unit;
        if (!pProgram->GetUnits().AddValue(VarID_string, nullptr, &text))
        {
            ReportError("COrvelEngine::CreateProgram error:\r\n - cannot create program");
            // A program with only part of its units would fail to resolve some names, so it is
            // taken out of the list again.
            m_pScripts->DeleteItemA(name);
            return false;
        }
    }
    if (ppProgram)
        *ppProgram = pProgram;
    return true;
}

bool COrvelEngine::GetProgram(const char* name, COrvelProgram** ppProgram) const
{
    void* pData = nullptr;
    if (!m_pScripts || !name || !*name || !m_pScripts->GetItemDataA(name, VarID_OrvelProgram, &pData) || !pData)
        return false;
    if (ppProgram)
        *ppProgram = static_cast<COrvelProgram*>(pData);
    return true;
}

bool COrvelEngine::DeleteProgram(const char* name)
{
    if (!m_pScripts || !name || !*name)
        return false;
    return m_pScripts->DeleteItemA(name);
}

bool COrvelEngine::ExecuteProgram(const char* name, bool deleteAfter)
{
    const std::string shown = name ? name : "";
    WriteLogStr(FormatStr("Executing program '%s'", shown.c_str()));
    if (!m_pScripts)
        return false;
    COrvelProgram* pProgram = nullptr;
    if (!GetProgram(name, &pProgram))
        return ReportFailure("COrvelEngine::ExecuteProgram", "program not found");
    COrvelBlock* pMain = nullptr;
    if (!pProgram->GetBlock("main", &pMain))
        return ReportFailure("COrvelEngine::ExecuteProgram", "'main' not found");
    // The result is kept in a local because the program, together with the blocks it holds, may be
    // deleted before the return.
    const bool ok = ExecuteBlock(pMain, nullptr);
    if (!ok)
        ReportError(FormatStr("Program '%s' terminated following errors", shown.c_str()));
    if (deleteAfter)
        DeleteProgram(name);
    return ok;
}

bool COrvelEngine::ExecuteBlock(COrvelBlock* pBlock, COrvelBlock* pCallingBlock)
{
    if (!pBlock)
        return false;
    // The link is set anew on each run, so it names the latest caller. A block passed as its own
    // caller gets none, which keeps the chain of callers from looping back on itself.
    pBlock->SetCallingBlock(pCallingBlock != pBlock ? pCallingBlock : nullptr);
    // The return values of the block's calls collect here and are dropped when the block ends.
    // Nothing reads them, but ExecuteList needs a list to put them in.
    CVarList swap;
    CVarList* pOut = nullptr;
    return ExecuteList(&pBlock->Calls(), &swap, &pOut, pBlock);
}

// Each input item yields one swap item at the same position and with the same name, which CallFunc
// relies on when it matches arguments to the prototype by index. For the items 5, f() and "a",
// pSwap receives a copy of 5, the result of f and a copy of "a". An empty list succeeds at once
// with *ppOut set to pList. On failure pSwap may hold the items done so far.
bool COrvelEngine::ExecuteList(CVarList* pList, CVarList* pSwap, CVarList** ppOut, COrvelBlock* pBlock)
{
    if (!pList)
        return ReportFailure("COrvelEngine::ExecuteList", "NULL handle to list");
    if (!pSwap)
        return ReportFailure("COrvelEngine::ExecuteList", "Invalid swap list");
    if (!ppOut)
        return ReportFailure("COrvelEngine::ExecuteList", "Invalid handle for return list pointer");
    pSwap->DeleteAll();

    // The scan stops at the first call, list or variant. One such item sends the whole list
    // through pSwap, plain values included.
    bool needsEvaluation = false;
    for (int i = 0; i < pList->nItems() && !needsEvaluation; ++i)
    {
        CVar* pItem = nullptr;
        if (!pList->GetItemI(i, &pItem) || !pItem)
        {
            ReportError(FormatStr("COrvelEngine::ExecuteList error:\r\n - cannot retrieve ittem %d", i));
            return false;
        }
        const VarID id = pItem->GetTypeID();
        needsEvaluation = id == VarID_variant || id == VarID_varlist || id == VarID_OrvelFunc;
    }
    if (!needsEvaluation)
    {
        *ppOut = pList; // the function sees its own argument list
        return true;
    }

    *ppOut = pSwap;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!pList->GetItemI(i, &pItem) || !pItem)
        {
            ReportError(FormatStr("COrvelEngine::ExecuteList error:\r\n - cannot retrieve argument %d", i));
            return false;
        }
        const char* itemName = pItem->GetName().c_str();
        // Runs a function into a new swap item of its declared type; the
        // suffix tells the reports of the two cases apart.
        const auto runFunc = [&](COrvelFunc* pFunc, const char* suffix)
        {
            CVar* pDst = nullptr;
            // The item is created with the declared type, also for a void function, so the items
            // after it keep their positions.
            if (!pSwap->Create(pFunc->GetDeclaredType(), itemName, &pDst) || !pDst)
                return ReportFailure("COrvelEngine::ExecuteList",
                                     std::string("cannot create func return value") + suffix);
            if (!ExecuteFunc(pFunc, pDst, pBlock))
                return ReportFailure("COrvelEngine::ExecuteList",
                                     std::string("function execution failed") + suffix);
            return true;
        };
        switch (pItem->GetTypeID())
        {
        case VarID_OrvelFunc:
        {
            void* pData = nullptr;
            if (!pItem->GetData(&pData) || !pData)
            {
                ReportError(FormatStr("COrvelEngine::ExecuteList error:\r\n - cannot retrieve data from argument %d", i));
                return false;
            }
            if (!runFunc(static_cast<COrvelFunc*>(pData), ""))
                return false;
            break;
        }
        case VarID_varlist:
        {
            CVarList* pSub = pItem->GetList();
            CVarList subSwap;
            CVarList* pSubOut = nullptr;
            if (!pSub)
            {
                ReportError(FormatStr("COrvelEngine::ExecuteList error:\r\n - cannot retrieve data from argument %d", i));
                return false;
            }
            // pSubOut is either pSub itself or subSwap. The result is copied below in both cases,
            // because subSwap ends with this case and pSub has to stay unchanged for the next run.
            if (!ExecuteList(pSub, &subSwap, &pSubOut, pBlock))
                return ReportFailure("COrvelEngine::ExecuteList", "list execution failed");
            void* pData = nullptr;
            if (!pSwap->CreateData(VarID_varlist, itemName, &pData) || !pData)
                return ReportFailure("COrvelEngine::ExecuteList", "list execution failed (can't create return data)");
            if (!static_cast<CVarList*>(pData)->CopyList(pSubOut))
                return ReportFailure("COrvelEngine::ExecuteList", "list execution failed (can't copy return data)");
            break;
        }
        case VarID_variant:
        {
            // A variant holding a call is replaced by the call's result, so the swap item has the
            // function's declared type. A variant holding anything else is copied as a variant and
            // may be unwrapped later by CallFunc.
            CVar* pHeld = orvel::HeldVar(pItem);
            if (!pHeld)
                return ReportFailure("COrvelEngine::ExecuteList", "error retrieving var data var");
            if (pHeld->IsType(VarID_OrvelFunc))
            {
                void* pData = nullptr;
                if (!pHeld->GetData(&pData) || !pData)
                {
                    ReportError(FormatStr(
                        "COrvelEngine::ExecuteList error:\r\n - cannot retrieve data from argument %d (var case)", i));
                    return false;
                }
                if (!runFunc(static_cast<COrvelFunc*>(pData), " (var case)"))
                    return false;
            }
            else if (!pSwap->AddCopy(pItem))
            {
                ReportError(FormatStr(
                    "COrvelEngine::ExecuteList error:\r\n - no copy operator exists for argument %d (var case)", i));
                return false;
            }
            break;
        }
        default:
            if (!pSwap->AddCopy(pItem))
            {
                ReportError(FormatStr("COrvelEngine::ExecuteList error:\r\n - no copy operator exists for argument %d", i));
                return false;
            }
            break;
        }
    }
    return true;
}

// The function first writes to its own return variable, whose actual type then decides what
// happens. A void result needs no destination, so pDst may be null for it.
bool COrvelEngine::ExecuteFunc(COrvelFunc* pFunc, CVar* pDst, COrvelBlock* pBlock)
{
    if (!CallFunc(pFunc, pBlock))
        return false;
    const CVar& retVal = pFunc->RetVal();
    const VarID returned = retVal.GetTypeID();
    if (returned == VarID_none)
        return ReportFailure("COrvelEngine::ExecuteFunc", "invalid function return value");
    if (returned == VarID_void)
        return true;
    if (!pDst)
        return false;
    if (pDst->GetTypeID() != returned)
    {
        // A function declared to return a variant may leave, say, a string in its return variable.
        // The destination then turns from a variant into a string before the value is set. A
        // destination of another type is never converted.
        if (pDst->IsType(VarID_variant))
        {
            if (!Recreate(pDst, returned))
                return ReportFailure("COrvelEngine::ExecuteFunc", "could not re-init return type");
        }
        else
        {
            ReportError(FormatStr("COrvelEngine::ExecuteFunc error:\r\n - var return type mismatch (was '%s', should be '%s')",
                                 VARFAC_TypeName(pDst->GetTypeID()).c_str(), VARFAC_TypeName(returned).c_str()));
            return false;
        }
    }
    void* pData = nullptr;
    if (!retVal.GetData(&pData) || !pData)
        return ReportFailure("COrvelEngine::ExecuteFunc", "could not get rval data data");
    if (!pDst->SetValue(pData))
        return ReportFailure("COrvelEngine::ExecuteFunc", "could not set rval data");
    return true;
}

// On success the result is left in pFunc's return variable, where ExecuteFunc picks it up.
bool COrvelEngine::CallFunc(COrvelFunc* pFunc, COrvelBlock* pBlock)
{
    if (!pFunc)
        return ReportFailure("COrvelEngine::CallFunc", "NULL handle to function");
    // pArgs may point to this list, so it has to live until the function has returned.
    CVarList swap;
    CVarList* pArgs = nullptr;
    if (!ExecuteList(&pFunc->Args(), &swap, &pArgs, pBlock) || !pArgs)
        return ReportFailure("COrvelEngine::CallFunc", "ExecuteList failed");

    const COrvelFunc* pDef = pFunc->GetDefinition();
    // The given arguments are counted, not the prototype's. Three arguments against a prototype of
    // two fail at i = 2, while a call without arguments passes even with no definition linked.
    for (int i = 0; i < pArgs->nItems(); ++i)
    {
        CVar* pProto = nullptr;
        if (!pDef || !pDef->Args().GetItemI(i, &pProto) || !pProto)
            return ReportFailure("COrvelEngine::CallFunc", "Cannot retrieve arg from prototype");
        CVar* pArg = nullptr;
        if (!pArgs->GetItemI(i, &pArg) || !pArg)
            return ReportFailure("COrvelEngine::CallFunc", "Cannot retrieve arg from function list");
        const VarID protoID = pProto->GetTypeID();
        if (pArg->GetTypeID() == protoID)
            continue;

        if (pArg->IsType(VarID_variant))
        {
            CVar* pHeld = orvel::HeldVar(pArg);
            if (!pHeld)
                return ReportFailure("COrvelEngine::CallFunc", "Cannot retrieve arg data");
            // The held type has to match exactly, as no value is converted.
            if (!pHeld->IsType(protoID))
                return ReportFailure("COrvelEngine::CallFunc", "Argument is incorrect type (via variant)");
            // The argument becomes an item of the prototype's type and name
            // that takes over the held value (moved, not copied).
            void* pHeldData = nullptr;
            if (protoID != VarID_void && (!pHeld->GetData(&pHeldData) || !pHeldData))
                return ReportFailure("COrvelEngine::CallFunc", "Cannot retrieve arg sub-data");
            // Ownership is noted before DetachData. The detaching keeps the value alive when Clear
            // empties the variant, and pHeld must not be used after that.
            const bool heldOwns = pHeld->OwnsData();
            if (protoID != VarID_void)
                pHeld->DetachData();
            CVar* pParent = pArg->GetParentPtr();
            pArg->Clear();
            if (!pArg->Create(protoID, pProto->GetName().c_str(), pHeldData))
            {
                // At this point no variable holds the detached value, so an owned one has to be
                // deleted here. A borrowed one is left to its owner.
                if (pHeldData && heldOwns)
                    VARFAC_DeleteData(protoID, pHeldData);
                ReportError("COrvelEngine::CallFunc error:\r\n - Call to CopyTo failed");
                return false;
            }
            if (pHeldData)
                pArg->AttachData(pHeldData, false, heldOwns);
            pArg->SetParent(pParent);
            continue;
        }

        // When the list needed no evaluation, pArgs is the call's own argument list and the
        // wrapping stays in it. On the next run the item is already a variant, so ExecuteList
        // copies it to the swap list and the type check passes at once.
        if (protoID == VarID_variant)
        {
            // The argument moves into a new variant named like the prototype.
            if (!pArgs->DetachItemI(i))
                return ReportFailure("COrvelEngine::CallFunc", "Call to release failed (to var case)");
            std::unique_ptr<CVar> pOwned(pArg);
            auto pVariant = std::make_unique<CVar>();
            if (!pVariant->Create(VarID_variant, pProto->GetName().c_str()))
                return ReportFailure("COrvelEngine::CallFunc", "Call to create failed (to var case)");
            pVariant->AttachData(pOwned.release(), true, true);
            if (!pArgs->AddAt(i, pVariant.get()))
                return ReportFailure("COrvelEngine::CallFunc", "Call to AddAt failed (to var case)");
            // The list has taken the variant over, so the local pointer gives it up. Releasing
            // before AddAt succeeds would leak it.
            pVariant.release();
            continue;
        }

        // Reached when the types differ and neither side is a variant, for example a string given
        // where the prototype has a list.
        ReportError(FormatStr("COrvelEngine::CallFunc error:\r\n - Argument is incorrect type (was '%s', should be '%s')",
                             VARFAC_TypeName(pArg->GetTypeID()).c_str(), VARFAC_TypeName(protoID).c_str()));
        return false;
    }

    if (!pFunc->Call(pArgs, pBlock))
        return ReportFailure("COrvelEngine::CallFunc", "function returned an error");
    return true;
}
