/*
 * Builds the values and texts that go with a terrain export: the fit of altitudes into 16-bit
 * samples, the completed paths, and the mission scripts. The mission builders take an offset and
 * scale of the kind FitHeights returns, and their product sets the water level. Each builder fills
 * its own MissionLines through shared section helpers, so the order of the calls is the order of
 * the objects in the text. The functions share no state and write nothing to disk; IsInsideFolder
 * alone consults the file system.
 */
#include "TerExportText.h"

#include "MissionLines.h"
#include "TerHeight.h"

#include "sdk/qelQuotedText.h"
#include "sdk/qelFormat.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <utility>

namespace fs = std::filesystem;

namespace ter
{
namespace
{
// The largest unsigned 16-bit sample. At 32 steps per metre it corresponds to 2047.96875 m above
// the lowest storable height.
constexpr double kSampleLimit = 65535.0;

void Head(MissionLines& w, int x0, int y0, int x1, int y1)
{
    w.Line(1, "new ScriptObject(MissionInfo) {");
    w.Fields(2, {{"canSaveDynamicFields", "1"},
                 {"Enabled", "1"},
                 {"desc0", "FIXME: Update description in mission file."},
                 {"descLines", "2"},
                 {"name", "FIXME: Update name in mission file"}});
    w.Line(1, "};", true);
    w.Line(1, "new MissionArea(MissionAreaObject) {");
    w.Fields(2, {{"canSaveDynamicFields", "1"}, {"Enabled", "1"}});
    w.Field(2, "Area",
            std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " + std::to_string(y1));
    w.Fields(2, {{"flightCeiling", "300"}, {"flightCeilingRange", "20"}});
    w.Line(1, "};", true);
}

// Only the material list differs between the engines, so a change to another field here reaches
// the TGE, TGEA and MegaTerrain missions alike.
void Sky(MissionLines& w, const char* materialList)
{
    w.Line(1, "new Sky(GlobalSky) {");
    w.Fields(2, {{"canSaveDynamicFields", "1"},
                 {"Enabled", "1"},
                 {"position", "0 0 0"},
                 {"rotation", "1 0 0 0"},
                 {"scale", "1 1 1"},
                 {"materialList", materialList},
                 {"visibleDistance", "4000"},
                 {"fogDistance", "1000"},
                 {"fogColor", "0.6 0.6 0.7 1"},
                 {"SkySolidColor", "0.113 0.148 0.215 0"},
                 {"useSkyTextures", "1"},
                 {"renderBottomTexture", "0"}});
    w.Line(1, "};", true);
}

// The caller must already have opened the sun object, because this also writes its closing brace.
// That lets TGE open a Sun and TGEA an sgSun around the same fields.
void SunFields(MissionLines& w)
{
    w.Fields(2, {{"azimuth", "0"},
                 {"elevation", "35"},
                 {"color", "1 1 0.8 1"},
                 {"ambient", "0.4 0.4 0.5 1"},
                 {"castsShadows", "1"},
                 {"direction", "0 0.954268 -0.298953"},
                 {"position", "0 0 0"},
                 {"rotation", "1 0 0 0"},
                 {"scale", "1 1 1"}});
    w.Line(1, "};", true);
}

// The strict comparison leaves the water out when altitude 0 would land at or below the bottom of
// the sample range, even if the user asked for it.
bool HasWater(const MissionParams& p)
{
    return p.WaterBlock && p.zOffset > 0.0f;
}

// Altitude 0 is stored as zOffset x zScale x 32 samples, which is zOffset x zScale in metres. An
// offset of 50 with a scale of 0.5 gives "0 0 25.000000".
std::string SeaLevel(const MissionParams& p)
{
    return "0 0 " + qelFormat("%f", static_cast<double>(p.zOffset) * static_cast<double>(p.zScale));
}

} // namespace

int NearestPowerOfTwo(int n)
{
    if (n < 1)
        return -1;
    if (IsPowerOfTwo(n))
        return n;
    // Held as long long so that doubling it in the comparison cannot overflow an int.
    const long long p = LargestPowerOfTwoNotAbove(n);
    // Compares the distances to the powers below and above. For 5 they are 1 and 3, giving 4; for
    // 6 they are 2 and 2, and the strict test sends the tie up to 8.
    return n - p < 2 * p - n ? static_cast<int>(p) : static_cast<int>(2 * p);
}

int LargestPowerOfTwoNotAbove(int n)
{
    if (n < 1)
        return -1;
    int p = 1;
    // Comparing with n / 2 before doubling keeps p from passing n and from overflowing near the
    // largest int. For 100 the half is 50, so 32 still doubles to 64 and 64 stops the loop.
    while (p <= n / 2)
        p *= 2;
    return p;
}

bool IsPowerOfTwo(int n)
{
    // Clearing the lowest set bit leaves zero only for a single-bit number: 64 & 63 is 0, while 96
    // & 95 is 64. Zero would pass that test too, hence the check on the sign first.
    return n > 0 && (n & (n - 1)) == 0;
}

bool HeightRangeExceedsLimit(float minAlt, float maxAlt)
{
    // Widened to double before subtracting, so the difference is not rounded to float. The limit
    // itself still fits: a range of exactly 2047.96875 m gives 65535 and returns false.
    return (static_cast<double>(maxAlt) - minAlt) * 32.0 > kSampleLimit;
}

// Works in samples: r is the height range times 32. When the range is too large and rescale is
// false, the scale stays 1 and the offset only brings the lowest point to 0, so the top still lies
// beyond the last sample.
HeightFit FitHeights(float minAlt, float maxAlt, bool rescale)
{
    HeightFit fit;
    double r = (static_cast<double>(maxAlt) - minAlt) * 32.0;
    if (r > kSampleLimit && rescale)
    {
        // A range of 4095.9375 m makes 131070 samples and a scale of 0.5. Setting r to the limit
        // afterwards records that no spare room is left, so the lift below is skipped.
        fit.zScale = static_cast<float>(kSampleLimit / r);
        r = kSampleLimit;
    }
    double offset = -static_cast<double>(minAlt);
    // Spare samples become metres at 1/32 each, capped at 512 samples or 16 m. Altitudes 10 to 110
    // use 3200 samples, so the offset is -10 + 16 = 6 and the lowest point is stored as 512. A
    // range of 2047 m leaves 31 samples, a lift of 0.96875 m.
    if (r < kSampleLimit)
        offset += std::min(kSampleLimit - r, 512.0) * 0.03125;
    fit.zOffset = static_cast<float>(offset);
    return fit;
}

std::string DefaultHeightfieldScript()
{
    char text[256];
    // The doubled backslashes put a backslash and a letter t into the text, not a tab character.
    // The buffer has to grow if fields are added, since snprintf cuts off what does not fit.
    std::snprintf(text, sizeof(text),
                  "General\\tTab_general\\tgeneral_min_height\\t%f\\tgeneral_scale\\t%f\\tgeneral_water\\t%f"
                  "\\tgeneral_centerx\\t%f\\tgeneral_centery\\t%f",
                  50.0, 300.0, 0.0, 0.0, 0.0);
    return text;
}

std::string HeightClampWarning(double range, double lo, double hi)
{
    return qelFormat(
        " warning:\r\n - vertical range of heightfield exceeds limit of TER format\r\n - range is "
        "%.0fm\r\n - TER limit is %.0fm\r\n - file values will span %.0f...%.0f, clamped to 0...65535",
        range, kHeightLimit, lo, hi);
}

std::string WindowOnlyNote(int64_t width, int64_t height)
{
    // Both sides must fit. A 256 x 300 field still gets the note, because its rows from 256 on are
    // not in the file.
    if (width <= 256 && height <= 256)
        return {};
    return "Only the window (0, 0) to (255, 255) of the " + std::to_string(width) + " x " +
           std::to_string(height) +
           " heightfield was exported. The MegaTerrain export (Torque TGEA) takes the whole field.";
}

std::string ForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string NormaliseFolder(const std::string& folder)
{
    std::string out = ForwardSlashes(folder);
    // Stopping at one character keeps the root "/" and also leaves an empty folder empty; "game//"
    // becomes "game".
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string FirstDotExtension(const std::string& path)
{
    // Taking the file name first keeps dots in folder names out of the search:
    // "maps.v2/hill.ter.bak" gives "ter.bak".
    const std::string name = fs::path(ForwardSlashes(path)).filename().string();
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string TerrainFolderFor(int version)
{
    switch (version)
    {
    case 3:
        return "data/terrains";
    case 5:
        return "scriptsAndAssets/data/terrains";
    case 7:
        return "art/terrains";
    default:
        // CompleteTerFileName takes the empty result to mean no subfolder, and puts a bare name
        // directly in the game folder.
        return {};
    }
}

std::string AutoTexturePath(int version, const std::string& fileName)
{
    const std::string name = fs::path(ForwardSlashes(fileName)).filename().string();
    if (name.empty())
        return {};
    // Cuts at the first dot, unlike WithoutExtension: "hill.v2.ter" gives "hill textures" for
    // version 7 and "../terrains/hill" otherwise. A name that starts with a dot has an empty stem,
    // so the whole name is used instead.
    const std::string stem = name.substr(0, name.find('.'));
    const std::string base = stem.empty() ? name : stem;
    return version == 7 ? base + " textures" : "../terrains/" + base;
}

// The order of the tests matters: the extension is completed first so that every branch returns
// it. With game folder "/g/" and version 5, "/tmp/hill" becomes "/tmp/hill.ter", "maps/hill"
// becomes "/g/maps/hill.ter", and "hill" becomes "/g/scriptsAndAssets/data/terrains/hill.ter".
std::string CompleteTerFileName(const std::string& fileName, const std::string& gameDir, int version)
{
    std::string name = ForwardSlashes(fileName);
    if (FirstDotExtension(name).empty())
        name += ".ter";
    if (!name.empty() && name[0] == '/')
        return name;
    const std::string game = NormaliseFolder(gameDir);
    if (name.find('/') != std::string::npos)
        return game + "/" + name;
    const std::string folder = TerrainFolderFor(version);
    return game + "/" + (folder.empty() ? std::string() : folder + "/") + name;
}

// Walks both paths in step and leaves f at the first component beyond the folder. File "a/b/c/d"
// with folder "a/b/" gives "c/d", and equal paths give an empty rest. On a mismatch rest keeps its
// former value.
bool PathAfterFolder(const fs::path& file, const fs::path& folder, fs::path& rest)
{
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f)
    {
        // A path such as "a/b/" iterates as "a", "b" and an empty component. Comparing that last
        // one would reject files that do lie under the folder.
        if (d->empty() && std::next(d) == folder.end())
            break; // a trailing separator
        if (f == file.end() || *f != *d)
            return false;
    }
    rest.clear();
    for (; f != file.end(); ++f)
        rest /= *f;
    return true;
}

bool IsInsideFolder(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;
    // The error_code overloads report a failed lookup through ec instead of throwing, and the
    // answer is then false.
    std::error_code ec;
    // Resolves the part of the path that exists and normalises the remainder, so a file that is
    // yet to be written can be tested. Relative paths are taken from the current directory.
    const fs::path file = fs::weakly_canonical(fs::absolute(ForwardSlashes(path), ec), ec);
    if (ec)
        return false;
    const fs::path dir = fs::weakly_canonical(fs::absolute(NormaliseFolder(folder), ec), ec);
    if (ec)
        return false;
    fs::path rest;
    // An empty rest means the path is the folder itself, which does not count as inside it.
    return PathAfterFolder(file, dir, rest) && !rest.empty();
}

std::string TextureFolderFor(const std::string& fileName, const std::string& texPath)
{
    fs::path dir = fs::path(ForwardSlashes(fileName)).parent_path();
    const std::string tex = NormaliseFolder(texPath);
    // An absolute texPath replaces the file's folder here, as joining with /= does. For
    // "/g/data/terrains/hill.ter", the relative "../terrains/hill" ends as
    // "/g/data/terrains/hill".
    if (!tex.empty())
        dir /= tex;
    // Works on the text alone and follows no links. Removing a final "name/.." can leave a
    // trailing separator, which the loop below strips.
    std::string out = dir.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string WithoutExtension(const std::string& path)
{
    const std::string slashed = ForwardSlashes(path);
    const std::size_t slash = slashed.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = slashed.rfind('.');
    // A dot before the name belongs to a folder: "maps.v2/hill" stays whole, while
    // "maps/hill.v2.ter" becomes "maps/hill.v2".
    return dot == std::string::npos || dot < nameStart ? slashed : slashed.substr(0, dot);
}

std::string MissionPathFor(const std::string& terPath)
{
    return WithoutExtension(terPath) + ".mis";
}

std::string EscapeScriptString(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters. The cast lets UTF-8 text through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"')
        {
            out += '\\';
            out += c;
        }
        else if (u < 0x20 || u == 0x7f)
        {
            char hex[8];
            // Two hex digits are padded with a zero, so a tab becomes \x09.
            std::snprintf(hex, sizeof(hex), "\\x%02x", u);
            out += hex;
        }
        else
            out += c;
    }
    return out;
}

std::string MissionTextTGE(const MissionParams& p)
{
    MissionLines w;
    // 256 squares of 8 units span 2048, centred on the origin. The block position, squareSize and
    // water scale below rest on the same figures and have to change together.
    Head(w, -1024, -1024, 1024, 1024);
    Sky(w, "~/data/skies/BlueSky/sky_bluesky.dml");
    w.Line(1, "new Sun() {");
    w.Field(2, "canSaveDynamicFields", "1");
    SunFields(w);
    w.Line(1, "new TerrainBlock(Terrain) {");
    w.Fields(2, {{"canSaveDynamicFields", "1"}, {"Enabled", "1"}});
    w.Field(2, "position", "-1024 -1024 0");
    w.Fields(2, {{"rotation", "1 0 0 0"}, {"scale", "1 1 1"}, {"detailTexture", "~/data/terrains/details/detail_demo"}});
    // The "./" refers to the mission file's own folder, so the TER file has to lie beside it and
    // the name comes without a folder.
    w.Field(2, "terrainFile", "./" + EscapeScriptString(p.TerFileName));
    w.Field(2, "squareSize", "8");
    w.Field(2, "tile", p.Wrap ? "1" : "0");
    w.Line(1, "};", true);
    if (HasWater(p))
    {
        w.Line(1, "new WaterBlock() {");
        w.Field(2, "position", SeaLevel(p));
        w.Fields(2, {{"rotation", "1 0 0 0"},
                     {"scale", "2048 2048 50"},
                     {"UseDepthMask", "1"},
                     {"surfaceTexture", "~/data/water/water"},
                     {"ShoreTexture", "~/data/water/water_edge"},
                     {"envMapOverTexture", "~/data/skies/Bluesky/cloud2"},
                     {"specularMaskTex", "~/data/water/water_spec"},
                     {"liquidType", "OceanWater"},
                     {"tile", "1"}});
        w.Line(1, "};", true);
    }
    return w.Close();
}

namespace
{
// The TGEA scene between the mission area and the terrain: the sky, the
// sun and the spawn point at the given height.
void TgeaScene(MissionLines& w, float spawnHeight)
{
    Sky(w, "scriptsAndAssets/data/skies/sky_skybox.dml");
    w.Line(1, "new sgSun() {");
    w.Fields(2, {{"canSaveDynamicFields", "1"}, {"Enabled", "1"}});
    SunFields(w);
    w.Line(1, "new SimGroup(PlayerDropPoints) {");
    w.Field(2, "canSaveDynamicFields", "1");
    w.Field(2, "Enabled", "1", true);
    w.Line(2, "new SpawnSphere() {");
    w.Fields(3, {{"canSaveDynamicFields", "1"}, {"Enabled", "1"}});
    // The height is written as given, without applying the fit, so the caller must supply it in
    // the heights of the exported terrain.
    w.Field(3, "position", "0 0 " + qelFormat("%f", static_cast<double>(spawnHeight)));
    w.Fields(3, {{"scale", "1 1 1"},
                 {"dataBlock", "SpawnSphereMarker"},
                 {"Radius", "10"},
                 {"sphereWeight", "1"},
                 {"lockCount", "0"}});
    w.Line(2, "};");
    w.Line(1, "};", true);
}

// The TGEA water block at the sea level, scaled to cover the terrain.
void TgeaWater(MissionLines& w, const MissionParams& p, int sizeX, int sizeY)
{
    if (!HasWater(p))
        return;
    // Held in a named string so that the pointer from c_str() stays valid while Fields runs.
    const std::string scale = std::to_string(sizeX) + " " + std::to_string(sizeY) + " 50";
    w.Line(1, "new WaterBlock() {");
    w.Field(2, "position", SeaLevel(p));
    w.Fields(2, {{"rotation", "1 0 0 0"},
                 {"scale", scale.c_str()},
                 {"waveDir[0]", "0 1"},
                 {"waveDir[1]", "0.707 0.707"},
                 {"waveDir[2]", "0.5 0.86"},
                 {"waveDir[3]", "0.86 8.5"},
                 {"waveSpeed[0]", "0"},
                 {"waveSpeed[1]", "0.09"},
                 {"waveSpeed[2]", "0.04"},
                 {"waveSpeed[3]", "0.025"},
                 {"waveTexScale[0]", "7.14 7.14"},
                 {"waveTexScale[1]", "6.25 12.5"},
                 {"waveTexScale[2]", "50 50"},
                 {"waveTexScale[3]", "0 0"},
                 {"reflectTexSize", "512"},
                 {"baseColor", "5 12 22 153"},
                 {"underwaterColor", "11 31 46 190"},
                 {"gridSize", "100"},
                 {"surfMaterial[0]", "Water"},
                 {"surfMaterial[1]", "Underwater"},
                 {"surfMaterial[2]", "Water1_1FogPass"},
                 {"surfMaterial[3]", "WaterBlendMat"},
                 {"surfMaterial[4]", "WaterFallback1_1"},
                 {"fullReflect", "1"},
                 {"clarity", "0.08"},
                 {"fresnelBias", "0.12"},
                 {"fresnelPower", "6"},
                 {"renderFogMesh", "1"}});
    w.Line(1, "};", true);
}
} // namespace

std::string MissionTextTGEA(const MissionParams& p)
{
    MissionLines w;
    // With squareSize 1 the 256 squares reach from -128 to 128, and the terrain position below is
    // the lower corner of that area.
    Head(w, -128, -128, 128, 128);
    TgeaScene(w, p.SpawnHeight);
    w.Line(1, "new TerrainBlock(Terrain) {");
    w.Fields(2, {{"canSaveDynamicFields", "1"}, {"Enabled", "1"}});
    w.Field(2, "position", "-128 -128 0");
    w.Fields(2, {{"rotation", "1 0 0 0"},
                 {"scale", "1 1 1"},
                 {"detailTexture", "scriptsAndAssets/data/terrains/details/detail1.png"}});
    w.Field(2, "terrainFile", "./" + EscapeScriptString(p.TerFileName));
    w.Fields(2, {{"squareSize", "1"}, {"texelsPerMeter", "8"}, {"tile", "0"}});
    w.Line(1, "};", true);
    // Sized to the terrain: 256 samples of 1 m around the origin.
    TgeaWater(w, p, 256, 256);
    return w.Close();
}

bool MissionTextMega(const MegaMissionParams& p, std::string& text, std::string& reason)
{
    // Cleared first and assigned only at the end, so a failure leaves the text empty rather than
    // half a mission.
    text.clear();
    if (!p.Grid.Valid() || static_cast<int>(p.TileFiles.size()) != p.Grid.Count())
    {
        reason = "the tile list does not match the " + std::to_string(p.Grid.nX) + " x " +
                 std::to_string(p.Grid.nY) + " grid";
        return false;
    }
    const int size = kMegaTileSize;
    MissionLines w;
    Head(w, p.Grid.OriginX, p.Grid.OriginY, p.Grid.OriginX + size * p.Grid.nX, p.Grid.OriginY + size * p.Grid.nY);
    TgeaScene(w, p.SpawnHeight);
    w.Line(1, "new SimGroup(MegaTerrain) {");
    w.Fields(2, {{"canSaveDynamicFields", "1"}, {"Enabled", "1"}});
    for (std::size_t i = 0; i < p.TileFiles.size(); ++i)
    {
        // The list runs row by row. In a grid 3 tiles wide, index 4 gives x = 1 and y = 1, one
        // tile size from the origin along both axes.
        const int x = static_cast<int>(i) % p.Grid.nX;
        const int y = static_cast<int>(i) / p.Grid.nX;
        const std::string name = fs::path(ForwardSlashes(p.TileFiles[i])).filename().string();
        std::string quoted;
        // Control characters are refused here, whereas EscapeScriptString encodes them. That is
        // why this builder can fail and the two single-terrain ones cannot.
        if (!qelEscapeQuotedText(name, quoted))
        {
            reason = "the tile file name '" + name + "' holds a control character";
            return false;
        }
        w.Line(0, "");
        w.Line(2, "new TerrainBlock() {");
        w.Fields(3, {{"canSaveDynamicFields", "1"}, {"Enabled", "1"}});
        w.Field(3, "position",
                std::to_string(p.Grid.OriginX + size * x) + " " + std::to_string(p.Grid.OriginY + size * y) + " 0");
        w.Fields(3, {{"rotation", "1 0 0 0"},
                     {"scale", "1 1 1"},
                     {"detailTexture", "scriptsAndAssets/data/terrains/details/detail1.png"}});
        w.Field(3, "terrainFile", "./" + quoted);
        w.Fields(3, {{"squareSize", "1"}, {"tile", "0"}, {"texelsPerMeter", "8"}, {"clipMapSizeLog2", "9"}});
        w.Line(2, "};");
    }
    w.Line(1, "};");
    TgeaWater(w, p, size * p.Grid.nX, size * p.Grid.nY);
    text = w.Close();
    return true;
}
} // namespace ter
