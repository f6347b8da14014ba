/*
 * Rescales a heightfield's altitudes linearly onto a new range. The public function goes through
 * the maps shell, whose method calls the local ClampMap. That checks the map and both ranges, runs
 * the kernel over the pixels row by row, then stores the new range, so a refused call leaves the
 * pixels untouched.
 */
#include "maps/MapClamp.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/MapRows.h"
#include "maps/MapsShell.h"

namespace
{
// The per-pixel rule.
struct ClampKernel
{
    float Min;
    float Range;
    float NewMin;
    float NewRange;

    // With Min 100, Range 200, NewMin 0 and NewRange 50, altitude 150 gives 50 / 200 * 50 + 0 =
    // 12.5. Nothing is cut off: a pixel outside the old range lands outside the new one.
    float operator()(float h) const { return (h - Min) / Range * NewRange + NewMin; }
};

bool ClampMap(CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress)
{
    static const char* const kFn = "calc_HF_ClampMap";
    if (showProgress)
        WriteLogStr("Clamping heightfield range");
    if (!pMap)
        return ReportFailure(kFn, "invalid map handle");
    if (!pMap->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kFn, "map not initialised as heightfield");
    float lo = 0.0f;
    float hi = 0.0f;
    if (!pMap->GetMinMaxAlt(&lo, &hi))
        return ReportFailure(kFn, "cannot get original min or max alt");
    WriteLogStr(FormatStr("calc_HF_ClampMap report:\r\n%f, %f -> %f, %f", static_cast<double>(lo),
                          static_cast<double>(hi), static_cast<double>(minAlt), static_cast<double>(maxAlt)));
    // The negated comparison also refuses NaN bounds, and a zero range would make the kernel
    // divide by zero.
    if (!(hi - lo > 0.0f))
        return ReportFailure(kFn, "invalid input range");
    if (!(maxAlt - minAlt > 0.0f))
        return ReportFailure(kFn, "invalid output range");

    const ClampKernel kernel{lo, hi - lo, minAlt, maxAlt - minAlt};
    const bool ok = maps_IterateHFRows(*pMap, showProgress, "Clamping heightfield", [kernel](float* alt, int count) {
        for (int i = 0; i < count; ++i)
            alt[i] = kernel(alt[i]);
    });
    if (!ok)
    {
        // Part of the map may be rescaled: its range is recomputed when asked.
        pMap->ResetMinMaxAlt();
        return ReportFailure(kFn, "call to CMapWrap::Iterator failed");
    }
    pMap->SetMinMaxAlt(&minAlt, &maxAlt);
    return true;
}
} // namespace

bool IMapsShell::ClampMap(CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress)
{
    return ::ClampMap(pMap, minAlt, maxAlt, showProgress);
}

bool maps_ClampMap(CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress)
{
    return MapsShell().ClampMap(pMap, minAlt, maxAlt, showProgress);
}
