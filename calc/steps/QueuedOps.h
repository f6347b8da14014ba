#pragma once
// Heightfield and map operations that need more arguments than a command
// code carries. The queueing half (user-interface thread) pushes a request
// list onto a named stack in the project's working list and starts the
// calculation thread with the stack's code; the step of that code (the
// calculation thread) takes the newest request off the stack, runs the
// calculation it was registered with and marks the maps the change made
// stale.
//
// A request names its maps by pointer; a step uses a map only when it is
// still one of the project's maps, so a map freed or replaced meanwhile is
// refused, never touched. A start that is refused takes its request back
// and returns false; the refusal was already shown to the user.
#include <cstdint>
#include <functional>
#include <string>

class CMapGroup;
class CMapWrap;
class CVar;

// The calculations the queued steps run, with the arguments of their
// functions.
struct CQueuedOpCalculations
{
    std::function<bool(CMapGroup&, CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress)>
        HF_ClampMap;
    std::function<bool(CMapGroup&, CMapWrap* pMap, float factor, bool showProgress)> HF_ScaleMap;
    std::function<bool(CMapGroup&, CMapWrap* pMap, float offset, bool showProgress)> HF_ShiftMap;
    std::function<bool(CMapGroup&, CMapWrap* pMap, float clipAlt, float setAlt, int clipMode,
                       bool showProgress)>
        HF_ClipMap;
    std::function<bool(CMapGroup&, CMapWrap* pHF, int nLevels, float threshold, bool showProgress,
                       CMapWrap* pMask)>
        HF_GradFilter;
    std::function<bool(CMapGroup&, CMapWrap* pHF, int nLevels, int nLevelsPerBlock, float threshold,
                       int progressMode, CMapWrap* pMask, CMapWrap* pProgMap, bool* pTileOrder)>
        HF_CurvFilter;
    std::function<bool(CMapGroup&, CMapWrap* pHF, CMapWrap* pDM, int nLevels, float fractalFactor)>
        HF_Inflate;
    std::function<bool(CMapGroup&, CMapWrap* pSrc, CMapWrap* pDest, const std::string& fileName,
                       const std::string& mapName, int tileSize, CVar* pFormat, CMapWrap* pDM, int nLevels,
                       float fractalFactor)>
        HF_InflateMosaic;
    std::function<bool(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags)> map_Resize;
    std::function<bool(CMapGroup&, CMapWrap* pSrc, int sx0, int sy0, int snx, int sny, CMapWrap* pDst,
                       int dx0, int dy0, uint32_t flags)>
        map_CopyArea;
};

// This layer's own calculations, as the program registers them.
[[nodiscard]] CQueuedOpCalculations CALC_QueuedOpCalculations();

// Stacks and command codes: "Resample" 1001, "Crop" 1002, "HF.Clamp" 202,
// "HF.Scale" 203, "HF.Shift" 204, "HF.Clip" 205, "HF.GradFilter" 206,
// "HF.CurvFilter" 207, "HF.Inflate" 208.
bool MapGroup_ResampleThreaded(CMapGroup& group, CMapWrap* src, CMapWrap* dst, int nxNew, int nyNew,
                               float horizScale, bool fixAllScales);
bool MapGroup_CropThreaded(CMapGroup& group, CMapWrap* src, CMapWrap* dst, int x1, int x2, int y1, int y2);
bool MapGroup_HF_ClampMapThreaded(CMapGroup& group, float minAlt, float maxAlt);
bool MapGroup_HF_ClipMapThreaded(CMapGroup& group, float clipAlt, float setAlt, int clipMode);
bool MapGroup_HF_GradFilterThreaded(CMapGroup& group, float threshold, int nLevels);
bool MapGroup_HF_CurvFilterThreaded(CMapGroup& group, float threshold, int nLevels);
bool MapGroup_HF_InflateThreaded(CMapGroup& group, int nLevels);

// The steps of the codes (calculation thread).
[[nodiscard]] bool MapGroup_HF_ClampMapThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs);
[[nodiscard]] bool MapGroup_HF_ScaleMapThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs);
[[nodiscard]] bool MapGroup_HF_ShiftMapThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs);
[[nodiscard]] bool MapGroup_HF_ClipMapThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs);
[[nodiscard]] bool MapGroup_HF_GradFilterThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs);
[[nodiscard]] bool MapGroup_HF_CurvFilterThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs);
[[nodiscard]] bool MapGroup_HF_InflateThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs);
[[nodiscard]] bool MapGroup_ResampleThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs);
[[nodiscard]] bool MapGroup_CropThreadProc(CMapGroup& group, const CQueuedOpCalculations& calcs);

// Registers the steps of the queued operations (202-208, 1001, 1002) with the
// project's command table, each bound to the calculations given. Once, at
// start-up (CALC_RegisterSteps); tests register them with stand-ins.
[[nodiscard]] bool
CALC_RegisterQueuedOpSteps(const CQueuedOpCalculations& calcs = CALC_QueuedOpCalculations());
// Takes those steps out of the command table again (shutdown, tests).
void CALC_UnregisterQueuedOpSteps();
