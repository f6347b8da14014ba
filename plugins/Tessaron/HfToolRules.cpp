/*
 * Turns typed tool settings into clamped parameters, and those parameters into amounts and script
 * text. StoreSetting and SettingsRows are the two directions of one mapping: a row number means
 * the same setting in both, percentages and degrees on screen become fractions and gradients in
 * HfToolParams, and ramp tools show twice the stored radius. BrushScript and RampScript format the
 * parameters as script lines and return them, leaving the running to the caller. Nothing is kept
 * between calls; the parameters and the radius belong to the caller.
 */
#include "HfToolRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sdk/qelFormat.h"

namespace tessaron
{
namespace
{
// Indexed directly by the HF_ values, so the order must follow the enum. A tool added there
// without a name here would leave a null pointer at the end.
const char* const kToolNames[HF_TOOL_COUNT] = {
    "Point grab", "Raise brush", "Lower brush", "Set to",   "Raise to", "Lower to",    "Cliffs",
    "Avalanche",  "Bulldozer",   "Leveller",    "Level at", "Smooth",   "Perlin noise",
};

constexpr double kPi = 3.14159265;

std::string Trimmed(const std::string& text)
{
    // Spaces alone are dropped; a tab stays and makes the parsers refuse the text. The npos case
    // must return early, because substr throws on that position.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Degrees typed for a slope: below 0 gives 0, 90 and above 89.
double SlopeFromDegrees(double degrees, bool& clamped)
{
    // The flag is taken before the value is changed: 90 is flagged and then becomes 89. The cap
    // keeps the tangent finite and moderate, about 57.3 at 89 degrees, while 45 gives a gradient
    // of about 1.
    clamped = degrees < 0.0 || degrees >= 90.0;
    degrees = degrees < 0.0 ? 0.0 : (degrees >= 90.0 ? 89.0 : degrees);
    return std::tan(degrees / 180.0 * kPi);
}

template <typename T> T Clamp(T value, T lo, T hi, bool& clamped)
{
    // The flag is assigned, not accumulated, so it describes this one value.
    clamped = value < lo || value > hi;
    return std::clamp(value, lo, hi);
}

// An int kept within 1 and the upper limit: 0 and below give 1.
int Count(int value, int hi, bool& clamped)
{
    return Clamp(value, 1, hi, clamped);
}
} // namespace

const char* HfToolName(int tool)
{
    return tool >= 0 && tool < HF_TOOL_COUNT ? kToolNames[tool] : "";
}

bool IsRampTool(int tool)
{
    return tool == HF_BULLDOZER || tool == HF_LEVELLER || tool == HF_LEVEL_AT;
}

// Checks the whole text first because atof would read "12abc" as 12 without complaint. On false
// the value is left untouched.
bool ParseFloatText(const std::string& input, double& value)
{
    const std::string text = Trimmed(input);
    bool dot = false, exponent = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c)))
            continue;
        if (c == '+' || c == '-')
        {
            // A sign may stand at the start or right after the exponent letter: "-1e-3" passes,
            // "1-2" does not.
            if (i == 0 || text[i - 1] == 'e' || text[i - 1] == 'E')
                continue;
            return false;
        }
        if (c == '.')
        {
            if (dot || exponent)
                return false;
            dot = true;
            continue;
        }
        if (c == 'e' || c == 'E')
        {
            // The exponent letter needs a digit directly before it, so "1e5" passes while "e5" and
            // "1.e5" are refused.
            if (exponent || i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1])))
                return false;
            exponent = true;
            continue;
        }
        return false;
    }
    value = std::atof(text.c_str());
    return true;
}

// Digits with an optional leading sign, so "12.5" and "1e3" are refused here although
// ParseFloatText takes them.
bool ParseIntText(const std::string& input, int& value)
{
    const std::string text = Trimmed(input);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (!std::isdigit(static_cast<unsigned char>(c)) && !((c == '+' || c == '-') && i == 0))
            return false;
    }
    value = std::atoi(text.c_str());
    return true;
}

// The row numbers must stay in step with the order in which SettingsRows adds its rows. A change
// to one tool's rows there needs the same change in these branches and in intRow.
StoreResult StoreSetting(int tool, int row, const std::string& text, HfToolParams& p, int& radius)
{
    const bool intRow = (tool == HF_AVALANCHE && row == 2) || (tool == HF_SMOOTH && row == 1) ||
                        (tool == HF_PERLIN && row == 2);
    double v = 0.0;
    int n = 0;
    // Parsing comes before any store, so a rejected text leaves both the parameters and the radius
    // as they were.
    if (intRow ? !ParseIntText(text, n) : !ParseFloatText(text, v))
        return StoreResult::Rejected;
    bool clamped = false;
    if (row == 0)
    {
        // Ramp tools type a width, stored as half of it. The fraction is cut: a width of 25 gives
        // radius 12 and is shown again as 24, and a width of 1 gives 0, which is then clamped to
        // 1.
        const int value = IsRampTool(tool) ? static_cast<int>(v / 2.0) : static_cast<int>(v);
        radius = Clamp(value, 1, 200, clamped);
    }
    else if ((tool == HF_RAISE || tool == HF_LOWER) && row == 1)
        p.Strength = Clamp(v / 100.0, 0.01, 1.0, clamped);
    else if ((tool == HF_SET_TO || tool == HF_RAISE_TO || tool == HF_LOWER_TO || tool == HF_LEVEL_AT) && row == 1)
        p.TargetHeight = v;
    else if (tool == HF_CLIFFS && row == 1)
    {
        // Zero and negative ranges are replaced by 1 metre and reported as clamped; there is no
        // upper limit.
        clamped = !(v > 0.0);
        p.AltRange = clamped ? 1.0 : v;
    }
    else if (tool == HF_AVALANCHE && row == 1)
        p.MinSlope = SlopeFromDegrees(v, clamped);
    else if (tool == HF_AVALANCHE && row == 2)
        p.RunLength = Count(n, 100, clamped);
    else if (tool == HF_BULLDOZER && row == 1)
        p.EdgeSlope = SlopeFromDegrees(v, clamped);
    else if (tool == HF_BULLDOZER && row == 2)
        p.EdgeWidth = Clamp(v, 0.0, 200.0, clamped);
    else if ((tool == HF_BULLDOZER && row == 3) || (tool == HF_LEVELLER && row == 1))
        p.VertOffset = v;
    else if (tool == HF_SMOOTH && row == 1)
        p.Cycles = Count(n, 10, clamped);
    else if (tool == HF_PERLIN && row == 1)
        p.NoiseStrength = Clamp(v / 100.0, 0.01, 1.0, clamped);
    else if (tool == HF_PERLIN && row == 2)
        p.Octaves = Count(n, 10, clamped);
    else if (tool == HF_PERLIN && row == 3)
        p.FeatureScale = Clamp(v, 0.1, 10.0, clamped);
    else if (tool == HF_PERLIN && row == 4)
        p.Persistence = Clamp(v, 0.01, 0.99, clamped);
    return clamped ? StoreResult::Clamped : StoreResult::Stored;
}

// The size row comes first for any tool, even one without further settings, because StoreSetting
// takes row 0 as the size. Stored units are turned back into shown ones: a strength of 0.5 reads
// "50" and an edge slope of 1.0 reads "45.0".
std::vector<std::pair<std::string, std::string>> SettingsRows(int tool, const HfToolParams& p, int radius)
{
    std::vector<std::pair<std::string, std::string>> rows;
    if (IsRampTool(tool))
        rows.emplace_back("Width (px)", qelFormat("%d", 2 * radius));
    else
        rows.emplace_back("Radius (px)", qelFormat("%d", radius));
    switch (tool)
    {
    case HF_RAISE:
    case HF_LOWER: rows.emplace_back("Strength (%)", qelFormat("%.f", p.Strength * 100.0)); break;
    case HF_SET_TO:
    case HF_RAISE_TO:
    case HF_LOWER_TO:
    case HF_LEVEL_AT: rows.emplace_back("Height (m)", qelFormat("%.2f", p.TargetHeight)); break;
    case HF_CLIFFS: rows.emplace_back("Alt. range (m)", qelFormat("%.2f", p.AltRange)); break;
    case HF_AVALANCHE:
        rows.emplace_back("Min. slope (deg)", qelFormat("%.1f", std::atan(p.MinSlope) * 180.0 / kPi));
        rows.emplace_back("Run length (px)", qelFormat("%.d", p.RunLength));
        break;
    case HF_BULLDOZER:
        rows.emplace_back("Edge slope (deg)", qelFormat("%.1f", std::atan(p.EdgeSlope) * 57.29577957855229));
        rows.emplace_back("Edge width (px)", qelFormat("%.1f", p.EdgeWidth));
        rows.emplace_back("Vert. offset (m)", qelFormat("%.2f", p.VertOffset));
        break;
    case HF_LEVELLER: rows.emplace_back("Vert. offset (m)", qelFormat("%.2f", p.VertOffset)); break;
    case HF_SMOOTH: rows.emplace_back("nCycles", qelFormat("%d", p.Cycles)); break;
    case HF_PERLIN:
        rows.emplace_back("Strength (%)", qelFormat("%.f", p.NoiseStrength * 100.0));
        rows.emplace_back("nOctaves", qelFormat("%d", p.Octaves));
        rows.emplace_back("FeatureScale", qelFormat("%.2f", p.FeatureScale));
        rows.emplace_back("Persistence", qelFormat("%.2f", p.Persistence));
        break;
    default: break;
    }
    return rows;
}

double PeakAmount(int tool, int radius, double horizScale, double strength, double frameRate)
{
    // Dividing by the frame rate keeps the change per second steady when there is one tick per
    // frame. With radius 20, scale 10, strength 0.5 and 25 frames, s is 1.05 and the peak is 10 ×
    // 10 × 1.05 / 25 = 4.2 metres. The radius stops adding to the peak at 10.
    const double f = frameRate > 0.0 ? frameRate : 1.0;
    const double s = strength * 1.9 + 0.1;
    const double a = std::min(radius, 10) * horizScale * s / f;
    return tool == HF_LOWER ? -a : a;
}

float PerlinRange(double horizScale, double noiseStrength, int radius)
{
    // The strength is an exponent, so the range grows tenfold between 0 and 1. Scale 10, radius 20
    // and strength 0.5 give 10 × 3.162 × 0.01 × 20, about 6.3 metres.
    return static_cast<float>(horizScale) * std::pow(10.0f, static_cast<float>(noiseStrength)) * 0.01f *
           static_cast<float>(radius);
}

// Amounts are printed with all their digits: a small step per tick must not
// round to nothing.
std::string BrushScript(int tool, int x, int y, int r, double zm, double amount, const HfToolParams& p,
                        double horizScale)
{
    switch (tool)
    {
    case HF_POINT_GRAB:
    case HF_RAISE:
    case HF_LOWER:
        // The first command pair fills hPeak with the peak overlay and the last line applies it at
        // the pixel, so their order matters. The sign of the amount decides between raising and
        // lowering.
        return qelFormat(
            "hvar hPeak\nset hPeak <GetVar \"Tessaron.PeakMap\">\ncalc.HF.GenPeakOverlay hPeak %d %.9g 2\n"
            "calc.HF.ApplyOverlay <GetMap \"HF\"> hPeak %d %d 1.0 true\n",
            r, amount, x, y);
    case HF_CLIFFS:
        return qelFormat("calc.HF.TerraceOverlay <GetMap \"HF\"> %d %d %d %.9g %.9g 0.35 0.4\n", x, y, r, zm,
                         p.AltRange);
    case HF_AVALANCHE:
        return qelFormat("calc.HF.ErodeThermalAreaRad <GetMap \"HF\"> %d %d %d 2 %d %.9g %.9g\n", x, y, r,
                         p.RunLength, 0.5, p.MinSlope);
    case HF_SMOOTH:
        return qelFormat("calc.HF.CurvFilterAreaRad <GetMap \"HF\"> %d %d %d %d 0 0\n", x, y, r, p.Cycles);
    case HF_PERLIN:
        return qelFormat("calc.HF.PerlinBomb <GetMap \"HF\"> %d %d %d %.9g %d %.9g %.9g\n", x, y, r,
                         p.FeatureScale, p.Octaves, p.Persistence,
                         static_cast<double>(PerlinRange(horizScale, p.NoiseStrength, r)));
    default: return {};
    }
}

std::string RampScript(int tool, int ax, int ay, double alt1, int ex, int ey, double alt2, int radius,
                       const HfToolParams& p)
{
    // Edge slope and width go out as zero for the other ramp tools, whatever the parameters hold.
    // VertOffset is not read here, so it has to be in the altitudes passed in.
    const bool edges = tool == HF_BULLDOZER;
    return qelFormat(
        "calc.HF.roads.LinearRampEx <GetMap \"HF\"> %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g",
        static_cast<double>(ax), static_cast<double>(ay), alt1, static_cast<double>(ex),
        static_cast<double>(ey), alt2, 2.0 * radius, edges ? p.EdgeSlope : 0.0, edges ? p.EdgeWidth : 0.0);
}

// The lower bounds round down and the upper bounds round up. With patches of 32 pixels, x from 40
// to 70 gives c0 = 1 and c1 = 3, so columns 1 and 2. A square wholly outside the grid gives c1 no
// greater than c0 (or r1 no greater than r0), and a half-open loop over it does nothing.
void PatchRange(int x0, int y0, int x1, int y1, int patchSize, int columns, int rows, int& c0, int& c1, int& r0,
                int& r1)
{
    // A patch size of zero or less would otherwise divide by zero or turn the range around.
    const int size = patchSize > 0 ? patchSize : 1;
    const auto down = [size](int v) { return std::max(0, v / size); };
    const auto up = [size](int v, int limit) {
        return std::min(limit, static_cast<int>(std::ceil(static_cast<double>(v) / size)));
    };
    c0 = down(x0);
    r0 = down(y0);
    c1 = up(x1, columns);
    r1 = up(y1, rows);
}
} // namespace tessaron
