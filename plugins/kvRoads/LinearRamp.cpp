/*
 * Draws a ramp by testing each pixel of a box around the line from p1 to p2. A pixel is split into
 * t, its distance along the line, and r, its distance from it; t gives the road height and r
 * decides between road bed, bank and untouched terrain. All checks that can fail come before the
 * first pixel is written.
 */
#include "LinearRamp.h"

#include <algorithm>
#include <cmath>

#include "sdk/CqMap.h"
#include "sdk/qelBinding.h"
#include "sdk/qelTypes.h"

namespace kvRoads
{
namespace
{
constexpr int kBlock = 64;
// Beyond this an end point is no pixel position of any map we can hold.
constexpr double kMaxCoord = 1.0e8;

int Trunc(double v)
{
    return static_cast<int>(v); // toward zero
}
} // namespace

bool LinearRamp(qelVar hMap, const qel::vector3d& p1, const qel::vector3d& p2, float rampWidth,
                float edgeGradient, float edgeMaxWidth)
{
    CqMap map;
    if (!map.Attach(hMap))
        return qelReportFailure("kvRoads::LinearRamp", "cannot attach HF");
    if (map.GetMapType() != qMapType_HF)
        return qelReportFailure("kvRoads::LinearRamp", "HF is not initialised");
    const int nx = map.GetWidth();
    const int ny = map.GetHeight();
    const bool wrap = map.GetWrapFlag();

    // Keeps the conversions to int below in range; the negated comparison also refuses values that
    // are not numbers.
    for (double c : {p1.x, p1.y, p2.x, p2.y})
        if (!(std::fabs(c) < kMaxCoord))
            return qelReportFailure("kvRoads::LinearRamp", "invalid end point");

    const float halfWidth = rampWidth * 0.5f;
    // The box reaches as far as the widest band the ramp can change, plus
    // one pixel for rounding; never more than a map's size, which a
    // wrapping map repeats anyway.
    const double reach = std::max({static_cast<double>(edgeMaxWidth), static_cast<double>(halfWidth), 0.0});
    const int widen = static_cast<int>(std::min(std::ceil(reach), static_cast<double>(std::max(nx, ny)))) + 1;
    // Truncation moves a negative start inward, which the extra pixel makes up for: -2.7 with a
    // reach of 3 gives -2 - 4 = -6, beyond the -5.7 needed.
    int xa = Trunc(std::min(p1.x, p2.x)) - widen;
    int xb = Trunc(std::max(p1.x, p2.x)) + widen;
    int ya = Trunc(std::min(p1.y, p2.y)) - widen;
    int yb = Trunc(std::max(p1.y, p2.y)) + widen;
    if (!wrap)
    {
        xa = std::max(xa, 0);
        ya = std::max(ya, 0);
        xb = std::min(xb, nx - 1);
        yb = std::min(yb, ny - 1);
    }
    // Rounds up to whole blocks: columns 10 to 73 make one block, 10 to 74 two. A ramp wholly
    // outside a map that does not wrap gives none.
    const int bx = xb >= xa ? (xb - xa + kBlock) / kBlock : 0;
    const int by = yb >= ya ? (yb - ya + kBlock) / kBlock : 0;

    const qel::vector3d d(p2.x - p1.x, p2.y - p1.y, 0.0);
    const double length = qel::vector3d::Length(d);
    if (!(length > 0.0))
        return qelReportFailure("kvRoads::LinearRamp", "zero-length vector");
    const qel::vector3d u = qel::vector3d::Scale(d, 1.0 / length);
    const qel::vector3d n = qel::vector3d::CrossProd(u, qel::vector3d(0.0, 0.0, 1.0));
    // Height change per pixel, since length is measured in pixels.
    const double slope = (p2.z - p1.z) / length;
    const double hs = map.GetHorizScale();
    const double half = halfWidth;
    const double gradient = edgeGradient;
    const double maxWidth = edgeMaxWidth;

    for (int byi = 0; byi < by; ++byi)
        for (int bxi = 0; bxi < bx; ++bxi)
            for (int y = ya + byi * kBlock; y < ya + (byi + 1) * kBlock; ++y)
                for (int x = xa + bxi * kBlock; x < xa + (bxi + 1) * kBlock; ++x)
                {
                    // Whole blocks can run past the clamped box, so the map's edges are tested
                    // again here.
                    if (!wrap && (x < 0 || x >= nx || y < 0 || y >= ny))
                        continue;
                    const qel::vector3d q(x - p1.x, y - p1.y, 0.0);
                    const double t = qel::vector3d::ScalarProd(q, u);
                    // The ramp ends square at both points; pixels before p1 or past p2 stay as
                    // they are.
                    if (!(t >= 0.0 && t <= length))
                        continue;
                    const double r = std::fabs(qel::vector3d::ScalarProd(q, n));
                    const float h = static_cast<float>(t * slope + p1.z);
                    if (r <= half)
                    {
                        map.SetPixel(x, y, &h);
                    }
                    else if (r <= maxWidth)
                    {
                        float c = 0.0f;
                        if (!map.GetPixel(x, y, &c))
                            continue;
                        // Zero at the edge of the bed and growing outwards; hs turns pixels into
                        // the length unit of the gradient. With r = 3, half = 2, gradient 0.5 and
                        // hs = 10, v is 5: at h = 120, terrain at 130 is cut to 125, at 110 filled
                        // to 115, and at 118 left alone.
                        const double v = (r - half) * gradient * hs;
                        const float up = static_cast<float>(h + v);
                        const float down = static_cast<float>(h - v);
                        if (c > up)
                            map.SetPixel(x, y, &up);
                        else if (down > c)
                            map.SetPixel(x, y, &down);
                    }
                }
    return true;
}
} // namespace kvRoads
