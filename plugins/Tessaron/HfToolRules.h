#pragma once
// The height-field sculpting tool's rules that need neither OpenGL nor the
// toolkit: the tool table, the parameters and their settings rows, the
// parsing of typed values, the amount of the peak tools, the script lines
// and the range of terrain patches a change touches.
#include <string>
#include <utility>
#include <vector>

namespace tessaron
{
enum : int
{
    HF_POINT_GRAB = 0,
    HF_RAISE = 1,
    HF_LOWER = 2,
    HF_SET_TO = 3,
    HF_RAISE_TO = 4,
    HF_LOWER_TO = 5,
    HF_CLIFFS = 6,
    HF_AVALANCHE = 7,
    HF_BULLDOZER = 8,
    HF_LEVELLER = 9,
    HF_LEVEL_AT = 10,
    HF_SMOOTH = 11,
    HF_PERLIN = 12,
    HF_TOOL_COUNT = 13,
};

const char* HfToolName(int tool);
// The tools made once, at the release, as a ramp.
bool IsRampTool(int tool);

struct HfToolParams
{
    double TargetHeight = 0.0;  // metres
    double Strength = 0.5;      // 0.01 to 1
    double MinSlope = 0.0;      // gradient
    int RunLength = 50;         // pixels
    double AltRange = 100.0;    // metres
    double EdgeSlope = 1.0;     // gradient
    double EdgeWidth = 100.0;   // pixels
    double VertOffset = 0.0;    // metres
    int Cycles = 5;
    double NoiseStrength = 0.5; // 0.01 to 1
    int Octaves = 3;
    double FeatureScale = 0.5;
    double Persistence = 0.5;
};

// Typed numbers: spaces around are dropped and an empty text reads 0. False
// when the text is not a number of that kind.
bool ParseFloatText(const std::string& text, double& value);
bool ParseIntText(const std::string& text, int& value);

enum class StoreResult
{
    Stored,   // parsed and in range
    Clamped,  // parsed, stored clamped
    Rejected, // not parsed: nothing stored
};
// Parses the text typed into a row of the tool's settings and stores it.
// Clamped and Rejected show the editor in warning colours.
StoreResult StoreSetting(int tool, int row, const std::string& text, HfToolParams& params, int& radius);

// The settings rows of a tool: label and shown value.
std::vector<std::pair<std::string, std::string>> SettingsRows(int tool, const HfToolParams& params, int radius);

// The peak of one tick of "Raise brush" (positive) or "Lower brush" in
// metres: min(r, 10) × h × s / f with s = strength × 1.9 + 0.1 and f the
// frame rate (1 when not positive).
double PeakAmount(int tool, int radius, double horizScale, double strength, double frameRate);
// The altitude range of "Perlin noise": h × 10^strength × 0.01 × r.
float PerlinRange(double horizScale, double noiseStrength, int radius);

// The script of one tick of a script tool at pixel (x, y); empty for tools
// that write pixels or act at the release. zm is the altitude in metres
// under the cursor, amount the peak of tools 0 to 2.
std::string BrushScript(int tool, int x, int y, int radius, double zm, double amount, const HfToolParams& params,
                        double horizScale);
// The release-time ramp of the ramp tools.
std::string RampScript(int tool, int ax, int ay, double alt1, int ex, int ey, double alt2, int radius,
                       const HfToolParams& params);

// The patch columns [c0, c1) and rows [r0, r1) covering the square from
// (x0, y0) to (x1, y1).
void PatchRange(int x0, int y0, int x1, int y1, int patchSize, int columns, int rows, int& c0, int& c1, int& r0,
                int& r1);
} // namespace tessaron
