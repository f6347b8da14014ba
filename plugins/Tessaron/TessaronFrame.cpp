/*
 * Computes what the renderer needs for each frame without touching a window. Speeds in user units
 * become map units per tick, and these with the pressed keys become a move, which can then be held
 * above the ground. The functions take their state as arguments; only the frame-rate meter keeps
 * any between calls, and its rate is the kind of value that the speed conversion and the HUD
 * timing take. Scripts queued in a host list are also run here, through a function the caller
 * supplies.
 */
#include "TessaronFrame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "sdk/qelSDK.h"

namespace tessaron
{
double EffectiveFrameRate(float measured)
{
    return measured < 1.0f ? 25.0 : static_cast<double>(measured);
}

double SpeedPerTick(const MoveSpeeds& speeds, bool walk, bool turbo, double horizScale, float frameRate)
{
    double s = walk ? (turbo ? speeds.WalkTurbo : speeds.Walk) : (turbo ? speeds.FlyTurbo : speeds.Fly);
    const double hs = horizScale > 0.0 ? horizScale : 1.0;
    const double rate = EffectiveFrameRate(frameRate);
    // Dividing by 3.6 gives metres a second, by the rate metres a tick, and by the scale map units
    // a tick. At 25 frames a second and scale 1, 90 km/h gives 1. Mode 2 is already per tick and
    // does not depend on the frame rate.
    if (speeds.UnitMode == 0)
        s /= hs * rate * 3.6;
    else if (speeds.UnitMode == 1)
        s /= hs * rate * 3.6 * 0.621371192;
    return s;
}

namespace
{
void Flatten(double& x, double& y)
{
    const double len = std::sqrt(x * x + y * y);
    // A vector with no horizontal part stays zero instead of being divided by zero.
    if (len > 0.0)
    {
        x /= len;
        y /= len;
    }
}
} // namespace

MoveStep ComputeMove(const MoveKeys& keys, double fx, double fy, double, double rx, double ry, double, double speed,
                     double horizScale, float frameRate)
{
    Flatten(fx, fy);
    Flatten(rx, ry);
    MoveStep step;
    int axes = 0;
    if (keys.Forward || keys.Backward)
    {
        // Of two opposite keys held together, Forward wins here, as Left and Up do below.
        const double sign = keys.Forward ? 1.0 : -1.0;
        step.Dx += sign * fx * speed;
        step.Dy += sign * fy * speed;
        ++axes;
    }
    if (keys.Left || keys.Right)
    {
        const double sign = keys.Left ? -1.0 : 1.0;
        step.Dx += sign * rx * speed;
        step.Dy += sign * ry * speed;
        ++axes;
    }
    // Vertical movement runs at half speed and is left out of DisplayedSpeed.
    if (keys.Up)
        step.Dz = speed / 2.0;
    else if (keys.Down)
        step.Dz = -speed / 2.0;
    // Forward and sideways steps are added at full length, so a diagonal is longer by the square
    // root of 2. With speed 1, scale 1 and 25 frames a second, one axis shows 90 km/h and two show
    // about 127.
    if (axes > 0)
        step.DisplayedSpeed = static_cast<float>(std::sqrt(static_cast<double>(axes)) * speed * horizScale *
                                                 EffectiveFrameRate(frameRate) * 3.6);
    return step;
}

double GroundClearance(double vertFactor)
{
    return std::max(2.0 * vertFactor, 0.5);
}

double HoldAboveGround(double z, double ground, double vertFactor, bool walk)
{
    const double floor = ground + GroundClearance(vertFactor);
    return (z < floor || walk) ? floor : z;
}

double StepZoom(double zoom, bool zoomIn, bool zoomOut, bool& changed)
{
    changed = zoomIn || zoomOut;
    if (zoomIn)
        zoom *= 1.1;
    else if (zoomOut)
        zoom *= 0.9;
    // Clamping happens only on a key press: 7.5 zoomed in gives 8.25 and is cut to 8.
    return changed ? std::clamp(zoom, 1.0, 8.0) : zoom;
}

int PolledKeyCode(char binding)
{
    // The character tests are undefined for negative values, which a plain char can hold.
    const auto c = static_cast<unsigned char>(binding);
    if (std::isalpha(c) || std::isdigit(c))
        return std::toupper(c);
    return -1;
}

void FrameRateMeter::Restart(int64_t nowMs)
{
    m_BaseMs = nowMs;
    // The restart counts as the first frame, so the first measurement comes on the ninth
    // FrameDrawn; later ones take ten calls. Ten frames in 400 ms give 25.
    m_Count = 1;
    m_Rate = 0.0f;
}

void FrameRateMeter::FrameDrawn(int64_t nowMs)
{
    if (++m_Count <= 9)
        return;
    const int64_t span = nowMs - m_BaseMs;
    // A span of 0 ms (a clock coarser than ten frames) keeps the last rate.
    if (span > 0)
        m_Rate = static_cast<float>(m_Count / (static_cast<double>(span) * 0.001));
    m_Count = 0;
    m_BaseMs = nowMs;
}

bool HudTextDue(float frameRate, int64_t frameCounter)
{
    if (frameRate < 5.0f)
        return true;
    // At 60 frames a second this is 12, so the text is rebuilt on each twelfth frame.
    const int64_t every = static_cast<int64_t>(frameRate) / 5;
    return every <= 0 || frameCounter % every == 0;
}

std::string HudText(const HudValues& v)
{
    std::string text;
    char line[160];
    const auto add = [&](int n) {
        // snprintf returns the length it wanted, which can exceed the buffer; the limit keeps
        // append inside line.
        if (n > 0)
            text.append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
    };
    const double vf = v.VertFactor != 0.0 ? v.VertFactor : 1.0;
    add(std::snprintf(line, sizeof line, "pos: %.0f, %.0f\n", v.X, v.Y));
    if (v.Speed > 0.0f)
        add(std::snprintf(line, sizeof line, "speed: %.1f km/h\n", v.Speed));
    add(std::snprintf(line, sizeof line, "alt: %.1fm", v.Z / vf));
    if (v.HasGround)
    {
        const double d = (v.Z - v.Ground) / vf;
        // A negative difference prints its own minus sign, so only the other format adds a plus.
        add(std::snprintf(line, sizeof line, d < 0.0 ? " (%.1fm)" : " (+%.1fm)", d));
    }
    text += v.Walk ? " - walking" : " - hovering";
    if (v.Turbo)
        text += ", turbo";
    text += "\n";
    add(std::snprintf(line, sizeof line, "fps: %.1f (%dms)\n", v.FrameRate, v.FrameMs));
    add(std::snprintf(line, sizeof line, v.TexBiasAuto ? "tex: %d / %dMB (%d bias-auto)\n" : "tex: %d / %dMB (%d bias-user)\n",
                      static_cast<int>(v.TexUsed / 1048576), static_cast<int>(v.TexTotal / 1048576), v.TexBias));
    add(std::snprintf(line, sizeof line, "tri: %d / %d\n", v.Triangles, v.TriangleTarget));
    add(std::snprintf(line, sizeof line, "var: %.2f\n", v.FrameVariance));
    add(std::snprintf(line, sizeof line, "far: %.0fm (%dv)", v.FarDistance * v.HorizScale,
                      static_cast<int>(v.FarDistance)));
    if (v.CursorValid)
        add(std::snprintf(line, sizeof line, "\ncur: %.1f, %.1f, %.1fm", v.CursorX, v.CursorY, v.CursorZ / vf));
    return text;
}

int RunQueuedScripts(qelVar queue, const std::function<bool(const std::string&)>& run)
{
    // The count is taken once, before any script can add to the queue. The size is still checked
    // on each round, since a script may also shorten it.
    int pending = queue ? qlist_nItems(queue) : 0;
    int done = 0;
    while (pending-- > 0 && qlist_nItems(queue) > 0)
    {
        qelVar item = qlist_GetItemI(queue, 0);
        const char* text = item ? qstr_GetText(item) : nullptr;
        const std::string script = text ? text : "";
        // The text is copied and the item removed before the script runs. If removal fails the
        // loop ends, as the same item would otherwise come up again.
        if (!qlist_DelItemI(queue, 0))
            break;
        ++done;
        if (!script.empty() && !run(script))
            qelWriteToLog("CTessaronWnd::RunFrameScripts warning:\r\n - frame script failed");
    }
    return done;
}
} // namespace tessaron
