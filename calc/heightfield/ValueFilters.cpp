/*
 * Remaps the altitudes of a height field one by one through an S-curve, a power or an exponential.
 * A public filter checks its map, puts what the pixels share (factor, power, altitude range) into
 * a parameter block or a lambda, and lets a pixel or row iterator apply a small kernel. The range
 * is read before the iteration starts, because the kernels overwrite the altitudes it comes from.
 * The wrappers at the end unpack script arguments for these filters and for two clips, and the row
 * table hands the wrappers out for registration.
 */
#include "calc/heightfield/ValueFilters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "calc/CalcWrapper.h"
#include "calc/MapChecks.h"
#include "calc/heightfield/HFRows.h"
#include "calc/heightfield/RangeOps.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "project/model/CMapGroup.h"

namespace
{
// Pixels arrive as raw bytes, so the float is copied out: a cast pointer would break the aliasing
// rule and might be misaligned.
float LoadAlt(const uint8_t* pixel)
{
    float h;
    std::memcpy(&h, pixel, sizeof h);
    return h;
}

void StoreAlt(uint8_t* pixel, float h)
{
    std::memcpy(pixel, &h, sizeof h);
}

// Range is the divisor in both modes: the largest magnitude in mode 0, max - min in mode 1. Mode 1
// alone uses Min.
struct PhaseParams
{
    int Mode;
    float Factor;
    float Min;
    float Range;
};

int PhaseFilterKernel(CMapWrap*, int, int, uint8_t* pixel, CoMapRecord*, int, void* userData)
{
    const auto& p = *static_cast<const PhaseParams*>(userData);
    // The division below needs a range. The result is a bit set whose bit 0 the filters test for
    // success, so a handled pixel returns 3.
    if (p.Range == 0.0f)
        return ReportFailure("PhaseFilterKernel", "invalid valrange") ? 1 : 0;
    const float h = LoadAlt(pixel);
    const float f = p.Factor;
    float t = 0.0f;
    switch (p.Mode)
    {
    case 0:
        // The blended value scales |h| itself, not Range. With Range 100 and factor 0, an altitude
        // of -50 gives t = 0.5 and is stored as 0.5 x 50 = 25.
        t = std::fabs(h) / p.Range;
        StoreAlt(pixel, (myCosRamp(t) * f + (1.0f - f) * t) * std::fabs(h));
        return 3;
    case 1:
        // Across [min, max] as it stands: a negative altitude keeps its place
        // below zero instead of being mirrored onto its magnitude.
        t = (h - p.Min) / p.Range;
        // Undoes the shift and scale of t. With Min -100, Range 400 and factor 0, altitude 0 gives
        // t = 0.25 and comes back as 0.25 x 400 - 100 = 0.
        StoreAlt(pixel, (myCosRamp(t) * f + (1.0f - f) * t) * p.Range + p.Min);
        return 3;
    default:
        return ReportFailure("PhaseFilterKernel", "unsupported mode") ? 1 : 0;
    }
}

// |h|^power with the sign of h. Powers 1 and 2 are exact without the call,
// which keeps the common squaring pass as fast as a copy.
void PowerRow(float* alt, int count, float power)
{
    if (power == 1.0f)
    {
        // Not quite a copy: negative zero fails the < 0 test and becomes plain zero, as it does
        // for the other powers' sign test.
        for (int i = 0; i < count; ++i)
            alt[i] = alt[i] < 0.0f ? -std::fabs(alt[i]) : std::fabs(alt[i]);
        return;
    }
    if (power == 2.0f)
    {
        // The double square of a float is exact, so rounding it to float is
        // the float product itself.
        for (int i = 0; i < count; ++i)
        {
            // The sign is put back after squaring, so -3 gives -9 and not 9.
            const float h = alt[i];
            alt[i] = h < 0.0f ? -(h * h) : h * h;
        }
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        // The power is taken of the magnitude, since a negative base has no real result for a
        // fractional power. With power 3, -2 gives v = 8 and is stored as -8.
        const float v = static_cast<float>(myPow(std::fabs(static_cast<double>(alt[i])), power));
        alt[i] = alt[i] < 0.0f ? -v : v;
    }
}

struct ExponentialParams
{
    double Base;
    double Factor;
};

int ExponentialFilterKernel(CMapWrap*, int, int, uint8_t* pixel, CoMapRecord* coMaps, int nCoMaps, void* userData)
{
    const auto& p = *static_cast<const ExponentialParams*>(userData);
    // With a co-map the exponent comes from there; without one it is the pixel's own altitude,
    // read before the store replaces it. Base 2, factor 0.01 and altitude 300 give 2^3 = 8.
    const float e = LoadAlt(nCoMaps > 0 ? coMaps[0].Pixel : pixel);
    StoreAlt(pixel, static_cast<float>(myPow(p.Base, static_cast<double>(e) * p.Factor)));
    return 3;
}
} // namespace

bool calc_HF_PhaseFilter(CMapWrap* pMap, float factor, int mode)
{
    static const char* const kFn = "calc_HF_PhaseFilter";
    if (!pMap || !pMap->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kFn, "map not initialised as heightfield");
    float lo = 0.0f;
    float hi = 0.0f;
    if (!pMap->GetMinMaxAlt(&lo, &hi))
        return ReportFailure(kFn, "GetMinAlt and GetMaxAlt returned false");
    // In mode 0 the range is zero only when both ends are zero, so a level map at 50 still has
    // range 50. In mode 1 a level map has range 0 and the kernel refuses it.
    PhaseParams params{mode, factor, lo, mode == 0 ? std::max(std::fabs(hi), std::fabs(lo)) : hi - lo};
    // The busy flag keeps it off a map that another calculation is changing.
    const int flags = ITERATE_BUSY | ITERATE_MARKMODIFIED;
    const int result = pMap->Iterate(PhaseFilterKernel, &params, nullptr, flags, nullptr);
    if (!(result & 1))
        return ReportFailure(kFn, "call to CMapWrap::Iterate failed");
    return true;
}

bool calc_HF_PowerFilter(CMapWrap* pMap, float power, bool showProgress)
{
    static const char* const kFn = "calc_HF_PowerFilter";
    if (!calc_CheckFilledHF(kFn, pMap))
        return false;
    if (!calc_HF_IterateRows(*pMap, showProgress, "Applying power filter",
                             [power](float* alt, int count) { PowerRow(alt, count, power); }))
        return ReportFailure(kFn, "call to CMapWrap::Iterate failed");
    return true;
}

bool calc_HF_PowerFilterNorm(CMapGroup& group, CMapWrap* pMap, float power, bool showProgress)
{
    static const char* const kFn = "calc_HF_PowerFilterNorm";
    if (!calc_CheckFilledHF(kFn, pMap))
        return false;
    // Taken before the range is read and kept through the row pass, so that n still fits the
    // altitudes being scaled. Each exit from here on has to clear it.
    if (!pMap->SetBusyFlag(true))
        return ReportFailure(kFn, "heightfield is busy");
    float lo = 0.0f;
    float hi = 0.0f;
    if (!pMap->GetMinMaxAlt(&lo, &hi))
    {
        pMap->SetBusyFlag(false);
        return ReportFailure(kFn, "GetMinAlt and GetMaxAlt returned false");
    }
    // Divides every altitude below. The check above turns away an all-zero map, for which this
    // would be 0.
    const double n = std::max(std::fabs(hi), std::fabs(lo));
    CMapGroup* pGroup = &group;
    if (showProgress)
        pGroup->Calc().StartProgress("Applying power filter", true, true);

    HFRowPass pass;
    pass.Row = [n, power](float* alt, int, int, int count) {
        for (int i = 0; i < count; ++i)
        {
            // With n = 200 and power 2, -100 becomes 0.5^2 x 200 = 50 and is stored as -50.
            const float v = static_cast<float>(myPow(std::fabs(static_cast<double>(alt[i])) / n, power) * n);
            alt[i] = alt[i] < 0.0f ? -v : v;
        }
        return true;
    };
    if (showProgress)
        pass.AfterRow = [pGroup](uint64_t done, uint64_t total) { return pGroup->Calc().SetProgress(done, total); };
    const bool ok = calc_HF_RunRows(*pMap, pass) == HFRowsResult::Done;

    // The largest magnitude stays, the other end of the range moves.
    pMap->ResetMinMaxAlt();
    // The flags are settled before ok is looked at, because a pass that stopped midway may already
    // have rewritten some rows.
    pMap->SetBusyFlag(false);
    pMap->SetMapFlag(MAPFLAG_MODIFIED, true);
    if (!ok)
        return ReportFailure(kFn, "an error has occurred");
    return true;
}

bool calc_HF_ExponentialFilter(float base, float exponentFactor, CMapWrap* pExponentMap, CMapWrap* pOutputMap,
                               bool showProgress)
{
    static const char* const kFn = "calc_HF_ExponentialFilter";
    if (!calc_CheckFilledHF(kFn, pExponentMap, "exponent map is empty"))
        return false;

    // From here pOut may be the exponent map itself, either through a null output or because the
    // caller passed the same map twice.
    CMapWrap* pOut = pOutputMap ? pOutputMap : pExponentMap;
    if (!pOut->IsInitialised() &&
        !pOut->InitMap(pExponentMap->GetWidth(), pExponentMap->GetHeight(), MAPTYPE_HF,
                       pExponentMap->GetHorizScale(), pExponentMap->GetWrapFlag()))
        return ReportFailure(kFn, "cannot auto-initialise output");
    if (!pOut->IsMapType(MAPTYPE_HF))
        return ReportFailure(kFn, "map not initialised as heightfield");
    // The kernel pairs pixels of both maps by position, so the sizes must agree. An output made
    // just above passes this test.
    if (pOut->GetWidth() != pExponentMap->GetWidth() || pOut->GetHeight() != pExponentMap->GetHeight())
        return ReportFailure(kFn, "input and output map size mismatch");

    ExponentialParams params{base, exponentFactor};
    CoMapRecord exponent;
    exponent.Map = pExponentMap;
    exponent.Flags = COMAP_BUSY;
    // In place, the count of 0 leaves the record out, and the kernel falls back to the pixel it is
    // about to overwrite.
    const int nCoMaps = pOut != pExponentMap ? 1 : 0;
    const int flags = ITERATE_BUSY | ITERATE_MARKMODIFIED | (showProgress ? ITERATE_CALCPROGRESS : 0);
    const int result = pOut->IterateEx(ExponentialFilterKernel, &params, nullptr, flags,
                                       "Applying exponential filter", &exponent, nCoMaps);
    if (!(result & 1))
        return ReportFailure(kFn, "call to CMapWrap::Iterate failed!");
    return true;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_PowerFilter(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.PowerFilter", pRval, pArgs,
                    [](CalcArgs& a) {
        // The filter needs no project; a call by name without one is refused
        // as it always was.
        return a.Project("calc_HF_PowerFilter error:", "cannot get map group handle") &&
               calc_HF_PowerFilter(a.Map(0), a.Float(1), a.Bool(2));
    });
}

bool qelfunc_calc_HF_ExponentialFilter(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.ExponentialFilter", pRval, pArgs, [](CalcArgs& a) {
        // The project test stands first in the &&, so without a project no map is touched.
        // Argument 2 is the exponent map and 3 the output.
        return a.Project("calc_HF_ExponentialFilter error:", "cannot get map group handle") &&
               calc_HF_ExponentialFilter(a.Float(0), a.Float(1), a.Map(2), a.Map(3), a.Bool(4));
    });
}

bool qelfunc_calc_HF_MinFilter(CVar* pRval, CVar* pArgs)
{
    // The smaller of altitude and value: with value 100, 150 is clipped to 100 and 50 stays.
    return calc_HF_ClipCall<HFCLIP_ABOVE, true>("calc.HF.MinFilter", pRval, pArgs);
}

bool qelfunc_calc_HF_MaxFilter(CVar* pRval, CVar* pArgs)
{
    // The larger of altitude and value: with value 100, 50 is raised to 100 and 150 stays.
    return calc_HF_ClipCall<HFCLIP_BELOW, true>("calc.HF.MaxFilter", pRval, pArgs);
}

constexpr HostFnArgs kExponentialArgs = {HostFnArg{"base"}, HostFnArg{"factor"}};
// The first argument is left unnamed and the second is called "value"; both clip rows share this
// list.
constexpr HostFnArgs kValueArgs = {HostFnArg{}, HostFnArg{"value"}};

const HostFnRow kRows[] = {
    CalcRow("calc.HF.PowerFilter", qelfunc_calc_HF_PowerFilter, "qelfunc_calc_HF_PowerFilter"),
    CalcRow("calc.HF.ExponentialFilter", qelfunc_calc_HF_ExponentialFilter,
            "qelfunc_calc_HF_ExponentialFilter", CalcForm::Ordinary, false, " input", kExponentialArgs),
    CalcRow("calc.HF.MinFilter", qelfunc_calc_HF_MinFilter, "qelfunc_calc_HF_MinFilter", CalcForm::Ordinary,
            false, " input", kValueArgs),
    CalcRow("calc.HF.MaxFilter", qelfunc_calc_HF_MaxFilter, "qelfunc_calc_HF_MaxFilter", CalcForm::Ordinary,
            false, " input", kValueArgs),
};
} // namespace

std::span<const HostFnRow> Calc_ValueFilterRows()
{
    // The span points into a constant array of static lifetime, so callers may keep it.
    return kRows;
}
