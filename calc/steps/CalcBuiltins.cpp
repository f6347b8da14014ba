// Unit Calc of the call-list engine: design-map and height-field operations
// of the open project.
#include "calc/steps/CalcBuiltins.h"

#include "base/Log.h"
#include "calc/CalcCallProject.h"
#include "calc/heightfield/MapAreas.h"
#include "calc/heightfield/RangeOps.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "project/calllist/OrvelBuiltins.h"
#include "project/model/CMapGroup.h"

using orvel::ArgAt;
using orvel::ArgNamed;
using orvel::ArgVarNamed;
using orvel::MapFromTypePtr;
using orvel::Register;
using orvel::SetBoolResult;

namespace
{
// The built-ins that run one of the project's operations without arguments.
bool RunGroupOp(CVar* pRetVal, const char* fn, bool (CMapGroup::*op)())
{
    // Without a project the call itself fails and no result is set. Once the operation has run,
    // its success or failure goes into the script's return value, and the call fails only if that
    // value cannot be set.
    CMapGroup* pGroup = CalcBuiltinProject(fn);
    if (!pGroup)
        return false;
    const bool ok = (pGroup->*op)();
    return SetBoolResult(pRetVal, ok, fn);
}

bool bfunc_calc_DM_CreateFromHF(CVar* pRetVal, CVarList*, COrvelBlock*)
{
    return RunGroupOp(pRetVal, "bfunc_calc_DM_CreateFromHF", &CMapGroup::DM_CreateFromHF);
}

bool bfunc_calc_DM_CreateFromHF_SubSample(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_calc_DM_CreateFromHF_SubSample";
    CMapGroup* pGroup = CalcBuiltinProject(fn);
    if (!pGroup)
        return false;
    // A call without the argument takes the usual 64 height-field pixels.
    int32_t hfInDm = 64;
    // The count is tested first so that an absent argument keeps the default, while one that is
    // present but cannot be read as an int fails the call.
    if (pArgs && pArgs->nItems() > 0 && !ArgAt(pArgs, 0, VarID_int, &hfInDm, fn))
        return false;
    const bool ok = pGroup->DM_CreateFromHF_SubSample(hfInDm);
    return SetBoolResult(pRetVal, ok, fn);
}

bool bfunc_calc_DM_GenAuxLayers(CVar* pRetVal, CVarList*, COrvelBlock*)
{
    return RunGroupOp(pRetVal, "bfunc_calc_DM_GenAuxLayers", &CMapGroup::DM_GenAuxLayers);
}

bool bfunc_calc_HF_Resample(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_calc_HF_Resample";
    CMapGroup* pGroup = CalcBuiltinProject(fn);
    int32_t nx = 0, ny = 0;
    // The project serves only as a condition here; the map itself is looked up by name below. The
    // checks stop at the first failure, so ny is not read when nx could not be.
    if (!pGroup || !ArgNamed(pArgs, "nx", VarID_int, &nx, fn) || !ArgNamed(pArgs, "ny", VarID_int, &ny, fn))
        return false;
    CMapWrap* pHF = nullptr;
    // A missing height field does not fail the call: it skips the resize and returns false as the
    // result. The sizes are passed on as given, with no range check at this level.
    const bool ok = GetMap("HF", &pHF) && pHF &&
                    calc_map_Resize(pHF, nullptr, nx, ny, 0);
    return SetBoolResult(pRetVal, ok, fn);
}

bool bfunc_calc_HF_ClipRange(CVar* pRetVal, CVarList* pArgs, COrvelBlock*)
{
    const char* fn = "bfunc_calc_HF_ClipRange";
    CMapGroup* pGroup = CalcBuiltinProject(fn);
    // The map is resolved before the project is tested, so its argument is examined even when no
    // project is open. The clip then works on the map passed in, which need not be the project's
    // height field.
    CMapWrap* pMap = MapFromTypePtr(ArgVarNamed(pArgs, "pMap", VarID_typeptr, fn),
                                    "bfunc_calc_HF_ClipRange error: invalid pMap type",
                                    "bfunc_calc_HF_ClipRange error: NULL pMap");
    float clipAlt = 0, setAlt = 0;
    int32_t mode = 0;
    bool showProgress = false;
    if (!pGroup || !pMap || !ArgNamed(pArgs, "ClipAlt", VarID_float, &clipAlt, fn) ||
        !ArgNamed(pArgs, "SetAlt", VarID_float, &setAlt, fn) || !ArgNamed(pArgs, "ClipMode", VarID_int, &mode, fn) ||
        !ArgNamed(pArgs, "ShowProgress", VarID_bool, &showProgress, fn))
        return false;
    const bool ok = calc_HF_ClipMap(*pGroup, pMap, clipAlt, setAlt, mode, showProgress);
    return SetBoolResult(pRetVal, ok, fn);
}
bool RegisterCalcUnit(COrvelEngine& e)
{
    // Using &= rather than && means that each registration is attempted even after one has failed,
    // and ok still ends false.
    bool ok = true;
    ok &= Register(e, "Calc.calc_DM_CreateFromHF", bfunc_calc_DM_CreateFromHF, VarID_bool, {});
    ok &= Register(e, "Calc.calc_DM_CreateFromHF_SubSample", bfunc_calc_DM_CreateFromHF_SubSample, VarID_bool,
                   {{VarID_int, "HF_in_DM"}});
    ok &= Register(e, "Calc.calc_DM_GenAuxLayers", bfunc_calc_DM_GenAuxLayers, VarID_bool, {});
    // The names and types listed must agree with those the handler passes to ArgNamed, so a
    // renamed parameter has to change in both places. The subsample built-in above reads its
    // argument by position instead.
    ok &= Register(e, "Calc.calc_HF_Resample", bfunc_calc_HF_Resample, VarID_bool,
                   {{VarID_int, "nx"}, {VarID_int, "ny"}});
    ok &= Register(e, "Calc.calc_HF_ClipRange", bfunc_calc_HF_ClipRange, VarID_bool,
                   {{VarID_typeptr, "pMap"},
                    {VarID_float, "ClipAlt"},
                    {VarID_float, "SetAlt"},
                    {VarID_int, "ClipMode"},
                    {VarID_bool, "ShowProgress"}});
    return ok;
}
} // namespace

bool CALC_RegisterBuiltins()
{
    // Passes the function, not the entries, because registering them needs an engine object to
    // receive them.
    return COrvelEngine::AddBuiltinUnit(RegisterCalcUnit);
}
