#pragma once
// The main calculation steps of the project (calculation thread): each checks
// the settings that choose its calculation, demands a saved project where the
// result will be a mosaic, records an automatic backup of the maps it is
// about to overwrite (when the backup plug-in is present and its automatic
// backup is on), runs the calculation and, on success, opens its page of the
// walk-through guide. A calculation that nobody provides fails the step with
// a report; it never passes for success.
class CMapGroup;

// Code 1: "DM.Algorithm" must be "PeakDM" (any case); the random design map.
[[nodiscard]] bool MapGroup_DM_GenMap(CMapGroup& group);
// Code 2: "HF.Algorithm" "InflateDM16/32/64/128", "Fractal" or "Perlin" (any
// case). An unknown name, or a generator that is not there, fails with the
// height field kept; it is freed only when its generator takes over.
[[nodiscard]] bool MapGroup_HF_GenMap(CMapGroup& group);
// Code 4: the attributes map ("calc.AM.GenMap").
[[nodiscard]] bool MapGroup_AM_GenMap(CMapGroup& group);
// Code 5: the terrain normals ("calc.TN.GenMap").
[[nodiscard]] bool MapGroup_TN_GenMap(CMapGroup& group);
// Code 6: the light map ("calc.LM.GenMap"), after the normals when they are
// missing or stale.
[[nodiscard]] bool MapGroup_LM_GenMap(CMapGroup& group);
// Code 7: the texture map ("calc.TX.GenMap").
[[nodiscard]] bool MapGroup_TX_GenMap(CMapGroup& group);
// Code 401: the masks of the working list's "MaskGenList"
// ("calc.MaskGen.ProcessList"); the first mask map is shown.
[[nodiscard]] bool MapGroup_MaskGen_ProcessList(CMapGroup& group);
// Codes 701 and 702: the alpha-map subsystem's layer list and maps.
[[nodiscard]] bool MapGroup_Alpha_GenLayerList(CMapGroup& group);
[[nodiscard]] bool MapGroup_Alpha_GenMaps(CMapGroup& group);

// Registers these steps with the project's command table. Once, at start-up
// (CALC_RegisterSteps).
[[nodiscard]] bool CALC_RegisterMainSteps();
// Takes them out of the command table again (shutdown, tests).
void CALC_UnregisterMainSteps();
