/*
 * Holds the calculations and text rules of the export, working on plain values and paths rather
 * than on project maps. The size rules and step functions serve the dialog and the driver's
 * checks. The path functions resolve both sides before comparing them and turn a full path into
 * the relative form used in the script. ComposeScript brings these together: it builds each engine
 * call with ArCall, collects the lines and joins them only if every argument could be escaped.
 */
#include "AtlasRules.h"

#include "sdk/qelQuotedText.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace atlas
{
namespace fs = std::filesystem;

namespace
{
std::string ArReal(float v)
{
    char buf[64];
    // Six decimals, so a height step of 1000 / 65535 is written as 0.015259. The buffer holds even
    // the largest float, which needs fewer than 50 characters.
    std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(v));
    return buf;
}

fs::path ArResolved(const std::string& path)
{
    std::string text = path;
    // Lets paths with backslashes and with slashes compare equal on every platform.
    std::replace(text.begin(), text.end(), '\\', '/');
    std::error_code ec;
    // Works for files that do not exist yet, such as the atlas still to be built: the existing
    // part is resolved and the rest is only normalised.
    fs::path resolved = fs::weakly_canonical(fs::path(text), ec);
    if (ec)
        resolved = fs::path(text).lexically_normal();
    // A trailing separator names the folder itself.
    if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path())
        resolved = resolved.parent_path();
    return resolved;
}

// A command line: name(arg, arg, ...);
class ArCall
{
  public:
    // The closing bracket is added by Done, so arguments can be appended until then.
    explicit ArCall(const char* name) : m_Text(name) { m_Text += '('; }
    ArCall& Str(const std::string& s)
    {
        std::string escaped;
        // The failure is remembered instead of returned, which keeps the calls chainable. Whoever
        // takes the text has to ask Bad as well.
        if (!EscapeScriptString(s, escaped))
            m_Bad = true;
        return Raw("\"" + escaped + "\"");
    }
    ArCall& Int(int v) { return Raw(std::to_string(v)); }
    ArCall& Real(float v) { return Raw(ArReal(v)); }
    std::string Done() const { return m_Text + ");"; }
    bool Bad() const { return m_Bad; }

  private:
    ArCall& Raw(const std::string& s)
    {
        // Tests the count before raising it, so the first argument gets no comma in front.
        if (m_Args++)
            m_Text += ", ";
        m_Text += s;
        return *this;
    }
    std::string m_Text;
    int m_Args = 0;
    bool m_Bad = false;
};
} // namespace

bool IsPowerOfTwo(int n)
{
    // Clearing the lowest set bit leaves 0 only for a single bit: 512 & 511 is 0, while 513 & 512
    // is 512.
    return n > 0 && (n & (n - 1)) == 0;
}

bool IsAtlasSide(int side)
{
    return side > 0 && (IsPowerOfTwo(side) || IsPowerOfTwo(side - 1));
}

int RawSide(int side)
{
    return IsPowerOfTwo(side) ? side + 1 : side;
}

int TileCountPerSide(int width)
{
    // Rounds up, so a partly filled tile counts: 1024 gives 2 and 1025 gives 3.
    return width <= 0 ? 0 : (width + 511) / 512;
}

int VirtualTextureSize(int hfWidth, float texScale)
{
    // The fraction is cut off, not rounded.
    return static_cast<int>(static_cast<float>(hfWidth) * texScale);
}

int DefaultTreeDepth(int largestWidth)
{
    // One level for widths below 1024 and one more for each doubling: 1024 gives 2, 4096 gives 4.
    int f = largestWidth / 512;
    int depth = 1;
    while (f >= 2)
    {
        f /= 2;
        ++depth;
    }
    return depth;
}

int TreeDepthUpperBound(int hfWidth)
{
    if (hfWidth <= 0)
        return 24;
    int bits = 0;
    // Counts the binary digits of the width: 512 gives 10 and 1024 gives 11, with 25 as the
    // ceiling.
    for (unsigned v = static_cast<unsigned>(hfWidth); v; v >>= 1)
        ++bits;
    return std::min(bits, 25);
}

int StepTreeDepth(int value, bool up, int upperBound, bool& clamped)
{
    const int next = value + (up ? 1 : -1);
    // Tells the caller that the step ran into a limit. The inner max keeps the clamp range valid
    // when upperBound is below 1.
    clamped = next < 1 || next > upperBound;
    return std::clamp(next, 1, std::max(1, upperBound));
}

float StepTextureResolution(float value, bool up, bool& clamped)
{
    float next = 1.0f;
    if (up)
    {
        next = 2.0f;
        // Finds the first power of two above the value, so 3 steps up to 4 and 4 steps up to 8.
        while (next <= value)
            next *= 2.0f;
    }
    else if (value > 2.0f)
    {
        next = 2.0f;
        // Finds the last power of two below the value: 8 steps down to 4 and 5 also to 4. Values
        // up to 2 go to 1.
        while (next * 2.0f < value)
            next *= 2.0f;
    }
    clamped = next > 1024.0f || (!up && value <= 1.0f);
    return std::clamp(next, 1.0f, 1024.0f);
}

float StepMaxError(float value, bool up, float horizScale, bool& clamped)
{
    // The limits follow the horizontal scale: with 8 the error stays between 0.5 and 128, and each
    // step doubles or halves it.
    const float lo = horizScale / 16.0f;
    const float hi = horizScale * 16.0f;
    const float next = up ? value * 2.0f : value * 0.5f;
    clamped = next < lo || next > hi;
    return std::clamp(next, lo, hi);
}

bool IsInsideFolder(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;
    const fs::path p = ArResolved(path);
    const fs::path f = ArResolved(folder);
    auto pi = p.begin();
    // Compares whole path components, so "/tgea2/a.atlas" is not taken to be inside "/tgea".
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi)
    {
        if (fi->empty())
            continue; // a trailing separator
        if (pi == p.end() || *pi != *fi)
            return false;
    }
    // Something must remain after the folder's own components, so the folder itself does not count
    // as inside.
    return pi != p.end() && !pi->empty();
}

std::string ScriptFormOf(const std::string& path, const std::string& folder)
{
    // With the folder "/tgea", the path "/tgea/levels/deleteme/HF.raw" becomes
    // "levels/deleteme/HF.raw". Callers check with IsInsideFolder first that the path lies below
    // it.
    std::string rel = ArResolved(path).lexically_relative(ArResolved(folder)).generic_string();
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return rel;
}

std::string AtlasPathForScript(const std::string& scriptForm)
{
    // Gives a file directly in the engine's folder a folder part: "world.atlas" becomes
    // "./world.atlas", while "levels/world.atlas" stays as it is.
    return scriptForm.find('/') == std::string::npos ? "./" + scriptForm : scriptForm;
}

std::string LayerTextureName(const std::string& baseName, int n)
{
    return baseName + " layers/layer_" + std::to_string(n) + ".jpg";
}

bool EscapeScriptString(const std::string& text, std::string& out)
{
    return qelEscapeQuotedText(text, out);
}

namespace
{
// A texture atlas made from the numbered tiles "<Tiles>_x<x>y<y>" of the
// scratch folder, with the comment line before its call.
struct TileAtlas
{
    const char* Comment;
    const char* Tiles;
    const char* Atlas;
};
constexpr TileAtlas kTextureAtlas{"// make texture map atlas", "TX/TX", "tex.atlas"};
constexpr TileAtlas kLightAtlas{"// make light map atlas", "LM/LM", "lightmap.atlas"};
constexpr TileAtlas kOpacityAtlas{"// make opacity map atlas", "alpha/alpha", "opacity.atlas"};
constexpr TileAtlas kOpacity2Atlas{"// make 2nd opacity map", "alpha2/alpha2", "opacity2.atlas"};
} // namespace

// Writes text only on success; on failure text keeps its old content and reason says why. Profile
// 0 gives the unique terrain and other values the blended one, so the caller has to refuse
// unsupported profiles.
bool ComposeScript(const ScriptInput& in, std::string& text, std::string& reason)
{
    const size_t maxLayers = in.Use8Textures ? 8 : 4;
    if (in.Profile == 1 && in.Layers.size() > maxLayers)
    {
        reason = "layer count must be less than or equal to " + std::to_string(maxLayers) +
                 " for 'atlasGenerateBlenderTerrain'.";
        return false;
    }
    const std::string scratch = in.ScratchDir;
    auto form = [&](const std::string& full) { return ScriptFormOf(full, in.TgeaDir); };
    auto inScratch = [&](const std::string& name) { return form(scratch + "/" + name); };

    std::vector<std::string> lines;
    bool bad = false;
    auto add = [&](const ArCall& call) {
        // One bad argument marks the whole script, which is refused at the end.
        bad = bad || call.Bad();
        lines.push_back(call.Done());
    };
    auto addTileAtlas = [&](const TileAtlas& atlas, int tiles, bool png) {
        lines.push_back(atlas.Comment);
        add(ArCall("atlasGenerateTextureTOCFromTiles")
                .Int(tiles)
                .Str(inScratch(atlas.Tiles) + "_x%dy%d")
                .Str(inScratch(atlas.Atlas))
                .Int(png ? 1 : 0));
    };
    lines.push_back("//This script was generated by the M4TRio_Dazud2 plugin for M4TR");
    lines.push_back(std::string("//For more info, please see <") + kHelpPage + ">");
    lines.push_back("enableWinConsole(true);");
    lines.push_back("setLogMode(6);");
    lines.push_back("cls();");
    lines.push_back("echo(\"Starting Atlas Build!\\n\\n\");");
    lines.push_back("");
    lines.push_back("// make geometry CHU and atlas");
    add(ArCall("atlasOldGenerateChunkFileFromRaw16")
            .Str(inScratch("HF.raw"))
            .Int(in.HFWidth)
            .Real(in.HorizScale)
            .Real(in.HeightStep)
            .Str(inScratch("HF.chu"))
            .Real(in.MaxError)
            .Int(in.TreeDepth));
    add(ArCall("importOldAtlasCHU").Str(inScratch("HF.chu")).Str(inScratch("geom.atlas")));
    lines.push_back("");
    const std::string atlasPath = AtlasPathForScript(form(in.AtlasFile));
    if (in.Profile == 0)
    {
        addTileAtlas(kTextureAtlas, in.TextureTiles, in.TexturePng);
        lines.push_back("");
        lines.push_back("// make unique textured atlas");
        add(ArCall("atlasGenerateUniqueTerrain").Str(atlasPath).Str(inScratch("geom.atlas")).Str(inScratch("tex.atlas")));
    }
    else
    {
        addTileAtlas(kLightAtlas, in.LightTiles, in.LightPng);
        lines.push_back("");
        addTileAtlas(kOpacityAtlas, in.OpacityTiles, true);
        const bool second = in.Use8Textures && in.Opacity2Tiles > 0;
        if (second)
            addTileAtlas(kOpacity2Atlas, in.Opacity2Tiles, true);
        lines.push_back("");
        lines.push_back("//generate blended terrain");
        ArCall blend("atlasGenerateBlenderTerrain");
        blend.Str(atlasPath).Str(inScratch("geom.atlas")).Str(inScratch("opacity.atlas"));
        // The eight-texture form has one more argument, which must be present even without a
        // second opacity map; it is then an empty string.
        if (in.Use8Textures)
            blend.Str(second ? inScratch("opacity2.atlas") : std::string());
        blend.Str(inScratch("lightmap.atlas")).Int(in.VirtualSize);
        // Fills every slot, with empty strings after the last layer, so the argument count depends
        // only on the form: three layers without the option still give four names.
        for (size_t i = 0; i < maxLayers; ++i)
            blend.Str(i < in.Layers.size() ? in.Layers[i] : std::string());
        add(blend);
    }
    lines.push_back("");
    // Placed after all build calls and just before quit, so the marker is printed only once the
    // script has got past them.
    add(ArCall("echo").Str(kBuildMarker));
    lines.push_back("quit();");
    if (bad)
    {
        reason = "a path holds a control character";
        return false;
    }
    text.clear();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // Puts the line break between lines only, so the script does not end with one.
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return true;
}
} // namespace atlas
