// The named host functions of the family "calcman": scripts on the
// calculation thread, busy and abort, the progress window and its stages,
// the progress-grid map and the completion and abort callbacks.
#include <memory>

#include "app/CM4TRApp.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/CMapGroup.h"
#include "vars/SettingsTree.h"

namespace
{
// A function without a result on the project's calculation thread: true
// once op has run.
template <typename Op> bool CalcCommand(const char* name, CVar* pRval, CVar* pArgs, Op&& op)
{
    CHostFnFrame f(name, pRval, pArgs);
    CMapGroup* pGroup = f.Project();
    if (!pGroup)
        return false;
    op(pGroup->Calc());
    return true;
}

bool qelfunc_calcman_RunCalcScript(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("calcman.RunCalcScript", pRval, pArgs);
    std::string script;
    CMapGroup* pGroup = f.ProjectIf(f.Enter(false) && f.Arg(0, script));
    if (!pGroup)
        return false;
    if (!pGroup->Calc().RunScript(script.c_str()))
        return f.Fail("CMapGroup::RunCalcScript failed");
    return f.Set(true);
}

constexpr HostFuncProc qelfunc_calcman_IsBusy =
    HostFn_ProjectOp<"calcman.IsBusy", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group) { return group.Calc().IsBusy(); }>;

// Whether the running calculation has been aborted: how a plug-in's long
// loop learns that it must stop. Nothing is aborted while the project is idle.
constexpr HostFuncProc qelfunc_calcman_IsAborted =
    HostFn_ProjectOp<"calcman.IsAborted", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group) { return group.Calc().IsBusy() && group.Calc().IsAborted(); }>;

bool qelfunc_calcman_Abort(CVar* pRval, CVar* pArgs)
{
    // Only sets the abort state; the calculation ends at its next progress call.
    return CalcCommand("calcman.Abort", pRval, pArgs,
                       [](CCalcThread& calc)
                       {
                           if (calc.IsBusy())
                               calc.Abort();
                       });
}

constexpr HostFuncProc qelfunc_calcman_StartCalcProgress =
    HostFn_ProjectOp<"calcman.StartCalcProgress", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group, const std::string& title, bool showBar, bool estimate)
                     { group.Calc().StartProgress(title.c_str(), showBar, estimate); }>;

constexpr HostFuncProc qelfunc_calcman_StartCalcProgressGrid =
    HostFn_ProjectOp<"calcman.StartCalcProgressGrid", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group, const std::string& title, int32_t palette, bool showBar,
                        bool estimate)
                     { group.Calc().StartProgressGrid(title.c_str(), palette, showBar, estimate); }>;

constexpr HostFuncProc qelfunc_calcman_SetCalcTitle =
    HostFn_ProjectOp<"calcman.SetCalcTitle", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group, const std::string& title)
                     { group.Calc().SetTitle(title.c_str()); }>;

constexpr HostFuncProc qelfunc_calcman_AddCalcStage =
    HostFn_ProjectOp<"calcman.AddCalcStage", HostFnEntry::DefaultFalse,
                     [](CMapGroup& group, const std::string& stage)
                     { group.Calc().AddStage(stage.c_str()); }>;

bool qelfunc_calcman_AdvanceCalcStage(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("calcman.AdvanceCalcStage", pRval, pArgs);
    CMapGroup* pGroup = f.ProjectIf(f.Enter(false));
    if (!pGroup)
        return false;
    if (!pGroup->IsInit())
        return f.Fail("project is not initialised");
    pGroup->Calc().AdvanceStage();
    return f.Set(true);
}

bool qelfunc_calcman_SetCalcProgress(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("calcman.SetCalcProgress", pRval, pArgs);
    int64_t progress = 0;
    int64_t maximum = 0;
    CMapGroup* pGroup = f.ProjectIf(f.Enter(false) && f.Arg(0, progress) && f.Arg(1, maximum));
    if (!pGroup)
        return false;
    // False once the calculation has been aborted: the plug-in's abort test.
    const bool going = pGroup->Calc().SetProgress(static_cast<uint64_t>(progress < 0 ? 0 : progress),
                                               static_cast<uint64_t>(maximum < 0 ? 0 : maximum));
    return f.Set(going);
}

bool qelfunc_calcman_HideCalcProgress(CVar* pRval, CVar* pArgs)
{
    return CalcCommand("calcman.HideCalcProgress", pRval, pArgs,
                       [](CCalcThread& calc) { calc.HideProgress(); });
}

bool qelfunc_calcman_ProgMapInit(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("calcman.ProgMapInit", pRval, pArgs);
    int32_t nx = 0;
    int32_t ny = 0;
    int32_t type = 0;
    bool wrap = false;
    CMapGroup* pGroup = f.ProjectIf(f.Enter(static_cast<CVar*>(nullptr)) && f.Arg(0, nx) && f.Arg(1, ny) &&
                                    f.Arg(2, type) && f.Arg(3, wrap));
    if (!pGroup)
        return false;
    CVar* pMapVar = nullptr;
    if (!pGroup->Calc().ProgMapInitVar(nx, ny, type, wrap, &pMapVar) || !pMapVar)
        return true; // refused: the null handle stays
    return f.Set(pMapVar);
}

bool qelfunc_calcman_ProgMapFree(CVar* pRval, CVar* pArgs)
{
    return CalcCommand("calcman.ProgMapFree", pRval, pArgs, [](CCalcThread& calc) { calc.ProgMapFree(); });
}

bool qelfunc_calcman_AddCallback(CVar* pRval, CVar* pArgs)
{
    CHostFnFrame f("calcman.AddCallback", pRval, pArgs);
    std::string name;
    CVar* pFunc = nullptr;
    if (!f.Enter(false) || !f.Arg(0, name))
        return false;
    if (name.empty())
        return f.Fail("invalid callback name");
    if (!f.Arg(1, pFunc))
        return false;
    if (!pFunc)
        return f.Fail("invalid callback function handle");
    CVar* pListVar = nullptr;
    const std::string path = "Qelmite.mem.temp.calcman.callbacks." + name;
    if (!SettingsTree().GetOrCreateEx(VarID_varlist, path.c_str(), &pListVar) || !pListVar ||
        !pListVar->GetList())
        return f.Fail("can neither get nor create callback list");
    CVar* pItem = nullptr;
    if (!pListVar->GetList()->Create(VarID_hvar, nullptr, &pItem) || !pItem)
        return f.Fail("cannot create callback var handle");
    if (!pItem->SetValue(&pFunc))
        return f.Fail("cannot set callback var handle");
    return f.Set(true);
}

const HostFnRow kRows[] = {
    {.Name = "calcman.RunCalcScript", .Fn = qelfunc_calcman_RunCalcScript, .Impl = "qelfunc_calcman_RunCalcScript",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle,
     .Args = ArgReasons("cannot get Script arg")},
    {.Name = "calcman.StartCalcProgress", .Fn = qelfunc_calcman_StartCalcProgress,
     .Impl = "qelfunc_calcman_StartCalcProgress", .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data",
     .List = kArgHandle, .ArgsNullImpl = "qelfunc_calcman_StartCalcProgresse"},
    {.Name = "calcman.StartCalcProgressGrid", .Fn = qelfunc_calcman_StartCalcProgressGrid,
     .Impl = "qelfunc_calcman_StartCalcProgressGrid", .Style = RvalStyle::Data,
     .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "calcman.AddCalcStage", .Fn = qelfunc_calcman_AddCalcStage, .Impl = "qelfunc_calcman_AddCalcStage",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "calcman.AdvanceCalcStage", .Fn = qelfunc_calcman_AdvanceCalcStage,
     .Impl = "qelfunc_calcman_AdvanceCalcStage", .Style = RvalStyle::Early, .RvalText = "cannot retrieve rval data",
     .ServiceText = "cannot retrieve group handle", .SetText = "cannot retrieve rval data"},
    {.Name = "calcman.SetCalcProgress", .Fn = qelfunc_calcman_SetCalcProgress,
     .Impl = "qelfunc_calcman_SetCalcProgress", .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data",
     .List = kArgHandle, .Args = ArgReasons("cannot get Prog arg", "cannot get ProgMax arg")},
    {.Name = "calcman.SetCalcTitle", .Fn = qelfunc_calcman_SetCalcTitle, .Impl = "qelfunc_calcman_SetCalcTitle",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle},
    {.Name = "calcman.HideCalcProgress", .Fn = qelfunc_calcman_HideCalcProgress,
     .Impl = "qelfunc_calcman_HideCalcProgress", .Style = RvalStyle::NoRval},
    {.Name = "calcman.ProgMapInit", .Fn = qelfunc_calcman_ProgMapInit, .Impl = "qelfunc_calcman_ProgMapInit",
     .Style = RvalStyle::Early, .RvalText = "cannot set rval data", .List = kArgHandle, .SetText = "cannot set rval"},
    {.Name = "calcman.ProgMapFree", .Fn = qelfunc_calcman_ProgMapFree, .Impl = "qelfunc_calcman_ProgMapFree",
     .Style = RvalStyle::NoRval},
    {.Name = "calcman.IsBusy", .Fn = qelfunc_calcman_IsBusy, .Impl = "qelfunc_calcman_IsBusy",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data"},
    {.Name = "calcman.IsAborted", .Fn = qelfunc_calcman_IsAborted, .Impl = "qelfunc_calcman_IsAborted",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data"},
    {.Name = "calcman.Abort", .Fn = qelfunc_calcman_Abort, .Impl = "qelfunc_calcman_Abort",
     .Style = RvalStyle::NoRval},
    {.Name = "calcman.AddCallback", .Fn = qelfunc_calcman_AddCallback, .Impl = "qelfunc_calcman_AddCallback",
     .Style = RvalStyle::Data, .RvalText = "cannot retrieve rval data", .List = kArgHandle,
     .Args = ArgReasons("cannot get callback name", "cannot get callback function handle")},
};
} // namespace

std::span<const HostFnRow> HostFn_CalcManRows()
{
    return kRows;
}
