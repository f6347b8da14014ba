/*
 * Carries the water panes' values from a preset or the project into memory and from there into the
 * settings of block main. Reading goes through a ValueSource, so the same code serves both
 * origins. A commit first writes its settings, then, unless a queue pane or a flooding pane ahead
 * takes this over, appends the settings registration and after it the calculation call. The
 * water-table parameters stay a CVarList throughout: WaterTableDefaults fills it,
 * WaterTableReadProject overlays the project's items and WaterTableCommit copies it.
 */
#include "ui/wizard/panes/WaterPaneRules.h"

#include <cstdint>
#include <string>

#include "base/Log.h"
#include "project/calllist/COrvelBlock.h"
#include "ui/wizard/panes/PaneCalls.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

namespace
{
constexpr const char* kFlood = "CWizardPane_WaterFlood";
constexpr const char* kTable = "CWizardPane_WaterTable";

template <class T> void ReadOne(const ValueSource& source, const std::string& key, VarID type, T& value)
{
    // The source writes into a copy, so a read that fails halfway cannot disturb value.
    T read = value;
    if (source(key.c_str(), type, &read))
        value = read;
}

void ReadBool(const ValueSource& source, const std::string& key, bool& value)
{
    // Bools are one byte in variables.
    uint8_t read = value ? 1 : 0;
    if (source(key.c_str(), VarID_bool, &read))
        value = read != 0;
}

bool SetBool(CVarList& list, const char* name, bool value)
{
    const uint8_t b = value ? 1 : 0;
    return list.SetItemValueA(name, VarID_bool, &b);
}
} // namespace

void FloodRead(const ValueSource& source, const char* prefix, FloodValues& v)
{
    // A null prefix counts as an empty one.
    const std::string p = prefix ? prefix : "";
    ReadBool(source, p + "ClearFlag", v.ClearFlag);
    ReadBool(source, p + "WplaneFlag", v.WplaneFlag);
    ReadOne(source, p + "WplaneLevel", VarID_float, v.WplaneLevel);
    int32_t type = v.WplaneType;
    ReadOne(source, p + "WplaneType", VarID_int, type);
    v.WplaneType = type;
    ReadBool(source, p + "SeaFlag", v.SeaFlag);
    ReadBool(source, p + "LakesFlag", v.LakesFlag);
    ReadBool(source, p + "WtableFlag", v.WtableFlag);
}

bool FloodWrite(CVarList& list, const FloodValues& v)
{
    const int32_t type = v.WplaneType;
    // The chain stops at the first item that fails; those before it stay written in the list.
    return SetBool(list, "ClearFlag", v.ClearFlag) && SetBool(list, "WplaneFlag", v.WplaneFlag) &&
           list.SetItemValueA("WplaneLevel", VarID_float, &v.WplaneLevel) &&
           list.SetItemValueA("WplaneType", VarID_int, &type) && SetBool(list, "SeaFlag", v.SeaFlag) &&
           SetBool(list, "LakesFlag", v.LakesFlag) && SetBool(list, "WtableFlag", v.WtableFlag);
}

bool FloodCommit(COrvelBlock& main, const FloodValues& v, bool hasQueue)
{
    CVarList* pList = nullptr;
    if (!PaneCalls_GetSettings(&main, "Settings.WM.FloodAll", kFlood, &pList))
        return false;
    if (!FloodWrite(*pList, v))
        return false;
    // A queue pane registers the settings and queues the calculations itself.
    if (hasQueue)
        return true;
    // The registration must be appended before the calculation, which is to run with these
    // settings. If it fails, no calculation is appended.
    return PaneCalls_AppendRegSettings(&main, kFlood) &&
           PaneCalls_AppendRunThreadCalc(&main, "proj_RunThreadCalc", CALC_CODE_WATER_FLOOD, kFlood);
}

void WaterTableDefaults(CVarList& params)
{
    params.DeleteAll();
    const int32_t nIter = 3;
    const uint8_t no = 0, yes = 1;
    const struct
    {
        const char* Path;
        float Value;
    } floats[] = {{"Wtable.MaxDepth", 100.0f},  {"Wtable.RiseParam", 0.8f}, {"Wtable.FallParam", 0.98f},
                  {"Wtable.LossParam", 10.0f},  {"Wtable.Tolerance", 0.01f}, {"Salin.LossParam", 5.0f},
                  {"Salin.GradExpon", 0.05f},   {"Salin.LakeLoss", 0.0f},   {"Salin.Tolerance", 0.0005f}};
    bool ok = params.SetItemValueA("nIter", VarID_int, &nIter) &&
              params.SetItemValueA("ClearWtableBeforeCalc", VarID_bool, &no);
    // The first five floats are the Wtable ones and the last four the Salin ones, with
    // Salin.EnableFlag set in between. The bounds 5 and 9 are fixed, so a new entry in the table
    // means changing them as well.
    for (int i = 0; ok && i < 5; ++i)
        ok = params.SetItemValueA(floats[i].Path, VarID_float, &floats[i].Value);
    ok = ok && params.SetItemValueA("Salin.EnableFlag", VarID_bool, &yes);
    for (int i = 5; ok && i < 9; ++i)
        ok = params.SetItemValueA(floats[i].Path, VarID_float, &floats[i].Value);
    if (!ok)
        ReportFailure("CWizardPane_WaterTable::WaterTableDefaults", "cannot build parameter list");
}

void WaterTableReadProject(const ValueSource& source, CVarList& params)
{
    const struct
    {
        const char* Name;
        VarID Type;
    } items[] = {{"nIter", VarID_int},
                 {"ClearWtableBeforeCalc", VarID_bool},
                 {"Wtable", VarID_varlist},
                 {"Salin", VarID_varlist}};
    for (const auto& item : items)
    {
        void* pData = nullptr;
        if (!params.GetOrCreateData(item.Type, item.Name, &pData) || !pData)
            continue;
        // The source writes straight into the item's own data, here without a copy in between. The
        // result is ignored because a setting the project lacks simply leaves the default in
        // place. The keys are "WM.Wtable.nIter" and, for the nested list, "WM.Wtable.Wtable".
        source((std::string("WM.Wtable.") + item.Name).c_str(), item.Type, pData);
    }
}

bool WaterTableCommit(COrvelBlock& main, const CVarList& params, bool hasQueue, bool followsFlooding)
{
    CVarList* pWM = nullptr;
    if (!PaneCalls_GetSettings(&main, "Settings.WM", kTable, &pWM))
        return false;
    void* pData = nullptr;
    // The cast relies on the item having been requested as VarID_varlist. The copy is made before
    // the early return below, so the parameters are in the settings even when another pane starts
    // the calculation.
    if (!pWM->GetOrCreateData(VarID_varlist, "Wtable", &pData) || !pData ||
        !static_cast<CVarList*>(pData)->CopyList(&params))
        return ReportFailure("CWizardPane_WaterTable::Commit", "cannot get or create AutoCalc settings");
    if (hasQueue || followsFlooding)
        return true;
    return PaneCalls_AppendRegSettings(&main, kTable) &&
           PaneCalls_AppendRunThreadCalc(&main, "Project.proj_RunThreadCalc", CALC_CODE_WATER_TABLE, kTable,
                                         "cannot get function arg");
}

std::string WaterTableItemLabel(const CVar& var)
{
    std::string label = var.GetName();
    if (label.empty())
        label = "(" + VARFAC_TypeName(var.GetTypeID()) + ")";
    // Type 0 and void carry no value to format, so such an item shows its name alone, as does one
    // whose text comes out empty.
    if (var.GetTypeID() != 0 && var.GetTypeID() != VarID_void)
    {
        std::string text;
        if (VARFAC_FormatDataStr(&var, text, true) && !text.empty())
            label += " = " + text;
    }
    return label;
}
