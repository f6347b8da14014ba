/*
 * Turns the ticked items of a one-shot settings list into a fixed sequence of map calculations and
 * then shows the last map made. The entry function checks that the maps exist and that the project
 * has a path if it will need one, and only then takes the list out of the settings, so a refusal
 * up to that point leaves the list in place. The steps then run from a private copy, in table
 * order, and the first one that fails ends the run. The helpers return false to stop everything
 * before the step they guard.
 */
#include "project/thread/AutoComplete.h"

#include <iterator>
#include <string>

#include "app/CClimate.h"
#include "app/ResourceLists.h"
#include "base/Log.h"
#include "maps/ProjectMapList.h"
#include "platform/Sound.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectShell.h"
#include "vars/SettingsTree.h"

namespace
{
// The steps in the order auto-complete runs them.
struct AutoStep
{
    // Looked up by name in the copied list; a step whose item is absent is skipped.
    const char* Item;
    int32_t Code;
    const char* Failure;
    // Remembered once the step has succeeded, to choose the map shown at the end.
    const char* Map;
};
// The order comes from this table and not from the settings list: a list holding GenTX before
// GenDM still runs GenDM first.
constexpr AutoStep kSteps[] = {
    {"GenDM", CALC_DM_GENMAP, "CMapGroup::AutoComplete error:\r\n - DM_GenMap failed", "DM"},
    {"GenHF", CALC_HF_GENMAP, "CMapGroup::AutoComplete error:\r\n - HF_GenMap failed", "HF"},
    {"FloodAll", CALC_WM_FLOODALL, "CMapGroup::AutoComplete error:\r\n - WM_FloodAll failed", "WM"},
    {"GenAM", CALC_AM_GENMAP, "CMapGroup::AutoComplete error:\r\n - AM_GenMap failed", "AM"},
    {"GenTN", CALC_TN_GENMAP, "CMapGroup::AutoComplete error:\r\n - TN_GenMap failed", "TN"},
    {"GenLM", CALC_LM_GENMAP, "CMapGroup::AutoComplete error:\r\n - LM_GenMap failed", "LM"},
    {"GenTX", CALC_TX_GENMAP, "CMapGroup::AutoComplete error:\r\n - TX_GenMap failed", "TX"},
};
// All seven must be present, even when only one step is ticked.
constexpr const char* kRequiredMaps[] = {"DM", "HF", "WM", "AM", "TN", "LM", "TX"};
constexpr const char* kMosaicMaps[] = {"HF", "AM", "TN", "LM", "TX"};
constexpr const char* kAutoCalc = "temp-no-save.AutoCalc";

// Whether the finalisation list holds a "SaveProject" entry (case counts).
bool FinalisationSaves(CMapGroup& group)
{
    bool saves = false;
    const bool inspected = group.Finalisation().Inspect("AutoComplete", [&saves](const CVarList& queue) {
        for (int i = 0; i < queue.nItems() && !saves; ++i)
        {
            CVar* pOp = nullptr;
            std::string name;
            if (queue.GetItemI(i, &pOp) && pOp && pOp->GetList() &&
                pOp->GetList()->GetItemTypeI(0) == VarID_string &&
                pOp->GetList()->GetItemValueI(0, VarID_string, &name))
                saves = name == "SaveProject";
        }
    });
    // The callback has not run in this case, so saves still holds its initial false.
    if (!inspected)
        return ReportFailure("CMapGroup::AutoComplete", "cannot get finalisation lock");
    return saves;
}

// A project without a path must be saved first when it has mosaics (their
// tiles need a home) or when the finalisation list will save it.
bool DemandSaveIfNeeded(CMapGroup& group)
{
    if (group.HasProjectPath())
        return true;
    // One flag per map is kept, beside the combined answer, because the refusal log names each
    // mosaic.
    bool mosaic[std::size(kMosaicMaps)] = {};
    bool needed = false;
    for (size_t i = 0; i < std::size(kMosaicMaps); ++i)
    {
        const std::string key = std::string(kMosaicMaps[i]) + ".MosaicFlag";
        group.Settings().Get(key.c_str(), VarID_bool, &mosaic[i]);
        needed = needed || mosaic[i];
    }
    // The finalisation lock is taken only when no mosaic has already settled the question.
    if (!needed)
        needed = FinalisationSaves(group);
    if (!needed)
        return true;
    if (group.DemandSaveGroup())
        return true;
    // With no mosaic set, just this heading is written: the save was then wanted by the
    // finalisation list.
    WriteLogStr("AutoComplete notification:\r\n - DemandSaveGroup refused by user. Mosaics were:");
    for (size_t i = 0; i < std::size(kMosaicMaps); ++i)
        if (mosaic[i])
            WriteLogStr(std::string(" - ") + kMosaicMaps[i]);
    return false;
}

// Before the attributes map of a project without climates: the climate of
// "AM.Climate", else of the wizard's default, else the application's first.
bool PrepareClimate(CMapGroup& group)
{
    if (group.nClimates() != 0)
        return true;
    if (GetClimateCount() == 0)
        return ReportFailure("AutoComplete", "No climates found");
    std::string name = "Temperate";
    const char* kDefault = "Presets.Wizards.AM.Default.Climate";
    // The application default is read only if the project's own setting cannot be; if both reads
    // fail, the name is stored as the new default.
    if (!group.Settings().Get("AM.Climate", VarID_string, &name) && !GetAppValue(kDefault, VarID_string, &name))
        SetAppValue(kDefault, VarID_string, &name);
    // When no climate can be added under that name, the one at index 0 is added and its name
    // replaces the one asked for, so the setting written below matches the climate really in use.
    if (!group.AddClimateByName(name.c_str()))
    {
        if (!group.AddClimate(0))
            return ReportFailure("AutoComplete", "call to AddClimate failed");
        CClimate* pFirst = nullptr;
        if (!GetClimate(0, &pFirst))
            return ReportFailure("AutoComplete", "cannot access 1st climate");
        name = pFirst->Name;
    }
    group.Settings().Set("AM.Climate", VarID_string, &name);
    return true;
}
} // namespace

bool MapGroup_AutoComplete(CMapGroup& group)
{
    WriteLogStr("Running AutoComplete");
    for (const char* name : kRequiredMaps)
    {
        CVar* pVar = nullptr;
        if (!GetMapVar(name, &pVar) || !pVar)
            return false;
    }
    if (!DemandSaveIfNeeded(group))
        return false;

    // The list is one-shot: taken out of the settings before anything runs.
    CVar* pAutoVar = nullptr;
    if (!group.Settings().List().GetItemA(kAutoCalc, &pAutoVar) || !pAutoVar || !pAutoVar->GetList())
        return ReportFailure("AutoComplete", "cannot get AutoCalc settings");
    CVarList steps;
    // The copy must come before DeleteAll, which empties the very list that pAutoVar holds.
    if (!steps.CopyList(pAutoVar->GetList()))
        return ReportFailure("AutoComplete", "cannot get AutoCalc settings");
    pAutoVar->GetList()->DeleteAll();
    group.Settings().Delete(kAutoCalc);

    std::string lastMap;
    for (const AutoStep& step : kSteps)
    {
        if (steps.FindItemA(step.Item) < 0)
            continue;
        // Done right before this step, so a run without GenAM adds no climate.
        if (step.Code == CALC_AM_GENMAP && !PrepareClimate(group))
            return false;
        if (!group.Calc().Run(step.Code, nullptr))
        {
            ReportError(step.Failure);
            return false;
        }
        lastMap = step.Map;
    }

    if (GetAppBoolOrStore("Local.Calc.AutoComplete.BeepWhenDone", false))
        platform::MessageBeep(platform::BEEP_ICONINFORMATION);

    // Empty when no item matched, which still counts as success but leaves the view alone. With
    // GenDM and GenTN ticked, TN is shown.
    if (!lastMap.empty())
        if (IProjectView* pView = GetProjectView())
            pView->ShowMap(lastMap, true, false);
    return true;
}
