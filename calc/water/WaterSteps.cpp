/*
 * Connects the water operations to the calculation thread and runs the combined flood. A table
 * pairs step ids with small adapters that share one signature, and start-up and shutdown register
 * and unregister that same table. The combined flood reads its switches from the project settings
 * and calls the operations directly in a fixed order, on maps it may have emptied first.
 */
#include "calc/water/WaterSteps.h"

#include <cstdint>
#include <string>

#include "app/UndoWrappers.h"
#include "base/Log.h"
#include "calc/water/FloodOps.h"
#include "calc/water/WaterMapState.h"
#include "calc/water/WaterTable.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectShell.h"
#include "project/thread/CCalcThread.h"
#include "vars/VarTypes.h"

namespace
{
bool Fail(const char* reason)
{
    return ReportFailure("CMapGroup::WM_FloodAll", reason);
}

bool StepFloodAll(CMapGroup& group, CVarList*)
{
    return MapGroup_WM_FloodAll(group);
}
bool StepFloodSea(CMapGroup& group, CVarList*)
{
    return MapGroup_WM_FloodSea(group);
}
bool StepFloodLakes(CMapGroup& group, CVarList*)
{
    return MapGroup_WM_FloodLakes(group);
}
bool StepWaterTable(CMapGroup& group, CVarList*)
{
    return MapGroup_WM_WaterTableOp(group);
}
// The unused list is no loss: the request was stored in the project settings before the thread
// started.
bool StepManualFlood(CMapGroup& group, CVarList*)
{
    return MapGroup_WM_ManualFloodCalc(group);
}

constexpr CalcStepEntry kSteps[] = {
    {CALC_WM_FLOODALL, StepFloodAll},     {CALC_WM_FLOODSEA, StepFloodSea},       {CALC_WM_FLOODLAKES, StepFloodLakes},
    {CALC_WM_WATERTABLE, StepWaterTable}, {CALC_WM_MANUALFLOOD, StepManualFlood},
};
} // namespace

bool MapGroup_WM_FloodAll(CMapGroup& group)
{
    WriteLogStr("Flooding water map");
    bool clear = false;
    bool plane = false;
    int32_t planeType = 0;
    float planeLevel = 0.0f;
    bool sea = false;
    bool lakes = false;
    bool table = false;
    // Everything is read before anything changes, so a missing setting leaves the maps and the
    // undo history alone.
    if (!group.Settings().Get("WM.FloodAll.ClearFlag", VarID_bool, &clear) ||
        !group.Settings().Get("WM.FloodAll.WplaneFlag", VarID_bool, &plane) ||
        !group.Settings().Get("WM.FloodAll.WplaneType", VarID_int, &planeType) ||
        !group.Settings().Get("WM.FloodAll.WplaneLevel", VarID_float, &planeLevel) ||
        !group.Settings().Get("WM.FloodAll.SeaFlag", VarID_bool, &sea) ||
        !group.Settings().Get("WM.FloodAll.LakesFlag", VarID_bool, &lakes) ||
        !group.Settings().Get("WM.FloodAll.WtableFlag", VarID_bool, &table))
        return Fail("cannot get group setting");
    CMapWrap* pWM = nullptr;
    CMapWrap* pWS = nullptr;
    if (!GetMap("WM", &pWM) || !pWM || !GetMap("WS", &pWS) || !pWS)
        return false;
    // Has to come before the clearing below, which frees the very maps it backs up.
    M4TRundo_AutoBackupMaps("WM|WS", "Flood WM", "WM");

    if (clear)
    {
        if (pWM->IsInitialised())
        {
            WM_FreeWhole(*pWM);
            // Done only if there was water to lose, whereas the flags below are reset in either
            // case.
            group.Settings().DelOpsFollowing("FloodSea");
        }
        if (pWS->IsInitialised())
            WM_FreeWhole(*pWS);
        group.Settings().SetOpFlag("FloodSea", false);
        group.Settings().SetOpFlag("FloodLakes", false);
        group.Settings().SetOpFlag("WaterTable", false);
        // The listed bodies belong to the water just freed, so the list goes with it.
        group.WBL_FreeList();
    }
    // The order is plane, sea, lakes, water table. The first failure ends the run, and what
    // earlier operations wrote is not undone here.
    if (plane && !MapGroup_WM_FloodPlane(group, planeType, planeLevel))
        return Fail("Call to WM_FloodPlane failed");
    if (sea && !MapGroup_WM_FloodSea(group))
        return Fail("Call to WM_FloodSea failed");
    if (lakes && !MapGroup_WM_FloodLakes(group))
        return Fail("Call to WM_Floodlakes failed");
    if (table && !MapGroup_WM_WaterTableOp(group))
        return Fail("Call to WM_FloodWaterTable failed");
    // Reached when every requested operation succeeded, which includes a run where none was
    // requested.
    group.Settings().SetOpFlag("FloodAll", true);
    group.Calc().ShowGuidePage(10);
    return true;
}

bool MapGroup_WM_WaterTableOp(CMapGroup& group)
{
    return MapGroup_WM_FloodWaterTable(group);
}

bool MapGroup_OnClearWaterTable(CMapGroup& group)
{
    return WM_ClearWaterTable(group);
}

bool CALC_RegisterWaterSteps()
{
    // Registering again (a second start-up in one process) replaces them.
    CCalcThread::UnregisterSteps(kSteps);
    return CCalcThread::RegisterSteps(kSteps);
}

void CALC_UnregisterWaterSteps()
{
    CCalcThread::UnregisterSteps(kSteps);
}
