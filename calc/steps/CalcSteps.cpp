/*
 * Turns command codes into map calculations on a CMapGroup. CALC_MainCalculations fills a set of
 * callable slots, CALC_RegisterMainSteps binds that set to the step functions in kSteps, and a
 * step is then handed both the group and the slots when its code runs. A step takes its choices
 * from the group's settings or working list, calls its slot and passes back success or failure.
 * The steps that replace a map share the group's calculation object for backups, maps kept aside
 * and guide pages, so the backup has to come before the old map is moved or overwritten.
 */
#include "calc/steps/CalcSteps.h"

#include <cstdint>
#include <functional>
#include <string>

#include "app/UndoWrappers.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/derived/Alpha.h"
#include "calc/derived/AttrGenMap.h"
#include "calc/derived/Light.h"
#include "calc/derived/Normals.h"
#include "calc/derived/Texture.h"
#include "calc/heightfield/NewMaps.h"
#include "calc/masks/MaskGen.h"
#include "calc/steps/StepBinding.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"
#include "project/model/ProjectShell.h"
#include "project/thread/DesignInflate.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"

namespace
{
// Walk-through guide pages of the steps.
constexpr int kGuideDM = 5;
constexpr int kGuideHF = 7;
constexpr int kGuideAM = 12;
constexpr int kGuideLM = 16;
constexpr int kGuideTX = 18;

void ShowGuide(CMapGroup& group, int page)
{
    group.Calc().ShowGuidePage(page);
}

// The undo record of the maps a step replaces, the calculation's own: it goes
// again when the calculation changes nothing after all.
void BackupForStep(CMapGroup& group, const char* mapNames, const char* recordName, const char* shownMap)
{
    // mapNames may join several maps with '|': "AM|AM-image" puts both under one undo record.
    // BackupForRun gets the same names as the lambda, so the run and its record speak of the same
    // maps.
    group.Calc().BackupForRun(mapNames, [&] { M4TRundo_AutoBackupMaps(mapNames, recordName, shownMap); });
}

// A result that will be a mosaic needs a project folder. A declined save is
// the user's choice, told as an abort rather than reported as an error.
bool DemandSavedProject(CMapGroup& group, bool mosaic)
{
    // The order of the tests decides whether the user is asked at all: a result that is no mosaic,
    // or a project that already has a path, passes before DemandSaveGroup is reached.
    if (!mosaic || group.HasProjectPath() || group.DemandSaveGroup())
        return true;
    ShowNotification("Calculation aborted", platform::MB_ICONINFORMATION);
    return false;
}

// --- Height-field generators -----------------------------------------------------------------

constexpr const char* kInflateProvider = "calc.HF.DesignInflateEx";

// One algorithm of "HF.Algorithm": a design-map inflation or a generator of
// the calculation layer.
struct HFGenerator
{
    // A row fills either Inflate or the pair Slot and SlotName. The helpers below test Inflate
    // first and otherwise use Slot without a null check, so a row with neither must not be added.
    const char* Algorithm;
    bool (*Inflate)();
    // A pointer to member, because this table is constant while the calculations themselves arrive
    // with each call in calcs.
    GroupCalculation CMainCalculations::*Slot;
    const char* SlotName;
};

// Names must differ in more than case: the search ignores case and takes the first match, so
// "fractal" finds the "Fractal" row.
const HFGenerator kHFGenerators[] = {
    {"InflateDM16", calc_HF_DesignInflate16, nullptr, nullptr},
    {"InflateDM32", calc_HF_DesignInflate32, nullptr, nullptr},
    {"InflateDM64", calc_HF_DesignInflate64, nullptr, nullptr},
    {"InflateDM128", calc_HF_DesignInflate128, nullptr, nullptr},
    {"Fractal", nullptr, &CMainCalculations::HF_NewFractalMap, "HF_NewFractalMap"},
    {"Perlin", nullptr, &CMainCalculations::HF_NewPerlinMap, "HF_NewPerlinMap"},
};

// The result points into the static table, so it stays valid and needs no release. An unknown name
// gives null, which the caller has to test.
const HFGenerator* FindHFGenerator(const std::string& algorithm)
{
    for (const HFGenerator& generator : kHFGenerators)
        if (EqualNoCase(algorithm, generator.Algorithm))
            return &generator;
    return nullptr;
}

// Whether the generator can run; reported for the caller when it cannot.
bool HFGeneratorIsThere(const HFGenerator& generator, const CMainCalculations& calcs, const char* caller)
{
    // An inflation depends on a function looked up by name, a generator on a filled slot in calcs.
    // In both cases the report on the right of || runs only when the left side finds nothing.
    if (generator.Inflate)
        return FN_GetQelFunc(kInflateProvider) ||
               ReportFailure(caller, FormatStr("function '%s' is not available", kInflateProvider));
    return calcs.*generator.Slot ||
           ReportFailure(caller, FormatStr("operation '%s' is not available", generator.SlotName));
}

// Call HFGeneratorIsThere first: an inflation is called directly here, without the report on a
// missing provider that the check gives.
bool RunHFGenerator(const HFGenerator& generator, CMapGroup& group, const CMainCalculations& calcs,
                    const char* caller)
{
    if (generator.Inflate)
        return generator.Inflate();
    return RunStepCalculation(caller, generator.SlotName, calcs.*generator.Slot, group);
}
} // namespace

// --- Design map and height field -------------------------------------------------------------

bool MapGroup_DM_GenMap(CMapGroup& group, const CMainCalculations& calcs)
{
    static const char* const kCaller = "CMapGroup::DM_GenMap";
    WriteLogStr("Generating design map");
    // Taken before the settings are read, so the stored time covers the whole step, backup
    // included.
    const uint32_t start = platform::GetTickCount();
    std::string algorithm;
    if (!group.Settings().Get("DM.Algorithm", VarID_string, &algorithm))
        return ReportFailure(kCaller, "No design map algorithm has been identified");
    // A design map its command kept aside was backed up there, while it
    // was still in the project.
    if (!group.Calc().KeepsMap("DM"))
        BackupForStep(group, "DM", "Calc DM", "DM");
    if (!EqualNoCase(algorithm, "PeakDM"))
        return ReportFailure(kCaller, "Unrecognised design map algorithm");
    if (!RunStepCalculation(kCaller, "DM_GenMapRandom", calcs.DM_GenMapRandom, group))
        return false;
    ShowGuide(group, kGuideDM);
    // Ticks are milliseconds, so a run of 2500 ticks is stored as 2.5 seconds. Only a successful
    // run gets this far; after a failure the time of the earlier run stays in the settings.
    const float seconds = static_cast<float>(platform::GetTickCount() - start) / 1000.0f;
    group.Settings().Set("CalcTimers.DM.GenMap", VarID_float, &seconds);
    return true;
}

bool MapGroup_HF_GenMap(CMapGroup& group, const CMainCalculations& calcs)
{
    static const char* const kCaller = "CMapGroup::HF_GenMap";
    std::string algorithm;
    if (!group.Settings().Get("HF.Algorithm", VarID_string, &algorithm))
        return ReportFailure(kCaller, "No heightfield algorithm has been identified");
    // Everything that can refuse is settled while the old height field is
    // still there.
    const HFGenerator* pGenerator = FindHFGenerator(algorithm);
    if (!pGenerator)
        return ReportFailure(kCaller, "Unrecognised heightfield algorithm");
    if (!HFGeneratorIsThere(*pGenerator, calcs, kCaller))
        return false;
    if (!group.Calc().KeepsMap("HF"))
        BackupForStep(group, "HF", "Calc HF", "HF");
    // Kept aside until the new one stands.
    if (!group.Calc().KeepMap("HF", true))
        return ReportFailure(kCaller, "cannot free heightfield");
    // Nothing is put back here on failure. The former height field was handed to the group's
    // calculation object by KeepMap, and this step does not touch it again.
    if (!RunHFGenerator(*pGenerator, group, calcs, kCaller))
        return false;
    ShowGuide(group, kGuideHF);
    return true;
}

// --- Derived maps --------------------------------------------------------------------------

bool MapGroup_AM_GenMap(CMapGroup& group, const CMainCalculations& calcs)
{
    static const char* const kCaller = "CMapGroup::AM_GenMap";
    // The result of the read is not looked at, so the false set here stands for a project without
    // the setting and no saved project is demanded.
    bool mosaic = false;
    group.Settings().Get("AM.MosaicFlag", VarID_bool, &mosaic);
    if (!DemandSavedProject(group, mosaic))
        return false;
    // The image is named as well as the map because the next step takes it away; backed up any
    // later, it would be missing from the record.
    BackupForStep(group, "AM|AM-image", "Calc AM", "AM");
    // The image of an earlier run no longer matches the new map; it comes
    // back with the former map when the new one does not stand.
    if (!group.Calc().KeepMap("AM-image", false))
        return ReportFailure(kCaller, "cannot free attributes map image");
    if (!RunStepCalculation(kCaller, "AM_GenMap", calcs.AM_GenMap, group))
        return false;
    ShowGuide(group, kGuideAM);
    return true;
}

bool MapGroup_TN_GenMap(CMapGroup& group, const CMainCalculations& calcs)
{
    // This step has no guide page, so the calculation's result can be returned as it is.
    BackupForStep(group, "TN", "Calc TN", "TN");
    return RunStepCalculation("CMapGroup::TN_GenMap", "TN_GenMap", calcs.TN_GenMap, group);
}

bool MapGroup_LM_GenMap(CMapGroup& group, const CMainCalculations& calcs)
{
    static const char* const kCaller = "CMapGroup::LM_GenMap";
    CVar* pSettings = nullptr;
    // Both failures in reading the settings return before the backup and the calculations, so the
    // maps are still untouched.
    if (!group.Settings().List().GetItemA("LM", &pSettings) || !pSettings)
        return ReportFailure(kCaller, "cannot get light map settings");
    const CVarList* pList = pSettings->GetList();
    if (!pList)
        return ReportFailure(kCaller, "cannot get light map settings (2)");
    bool mosaic = false;
    if (pList->ItemExistsA("MosaicFlag"))
        pList->GetItemValueA("MosaicFlag", VarID_bool, &mosaic);
    // Asked before the backup: a declined save ends the step with no undo record made and no map
    // changed.
    if (!DemandSavedProject(group, mosaic))
        return false;
    CMapWrap* pTN = nullptr;
    if (!GetMap("TN", &pTN) || !pTN)
        return ReportFailure(kCaller, "cannot get normals map");
    // The light map is lit from the normals: missing or stale ones are
    // calculated first, and backed up with it.
    if (pTN->IsInitialised() && !pTN->GetMapFlag(MAPFLAG_INVALID))
    {
        // Usable normals are only read, so they stay out of the record. Normals that are
        // initialised but flagged invalid take the other branch and are recorded under "TN".
        BackupForStep(group, "LM|SH", "Calc LM", "LM");
    }
    else
    {
        BackupForStep(group, "TN|LM|SH", "Calc TN + LM", "LM");
        // A filled fused slot replaces both separate calculations. If it fails, the step fails; it
        // does not fall back on TN_GenMap and LM_GenMap.
        if (const auto& fused = calcs.TNLM_GenMap)
        {
            if (!fused(group))
                return ReportFailure(kCaller, "call to calc_TNLM_GenMap failed");
            ShowGuide(group, kGuideLM);
            return true;
        }
        // Without the fused slot the normals must succeed first. The step then leaves this branch
        // and joins the common light calculation below.
        if (!RunStepCalculation(kCaller, "TN_GenMap", calcs.TN_GenMap, group))
            return ReportFailure(kCaller, "call to calc_TN_GenMap failed");
    }
    if (!RunStepCalculation(kCaller, "LM_GenMap", calcs.LM_GenMap, group))
        return ReportFailure(kCaller, "call to calc_LM_GenMap failed");
    ShowGuide(group, kGuideLM);
    return true;
}

bool MapGroup_TX_GenMap(CMapGroup& group, const CMainCalculations& calcs)
{
    BackupForStep(group, "TX", "Calc TX", "TX");
    if (!RunStepCalculation("CMapGroup::TX_GenMap", "TX_GenMap", calcs.TX_GenMap, group))
        return false;
    ShowGuide(group, kGuideTX);
    return true;
}

// --- Masks and alpha maps ----------------------------------------------------------------------

bool MapGroup_MaskGen_ProcessList(CMapGroup& group, const CMainCalculations& calcs)
{
    static const char* const kCaller = "CMapGroup::MaskGen_ProcessList";
    CVar* pListVar = nullptr;
    if (!group.WorkList().GetItem("MaskGenList", &pListVar) || !pListVar || !pListVar->GetList())
        return ReportFailure(kCaller, "cannot get mask generator list");
    CVarList* pList = pListVar->GetList();
    // An empty list counts as a failure, so the calculation is not started with nothing to do.
    if (pList->nItems() == 0)
        return ReportFailure(kCaller, "mask generator list is empty");
    // The same list serves twice: the calculation works through it, and afterwards its first entry
    // is read for the map to show.
    if (!RunStepCalculation(kCaller, "MaskGen_ProcessList", calcs.MaskGen_ProcessList, group, pList))
        return false;
    // The first mask's map is shown; a list without one shows nothing.
    CVar* pFirst = nullptr;
    // Entry 0 is itself a list, and its item 1 holds a handle to the map's variable. Each link is
    // tested before the next is followed, and a broken chain still returns true because the masks
    // are already made.
    CVar* pHandle = nullptr;
    CVar* pMapVar = nullptr;
    if (!pList->GetItemI(0, &pFirst) || !pFirst || !pFirst->GetList() || !pFirst->GetList()->GetItemI(1, &pHandle) ||
        !pHandle || !pHandle->IsType(VarID_hvar) || !pHandle->GetValue(&pMapVar) || !pMapVar ||
        !pMapVar->IsType(VarID_map) || !pMapVar->GetDataPtr())
        return true;
    const CMapWrap* pMap = static_cast<const CMapWrap*>(pMapVar->GetDataPtr());
    // The map's own name is preferred; the name of the variable holding it is used when the map
    // has none.
    const std::string& name = pMap->GetName().empty() ? pMapVar->GetName() : pMap->GetName();
    if (IProjectView* pView = GetProjectView())
        pView->ShowMap(name, true, false);
    return true;
}

bool MapGroup_Alpha_GenLayerList(CMapGroup& group, const CMainCalculations& calcs)
{
    // No backup and no guide page here: the outcome is that of the calculation alone.
    return RunStepCalculation("CMapGroup::Alpha_GenLayerList", "Alpha_GenLayerList",
                              calcs.Alpha_GenLayerList, group);
}

bool MapGroup_Alpha_GenMaps(CMapGroup& group, const CMainCalculations& calcs)
{
    return RunStepCalculation("CMapGroup::Alpha_GenMaps", "Alpha_GenMaps", calcs.Alpha_GenMaps, group);
}

// --- Registration -------------------------------------------------------------------------------

CMainCalculations CALC_MainCalculations()
{
    // The design-map inflations are not among these slots; kHFGenerators calls them directly. A
    // slot added to the struct must also be filled here, or its step reports it as not available.
    CMainCalculations calcs;
    calcs.DM_GenMapRandom = MapGroup_DM_GenMapRandom;
    calcs.HF_NewFractalMap = MapGroup_HF_NewFractalMap;
    calcs.HF_NewPerlinMap = MapGroup_HF_NewPerlinMap;
    calcs.AM_GenMap = calc_AM_GenMap;
    calcs.TN_GenMap = calc_TN_GenMap;
    calcs.LM_GenMap = calc_LM_GenMap;
    calcs.TNLM_GenMap = calc_TNLM_GenMap;
    calcs.TX_GenMap = calc_TX_GenMapAA;
    // The lambda adapts the slot's reference to the pointer that calc_MaskGen_ProcessList takes.
    calcs.MaskGen_ProcessList = [](CMapGroup& group, CVarList* pList) {
        return calc_MaskGen_ProcessList(&group, pList);
    };
    calcs.Alpha_GenLayerList = calc_Alpha_GenLayerList;
    calcs.Alpha_GenMaps = calc_Alpha_GenMaps;
    return calcs;
}

namespace
{
// Ties each command code to its step. Registering and unregistering both walk this one table, so a
// new row is covered by both.
const BoundStep<CMainCalculations> kSteps[] = {
    {CALC_DM_GENMAP, MapGroup_DM_GenMap},
    {CALC_HF_GENMAP, MapGroup_HF_GenMap},
    {CALC_AM_GENMAP, MapGroup_AM_GenMap},
    {CALC_TN_GENMAP, MapGroup_TN_GenMap},
    {CALC_LM_GENMAP, MapGroup_LM_GenMap},
    {CALC_TX_GENMAP, MapGroup_TX_GenMap},
    {CALC_MASKGEN, MapGroup_MaskGen_ProcessList},
    {CALC_ALPHA_LAYERLIST, MapGroup_Alpha_GenLayerList},
    {CALC_ALPHA_GENMAPS, MapGroup_Alpha_GenMaps},
};
} // namespace

bool CALC_RegisterMainSteps(const CMainCalculations& calcs)
{
    return RegisterBoundSteps<CMainCalculations>(kSteps, calcs);
}

void CALC_UnregisterMainSteps()
{
    UnregisterBoundSteps<CMainCalculations>(kSteps);
}
