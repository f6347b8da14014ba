#pragma once
// Gradient and curvature maps of a height field: slopes between windows of
// pixels a baseline apart (so that features larger than a pixel can be
// measured), or plain one-pixel slopes.
#include <cstddef>
#include <cstdint>

#include "base/ValueTypes.h"

class CMapGroup;
class CMapWrap;

// Flags of the gradient and curvature maps.
enum : uint32_t
{
    GRADCURV_NO_X = 1,    // leave out the x direction (both outputs)
    GRADCURV_NO_Y = 2,    // leave out the y direction (both outputs)
    GRADCURV_ABS = 4,     // absolute slope components (gradient only)
    GRADCURV_DEGREES = 8, // the gradient as an angle in degrees
};

// The mean altitude, the count of readable pixels and their mean (unwrapped)
// coordinate over x = x1 .. x2 of row y (CalcLineMeanY: y = y1 .. y2 of
// column x), both ends included. False when no pixel could be read.
[[nodiscard]] bool CalcLineMeanX(CMapWrap* pMap, int x1, int x2, int y, float* pMean, int* pCount, float* pPos);
[[nodiscard]] bool CalcLineMeanY(CMapWrap* pMap, int y1, int y2, int x, float* pMean, int* pCount, float* pPos);

// Writes the gradient and/or the curvature of the input (either output may
// be null, not both), measured between windows IntegrationWidth pixels long
// and Baseline pixels apart. Outputs that do not fit the input are
// re-created. A rectangle (inclusive) limits the pixels written. Runs on the
// thread manager's workers; the maps are held busy for the run. Progress and
// abort are the project's (group).
[[nodiscard]] bool calc_HF_CalcGradAndCurv(CMapGroup& group, CMapWrap* pInput, CMapWrap* pGrad, CMapWrap* pCurv,
                                           int baseline, int integrationWidth, const rect32* pRect, uint32_t flags,
                                           bool showProgress);
// calc_HF_CalcGradAndCurv with the curvature output only.
[[nodiscard]] bool calc_HF_CalcCurv(CMapGroup& group, CMapWrap* pInput, CMapWrap* pCurv, int baseline,
                                    int integrationWidth, uint32_t flags, bool showProgress);
// The gradient from one-pixel differences (central inside the map, one-sided
// at a border without wrap). A mosaic input gives a file-mosaic output.
[[nodiscard]] bool calc_HF_CalcGrad(CMapGroup& group, CMapWrap* pInput, CMapWrap* pOutput, uint32_t flags,
                                    bool showProgress);

// A slope (rise over run) as an angle in degrees, as the gradient maps write
// it: atan(slope) / 3.14159 * 180. The arc tangent is a polynomial on a
// reduced range, within 2 float ulps of the exact one (about 1.2e-7
// relative), the same for one value and for a row of them; NaN stays NaN.
[[nodiscard]] float GradCurv_SlopeDegrees(float slope);
// The same for n values in place, four at a time.
void GradCurv_SlopeDegrees(float* values, size_t n);
