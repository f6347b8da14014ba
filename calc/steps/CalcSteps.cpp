#include "calc/steps/CalcSteps.h"

#include <cstdint>
#include <functional>
#include <string>

#include "app/UndoWrappers.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "calc/steps/StepCalculations.h"
#include "host/FunctionCalls.h"
#include "maps/CMapWrap.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "project/CMapGroup.h"
#include "project/DesignInflate.h"
#include "project/ProjectShell.h"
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

// A result that will be a mosaic needs a project folder. A declined save is
// the user's choice, told as an abort rather than reported as an error.
bool DemandSavedProject(CMapGroup& group, bool mosaic)
{
    if (!mosaic || group.HasProjectPath() || group.DemandSaveGroup())
        return true;
    ShowNotification("Calculation aborted", platform::MB_ICONINFORMATION);
    return false;
}

// --- Height-field generators -----------------------------------------------------------------

constexpr const char* kInflateProvider = "calc.HF.DesignInflateEx";

using GroupOp = std::function<bool(CMapGroup&)>;

// One algorithm of "HF.Algorithm": a design-map inflation or a generator of
// the calculation layer.
struct HFGenerator
{
    const char* Algorithm;
    bool (*Inflate)();
    GroupOp CStepCalculations::*Slot;
    const char* SlotName;
};

const HFGenerator kHFGenerators[] = {
    {"InflateDM16", calc_HF_DesignInflate16, nullptr, nullptr},
    {"InflateDM32", calc_HF_DesignInflate32, nullptr, nullptr},
    {"InflateDM64", calc_HF_DesignInflate64, nullptr, nullptr},
    {"InflateDM128", calc_HF_DesignInflate128, nullptr, nullptr},
    {"Fractal", nullptr, &CStepCalculations::HF_NewFractalMap, "HF_NewFractalMap"},
    {"Perlin", nullptr, &CStepCalculations::HF_NewPerlinMap, "HF_NewPerlinMap"},
};

const HFGenerator* FindHFGenerator(const std::string& algorithm)
{
    for (const HFGenerator& generator : kHFGenerators)
        if (EqualNoCase(algorithm, generator.Algorithm))
            return &generator;
    return nullptr;
}

// Whether the generator can run; reported for the caller when it cannot.
bool HFGeneratorIsThere(const HFGenerator& generator, const char* caller)
{
    if (generator.Inflate)
        return FN_GetQelFunc(kInflateProvider) ||
               ReportFailure(caller, FormatStr("function '%s' is not available", kInflateProvider));
    return StepCalculations().*generator.Slot ||
           ReportFailure(caller, FormatStr("operation '%s' is not available", generator.SlotName));
}

bool RunHFGenerator(const HFGenerator& generator, CMapGroup& group, const char* caller)
{
    if (generator.Inflate)
        return generator.Inflate();
    return RunStepCalculation(caller, generator.SlotName, StepCalculations().*generator.Slot, group);
}
} // namespace

// --- Design map and height field -------------------------------------------------------------

bool MapGroup_DM_GenMap(CMapGroup& group)
{
    static const char* const kCaller = "CMapGroup::DM_GenMap";
    WriteLogStr("Generating design map");
    const uint32_t start = platform::GetTickCount();
    std::string algorithm;
    if (!group.Settings().Get("DM.Algorithm", VarID_string, &algorithm))
        return ReportFailure(kCaller, "No design map algorithm has been identified");
    // A design map its command kept aside was backed up there, while it
    // was still in the project.
    if (!group.Calc().KeepsMap("DM"))
        M4TRundo_AutoBackupMaps("DM", "Calc DM", "DM");
    if (!EqualNoCase(algorithm, "PeakDM"))
        return ReportFailure(kCaller, "Unrecognised design map algorithm");
    if (!RunStepCalculation(kCaller, "DM_GenMapRandom", StepCalculations().DM_GenMapRandom, group))
        return false;
    ShowGuide(group, kGuideDM);
    const float seconds = static_cast<float>(platform::GetTickCount() - start) / 1000.0f;
    group.Settings().Set("CalcTimers.DM.GenMap", VarID_float, &seconds);
    return true;
}

bool MapGroup_HF_GenMap(CMapGroup& group)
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
    if (!HFGeneratorIsThere(*pGenerator, kCaller))
        return false;
    if (!group.Calc().KeepsMap("HF"))
        M4TRundo_AutoBackupMaps("HF", "Calc HF", "HF");
    // Kept aside until the new one stands.
    if (!group.Calc().KeepMap("HF", true))
        return ReportFailure(kCaller, "cannot free heightfield");
    if (!RunHFGenerator(*pGenerator, group, kCaller))
        return false;
    ShowGuide(group, kGuideHF);
    return true;
}

// --- Derived maps --------------------------------------------------------------------------

bool MapGroup_AM_GenMap(CMapGroup& group)
{
    static const char* const kCaller = "CMapGroup::AM_GenMap";
    bool mosaic = false;
    group.Settings().Get("AM.MosaicFlag", VarID_bool, &mosaic);
    if (!DemandSavedProject(group, mosaic))
        return false;
    M4TRundo_AutoBackupMaps("AM|AM-image", "Calc AM", "AM");
    // The image of an earlier run no longer matches the new map.
    FreeMap("AM-image", false);
    if (!RunStepCalculation(kCaller, "AM_GenMap", StepCalculations().AM_GenMap, group))
        return false;
    ShowGuide(group, kGuideAM);
    return true;
}

bool MapGroup_TN_GenMap(CMapGroup& group)
{
    M4TRundo_AutoBackupMaps("TN", "Calc TN", "TN");
    return RunStepCalculation("CMapGroup::TN_GenMap", "TN_GenMap", StepCalculations().TN_GenMap, group);
}

bool MapGroup_LM_GenMap(CMapGroup& group)
{
    static const char* const kCaller = "CMapGroup::LM_GenMap";
    CVar* pSettings = nullptr;
    if (!group.Settings().List().GetItemA("LM", &pSettings) || !pSettings)
        return ReportFailure(kCaller, "cannot get light map settings");
    const CVarList* pList = pSettings->GetList();
    if (!pList)
        return ReportFailure(kCaller, "cannot get light map settings (2)");
    bool mosaic = false;
    if (pList->ItemExistsA("MosaicFlag"))
        pList->GetItemValueA("MosaicFlag", VarID_bool, &mosaic);
    if (!DemandSavedProject(group, mosaic))
        return false;
    CMapWrap* pTN = nullptr;
    if (!GetMap("TN", &pTN) || !pTN)
        return ReportFailure(kCaller, "cannot get normals map");
    // The light map is lit from the normals: missing or stale ones are
    // calculated first, and backed up with it.
    if (pTN->IsInitialised() && !pTN->GetMapFlag(MAPFLAG_INVALID))
    {
        M4TRundo_AutoBackupMaps("LM|SH", "Calc LM", "LM");
    }
    else
    {
        M4TRundo_AutoBackupMaps("TN|LM|SH", "Calc TN + LM", "LM");
        if (const auto& fused = StepCalculations().TNLM_GenMap)
        {
            if (!fused(group))
                return ReportFailure(kCaller, "call to calc_TNLM_GenMap failed");
            ShowGuide(group, kGuideLM);
            return true;
        }
        if (!RunStepCalculation(kCaller, "TN_GenMap", StepCalculations().TN_GenMap, group))
            return ReportFailure(kCaller, "call to calc_TN_GenMap failed");
    }
    if (!RunStepCalculation(kCaller, "LM_GenMap", StepCalculations().LM_GenMap, group))
        return ReportFailure(kCaller, "call to calc_LM_GenMap failed");
    ShowGuide(group, kGuideLM);
    return true;
}

bool MapGroup_TX_GenMap(CMapGroup& group)
{
    M4TRundo_AutoBackupMaps("TX", "Calc TX", "TX");
    if (!RunStepCalculation("CMapGroup::TX_GenMap", "TX_GenMap", StepCalculations().TX_GenMap, group))
        return false;
    ShowGuide(group, kGuideTX);
    return true;
}

// --- Masks and alpha maps ----------------------------------------------------------------------

bool MapGroup_MaskGen_ProcessList(CMapGroup& group)
{
    static const char* const kCaller = "CMapGroup::MaskGen_ProcessList";
    CVar* pListVar = nullptr;
    if (!group.WorkList().GetItem("MaskGenList", &pListVar) || !pListVar || !pListVar->GetList())
        return ReportFailure(kCaller, "cannot get mask generator list");
    const CVarList* pList = pListVar->GetList();
    if (pList->nItems() == 0)
        return ReportFailure(kCaller, "mask generator list is empty");
    if (!FN_CallByName(kCaller, "calc.MaskGen.ProcessList", {{"MaskList", VarID_varlist, pList}}))
        return false;
    // The first mask's map is shown; a list without one shows nothing.
    CVar* pFirst = nullptr;
    CVar* pHandle = nullptr;
    CVar* pMapVar = nullptr;
    if (!pList->GetItemI(0, &pFirst) || !pFirst || !pFirst->GetList() || !pFirst->GetList()->GetItemI(1, &pHandle) ||
        !pHandle || !pHandle->IsType(VarID_hvar) || !pHandle->GetValue(&pMapVar) || !pMapVar ||
        !pMapVar->IsType(VarID_map) || !pMapVar->GetDataPtr())
        return true;
    const CMapWrap* pMap = static_cast<const CMapWrap*>(pMapVar->GetDataPtr());
    const std::string& name = pMap->GetName().empty() ? pMapVar->GetName() : pMap->GetName();
    if (IProjectView* pView = GetProjectView())
        pView->ShowMap(name, true, false);
    return true;
}

bool MapGroup_Alpha_GenLayerList(CMapGroup& group)
{
    return RunStepCalculation("CMapGroup::Alpha_GenLayerList", "Alpha_GenLayerList",
                              StepCalculations().Alpha_GenLayerList, group);
}

bool MapGroup_Alpha_GenMaps(CMapGroup& group)
{
    return RunStepCalculation("CMapGroup::Alpha_GenMaps", "Alpha_GenMaps", StepCalculations().Alpha_GenMaps, group);
}

// --- Registration -------------------------------------------------------------------------------

namespace
{
const CalcStepEntry kSteps[] = {
    {CALC_DM_GENMAP, [](CMapGroup& g, CVarList*) { return MapGroup_DM_GenMap(g); }},
    {CALC_HF_GENMAP, [](CMapGroup& g, CVarList*) { return MapGroup_HF_GenMap(g); }},
    {CALC_AM_GENMAP, [](CMapGroup& g, CVarList*) { return MapGroup_AM_GenMap(g); }},
    {CALC_TN_GENMAP, [](CMapGroup& g, CVarList*) { return MapGroup_TN_GenMap(g); }},
    {CALC_LM_GENMAP, [](CMapGroup& g, CVarList*) { return MapGroup_LM_GenMap(g); }},
    {CALC_TX_GENMAP, [](CMapGroup& g, CVarList*) { return MapGroup_TX_GenMap(g); }},
    {CALC_MASKGEN, [](CMapGroup& g, CVarList*) { return MapGroup_MaskGen_ProcessList(g); }},
    {CALC_ALPHA_LAYERLIST, [](CMapGroup& g, CVarList*) { return MapGroup_Alpha_GenLayerList(g); }},
    {CALC_ALPHA_GENMAPS, [](CMapGroup& g, CVarList*) { return MapGroup_Alpha_GenMaps(g); }},
};
} // namespace

bool CALC_RegisterMainSteps()
{
    return CCalcThread::RegisterSteps(kSteps);
}

void CALC_UnregisterMainSteps()
{
    CCalcThread::UnregisterSteps(kSteps);
}
