/*
 * Works out a T3D export as plain values and text: how a heightfield splits into tiles, the name
 * and flags of each tile's file, the script text of the mission, and a start point on dry ground.
 * The functions share no state, so all input comes through parameters. MissionTextT3D is the
 * largest: it writes the fixed field tables in order and puts the computed fields between them,
 * reading tile files and base texture sizes row by row. Tile, area and spawn positions subtract
 * half the mission size, which puts the origin in the middle of the terrain.
 */
#include "T3DPlan.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

#include "MaterialsCsText.h"
#include "MissionLines.h"

#include "sdk/qelFormat.h"

namespace ter
{
namespace
{
using T3DField = MissionField;

// The fixed fields of the mission file, in the order they are written.
constexpr T3DField kLevelInfoFields[] = {
    {"nearClip", "0.1"},
    {"visibleDistance", "2000"},
    {"decalBias", "0.0015"},
    {"fogColor", ".9 .9 1 1"},
    {"fogDensity", "0.001"},
    {"fogDensityOffset", "10"},
    {"fogAtmosphereHeight", "100"},
    {"canvasClearColor", "220 230 240 255"},
    {"advancedLightmapSupport", "0"},
    {"desc0", "TODO: Update description in mission file."},
};
// The area fields come in two tables because the computed Area is written between them.
constexpr T3DField kMissionAreaFields[] = {
    {"canSaveDynamicFields", "1"},
    {"Enabled", "1"},
};
constexpr T3DField kMissionAreaFlightFields[] = {
    {"flightCeiling", "300"},
    {"flightCeilingRange", "20"},
};
constexpr T3DField kTileTailFields[] = {
    {"rotation", "1 0 0 0"},
    {"scale", "1 1 1"},
    {"canSaveDynamicFields", "1"},
};
// The sun's azimuth and elevation come from the mission and are written between this table and
// kSkyTailFields.
constexpr T3DField kSkyFields[] = {
    {"skyBrightness", "30"},
    {"mieScattering", "0.0015"},
    {"rayleighScattering", "0.0035"},
    {"sunScale", "1 1 0.8 1"},
    {"ambientScale", "0.5 0.5 0.4 1"},
    {"exposure", "0.85"},
};
constexpr T3DField kSkyTailFields[] = {
    {"castShadows", "1"},
    {"brightness", "1"},
    {"position", "0 0 0"},
    {"rotation", "1 0 0 0"},
    {"scale", "1 1 1"},
    {"canSaveDynamicFields", "1"},
    {"sunBrightness", "50"},
};
constexpr T3DField kSpawnHeadFields[] = {
    {"canSaveDynamicFields", "1"},
    {"Enabled", "1"},
};
constexpr T3DField kSpawnFields[] = {
    {"scale", "1 1 1"},
    {"dataBlock", "SpawnSphereMarker"},
    {"Radius", "1"},
    {"sphereWeight", "1"},
    {"lockCount", "0"},
};
// Kept apart from kWaterFields because the two grid sizes, derived from zScale, are written
// between them.
constexpr T3DField kWaterHeadFields[] = {
    {"rotation", "0 0 0 0"},
    {"canSaveDynamicFields", "1"},
};
constexpr T3DField kWaterFields[] = {
    {"density", "1"},
    {"viscosity", "1"},
    {"liquidType", "Water"},
    {"BaseColor", "45 108 171 255"},
    {"fresnelBias", "0.3"},
    {"fresnelPower", "6"},
    {"waveDir[0]", "0 1"},
    {"waveDir[1]", "0.707 0.707"},
    {"waveDir[2]", "0.5 0.86"},
    {"waveSpeed[0]", "1"},
    {"waveSpeed[1]", "1"},
    {"waveSpeed[2]", "1"},
    {"waveMagnitude[0]", "0.2"},
    {"waveMagnitude[1]", "0.2"},
    {"waveMagnitude[2]", "0.2"},
    {"overallWaveMagnitude", "1"},
    {"rippleTex", "core/art/water/noise02"},
    {"rippleDir[0]", "0 1"},
    {"rippleDir[1]", "0.707 0.707"},
    {"rippleDir[2]", "0.5 0.86"},
    {"rippleSpeed[0]", "-0.065"},
    {"rippleSpeed[1]", "0.09"},
    {"rippleSpeed[2]", "0.04"},
    {"rippleTexScale[0]", "7.14 7.14"},
    {"rippleTexScale[1]", "6.25 12.5"},
    {"rippleTexScale[2]", "50 50"},
    {"rippleMagnitude[0]", "1"},
    {"rippleMagnitude[1]", "1"},
    {"rippleMagnitude[2]", "0.3"},
    {"overallRippleMagnitude", "1"},
    {"cubemap", "DefaultSkyCubemap"},
    {"fullReflect", "0"},
    {"reflectPriority", "1"},
    {"reflectMaxRateMs", "15"},
    {"reflectDetailAdjust", "1"},
    {"reflectNormalUp", "1"},
    {"useOcclusionQuery", "1"},
    {"reflectTexSize", "256"},
    {"waterFogDensity", "0.1"},
    {"waterFogDensityOffset", "1"},
    {"wetDepth", "1.5"},
    {"wetDarkening", "0.2"},
    {"foamTex", "core/art/water/foam"},
    {"foamScale", "1"},
    {"foamMaxDepth", "2"},
    {"foamColorModulate", "0.5 0.5 0.5"},
    {"distortStartDist", "0.1"},
    {"distortEndDist", "20"},
    {"distortFullDepth", "3.5"},
    {"clarity", "0.5"},
    {"underwaterColor", "0 0 0 0"},
};

bool PlanEscape(const std::string& text, std::string& out, std::string& reason)
{
    if (EscapeCsValue(text, out))
        return true;
    reason = "'" + text + "' holds a control character";
    return false;
}
} // namespace

T3DTilePlan PlanTiles(int width, int height, int n)
{
    T3DTilePlan plan;
    plan.N = n;
    // Below two samples a tile has no step to its neighbour, and 0 would divide by zero; the plan
    // then keeps N and zero tiles.
    if (n < 2)
        return plan;
    plan.TilesX = width / n;
    plan.TilesY = height / n;
    // Each tile after the first adds only n - 1 new samples: width 2048 with n = 1024 gives 2
    // tiles covering 1023 * 2 + 1 = 2047 columns. Without the test, no tiles would still count as
    // one covered column.
    plan.CoveredX = plan.TilesX > 0 ? (n - 1) * plan.TilesX + 1 : 0;
    plan.CoveredY = plan.TilesY > 0 ? (n - 1) * plan.TilesY + 1 : 0;
    return plan;
}

std::string TileFileName(const std::string& chosen, int x, int y)
{
    if (x == 0 && y == 0)
        return chosen;
    const std::size_t slash = chosen.find_last_of("/\\");
    const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
    // The search starts after the last separator, so a dot in a folder name is not taken for an
    // extension. It finds the first dot: "maps/hill.v1.ter" becomes "maps/hill_x1y0.ter" for tile
    // (1, 0).
    const std::size_t dot = chosen.find('.', from);
    const std::string base = dot == std::string::npos ? chosen : chosen.substr(0, dot);
    return base + "_x" + std::to_string(x) + "y" + std::to_string(y) + ".ter";
}

uint32_t TileFlags(int x, int y, bool exportMaterials, bool split)
{
    uint32_t flags = 2;
    // Only one tile carries the material flag, so a split export writes the shared materials once.
    if (x == 0 && y == 0 && exportMaterials)
        flags |= 1;
    if (split)
        flags |= 4;
    return flags;
}

float MissionWidth(const T3DMission& m)
{
    return static_cast<float>((m.N - 1) * m.TilesX + 1) * m.HorizScale;
}

float MissionHeight(const T3DMission& m)
{
    return static_cast<float>((m.N - 1) * m.TilesY + 1) * m.HorizScale;
}

std::string PlacementText(double metres)
{
    // Six fixed decimals guarantee a point in the text, so stripping zeros stops there and leaves
    // the zeros of a whole number alone: "100.000000" becomes "100." and then "100". A tiny
    // negative value rounds to "-0.000000", is stripped to "-0" and ends as "0".
    std::string text = qelFormat("%.6f", metres);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

namespace
{
// The water block at sea level over the whole mission area.
void WaterBlockLines(MissionLines& out, const T3DMission& m, double w, double h)
{
    out.Line(1, "new WaterBlock(theWater) {");
    // Sea level: altitude 0 as the file stores it.
    out.Field(2, "position", "0 0 " + qelFormat("%f", static_cast<double>(m.zOffset) * m.zScale));
    out.Field(2, "scale", PlacementText(w) + " " + PlacementText(h) + " 50");
    out.Fields(2, kWaterHeadFields);
    out.Field(2, "gridElementSize", qelFormat("%.1f", m.zScale * 10.0));
    out.Field(2, "gridSize", qelFormat("%.1f", m.zScale * 10.0));
    out.Fields(2, kWaterFields);
    out.Line(1, "};");
}
} // namespace

bool MissionTextT3D(const T3DMission& m, std::string& text, std::string& reason)
{
    const double w = MissionWidth(m);
    const double h = MissionHeight(m);
    std::string level;
    // The level name is escaped before any line is built, since an unescaped quote would end the
    // script string early.
    if (!PlanEscape(m.LevelName, level, reason))
        return false;
    MissionLines out;
    out.Line(1, "new LevelInfo(theLevelInfo) {");
    out.Fields(2, kLevelInfoFields);
    out.Field(2, "LevelName", level);
    out.Line(1, "};", true);
    out.Line(1, "new MissionArea(MissionAreaObject) {");
    out.Fields(2, kMissionAreaFields);
    out.Field(2, "Area", PlacementText(-w / 2) + " " + PlacementText(-h / 2) + " " + PlacementText(w / 2) + " " +
                             PlacementText(h / 2));
    out.Fields(2, kMissionAreaFlightFields);
    out.Line(1, "};", true);
    out.Line(1, "new SimGroup(Environment) {");
    out.Field(2, "canSaveDynamicFields", "1");
    std::size_t i = 0;
    for (int y = 0; y < m.TilesY; ++y)
        for (int x = 0; x < m.TilesX; ++x, ++i)
        {
            // Both vectors need TilesX * TilesY entries; i counts them with x running fastest, so
            // entry 1 belongs to tile (1, 0) when there are two columns.
            if (i >= m.TileFiles.size() || i >= m.BaseTexSizes.size())
            {
                reason = "cannot get stored tile tex size";
                return false;
            }
            std::string file;
            if (!PlanEscape(m.TileFiles[i], file, reason))
                return false;
            out.Line(2, "new TerrainBlock(TerrainTile_x" + std::to_string(x) + "y" + std::to_string(y) + ") {");
            out.Field(3, "terrainFile", file);
            out.Field(3, "squareSize", qelFormat("%f", m.HorizScale));
            out.Field(3, "tile", "0");
            out.Field(3, "baseTexSize", std::to_string(m.BaseTexSizes[i]));
            out.Field(3, "screenError", "16");
            // Tiles step by N - 1 samples because neighbours share an edge. With N = 1024, two
            // columns and a scale of 2, w is 4094 and step 2046, so the tiles start at x = -2047
            // and x = -1.
            const double step = static_cast<double>(m.N - 1) * m.HorizScale;
            out.Field(3, "position", PlacementText(x * step - w / 2) + " " + PlacementText(y * step - h / 2) + " 0");
            out.Fields(3, kTileTailFields);
            out.Line(2, "};", true);
        }
    out.Line(2, "new ScatterSky() {");
    out.Fields(3, kSkyFields);
    out.Field(3, "azimuth", qelFormat("%.1f", m.Azimuth));
    out.Field(3, "elevation", qelFormat("%.1f", m.Elevation));
    out.Fields(3, kSkyTailFields);
    out.Line(2, "};");
    out.Line(1, "};");
    out.Line(1, "new SimGroup(PlayerDropPoints) {");
    out.Field(2, "canSaveDynamicFields", "1");
    out.Field(2, "Enabled", "1", true);
    out.Line(2, "new SpawnSphere() {");
    out.Fields(3, kSpawnHeadFields);
    // The same offset and scale as for the water level, plus 5 to start above the ground: altitude
    // 20 with offset 100 and scale 0.5 gives 65.
    const double sz = (static_cast<double>(m.SpawnZ) + m.zOffset) * m.zScale + 5.0;
    out.Field(3, "position",
              qelFormat("%f", m.SpawnX * static_cast<double>(m.HorizScale) - w / 2) + " " +
                  qelFormat("%f", m.SpawnY * static_cast<double>(m.HorizScale) - h / 2) + " " +
                  qelFormat("%f", sz));
    out.Fields(3, kSpawnFields);
    out.Line(2, "};");
    out.Line(1, "};", true);
    // MinAlt is compared before the offset is applied, so a positive zOffset does not suppress the
    // water of a terrain that dips below altitude 0.
    if (m.MinAlt < 0.0f && m.WaterBlock)
    {
        WaterBlockLines(out, m, w, h);
    }
    // The caller's text is assigned only here, so a failure above leaves it as it was.
    text = out.Close();
    return true;
}

int ApplyMaterialRenames(const std::vector<MaterialRename>& renames, std::vector<std::string>& layerNames)
{
    int changed = 0;
    for (std::string& name : layerNames)
        for (const MaterialRename& r : renames)
            if (name == r.Old)
            {
                // A rename to the same name is applied but not counted.
                if (name != r.New)
                    ++changed;
                name = r.New;
                // Stopping here lets two materials swap: with A to B and B to A, a layer A becomes
                // B, and going on would turn it back into A.
                break;
            }
    return changed;
}

void FindDrySpawnPoint(const SpawnGround& g, int& x, int& y, float& z)
{
    float ground = z;
    // When the ground cannot be read, the z passed in stands as the altitude.
    if (g.Ground && g.Ground(x, y, ground))
        z = ground;
    int type = 0;
    float level = 0.0f;
    // The start counts as wet only when there is water and its level lies above the ground; ground
    // exactly at the level stays where it is.
    if (!g.Water || !g.Water(x, y, type, level) || type == 0 || !(level > z))
        return;
    // This is the fallback: if no candidate is dry, x and y stay and the point floats at the water
    // level.
    z = level;
    for (int i = 1; i <= 1023; ++i)
    {
        const float turn = static_cast<float>(i % 10) / 10.0f * 2.0f;
        const float angle = static_cast<float>(turn * 3.14159265);
        // The cast cuts towards zero. Candidate 12 lies on the 72 degree ray, where offsets of 3.7
        // and 11.4 become 3 and 11.
        const int cx = x + static_cast<int>(std::cos(angle) * static_cast<float>(i));
        const int cy = y + static_cast<int>(std::sin(angle) * static_cast<float>(i));
        // A candidate off the map is skipped rather than ending the search, as other rays may
        // still be inside.
        if (cx < 0 || cy < 0 || cx >= g.Width || cy >= g.Height)
            continue;
        float gz = 0.0f;
        int ctype = 0;
        float clevel = 0.0f;
        if (!g.Ground(cx, cy, gz) || !g.Water(cx, cy, ctype, clevel))
            continue;
        // Each candidate is measured against the water at its own pixel, not the level at the
        // start; here ground exactly at the level is rejected.
        if (ctype != 0 && !(gz > clevel))
            continue;
        x = cx;
        y = cy;
        z = gz;
        return;
    }
}
} // namespace ter
