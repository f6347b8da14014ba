/*
 * Turns keyboard, wheel and mouse input into actions and new values for the renderer. Typed
 * characters are matched against the key bindings to give a list of actions; small step functions
 * then compute the next brush radius, zoom, triangle target, far distance or render mode within
 * their limits. Picking follows a ray from the camera in coarse and then fine steps until it drops
 * below the ground, asking a caller-supplied function for the height at each point inside the map.
 * Nothing is kept between calls, so callers store the results.
 */
#include "TessaronInput.h"

#include <algorithm>
#include <cmath>

#include "sdk/qelFormat.h"

namespace tessaron
{
namespace
{
// Index of each binding in the settings order.
enum : int
{
    // These values are positions in the 24-character binding array, so they must change together
    // with the order in which the bindings are stored.
    kTeleport = 8,
    kMoveMode = 9,
    kTriIncr = 10,
    kTriDecr = 11,
    kTurbo = 12,
    kPause = 13,
    kCapture = 14,
    kHfEditor = 15,
    kRenderMode = 16,
    kFogIncr = 17,
    kFogDecr = 18,
    kLodIncr = 19,
    kLodDecr = 20,
    kLodAuto = 21,
    kSkyLeft = 22,
    kSkyRight = 23,
};
} // namespace

// One character bound to several actions yields them all, in the order of the table rather than of
// the bindings. The match is exact, so 'a' and 'A' differ. Character 27, Escape, adds Hide after
// the table's actions, and the render mode toggle comes last.
std::vector<KeyAction> ActionsForChar(const char keys[24], int ch)
{
    static const std::pair<int, KeyAction> order[] = {
        {kPause, KeyAction::PauseToggle},       {kCapture, KeyAction::ScreenCapture},
        {kHfEditor, KeyAction::HfEditor},       {kMoveMode, KeyAction::MoveModeToggle},
        {kLodDecr, KeyAction::TexLodBiasDecr},  {kLodIncr, KeyAction::TexLodBiasIncr},
        {kLodAuto, KeyAction::TexLodBiasAuto},  {kTurbo, KeyAction::TurboToggle},
        {kTeleport, KeyAction::Teleport},       {kTriIncr, KeyAction::RoamTriIncr},
        {kTriDecr, KeyAction::RoamTriDecr},     {kFogDecr, KeyAction::FogDistDecr},
        {kFogIncr, KeyAction::FogDistIncr},     {kSkyLeft, KeyAction::SkyboxRotLft},
        {kSkyRight, KeyAction::SkyboxRotRgt},
    };
    std::vector<KeyAction> actions;
    for (const auto& [index, action] : order)
        if (static_cast<unsigned char>(keys[index]) == ch)
            actions.push_back(action);
    if (ch == 27)
        actions.push_back(KeyAction::Hide);
    if (static_cast<unsigned char>(keys[kRenderMode]) == ch)
        actions.push_back(KeyAction::RenderModeToggle);
    return actions;
}

int WheelRadius(int radius, int delta, int lowest, int highest)
{
    // A tenth of the radius, but at least 1, so that small radii still change: 50 moves by 5,
    // while 5 moves by 1 instead of 0. A delta of 0 counts as downward.
    const int step = std::max(1, static_cast<int>(radius * 0.1));
    radius = delta < 1 ? radius - step : radius + step;
    return std::clamp(radius, lowest, highest);
}

double WheelZoom(double zoom, int delta)
{
    zoom = delta < 1 ? zoom / 1.2 : zoom * 1.2;
    return std::clamp(zoom, 1.0, 8.0);
}

bool RaiseTriangleTarget(long long& target)
{
    if (target > 1048575)
        return false;
    // Two steps roughly double the target: 8192 becomes 11585, then 16383. The last step is cut to
    // 1048576, from where the check above returns false.
    target = std::min<long long>(static_cast<long long>(static_cast<double>(target) * std::sqrt(2.0)), 1048576);
    return true;
}

bool LowerTriangleTarget(long long& target, float& frameVariance)
{
    if (target < 8193)
        return false;
    // The variance grows by the same factor as the target shrinks. At the lower limit the function
    // has already returned, so neither value changes.
    frameVariance = static_cast<float>(frameVariance * std::sqrt(2.0));
    target = std::max<long long>(static_cast<long long>(static_cast<double>(target) / std::sqrt(2.0)), 8192);
    return true;
}

int LowerFarDistance(int farDistance)
{
    // Five steps halve the distance, down to 256 at the least: 1000 becomes 870.
    return std::max(256, static_cast<int>(farDistance / std::pow(2.0, 0.2)));
}

// The reverse step, 1000 to 1148, which also raises the variance by half. No upper limit is
// applied here.
int RaiseFarDistance(int farDistance, float& frameVariance)
{
    frameVariance *= 1.5f;
    return static_cast<int>(farDistance * std::pow(2.0, 0.2));
}

// Cycles 1, 2, 0 and back to 1 with a texture; without one, mode 0 is left out and 1 and 2
// alternate. Any other mode goes to 1.
int NextRenderMode(int mode, bool hasTexture)
{
    switch (mode)
    {
    case 1: return 2;
    case 2: return hasTexture ? 0 : 1;
    default: return 1;
    }
}

// For a mode without an editable record, plan is left untouched and false is returned.
bool EditRecordForMode(int mode, EditRecordPlan& plan)
{
    switch (mode)
    {
    case 2:
        plan = {"Edit HF", "HF", "Tessaron.RefreshHF\nview.RefreshMap \"HF\"", "HF"};
        return true;
    case 3:
        plan = {"Edit AM", "AM|AM-image", "Tessaron.RefreshTX\nview.RefreshMap \"AM\"", "AM"};
        return true;
    case 4:
        plan = {"Edit TX", "TX|AM", "Tessaron.RefreshTX\nview.RefreshMap \"TX\"", "TX"};
        return true;
    default: return false;
    }
}

namespace
{
enum class Sample
{
    Skip,   // outside the map, heading in
    Leaves, // outside the map, heading away: the ray will not meet it
    Above,
    Below,
    Failed,
};

// Being outside on one axis without heading back is enough to give up. At x = -5 a direction of
// 0.3 in x is skipped, since the ray may still enter, but 0 or less leaves. Height is asked for
// only inside the map, and a point exactly at ground height counts as above.
Sample SampleAt(const Vec3d& p, const Vec3d& d, int width, int height, const AltitudeAt& altitude)
{
    if ((p.x < 0.0 && d.x <= 0.0) || (p.y < 0.0 && d.y <= 0.0) || (p.x >= width && d.x >= 0.0) ||
        (p.y >= height && d.y >= 0.0))
        return Sample::Leaves;
    if (p.x < 0.0 || p.y < 0.0 || p.x >= width || p.y >= height)
        return Sample::Skip;
    float h = 0.0f;
    if (!altitude(p.x, p.y, h))
        return Sample::Failed;
    return p.z < h ? Sample::Below : Sample::Above;
}

std::string InterpFailed(const Vec3d& p, const char* tail)
{
    return qelFormat("CTessaronWnd::CalcCursorMapPos error:\r\n - call to InterpHeight failed for %f/%f%s",
                     p.x, p.y, tail);
}
} // namespace

bool PickGround(const Vec3d& camera, const Vec3d& d, double farDistance, int width, int height,
                const AltitudeAt& altitude, const std::function<void(const std::string&)>& report, float hit[3])
{
    // Rays pointing well upward are turned down without sampling.
    if (d.z > 0.5 || farDistance < 2.0)
        return false;
    const auto at = [&](double t) { return Vec3d{camera.x + t * d.x, camera.y + t * d.y, camera.z + t * d.z}; };
    // A failed sample is reported; it ends the march like a ray that leaves.
    const auto sample = [&](const Vec3d& p, const char* tail)
    {
        const Sample s = SampleAt(p, d, width, height, altitude);
        if (s == Sample::Failed)
            report(InterpFailed(p, tail));
        return s;
    };
    bool above = false, found = false;
    double tHit = 0.0;
    // The coarse march samples t = 1, 5, 9 and so on, and stops at the first point below the
    // ground. Ground that rises above the ray only between two samples is missed.
    for (double t = 1.0; t < farDistance; t += 4.0)
    {
        const Sample s = sample(at(t), "");
        if (s == Sample::Leaves || s == Sample::Failed)
            return false;
        if (s == Sample::Below)
        {
            found = true;
            tHit = t;
            break;
        }
        if (s == Sample::Above)
            above = true;
    }
    if (!found)
        return false;
    // Fine march around the coarse hit, in tenths; counted in steps so the
    // sum does not drift.
    const double base = tHit + 4.0;
    Vec3d p;
    found = false;
    for (int i = -100; i <= 100; ++i)
    {
        p = at(base + i * 0.1);
        const Sample s = sample(p, " (fine step)");
        if (s == Sample::Leaves || s == Sample::Failed)
            return false;
        if (s == Sample::Below)
        {
            found = true;
            break;
        }
    }
    // A ray that was never above the ground started below it.
    if (!found || !above || p.x < 0.0 || p.y < 0.0)
        return false;
    // The height returned is that of the ground at the point found, not of the ray, which is
    // already slightly below it. hit is written only on success.
    float h = 0.0f;
    if (!altitude(p.x, p.y, h))
    {
        report(InterpFailed(p, " (final step)"));
        return false;
    }
    hit[0] = static_cast<float>(p.x);
    hit[1] = static_cast<float>(p.y);
    hit[2] = h;
    return true;
}
} // namespace tessaron

namespace tessaron
{
double ConvertSpeed(double value, int fromUnit, int toUnit, double frameRate, double horizScale)
{
    const double f = frameRate < 1.0 ? 25.0 : frameRate;
    const double h = horizScale < 0.01 ? 1.0 : horizScale;
    // Kilometres an hour for one vertex per frame. Values go through km/h, so each unit needs one
    // rule in and one out: at 25 frames and scale 2, 1 vertex per frame is 180 km/h, or about
    // 111.8 miles an hour.
    const double g = f * h * 3.6;
    double kmh = value;
    if (fromUnit == 1)
        kmh = value / 0.621371192;
    else if (fromUnit == 2)
        kmh = value * g;
    if (toUnit == 1)
        return kmh * 0.621371192;
    if (toUnit == 2)
        return kmh / g;
    return kmh;
}

bool IsPlainItemName(const std::string& name)
{
    return !name.empty() && name.find('.') == std::string::npos;
}
} // namespace tessaron
