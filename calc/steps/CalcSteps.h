#pragma once
// The main calculation steps of the project (calculation thread): each checks
// the settings that choose its calculation, demands a saved project where the
// result will be a mosaic, records an automatic backup of the maps it is
// about to overwrite (when the backup plug-in is present and its automatic
// backup is on), runs the calculation and, on success, opens its page of the
// walk-through guide. Each step runs the calculations it was registered
// with; one left empty fails the step with a report, never passing for
// success.
#include <functional>

class CMapGroup;
class CVarList;

using GroupCalculation = std::function<bool(CMapGroup&)>;

// The calculations the main steps run.
struct CMainCalculations
{
    GroupCalculation DM_GenMapRandom;
    GroupCalculation HF_NewFractalMap;
    GroupCalculation HF_NewPerlinMap;
    GroupCalculation AM_GenMap;
    GroupCalculation TN_GenMap;
    GroupCalculation LM_GenMap;
    // Normals and light in one pass; without it the light step takes
    // TN_GenMap and then LM_GenMap.
    GroupCalculation TNLM_GenMap;
    GroupCalculation TX_GenMap;
    std::function<bool(CMapGroup&, CVarList* pMaskList)> MaskGen_ProcessList;
    GroupCalculation Alpha_GenLayerList;
    GroupCalculation Alpha_GenMaps;
};

// This layer's own calculations, as the program registers them.
[[nodiscard]] CMainCalculations CALC_MainCalculations();

// Code 1: "DM.Algorithm" must be "PeakDM" (any case); the random design map.
[[nodiscard]] bool MapGroup_DM_GenMap(CMapGroup& group, const CMainCalculations& calcs);
// Code 2: "HF.Algorithm" "InflateDM16/32/64/128", "Fractal" or "Perlin" (any
// case). An unknown name, or a generator that is not there, fails with the
// height field kept; it is freed only when its generator takes over.
[[nodiscard]] bool MapGroup_HF_GenMap(CMapGroup& group, const CMainCalculations& calcs);
// Code 4: the attributes map ("calc.AM.GenMap").
[[nodiscard]] bool MapGroup_AM_GenMap(CMapGroup& group, const CMainCalculations& calcs);
// Code 5: the terrain normals ("calc.TN.GenMap").
[[nodiscard]] bool MapGroup_TN_GenMap(CMapGroup& group, const CMainCalculations& calcs);
// Code 6: the light map ("calc.LM.GenMap"), after the normals when they are
// missing or stale.
[[nodiscard]] bool MapGroup_LM_GenMap(CMapGroup& group, const CMainCalculations& calcs);
// Code 7: the texture map ("calc.TX.GenMap").
[[nodiscard]] bool MapGroup_TX_GenMap(CMapGroup& group, const CMainCalculations& calcs);
// Code 401: the masks of the working list's "MaskGenList"
// (calc_MaskGen_ProcessList); the first mask map is shown.
[[nodiscard]] bool MapGroup_MaskGen_ProcessList(CMapGroup& group, const CMainCalculations& calcs);
// Codes 701 and 702: the alpha-map subsystem's layer list and maps.
[[nodiscard]] bool MapGroup_Alpha_GenLayerList(CMapGroup& group, const CMainCalculations& calcs);
[[nodiscard]] bool MapGroup_Alpha_GenMaps(CMapGroup& group, const CMainCalculations& calcs);

// Registers these steps with the project's command table, each bound to the
// calculations given. Once, at start-up (CALC_RegisterSteps); tests register
// them with stand-ins.
[[nodiscard]] bool CALC_RegisterMainSteps(const CMainCalculations& calcs = CALC_MainCalculations());
// Takes them out of the command table again (shutdown, tests).
void CALC_UnregisterMainSteps();
