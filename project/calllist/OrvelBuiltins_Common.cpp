/*
 * Wraps the engine's variables and lists so that a built-in can read typed arguments, find the
 * project objects it needs and store its result in a few short calls. A typical built-in checks
 * the argument count, reads into locals, does its work and ends in SetResult or SetBoolResult. A
 * failed read, lookup or store is reported here and handed back as false or null, so callers can
 * chain the helpers with || and return at once. HeldVar reports nothing, so a null from it stays
 * silent unless the caller words an error.
 */
#include "base/Log.h"
#include "base/TextUtils.h"
#include "project/calllist/OrvelBuiltins.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectShell.h"

namespace orvel
{
bool Register(COrvelEngine& engine, const char* name, OrvelFuncPtr pFunc, VarID retType,
              std::initializer_list<BuiltinArgument> args)
{
    CVarList prototype;
    for (const BuiltinArgument& arg : args)
    {
        if (!prototype.Create(arg.id, arg.name))
            return false;
    }
    return engine.CreateFunc(name, pFunc, retType, &prototype);
}

namespace
{
// pOut carries no type, so the id asked for must match the C++ type behind it, such as VarID_int
// with an int32_t. The tests run left to right, so a null pVar from a failed lookup is reported
// and not dereferenced.
bool ReadVar(const CVar* pVar, VarID id, void* pOut, const char* fn, const std::string& which)
{
    if (!pVar || !pVar->IsType(id) || !pOut || !pVar->GetValue(pOut))
        return ReportFailure(fn, FormatStr("cannot get argument %s", which.c_str()));
    return true;
}
} // namespace

bool ArgAt(const CVarList* pArgs, int index, VarID id, void* pOut, const char* fn)
{
    CVar* pVar = nullptr;
    if (pArgs)
        (void)pArgs->GetItemI(index, &pVar); // a missing argument is reported by ReadVar
    return ReadVar(pVar, id, pOut, fn, std::to_string(index));
}

bool ArgNamed(const CVarList* pArgs, const char* name, VarID id, void* pOut, const char* fn)
{
    CVar* pVar = nullptr;
    if (pArgs)
        (void)pArgs->GetItemA(name, &pVar); // a missing argument is reported by ReadVar
    return ReadVar(pVar, id, pOut, fn, std::string("'") + name + "'");
}

CVar* ArgVarAt(const CVarList* pArgs, int index, VarID id, const char* fn)
{
    CVar* pVar = nullptr;
    if (!pArgs || !pArgs->GetItemI(index, &pVar) || !pVar || !pVar->IsType(id))
    {
        ReportFailure(fn, FormatStr("cannot get argument %d", index));
        return nullptr;
    }
    return pVar;
}

CVar* ArgVarNamed(const CVarList* pArgs, const char* name, VarID id, const char* fn)
{
    CVar* pVar = nullptr;
    if (!pArgs || !pArgs->GetItemA(name, &pVar) || !pVar || !pVar->IsType(id))
    {
        ReportFailure(fn, FormatStr("cannot get argument '%s'", name));
        return nullptr;
    }
    return pVar;
}

CVar* HeldVar(const CVar* pVariant)
{
    void* pData = nullptr;
    if (!pVariant || !pVariant->GetData2(VarID_variant, &pData))
        return nullptr;
    return static_cast<CVar*>(pData);
}

bool SetResult(CVar* pRetVal, VarID id, const void* pValue, const char* fn)
{
    if (!pRetVal || !pRetVal->IsType(id) || !pRetVal->SetValue(pValue))
        return ReportFailure(fn, "cannot set return value");
    return true;
}

bool SetBoolResult(CVar* pRetVal, bool value, const char* fn)
{
    return SetResult(pRetVal, VarID_bool, &value, fn);
}

CMapGroup* Group(const char* fn)
{
    CMapGroup* pGroup = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup)
    {
        ReportFailure(fn, "cannot get group");
        return nullptr;
    }
    return pGroup;
}

IProjectView* View(const char* fn)
{
    IProjectView* pView = GetProjectView();
    if (!pView)
        ReportFailure(fn, "cannot get view");
    return pView;
}

CMapWrap* MapFromTypePtr(const CVar* pPtr, const char* wrongTypeText, const char* nullText)
{
    // A null pPtr fails the same test as a wrong type, so an argument already reported by ArgVarAt
    // gets wrongTypeText as well. The type id is compared before the pointer is looked at, because
    // the cast below relies on it.
    TypePtr target{};
    if (!pPtr || !pPtr->IsType(VarID_typeptr) || !pPtr->GetValue(&target) || target.varID != VarID_map)
    {
        ReportError(wrongTypeText);
        return nullptr;
    }
    if (!target.pData)
    {
        ReportError(nullText);
        return nullptr;
    }
    return static_cast<CMapWrap*>(target.pData);
}

bool CheckArgCount(const CVarList* pArgs, int count, const char* fn, const char* what)
{
    // A null list counts as zero arguments. The message quotes the number given, so two arguments
    // to a three-argument function read "does not take 2 arguments".
    const int given = pArgs ? pArgs->nItems() : 0;
    if (given != count)
    {
        ReportError(FormatStr("%s error: %s does not take %d arguments", fn, what, given));
        return false;
    }
    return true;
}
} // namespace orvel
