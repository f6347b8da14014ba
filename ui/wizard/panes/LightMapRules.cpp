/*
 * Converts between mouse points, angles and drawn points for the two sun dials, and between
 * half-depths and track-bar positions. Both dials go through VectorAngle and RotateVector, which
 * must use the same pi so that reading and drawing agree. Screen y grows downwards, so the
 * elevation dial flips signs where the direction dial does not.
 */
#include "ui/wizard/panes/LightMapRules.h"

#include <algorithm>
#include <cmath>

#include "base/TextUtils.h"

namespace
{
// The dials' own value of pi: a point straight below the centre must read
// 180 exactly, and the arithmetic below relies on the pair matching.
constexpr double kPi = 3.14159;
constexpr double kHalfPi = 1.570795;
} // namespace

double VectorAngle(double x, double y)
{
    // Adding pi for the left half gives angles from -pi/2 up to 3pi/2, so the azimuth can add 90
    // without a gap: right reads 0 + 90 = 90, left 180 + 90 = 270.
    if (x != 0.0)
        return std::atan(y / x) + (x < 0.0 ? kPi : 0.0);
    if (y > 0.0)
        return kHalfPi;
    if (y < 0.0)
        return -kHalfPi;
    return 0.0;
}

DialPoint RotateVector(DialPoint v, double degrees)
{
    const double r = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
    const double theta = VectorAngle(v.x, v.y) + degrees * kPi / 180.0;
    return {static_cast<int>(std::trunc(std::cos(theta) * r)), static_cast<int>(std::trunc(std::sin(theta) * r))};
}

int AzimuthFromPoint(const DialBox& box, int x, int y)
{
    int a = static_cast<int>(std::trunc(VectorAngle(x - (box.left + box.right) / 2, y - (box.top + box.bottom) / 2) * 180.0 / kPi + 90.0));
    if (a < 0)
        a += 360;
    return a;
}

DialPoint ElevationOrigin(const DialBox& box, double elev)
{
    // The origin shifts right as the sun rises: left + 10 at 0 degrees and left + 19 at 90, where
    // -9.99999 truncates to -9.
    return {box.left + 10 - static_cast<int>(std::trunc((std::cos(elev * kPi / 180.0) - 1.0) * 10.0)), box.bottom - 10};
}

int ElevationFromPoint(DialPoint origin, int x, int y)
{
    const int e = static_cast<int>(std::trunc(VectorAngle(x - origin.x, origin.y - y) * 180.0 / kPi));
    // Points below the horizon on the right give 0; points left of the origin exceed 90 and give
    // 90.
    return std::clamp(e, 0, 90);
}

DirectionFigure DirectionDialFigure(const DialBox& box, double azim)
{
    DirectionFigure f;
    f.Centre = box.Centre();
    auto at = [&](int x, int y) {
        // The offsets describe an arrow pointing up at azimuth 0; at 90, (0, -10) turns to (10,
        // 0), pointing right.
        const DialPoint p = RotateVector({x, y}, azim);
        return DialPoint{f.Centre.x + p.x, f.Centre.y + p.y};
    };
    f.Tail = at(0, 25);
    f.Head = at(0, -10);
    f.Sun = at(0, -20);
    f.StrokeRight = at(5, 20);
    f.StrokeLeft = at(-5, 20);
    return f;
}

ElevationFigure ElevationDialFigure(const DialBox& box, double elev)
{
    ElevationFigure f;
    f.Origin = ElevationOrigin(box, elev);
    f.HorizonEnd = {f.Origin.x + 35, f.Origin.y};
    // Negated because a positive turn is clockwise on the screen, while elevation rises from the
    // horizon.
    const DialPoint ray = RotateVector({35, 0}, -elev);
    f.RayEnd = {f.Origin.x + ray.x, f.Origin.y + ray.y};
    const DialPoint sun = RotateVector({45, 0}, -elev);
    f.Sun = {f.Origin.x + sun.x, f.Origin.y + sun.y};
    f.RightAngle = elev == 90.0;
    return f;
}

int HalfDepthToSlider(float metres)
{
    // Written as a negated test so that NaN also gives 0 and never reaches the logarithm.
    if (!(metres > 0.0f))
        return 0;
    // 10 m gives (1 + 1) * 25 = 50. Fractions are dropped, so 2 m gives 32, which reads back as
    // about 1.9 m.
    const double pos = std::trunc((std::log10(static_cast<double>(metres)) + 1.0) * 100.0 * 0.25);
    return static_cast<int>(std::clamp(pos, 0.0, 100.0));
}

float SliderToHalfDepth(int position)
{
    return static_cast<float>(std::pow(10.0, position * 4.0 / 100.0 - 1.0));
}

std::string FormatHalfDepth(float metres)
{
    const char* format = metres < 10.0f ? "%.2f" : metres < 100.0f ? "%.1f" : "%.0f";
    return FormatStr(format, static_cast<double>(metres));
}
