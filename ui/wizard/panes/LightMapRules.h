#pragma once
// The light-map panes' arithmetic, apart from their windows: the two sun
// dials (mouse point to angle, angle to drawn points) and the absorption
// half-depths on their logarithmic track bars.
#include <string>

struct DialPoint
{
    int x = 0;
    int y = 0;
};

// A dial's box in client pixels; bounds inclusive.
struct DialBox
{
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    DialPoint Centre() const { return {left + (right - left) / 2, top + (bottom - top) / 2}; }
};

// Screen coordinates (y down); the angle in radians.
double VectorAngle(double x, double y);
// Turns (x, y) by a degrees, clockwise on the screen for a positive a; each
// coordinate truncated toward zero.
DialPoint RotateVector(DialPoint v, double degrees);

// Direction in whole degrees, 0 up and growing clockwise, 0...359.
int AzimuthFromPoint(const DialBox& box, int x, int y);
// The elevation dial's origin at elevation E degrees.
DialPoint ElevationOrigin(const DialBox& box, double elev);
// Elevation in whole degrees above the horizon seen from the origin, 0...90.
int ElevationFromPoint(DialPoint origin, int x, int y);

// The direction dial's figure at azimuth A: tail, head and the two strokes.
struct DirectionFigure
{
    DialPoint Centre, Tail, Head, Sun, StrokeRight, StrokeLeft;
};
DirectionFigure DirectionDialFigure(const DialBox& box, double azim);
// The elevation dial's figure at elevation E; a right-angle mark at 90, else
// an arc of radius 10 from the horizon up to the ray.
struct ElevationFigure
{
    DialPoint Origin, HorizonEnd, RayEnd, Sun;
    bool RightAngle = false;
};
ElevationFigure ElevationDialFigure(const DialBox& box, double elev);

// Absorption half-depth in metres <-> track-bar position 0...100 (0.1 m to 1 km,
// a decade every 25).
int HalfDepthToSlider(float metres);
float SliderToHalfDepth(int position);
std::string FormatHalfDepth(float metres);
