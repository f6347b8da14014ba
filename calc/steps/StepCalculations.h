#pragma once
// How the steps reach their calculations.
//
// Through one table of C++ calls: the new maps of the project (the random
// design map, the fractal and Perlin height fields), the derived maps
// (attributes, normals, light, texture), the alpha-map subsystem and the
// queued heightfield and map operations (clamp, scale, shift, clip, the
// gradient and curvature filters, inflation, resample, crop). The step
// registration fills it with this layer's functions; an empty slot fails its
// step with "operation '<name>' is not available".
// Tests put stand-ins in its slots.
//
// By registered name (FN_CallByName, host/FunctionCalls.h): the
// calculations that may come from a plug-in (the mask generators); a
// missing or replaced provider fails plainly rather than passing for
// success.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class CMapGroup;
class CMapWrap;
class CVar;

struct CStepCalculations
{
    std::function<bool(CMapGroup&)> DM_GenMapRandom;
    std::function<bool(CMapGroup&)> HF_NewFractalMap;
    std::function<bool(CMapGroup&)> HF_NewPerlinMap;
    std::function<bool(CMapGroup&)> AM_GenMap;
    std::function<bool(CMapGroup&)> TN_GenMap;
    std::function<bool(CMapGroup&)> LM_GenMap;
    // Normals and light in one pass; a table without it (stand-ins) takes
    // TN_GenMap and then LM_GenMap.
    std::function<bool(CMapGroup&)> TNLM_GenMap;
    std::function<bool(CMapGroup&)> TX_GenMap;
    std::function<bool(CMapGroup&)> Alpha_GenLayerList;
    std::function<bool(CMapGroup&)> Alpha_GenMaps;

    // The queued operations, with the arguments of their functions.
    std::function<bool(CMapGroup&, CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress)> HF_ClampMap;
    std::function<bool(CMapGroup&, CMapWrap* pMap, float factor, bool showProgress)> HF_ScaleMap;
    std::function<bool(CMapGroup&, CMapWrap* pMap, float offset, bool showProgress)> HF_ShiftMap;
    std::function<bool(CMapGroup&, CMapWrap* pMap, float clipAlt, float setAlt, int clipMode, bool showProgress)>
        HF_ClipMap;
    std::function<bool(CMapGroup&, CMapWrap* pHF, int nLevels, float threshold, bool showProgress, CMapWrap* pMask)>
        HF_GradFilter;
    std::function<bool(CMapGroup&, CMapWrap* pHF, int nLevels, int nLevelsPerBlock, float threshold, int progressMode,
                       CMapWrap* pMask, CMapWrap* pProgMap, bool* pTileOrder)>
        HF_CurvFilter;
    std::function<bool(CMapGroup&, CMapWrap* pHF, CMapWrap* pDM, int nLevels, float fractalFactor)> HF_Inflate;
    std::function<bool(CMapGroup&, CMapWrap* pSrc, CMapWrap* pDest, const std::string& fileName,
                       const std::string& mapName, int tileSize, CVar* pFormat, CMapWrap* pDM, int nLevels,
                       float fractalFactor)>
        HF_InflateMosaic;
    std::function<bool(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags)> map_Resize;
    std::function<bool(CMapGroup&, CMapWrap* pSrc, int sx0, int sy0, int snx, int sny, CMapWrap* pDst, int dx0,
                       int dy0, uint32_t flags)>
        map_CopyArea;
};

// The one table of the process.
CStepCalculations& StepCalculations();

// Fills the table with this layer's calculations (step registration).
void CALC_FillStepCalculations();

// Reports for the caller that the calculation of that slot is missing:
// "operation '<name>' is not available". False.
bool StepCalculationMissing(const std::string& caller, const char* name);

// Runs the calculation of a slot with the arguments given; an empty slot is
// reported (StepCalculationMissing) and fails.
template <typename... Params, typename... Args>
[[nodiscard]] bool RunStepCalculation(const std::string& caller, const char* name,
                                      const std::function<bool(Params...)>& calculation, Args&&... args)
{
    if (!calculation)
        return StepCalculationMissing(caller, name);
    return calculation(std::forward<Args>(args)...);
}
