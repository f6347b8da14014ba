/*
 * Turns the values of the wizard's panes into settings in block "main" and into the calls that act
 * on them. Put writes single settings and PutValues whole tables, while AppendCall, NestCall and
 * SetArg build the calls. A nested GetVar is evaluated when the program runs, so settings written
 * by later panes still count. The usual order is free, init, register settings, then start a
 * calculation; with a queue pane the start is left to QueueCommit. Nothing is rolled back: a
 * commit that returns false may already have written settings and appended calls.
 */
#include "ui/wizard/panes/PaneCommits.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "base/Log.h"
#include "maps/FormatLists.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace wizpanes
{
namespace
{
// A value that cannot be written is reported, but the caller is not told and goes on with the next
// one.
template <typename T> void Put(CVarList& list, const char* path, VarID id, const T& value)
{
    if (!list.SetItemValueA(path, id, &value))
        ReportError(std::string("wizard pane error:\r\n - cannot write '") + path + "'");
}

// Writes the rows' values under their setting keys, in the rows' order.
template <class Values, class Rows> void PutValues(CVarList& list, const Rows& rows, const Values& values)
{
    ForEachValue(rows, values,
                 [&list](const auto& row, VarID id, const auto& value)
                 { Put(list, row.setting, id, value); });
}

template <typename T> bool SetArg(COrvelFunc* pFunc, int index, VarID id, const T& value)
{
    return pFunc && pFunc->Args().SetItemValueI(index, id, &value);
}

// Writes the settings of one list in one go; false when the list cannot be had.
CVarList* Settings(COrvelBlock& main)
{
    return BlockList(main, "Settings");
}

// Appends "<name>" with one nested call proj_GetMap_TP(mapName) as its map.
COrvelFunc* AppendMapCall(COrvelBlock& main, const char* name, const char* mapName, const char* caller,
                          const char* reason)
{
    COrvelFunc* pCall = AppendCall(main, name, caller, reason);
    if (!pCall)
        return nullptr;
    // The map itself is argument 0, given as a call that fetches it by name when the program runs;
    // the caller fills the arguments from 1 on.
    COrvelFunc* pGet = NestCall(*pCall, 0, "proj_GetMap_TP", main.GetProgram(), false);
    const std::string map = mapName;
    if (!pGet || !SetArg(pGet, 0, VarID_string, map))
    {
        ReportFailure(caller, reason);
        return nullptr;
    }
    return pCall;
}

COrvelFunc* AppendWithString(COrvelBlock& main, const char* name, const std::string& arg, const char* caller,
                             const char* reason)
{
    COrvelFunc* pCall = AppendCall(main, name, caller, reason);
    // A null pCall was already reported by AppendCall, so it is passed on without a second
    // message.
    if (pCall && !SetArg(pCall, 0, VarID_string, arg))
    {
        ReportFailure(caller, "cannot get arg data");
        return nullptr;
    }
    return pCall;
}

bool AppendRunThreadCalc(COrvelBlock& main, int code, const char* caller, const char* reason,
                         const char* argReason)
{
    COrvelFunc* pCall = AppendCall(main, "Project.proj_RunThreadCalc", caller, reason);
    if (!pCall)
        return false;
    if (!SetArg(pCall, 0, VarID_int, code))
        return ReportFailure(caller, argReason);
    return true;
}

// The calls after a generated height field's settings: the project freed and
// made anew and, without a calculation queue to do it, the settings
// registered and calculation 2 started. The texts of the run's two failures.
struct RunTexts
{
    const char* Func;
    const char* Args;
};
bool AppendNewHeightfieldCalls(COrvelBlock& main, bool hasQueue, const char* caller, const char* funcText,
                               const RunTexts& run)
{
    if (!AppendCall(main, "Project.proj_Free", caller, funcText) ||
        !AppendCall(main, "Project.proj_Init", caller, funcText))
        return false;
    // With a queue pane the settings are not registered here, because QueueCommit appends that
    // call and starts its own calculation. Without one, registration comes before the start so
    // that the calculation finds the new settings.
    if (hasQueue)
        return true;
    return AppendRegSettingsEx(main, caller, "cannot create function") &&
           AppendRunThreadCalc(main, 2, caller, run.Func, run.Args);
}
} // namespace

COrvelBlock* MainBlock(COrvelProgram* pProgram)
{
    COrvelBlock* pMain = nullptr;
    return pProgram && pProgram->GetOrCreateBlock("main", &pMain) ? pMain : nullptr;
}

CVarList* BlockList(COrvelBlock& main, const char* path)
{
    CVar* pVar = nullptr;
    // An existing list is reused, so panes that share "Settings" or "AutoCalc" add to one
    // another's values instead of starting afresh.
    if (main.Locals().GetItemA(path, &pVar) && pVar)
        return pVar->GetList();
    if (!main.Locals().CreateEx(VarID_varlist, path, &pVar) || !pVar)
        return nullptr;
    return pVar->GetList();
}

COrvelFunc* AppendCall(COrvelBlock& main, const char* name, const char* caller, const char* reason)
{
    COrvelFunc* pFunc = nullptr;
    // The failure is reported here, so callers only pass the null or false on.
    if (!main.AddFuncCall(name, &pFunc) || !pFunc)
    {
        ReportFailure(caller, reason);
        return nullptr;
    }
    return pFunc;
}

// Puts a call to fn among outer's arguments, either as the sole one or in place of the argument at
// index. Gives the new call back so that the caller can set its arguments, or null without a
// report, unlike AppendCall.
COrvelFunc* NestCall(COrvelFunc& outer, int index, const char* fn, const COrvelProgram* pProgram, bool onlyArg)
{
    CVarList& args = outer.Args();
    std::string name;
    // The name is read before the old argument is removed, so that the nested call takes it over
    // and lookups by name still work. An index past the end leaves the new item unnamed.
    if (index < args.nItems())
        args.GetItemNameI(index, name);
    // With arguments a, b, c and index 1, b is removed and the call goes in at 1, so a and c keep
    // their places. Index 5 would be cut to 3, which appends. With onlyArg the list is emptied
    // first, so the index has to drop to 0.
    if (onlyArg)
    {
        args.DeleteAll();
        index = 0;
    }
    else if (index < args.nItems())
        args.DeleteItemI(index);
    else
        index = args.nItems();
    // pItem belongs to this function until AddAt succeeds, after which args holds it. AddAt is
    // therefore tested last: on an earlier failure the item is in no list and can be deleted.
    auto* pItem = new CVar();
    void* pData = nullptr;
    if (!pItem->CreateAndGetData(VarID_OrvelFunc, name.empty() ? nullptr : name.c_str(), &pData) || !pData ||
        !static_cast<COrvelFunc*>(pData)->InitByName(fn, pProgram) || !args.AddAt(index, pItem))
    {
        delete pItem;
        return nullptr;
    }
    return static_cast<COrvelFunc*>(pData);
}

CVarList* FirstArgList(COrvelFunc& func)
{
    CVar* pArg = nullptr;
    return func.Args().GetItemI(0, &pArg) && pArg ? pArg->GetList() : nullptr;
}

bool AddGetVarCall(CVarList& list, const char* name, const std::string& path, const COrvelProgram* pProgram)
{
    auto* pItem = new CVar();
    void* pData = nullptr;
    // Same ownership as in NestCall: the item joins the list only once its path is set, so the
    // list never holds a half-built call.
    if (!pItem->CreateAndGetData(VarID_OrvelFunc, name, &pData) || !pData ||
        !static_cast<COrvelFunc*>(pData)->InitByName("Core.GetVar", pProgram) ||
        !SetArg(static_cast<COrvelFunc*>(pData), 0, VarID_string, path) || !list.Add(pItem))
    {
        delete pItem;
        return false;
    }
    return true;
}

bool AppendRegSettingsEx(COrvelBlock& main, const char* caller, const char* reason)
{
    COrvelFunc* pCall = AppendCall(main, "Project.proj_RegSettingsEx", caller, reason);
    if (!pCall)
        return false;
    COrvelFunc* pGet = NestCall(*pCall, 0, "GetVar", main.GetProgram(), true);
    const std::string settings = "Settings";
    if (!pGet || !SetArg(pGet, 0, VarID_string, settings))
        return ReportFailure(caller, reason);
    return true;
}

// ---- Height-field size ----
void HFWriteAutoCalc(COrvelBlock& main, const HFValues& v)
{
    CVarList* pAuto = BlockList(main, "AutoCalc");
    if (!pAuto)
        return;
    Put(*pAuto, "ProjType", VarID_string, std::string("HF"));
    PutValues(*pAuto, kHFValues, v);
}

bool HFCommit(COrvelBlock& main, const HFValues& v, const HFCommitMode& mode)
{
    const char* caller = "CWizardPane_HF::Commit";
    CVarList* pSettings = Settings(main);
    if (!pSettings)
        return ReportFailure(caller, "cannot get or create AutoCalc settings");
    Put(*pSettings, "HF.nx", VarID_int, v.Nx);
    Put(*pSettings, "HF.ny", VarID_int, v.Ny);
    Put(*pSettings, "WrapFlag", VarID_bool, v.Wrap);
    Put(*pSettings, "HF.HorizScale", VarID_float, v.Scale);
    Put(*pSettings, "HF.MosaicFlag", VarID_bool, v.Mosaic);
    Put(*pSettings, "HF.MosaicSize", VarID_int, v.Tile);
    // The settings above are written in every mode, but only a blank height field outside design
    // mode gets calls; the other modes end here with nothing appended.
    if (!mode.BlankHF || mode.DesignMode)
        return true;
    if (!AppendCall(main, "proj_Free", caller, "cannot create func") ||
        !AppendCall(main, "proj_Init", caller, "cannot create func") ||
        !AppendRegSettingsEx(main, caller, "cannot create func"))
        return false;
    // A queue pane leaves out the calls that make and show the map, while the registration above
    // is kept.
    if (mode.HasQueue)
        return true;
    const char* dlgCaller = "CWizardPaneDlg_HF::Commit";
    const int32_t mapType = 20;
    if (v.Mosaic)
    {
        // A blank mosaic keeps its tiles in the session's folder; without one
        // the path would start at the file system's root.
        if (mode.SessionTempDir.empty())
        {
            ReportError(std::string(dlgCaller) + " error:\r\n - cannot get the session's temporary folder");
            return false;
        }
        // InitMosaic takes the arguments of Init plus four more: the mosaic file, tile size,
        // format and map name. Arguments 1 to 5 are the same in both branches, so a change to them
        // belongs in both.
        COrvelFunc* pInit = AppendMapCall(main, "MemberFunc.map.InitMosaic", "HF", dlgCaller, "cannot create func");
        if (!pInit)
            return false;
        CVar* pFormat = GetDefaultFormat("HF", mapType);
        const std::string file = mode.SessionTempDir + "/BlankHF/HF.mmf";
        const std::string mapName = "HF";
        if (!SetArg(pInit, 1, VarID_int, v.Nx) || !SetArg(pInit, 2, VarID_int, v.Ny) ||
            !SetArg(pInit, 3, VarID_int, mapType) || !SetArg(pInit, 4, VarID_float, v.Scale) ||
            !SetArg(pInit, 5, VarID_bool, v.Wrap) || !SetArg(pInit, 6, VarID_string, file) ||
            !SetArg(pInit, 7, VarID_int, v.Tile) || !SetArg(pInit, 8, VarID_hvar, pFormat) ||
            !SetArg(pInit, 9, VarID_string, mapName))
            return ReportFailure(dlgCaller, "cannot get arg data");
    }
    else
    {
        COrvelFunc* pInit = AppendMapCall(main, "MemberFunc.map.Init", "HF", dlgCaller, "cannot create func");
        if (!pInit)
            return false;
        if (!SetArg(pInit, 1, VarID_int, v.Nx) || !SetArg(pInit, 2, VarID_int, v.Ny) ||
            !SetArg(pInit, 3, VarID_int, mapType) || !SetArg(pInit, 4, VarID_float, v.Scale) ||
            !SetArg(pInit, 5, VarID_bool, v.Wrap))
            return ReportFailure(dlgCaller, "cannot get arg data");
    }
    // Opening the map for editing is optional: a failure here is ignored and the commit still
    // succeeds.
    COrvelFunc* pEdit = nullptr;
    const std::string hf = "HF";
    if (main.AddFuncCall("view_EditMap", &pEdit) && pEdit)
        SetArg(pEdit, 0, VarID_string, hf);
    return true;
}

// ---- Design map ----
bool DMSizeCommit(COrvelBlock& main, const DMSizeValues& v, bool hasQueue)
{
    const char* caller = "CWizardPane_Design::Commit";
    // Keeps the divisions below from dividing by zero and rules out the negative sizes a negative
    // ratio would give.
    if (v.Ratio < 1)
        return ReportFailure(caller, "invalid design map resolution");
    // Integer division drops the remainder: width 1000 with ratio 64 gives dmW 15, and a stored
    // "HF.nx" is later set to 15 * 64 = 960.
    const int dmW = v.HFWidth / v.Ratio;
    const int dmH = v.HFHeight / v.Ratio;
    CVarList* pSettings = Settings(main);
    if (!pSettings)
        return ReportFailure(caller, "cannot get or create settings list");
    // Looked up before the first Put, so that a ratio without an inflate algorithm changes no
    // setting.
    const std::string inflate = DMInflateName(v.Ratio);
    if (inflate.empty())
        return ReportFailure(caller, "invalid design map resolution");
    Put(*pSettings, "DM.Algorithm", VarID_string, std::string(v.Blank ? "BlankDM" : "PeakDM"));
    Put(*pSettings, "HF.Algorithm", VarID_string, inflate);
    Put(*pSettings, "DM.HF_in_DM", VarID_int, v.Ratio);
    Put(*pSettings, "DM.nx", VarID_int, dmW);
    Put(*pSettings, "DM.ny", VarID_int, dmH);
    // The size pane committed the size the user typed; the project gets the
    // one the design map inflates to, which the user accepted.
    if (pSettings->ItemExistsA("HF.nx"))
        Put(*pSettings, "HF.nx", VarID_int, dmW * v.Ratio);
    if (pSettings->ItemExistsA("HF.ny"))
        Put(*pSettings, "HF.ny", VarID_int, dmH * v.Ratio);

    bool wrap = false, mosaic = false;
    float scale = 0.0f;
    int32_t tile = 0;
    const CVarList& locals = main.Locals();
    // These values come from the "AutoCalc" hand-over. If one cannot be read with its type, the
    // commit ends before any call is appended, though the settings above are already written.
    if (!locals.GetItemValueA("AutoCalc.WrapFlag", VarID_bool, &wrap) ||
        !locals.GetItemValueA("AutoCalc.HF.HorizScale", VarID_float, &scale) ||
        !locals.GetItemValueA("AutoCalc.HF.MosaicFlag", VarID_bool, &mosaic) ||
        !locals.GetItemValueA("AutoCalc.HF.MosaicSize", VarID_int, &tile))
        return ReportFailure(caller, "cannot read the heightfield size values");

    if (!AppendCall(main, "proj_Free", caller, "cannot create func") ||
        !AppendCall(main, "proj_Init", caller, "cannot create func") ||
        !AppendRegSettingsEx(main, caller, "cannot create func"))
        return false;
    if (hasQueue)
        return true;
    // A map that is not blank comes from calculation 1; a blank one is set up directly by the
    // calls below, with no calculation started.
    if (!v.Blank)
        return AppendRunThreadCalc(main, 1, caller, "cannot create func", "cannot get arg data");
    COrvelFunc* pClimate = AppendCall(main, "Project.proj_RegClimateByID", caller, "cannot create func");
    const uint8_t climate = 0;
    if (!pClimate || !SetArg(pClimate, 0, VarID_byte, climate))
        return pClimate ? ReportFailure(caller, "cannot get arg data") : false;
    COrvelFunc* pInit = AppendMapCall(main, "MemberFunc.map.Init", "DM", caller, "cannot create func");
    if (!pInit)
        return false;
    const int32_t dmType = 10;
    // One design map cell spans Ratio height-field pixels, so its scale grows by the same factor:
    // 10 per pixel at ratio 64 gives 640 per cell.
    const float dmScale = static_cast<float>(v.Ratio) * scale;
    if (!SetArg(pInit, 1, VarID_int, dmW) || !SetArg(pInit, 2, VarID_int, dmH) || !SetArg(pInit, 3, VarID_int, dmType) ||
        !SetArg(pInit, 4, VarID_float, dmScale) || !SetArg(pInit, 5, VarID_bool, wrap))
        return ReportFailure(caller, "cannot get arg data");
    return AppendWithString(main, "view_EditMap", "DM", caller, "cannot create func") != nullptr;
}

bool DMParamsCommit(COrvelBlock& main, const DMParams& v)
{
    CVarList* pSettings = Settings(main);
    if (!pSettings)
        return ReportFailure("CWizardPane_Design2::Commit", "cannot get or create settings list");
    // For an existing map the first kDMShapeValues rows are skipped. The row order of kDMValues
    // therefore matters: the rows not to be written for an existing map must stay at the front.
    PutValues(*pSettings, std::span(kDMValues).subspan(v.ExistingMap ? kDMShapeValues : 0), v);
    if (!v.Climate.empty())
        Put(*pSettings, "DM.Climate", VarID_string, v.Climate);
    return true;
}

// ---- Fractal and Perlin ----
void FractalWriteAutoCalc(COrvelBlock& main, int lmax)
{
    CVarList* pAuto = BlockList(main, "AutoCalc");
    if (!pAuto)
        return;
    // The side is two to the power lmax, so 10 gives 1024. The clamp keeps the shift in range: a
    // negative lmax gives 1, and 40 is cut to 30, the largest shift whose result fits in int32_t.
    const int32_t side = 1 << std::min(std::max(lmax, 0), 30);
    Put(*pAuto, "ProjType", VarID_string, std::string("HF"));
    Put(*pAuto, "HF.nx", VarID_int, side);
    Put(*pAuto, "HF.ny", VarID_int, side);
}

bool FractalCommit(COrvelBlock& main, const FractalValues& v, bool hasQueue)
{
    const char* caller = "CWizardPane_Fractal::Commit";
    CVarList* pSettings = Settings(main);
    if (!pSettings)
        return ReportFailure(caller, "cannot get or create AutoCalc settings");
    Put(*pSettings, "HF.Algorithm", VarID_string, std::string("Fractal"));
    PutValues(*pSettings, kFractalValues, v);
    return AppendNewHeightfieldCalls(main, hasQueue, caller, "cannot create func",
                                     {"cannot create function", "cannot get arg data"});
}

bool PerlinCommit(COrvelBlock& main, const PerlinValues& v, bool hasQueue)
{
    const char* caller = "CWizardPane_Perlin::Commit";
    // The list here is "Settings.HF", so the keys are relative to it: "Algorithm" is the same
    // setting that FractalCommit writes as "HF.Algorithm".
    CVarList* pHF = BlockList(main, "Settings.HF");
    if (!pHF)
        return ReportFailure(caller, "cannot get or create AutoCalc settings");
    Put(*pHF, "Algorithm", VarID_string, std::string("Perlin"));
    PutValues(*pHF, kPerlinValues, v);
    return AppendNewHeightfieldCalls(main, hasQueue, caller, "cannot create Func",
                                     {"cannot create Func", "cannot get functin arg list"});
}

// ---- Calculation queue ----
void QueueWriteOps(COrvelBlock& main, const std::vector<std::string>& flags)
{
    CVarList* pOps = BlockList(main, "AutoCalc.Ops");
    if (!pOps)
        return;
    // Flags from an earlier call are cleared first, so calling this again with another choice
    // leaves only the new ones.
    pOps->DeleteAll();
    const bool no = false;
    for (const std::string& flag : flags)
        if (!pOps->AddValue(VarID_bool, flag.c_str(), &no))
            ReportError("CWizardPane_Automation::OnNext error:\r\n - cannot add flag");
}

bool QueueCommit(COrvelBlock& main, const std::vector<std::string>& flags)
{
    const char* caller = "CWizardPane_Automation::Commit";
    // Called for its side effect: the list is created when absent, so that the nested
    // GetVar("Settings") has something to read when the program runs.
    if (!BlockList(main, "Settings"))
        return ReportFailure(caller, "cannot create function");
    if (!AppendRegSettingsEx(main, caller, "cannot create function"))
        return false;
    COrvelFunc* pReg = AppendCall(main, "Project.proj_RegSettings", caller, "cannot create function");
    if (!pReg)
        return false;
    // The first argument of proj_RegSettings is a list that takes a name and then its values, both
    // unnamed, so the order of the two additions matters.
    CVarList* pList = FirstArgList(*pReg);
    if (!pList)
        return ReportFailure("CWizardPane_Automation::Commit::Commit", "cannot get function arg list");
    const std::string name = "temp-no-save.AutoCalc";
    CVar* pFlags = nullptr;
    if (!pList->AddValue(VarID_string, nullptr, &name) || !pList->Create(VarID_varlist, nullptr, &pFlags) || !pFlags ||
        !pFlags->GetList())
        return ReportFailure("CWizardPane_Automation::Commit::Commit", "cannot get function arg list");
    const bool no = false;
    for (const std::string& flag : flags)
        if (!pFlags->GetList()->AddValue(VarID_bool, flag.c_str(), &no))
            return ReportFailure("CWizardPane_Automation::Commit::Commit", "cannot get function arg list");
    // Appended last, after both registrations, so that calculation 9 starts with the settings and
    // the flags already handed to the project.
    return AppendRunThreadCalc(main, 9, caller, "cannot create function", "cannot get arg data");
}

// ---- Wizard commands ----
bool AppendDMfromHFCalls(COrvelBlock& main, int ratio)
{
    const char* caller = "CMainFrame::OnCalcDMfromHF";
    COrvelFunc* pReg = AppendCall(main, "Project.proj_RegSettings", caller, "cannot create Func");
    if (!pReg)
        return false;
    CVarList* pList = FirstArgList(*pReg);
    if (!pList)
        return ReportFailure(caller, "cannot get function arg list");
    const std::string dm = "DM";
    // Name and value form a pair by position: "DM" first, then the unnamed GetVar that yields
    // "Settings.DM".
    if (!pList->AddValue(VarID_string, nullptr, &dm))
        return ReportFailure(caller, "cannot get function arg list");
    if (!AddGetVarCall(*pList, nullptr, "Settings.DM", main.GetProgram()))
        return ReportFailure(caller, "cannot create Func");
    COrvelFunc* pClimate = AppendCall(main, "Project.proj_RegClimate", caller, "cannot create Func");
    if (!pClimate)
        return false;
    // The climate's name is read when the program runs, so a change made to the setting before
    // then is used.
    COrvelFunc* pGetName = NestCall(*pClimate, 0, "Core.GetVar", main.GetProgram(), true);
    const std::string climatePath = "Settings.DM.Climate";
    if (!pGetName || !SetArg(pGetName, 0, VarID_string, climatePath))
        return ReportFailure(caller, "cannot create Func");
    COrvelFunc* pSub = AppendCall(main, "Calc.calc_DM_CreateFromHF_SubSample", caller, "cannot create Func");
    if (!pSub)
        return false;
    if (!SetArg(pSub, 0, VarID_int, ratio))
        return ReportFailure(caller, "cannot get function arg list");
    return AppendWithString(main, "View.view_ShowMap", "DM", caller, "cannot create Func") != nullptr;
}

bool AppendModParamsCalls(COrvelBlock& main)
{
    const char* caller = "CMainFrame::OnCalcDmModparams";
    COrvelFunc* pReg = AppendCall(main, "Project.proj_RegSettingsEx", caller, "cannot create Func");
    if (!pReg)
        return false;
    CVarList* pList = FirstArgList(*pReg);
    if (!pList)
        return ReportFailure(caller, "cannot get function arg list");
    // Here the item's own name, "DM", carries the key, where AppendDMfromHFCalls hands
    // proj_RegSettings the name as a separate string.
    if (!AddGetVarCall(*pList, "DM", "Settings.DM", main.GetProgram()))
        return ReportFailure(caller, "cannot create Func");
    return AppendCall(main, "Calc.calc_DM_GenAuxLayers", caller, "cannot create Func") &&
           AppendWithString(main, "View.view_ShowMap", "DM", caller, "cannot create Func") != nullptr;
}
} // namespace wizpanes
