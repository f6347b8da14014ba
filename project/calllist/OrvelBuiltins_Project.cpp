// Unit Project: the open project's lifecycle, settings, climates, threaded
// calculations and finalisation list.
#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/OrvelBuiltins.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"

using namespace orvel;

namespace
{
// A project call on the text of the first argument, its answer the result.
template <typename Op> bool TextArgCall(CVar* pRetVal, CVarList* pArgs, const char* fn, Op&& op)
{
    // A missing group or an unreadable argument ends the call before op runs and leaves pRetVal as
    // it was. Once op has run, its answer goes into the result: an op that returns false gives a
    // result of false, while the call's own return value comes from SetBoolResult.
    CMapGroup* pGroup = Group(fn);
    std::string text;
    if (!pGroup || !ArgAt(pArgs, 0, VarID_string, &text, fn))
        return false;
    return SetBoolResult(pRetVal, op(*pGroup, text.c_str()), fn);
}

bool bfunc_proj_Open(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    return TextArgCall(pRetVal, pArgs, "bfunc_proj_Open",
                       [](CMapGroup& g, const char* text) { return g.OpenGroup(text); });
}

// Declared void, so InitGroup's answer is not written to a result; it becomes the handler's own
// return value, and a false answer fails the call. proj_Free works the same way.
bool bfunc_proj_Init(CVar*, CVarList*, COrvelBlock*)
{
    CMapGroup* pGroup = Group("bfunc_proj_Init");
    return pGroup && pGroup->InitGroup();
}

bool bfunc_proj_Free(CVar*, CVarList*, COrvelBlock*)
{
    CMapGroup* pGroup = Group("bfunc_proj_Free");
    return pGroup && pGroup->FreeGroup(true);
}

bool bfunc_proj_GetMap_TP(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_proj_GetMap_TP";
    CMapGroup* pGroup = Group(fn);
    std::string name;
    if (!pGroup || !ArgAt(pArgs, 0, VarID_string, &name, fn))
        return false;
    CMapWrap* pMap = nullptr;
    // Found needs both a true answer and a pointer that is not null, so the result below cannot
    // pair VarID_map with a null address.
    const bool found = GetMap(name.c_str(), &pMap) && pMap;
    const TypePtr result{found ? pMap : nullptr, found ? VarID_map : VarID_none};
    // The result is written before the failure is reported, so that even a failed lookup leaves a
    // defined value: a null pointer typed VarID_none.
    if (!SetResult(pRetVal, VarID_typeptr, &result, fn))
        return false;
    if (!found)
    {
        ReportError("bfunc_proj_GetMap_TP error: error retrieving map");
        return false;
    }
    return true;
}

bool bfunc_proj_ImportHF(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    return TextArgCall(pRetVal, pArgs, "bfunc_proj_ImportHF",
                       [](CMapGroup& g, const char* text) { return g.HF_ImportFromFile(text); });
}

// The whole argument list goes to the group, so no single argument is read or checked here; only a
// null list is turned away.
bool bfunc_proj_ImportHF_Image(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_proj_ImportHF_Image";
    CMapGroup* pGroup = Group(fn);
    if (!pGroup || !pArgs)
        return false;
    return SetBoolResult(pRetVal, pGroup->HF_ImportFromImage(pArgs), fn);
}

bool bfunc_proj_LoadMap(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_proj_LoadMap";
    CMapGroup* pGroup = Group(fn);
    std::string file, mapName;
    // Arguments are fetched by name, not by place, so these strings must stay the same as the
    // parameter names given at registration. Both are read before anything is loaded.
    if (!pGroup || !ArgNamed(pArgs, "FileName", VarID_string, &file, fn) ||
        !ArgNamed(pArgs, "MapName", VarID_string, &mapName, fn))
        return false;
    return SetBoolResult(pRetVal, pGroup->LoadMapFile(file.c_str(), mapName.c_str()), fn);
}

bool bfunc_proj_LoadMosaic(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    return TextArgCall(pRetVal, pArgs, "bfunc_proj_LoadMosaic",
                       [](CMapGroup& g, const char* text) { return g.LoadMosaic(text); });
}

bool bfunc_proj_LoadQMAP(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_proj_LoadQMAP";
    CMapGroup* pGroup = Group(fn);
    std::string file, loadedName;
    if (!pGroup || !ArgNamed(pArgs, "FileName", VarID_string, &file, fn))
        return false;
    return SetBoolResult(pRetVal, pGroup->LoadQMAP(file.c_str(), loadedName), fn);
}

// Takes one list that alternates names and values and hands each pair to Settings().Set. Pairs are
// handed over as they are read, so an error in a later pair ends the call with the earlier ones
// already set and no result written. An empty list sets nothing and gives true.
bool bfunc_proj_RegSettings(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_proj_RegSettings";
    CMapGroup* pGroup = Group(fn);
    CVar* pListVar = ArgVarAt(pArgs, 0, VarID_varlist, fn);
    if (!pGroup || !pListVar || !pListVar->GetList())
        return false;
    const CVarList& list = *pListVar->GetList();
    // Steps by two: in a list of four items the first pass reads 0 as name and 1 as value, the
    // second reads 2 and 3. With three items the second pass asks for item 3, one past the last,
    // and a failed lookup there ends the call.
    for (int i = 0; i < list.nItems(); i += 2)
    {
        CVar* pName = nullptr;
        CVar* pValue = nullptr;
        if (!list.GetItemI(i, &pName) || !pName)
        {
            ReportError("bfunc_proj_RegSettings error: GetVar returned false (name case)");
            return false;
        }
        if (!list.GetItemI(i + 1, &pValue) || !pValue)
        {
            ReportError("bfunc_proj_RegSettings error: GetVar returned false (data case)");
            return false;
        }
        // The type is checked before the value is read into a std::string, so a list that has
        // slipped by one place, with a number where a name belongs, stops here.
        if (!pName->IsType(VarID_string))
        {
            ReportError("bfunc_proj_RegSettings error: Name argument is not type VTID_string");
            return false;
        }
        std::string name;
        if (!pName->GetValue(&name))
        {
            ReportError("bfunc_proj_RegSettings error: GetData returned false (name case)");
            return false;
        }
        // The value may be of a type this loop does not know, so it is fetched as an untyped
        // address and passed to Set with its type id, which tells what the address points at.
        void* pData = nullptr;
        if (!pValue->GetData(&pData) || !pData)
        {
            ReportError("bfunc_proj_Regettings error: GetData returned false (data case)");
            return false;
        }
        if (!pGroup->Settings().Set(name.c_str(), pValue->GetTypeID(), pData))
        {
            ReportError("bfunc_proj_RegSettings error: pGroup->SetGroupSetting returned false");
            return false;
        }
    }
    return SetBoolResult(pRetVal, true, fn);
}

bool bfunc_proj_RegSettingsEx(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_proj_RegSettingsEx";
    CMapGroup* pGroup = Group(fn);
    CVar* pListVar = ArgVarAt(pArgs, 0, VarID_varlist, fn);
    if (!pGroup || !pListVar || !pListVar->GetList())
        return false;
    // The whole list goes over in one call, without the pair by pair checks of proj_RegSettings. A
    // failed copy is reported and also written as a false result, where proj_RegSettings returns
    // without writing one.
    const bool ok = pGroup->Settings().List().CopyListEx(pListVar->GetList());
    if (!ok)
        ReportError("bfunc_proj_RegSettingsEx error: Call to CopylistEx failed");
    return SetBoolResult(pRetVal, ok, fn);
}

bool bfunc_proj_RegClimate(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    return TextArgCall(pRetVal, pArgs, "bfunc_proj_RegClimate",
                       [](CMapGroup& g, const char* text) { return g.AddClimateByName(text); });
}

bool bfunc_proj_RegClimateByID(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_proj_RegClimateByID";
    CMapGroup* pGroup = Group(fn);
    // A uint8_t because ArgAt writes a VarID_byte into it; this type, that id and the VarID_byte
    // at registration belong together.
    uint8_t id = 0;
    if (!pGroup || !ArgAt(pArgs, 0, VarID_byte, &id, fn))
        return false;
    return SetBoolResult(pRetVal, pGroup->AddClimate(id), fn);
}

bool bfunc_proj_ClearClimates(CVar*, CVarList*, COrvelBlock*)
{
    CMapGroup* pGroup = Group("bfunc_proj_ClearClimates");
    if (!pGroup)
        return false;
    pGroup->ClearClimates();
    return true;
}

bool bfunc_proj_RunThreadCalc(CVar*, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_proj_RunThreadCalc";
    CMapGroup* pGroup = Group(fn);
    int32_t code = 0;
    if (!pGroup || !ArgAt(pArgs, 0, VarID_int, &code, fn))
        return false;
    // A refused start fails the call, so the program does not go on as if
    // the calculation ran.
    if (!pGroup->Calc().Begin(code))
    {
        ReportError(FormatStr("bfunc_proj_RunThreadCalc error:\r\n - calculation %d was not started", code));
        return false;
    }
    return true;
}

bool bfunc_proj_RunThreadOp(CVar*, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_proj_RunThreadOp";
    CMapGroup* pGroup = Group(fn);
    if (!pGroup || !CheckArgCount(pArgs, 1, fn))
        return false;
    CVar* pPtr = nullptr;
    TypePtr target{};
    // The tests run left to right and each needs the ones before it: the lookup, the variable, its
    // type, its value, and last the kind of thing the value points to. A typed pointer to a map,
    // with VarID_map, passes the first tests and is refused by the last.
    if (!pArgs->GetItemI(0, &pPtr) || !pPtr || !pPtr->IsType(VarID_typeptr) || !pPtr->GetValue(&target) ||
        target.varID != VarID_OrvelBlock)
    {
        ReportError("bfunc_proj_RunThreadOp error: invalid handle to pThreadBlock var argument (incorrect TypePtr)");
        return false;
    }
    // The TypePtr read above served only for the check: BeginThreadOp is given the argument
    // variable itself.
    if (!pGroup->Calc().BeginThreadOp(pPtr))
        return ReportFailure("bfunc_proj_RunThreadOp", "the block was not started");
    return true;
}

// Fails without a message of its own when the group, the argument or its list is missing.
// Otherwise the answer of Add is the success of the call.
bool bfunc_proj_AddFinalisationList(CVar*, CVarList* pArgs, COrvelBlock*)
{
    CMapGroup* pGroup = nullptr;
    CVar* pList = nullptr;
    if (!GetMapGroup(&pGroup) || !pGroup || !pArgs || !pArgs->GetItemI(0, &pList) || !pList || !pList->GetList())
        return false;
    return pGroup->Finalisation().Add(pList->GetList());
}

bool bfunc_proj_RunFinalisationList(CVar*, CVarList*, COrvelBlock*)
{
    CMapGroup* pGroup = nullptr;
    return GetMapGroup(&pGroup) && pGroup && pGroup->Finalisation().Run();
}
} // namespace

bool OrvelBuiltins_RegisterProject(COrvelEngine& e)
{
    // Each Register call stands on the right of &=, which does not short-circuit, so one that
    // fails does not keep the later ones from running. One false is enough to make the final
    // answer false.
    bool ok = true;
    // The declared result type has to fit the handler: VarID_bool goes with handlers that call
    // SetBoolResult, VarID_void with those that leave pRetVal alone.
    ok &= Register(e, "Project.proj_Open", bfunc_proj_Open, VarID_bool, {{VarID_string, "FileName"}});
    ok &= Register(e, "Project.proj_Init", bfunc_proj_Init, VarID_void, {});
    ok &= Register(e, "Project.proj_Free", bfunc_proj_Free, VarID_void, {});
    ok &= Register(e, "Project.proj_GetMap_TP", bfunc_proj_GetMap_TP, VarID_typeptr,
                   {{VarID_string, "MapName"}});
    ok &= Register(e, "Project.proj_ImportHF", bfunc_proj_ImportHF, VarID_bool, {{VarID_string, "FileName"}});
    ok &= Register(e, "Project.proj_ImportHF_Image", bfunc_proj_ImportHF_Image, VarID_bool,
                   {{VarID_string, "FileName"},
                    {VarID_float, "HorizScale"},
                    {VarID_bool, "WrapFlag"},
                    {VarID_bool, "DoVscale"},
                    {VarID_float, "MinAlt"},
                    {VarID_float, "MaxAlt"}});
    ok &= Register(e, "Project.proj_LoadMap", bfunc_proj_LoadMap, VarID_bool,
                   {{VarID_string, "FileName"}, {VarID_string, "MapName"}});
    ok &= Register(e, "Project.proj_LoadMosaic", bfunc_proj_LoadMosaic, VarID_bool,
                   {{VarID_string, "FileName"}});
    ok &= Register(e, "Project.proj_LoadQMAP", bfunc_proj_LoadQMAP, VarID_bool, {{VarID_string, "FileName"}});
    ok &= Register(e, "Project.proj_RegSettings", bfunc_proj_RegSettings, VarID_bool,
                   {{VarID_varlist, "ArgList"}});
    ok &= Register(e, "Project.proj_RegSettingsEx", bfunc_proj_RegSettingsEx, VarID_bool,
                   {{VarID_varlist, "ArgList"}});
    ok &= Register(e, "Project.proj_RegClimate", bfunc_proj_RegClimate, VarID_bool,
                   {{VarID_string, "CliName"}});
    ok &= Register(e, "Project.proj_RegClimateByID", bfunc_proj_RegClimateByID, VarID_bool,
                   {{VarID_byte, "CliID"}});
    ok &= Register(e, "Project.proj_ClearClimates", bfunc_proj_ClearClimates, VarID_void, {});
    ok &= Register(e, "Project.proj_RunThreadCalc", bfunc_proj_RunThreadCalc, VarID_void,
                   {{VarID_int, "CalcID"}});
    ok &= Register(e, "Project.proj_RunThreadOp", bfunc_proj_RunThreadOp, VarID_void,
                   {{VarID_typeptr, "pThreadBlock"}});
    ok &= Register(e, "Project.proj_AddFinalisationList", bfunc_proj_AddFinalisationList, VarID_void,
                   {{VarID_varlist, "OpList"}});
    ok &= Register(e, "Project.proj_RunFinalisationList", bfunc_proj_RunFinalisationList, VarID_void, {});
    return ok;
}
