#pragma once
// How the steps reach their calculations.
//
// Through one table of C++ calls: the new maps of the project (the random
// design map, the fractal and Perlin height fields), the derived maps
// (attributes, normals, light, texture) and the alpha-map subsystem. The
// step registration fills it with this layer's functions; the alpha maps
// have none yet, so their steps fail with "operation '<name>' is not
// available". Tests put stand-ins in its slots.
//
// By registered name (FN_CallByName, host/FunctionCalls.h): the
// calculations that may come from a plug-in (the mask generators) and the
// queued heightfield and map operations, which hand their requests on as
// argument lists; a missing or replaced provider fails plainly rather than
// passing for success.
#include <functional>

class CMapGroup;

struct CStepCalculations
{
    std::function<bool(CMapGroup&)> DM_GenMapRandom;
    std::function<bool(CMapGroup&)> HF_NewFractalMap;
    std::function<bool(CMapGroup&)> HF_NewPerlinMap;
    std::function<bool(CMapGroup&)> AM_GenMap;
    std::function<bool(CMapGroup&)> TN_GenMap;
    std::function<bool(CMapGroup&)> LM_GenMap;
    std::function<bool(CMapGroup&)> TX_GenMap;
    std::function<bool(CMapGroup&)> Alpha_GenLayerList;
    std::function<bool(CMapGroup&)> Alpha_GenMaps;
};

// The one table of the process.
CStepCalculations& StepCalculations();

// Fills the table with this layer's calculations (step registration).
void CALC_FillStepCalculations();

// Runs the calculation of a slot; an empty slot is reported for the caller as
// "operation '<name>' is not available" and fails.
[[nodiscard]] bool RunStepCalculation(const char* caller, const char* name,
                                      const std::function<bool(CMapGroup&)>& calculation, CMapGroup& group);
