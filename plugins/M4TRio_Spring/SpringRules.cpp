/*
 * Holds the plug-in's tables and calculations apart from the host's maps: pixels come in as byte
 * layers or through callbacks, and results go back as plain values. The layer tables fix the names
 * and sizes of the painted layers, and the scans turn painted pixels into start positions, type
 * indices, placed features and metal stamps. The feature field table drives both the check of a
 * record's text and the text written from it, so the check belongs before the writing. Scan order
 * matters throughout, since it decides numbering and which random draw goes to which pixel.
 */
#include "SpringRules.h"
#include "sdk/CqStr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace spring
{
namespace
{
// The position in the list is the pixel value, so "TreeType0" stands at 1. ScanFeatures undoes the
// same shift with v - 1 and accepts values up to 16.
std::vector<std::string> TreeIndexNames()
{
    std::vector<std::string> names{"None"};
    for (int i = 0; i < 16; ++i)
        names.push_back("TreeType" + std::to_string(i));
    return names;
}

} // namespace

const std::vector<LayerSpec>& Layers()
{
    // Built on first use and kept until the program ends, so the pointers FindLayer returns stay
    // valid. The position of an index name is its pixel value; the four patch names match the
    // values 1 to 4 that ScanMetalMask accepts. Features, Metal and Type have no fixed names.
    static const std::vector<LayerSpec> layers = {
        {"StartPoints", 4, "Boolean", {"None", "Start point"}},
        {"MetalPatches", 4, "EGA-VGA", {"None", "Small patch", "Medium patch", "Large patch", "Very large patch"}},
        {"Geovents", 4, "Boolean", {"None", "Geovent"}},
        {"Features", 4, "EGA-VGA", {}},
        {"Trees", 4, "EGA-VGA", TreeIndexNames()},
        {"Grass", 4, "Boolean", {"None", "Grass"}},
        {"Metal", 2, "Red", {}},
        {"Type", 2, "EGA-VGA", {}},
    };
    return layers;
}

const std::vector<const char*>& PaletteOrder()
{
    static const std::vector<const char*> order = {"MetalPatches", "Geovents", "Features", "Trees",
                                                   "Grass",        "StartPoints", "Metal", "Type"};
    return order;
}

const std::vector<const char*>& IndexNameOrder()
{
    // Holds just the layers whose index names are filled in above.
    static const std::vector<const char*> order = {"StartPoints", "MetalPatches", "Geovents", "Trees", "Grass"};
    return order;
}

// The match is exact, including case; an unknown name gives null, which the caller must test for.
const LayerSpec* FindLayer(const std::string& shortName)
{
    for (const LayerSpec& layer : Layers())
        if (shortName == layer.Short)
            return &layer;
    return nullptr;
}

// Whole-number division drops the remainder: 1025 by 513 with ratio 4 gives 256 by 128. With a
// ratio of 0 or less the two outputs are left untouched.
bool LayerSize(int hfWidth, int hfHeight, int ratio, int& width, int& height)
{
    if (ratio <= 0)
        return false;
    width = hfWidth / ratio;
    height = hfHeight / ratio;
    return true;
}

TeamPos TeamPosition(int x, int y, int mapHeight)
{
    // The rows are counted from the other end. In a map 256 high, row 0 gives 255 * 32 = 8160 and
    // row 255 gives 0.
    return {x * 32, (mapHeight - 1 - y) * 32};
}

// Teams are numbered by the scan, row by row from the top and left to right, so adding a point can
// shift the number of those after it. Any value other than 0 counts as a point. A failed read
// empties the list, so no partial result is left behind.
bool ScanStartPoints(int width, int height, const std::function<bool(int x, int y, std::uint8_t& value)>& readPixel,
                     std::vector<TeamPos>& teams)
{
    teams.clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t v = 0;
            if (!readPixel(x, y, v))
            {
                teams.clear();
                return false;
            }
            if (v != 0)
                teams.push_back(TeamPosition(x, y, height));
        }
    return true;
}

// Gives each distinct code an index in the order it is first met and writes that index for each
// sampled cell. Samples are f apart and land at x / f: with f 2, columns 0, 2, 4 and 6 become 0 to
// 3. The block size must be a multiple of f for the samples to stay on that grid across blocks. An
// f or block below 1 returns an empty walk.
TypeWalk WalkTypeMap(int amWidth, int amHeight, int f, int block,
                     const std::function<std::uint16_t(int x, int y)>& readCode,
                     const std::function<void(int tx, int ty, std::uint8_t index)>& write)
{
    TypeWalk walk;
    if (f < 1 || block < 1)
        return walk;
    // One slot for each 16-bit code, with -1 for a code not met yet, so that index 0 remains
    // usable.
    std::vector<std::int32_t> table(65536, -1);
    // Blocks are walked down each column of blocks before moving right, and rows run inside a
    // block. Changing this order would give the types other numbers.
    for (int x0 = 0; x0 < amWidth; x0 += block)
    {
        const int x1 = std::min(amWidth, x0 + block);
        for (int y0 = 0; y0 < amHeight; y0 += block)
        {
            const int y1 = std::min(amHeight, y0 + block);
            for (int y = y0; y < y1; y += f)
                for (int x = x0; x < x1; x += f)
                {
                    const std::uint16_t code = readCode(x, y);
                    std::int32_t& index = table[code];
                    if (index < 0)
                    {
                        // An index must fit in a byte, so the 257th distinct code ends the walk.
                        // Cells written before that stay written, and RefusedCode tells the caller
                        // which code did not fit.
                        if (walk.CodeOfType.size() >= 256)
                        {
                            walk.TooManyTypes = true;
                            walk.RefusedCode = code;
                            return walk;
                        }
                        index = static_cast<std::int32_t>(walk.CodeOfType.size());
                        walk.CodeOfType.push_back(code);
                    }
                    write(x / f, y / f, static_cast<std::uint8_t>(index));
                }
        }
    }
    return walk;
}

float Jitter(int draw)
{
    // Maps a draw of 0 to -1 and one of 32767 to 1.
    return static_cast<float>(draw) * 2.0f / 32767.0f - 1.0f;
}

// Places trees, then vents, then custom features, all drawing from the one random sequence. A
// changed tree layer therefore also changes the rotations of the vents and custom features that
// follow.
bool ScanFeatures(const ByteLayer& trees, const ByteLayer& vents, const ByteLayer& custom, float s,
                  const std::vector<std::string>& customNames, CqRandom& random, FeatureScan& out)
{
    out = FeatureScan{};
    // The first 17 types are fixed: trees at 0 to 15 and the vent at 16. The tree and vent passes
    // use these numbers directly, so this order must not change.
    for (int k = 0; k < 16; ++k)
        out.TypeNames.push_back("TreeType" + std::to_string(k));
    out.TypeNames.push_back("Geovent");
    const float cell = 8.0f * s;
    for (int y = 0; y < trees.Height; ++y)
        for (int x = 0; x < trees.Width; ++x)
        {
            const int v = trees.At(x, y);
            if (v == 0 || v > 16)
                continue;
            PlacedFeature f;
            f.Name = "TreeType" + std::to_string(v - 1);
            f.Index = v - 1;
            // The draws stand in separate statements so that their order is fixed: x shift, z
            // shift, rotation, size.
            const float r1 = Jitter(random.Next15());
            const float r2 = Jitter(random.Next15());
            // The shift is at most half a cell either way. With s 4 a cell is 32 wide, so a tree
            // in column 10 lands between 304 and 336.
            f.X = (r1 * 0.5f + static_cast<float>(x)) * cell;
            f.Z = (r2 * 0.5f + static_cast<float>(trees.Height - 1 - y)) * cell;
            f.Rotation = static_cast<float>(random.Next15()) / 32767.0f * 360.0f;
            // The relative size runs from 0.8 to 1.2.
            f.RelSize = static_cast<float>(random.Next15()) / 32767.0f * 0.4f + 0.8f;
            out.Features.push_back(std::move(f));
        }
    for (int y = 0; y < vents.Height; ++y)
        for (int x = 0; x < vents.Width; ++x)
        {
            if (vents.At(x, y) == 0)
                continue;
            PlacedFeature f;
            f.Name = "GeoVent";
            f.Index = 16;
            f.X = static_cast<float>(x) * cell;
            f.Z = static_cast<float>(vents.Height - 1 - y) * cell;
            f.Rotation = static_cast<float>(random.Next15()) * 360.0f / 32767.0f;
            out.Features.push_back(std::move(f));
        }
    for (int y = 0; y < custom.Height; ++y)
        for (int x = 0; x < custom.Width; ++x)
        {
            const int v = custom.At(x, y);
            if (v == 0)
                continue;
            // Values count from 1 into customNames, so a value equal to its size is still valid. A
            // larger one stops the scan and reports the value and its position, while the features
            // placed so far remain in out.
            if (static_cast<size_t>(v) > customNames.size())
            {
                out.BadValue = v;
                out.BadX = x;
                out.BadY = y;
                return false;
            }
            const std::string& name = customNames[static_cast<size_t>(v) - 1];
            const std::string lower = qstr_Lower(name);
            int index = -1;
            // The search ignores case and covers the fixed types too, so a custom feature named
            // "geovent" shares index 16 instead of adding a type. The spelling met first is the
            // one kept in TypeNames.
            for (size_t i = 0; i < out.TypeNames.size(); ++i)
                if (qstr_Lower(out.TypeNames[i]) == lower)
                {
                    index = static_cast<int>(i);
                    break;
                }
            if (index < 0)
            {
                index = static_cast<int>(out.TypeNames.size());
                out.TypeNames.push_back(name);
            }
            PlacedFeature f;
            f.Name = name;
            f.Index = index;
            f.X = static_cast<float>(x) * cell;
            f.Z = static_cast<float>(custom.Height - 1 - y) * cell;
            f.Rotation = static_cast<float>(random.Next15()) * 360.0f / 32767.0f;
            out.Features.push_back(std::move(f));
        }
    return true;
}

// Falls in a straight line from the patch's metal at the centre to the minimum at the edge. With
// radius 4, metal 192 and minimum 64, distance 0 gives 192, distance 2 gives 128, and distance 4
// gives no value.
std::optional<std::uint8_t> MetalDiscValue(float dist, unsigned radius, int patchMetal, int minMetal)
{
    const float r = static_cast<float>(radius);
    // Radius 0 has no point inside it and leaves here, before the division by r below.
    if (!(dist < r))
        return std::nullopt;
    const float d = static_cast<float>(patchMetal - minMetal);
    const int value = static_cast<int>((r - dist) * d / r) + minMetal;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Each pixel keeps the higher of its old value and the disc's, so overlapping patches do not add
// up and their order does not matter. A patch with less metal than the minimum changes nothing on
// a layer filled with that minimum.
void DrawMetalDisc(std::vector<std::uint8_t>& pixels, int w, int h, int cx, int cy, unsigned radius, int patchMetal,
                   int minMetal)
{
    // The limit keeps a huge radius from turning negative as an int or overflowing the sums below.
    // The box is cut to the layer, so a centre near or beyond the border is allowed.
    const int r = static_cast<int>(std::min(radius, 0x7fffu));
    for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
        for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
        {
            const double dx = x - cx, dy = y - cy;
            const auto dist = static_cast<float>(std::sqrt(dx * dx + dy * dy));
            const std::optional<std::uint8_t> value = MetalDiscValue(dist, radius, patchMetal, minMetal);
            std::uint8_t& pixel = pixels[static_cast<size_t>(y) * w + x];
            if (value && pixel < *value)
                pixel = *value;
        }
}

unsigned PatchFlags(CqRandom& random)
{
    // Both added bits are clear in 9, so the result is 9, 11, 13 or 15.
    unsigned flags = 9;
    if (random.Next15() & 1)
        flags += 2;
    if (random.Next15() & 1)
        flags += 4;
    return flags;
}

std::vector<PatchStamp> ScanMetalMask(const ByteLayer& mask, int texPerMask, CqRandom& random)
{
    std::vector<PatchStamp> stamps;
    for (int i = 0; i < mask.Height; ++i)
        for (int j = 0; j < mask.Width; ++j)
        {
            const int v = mask.At(j, i);
            // Flags are drawn for empty pixels as well. With the same seed and mask size, painting
            // or erasing one patch then leaves the flags of the others as they were.
            const unsigned flags = PatchFlags(random);
            if (v >= 1 && v <= 4)
                stamps.push_back({v, j, i, j * texPerMask, i * texPerMask, flags});
        }
    return stamps;
}

// The one table behind FindField, UnsafeTdfKey and TdfText. TdfText writes its lines in the order
// of these rows, and a record stores its values under the first name in each row, so renaming a
// key cuts off values already stored under it.
const std::vector<FeatureField>& TdfFields()
{
    using K = FieldKind;
    static const std::vector<FeatureField> fields = {
        {"TexFile", K::Text, 21012, "Texture file:", "", 0, "filename", "", 0},
        {"ObjFile", K::Text, 21014, "Object file:", "", 0, "object", "", 0},
        {"Desc", K::Text, 21034, "Description:", "", 0, "description", "", 0},
        {"WorldName", K::Text, 21017, "World name:", "All Worlds", 0, "world", "", 0},
        {"Category", K::Text, 21018, "Category:", "", 0, "category", "", 0},
        {"FootX", K::Number, 21019, "Footprint:", "", 1, "footprintx", "", 4},
        {"FootY", K::Number, 21020, "x", "", 1, "footprintz", "", 4},
        {"Height", K::Number, 21021, "Height:", "", 0, "height", "", 0},
        {"Energy", K::Number, 21026, "Energy:", "", 0, "energy", "", 0},
        {"Metal", K::Number, 21027, "Metal:", "", 0, "metal", "", 0},
        {"Damage", K::Number, 21028, "Damage:", "", 0, "damage", "", 100},
        {"HitDensity", K::Number, 21029, "Hit density:", "", 100, "hitdensity", "", 100},
        {"ReclaimTime", K::Number, 21043, "Reclaim time:", "", 0, "reclaimtime", "", 1},
        {"FeatureDead", K::Text, 21042, "FeatureDead:", "", 0, "featuredead", "", 0},
        {"FeatureReclamate", K::Text, 21031, "FeatureReclamate:", "", 0, "featurereclamate", "", 0},
        {"SeqNameDie", K::Text, 21037, "SeqNameDie:", "", 0, "seqnamedie", "", 0},
        {"SeqNameReclamate", K::Text, 21032, "SeqNameReclamate:", "", 0, "seqnamereclamate", "", 0},
        {"SeqNameShad", K::Text, 21041, "SeqNameShad:", "", 0, "seqnameshad", "", 0},
        {"BlockingFlag", K::Flag, 21022, "Blocking", "", 0, "blocking", "", 1},
        {"ReclaimFlag", K::Flag, 21023, "Reclaimable", "", 0, "reclaimable", "", 0},
        {"AutoReclaimFlag", K::Flag, 21024, "Auto-reclaimable", "", 0, "autoreclaimable", "", 0},
        {"IndestructFlag", K::Flag, 21033, "Indestructible", "", 0, "indestructible", "", 0},
        {"PermanentFlag", K::Flag, 21040, "Permanent", "", 0, "permanent", "", 0},
        {"GeothermalFlag", K::Flag, 21035, "Geothermal", "", 0, "geothermal", "", 0},
        {"AnimateFlag", K::Flag, 21036, "Animated", "", 0, "animating", "", 0},
        {"AnimTransFlag", K::Flag, 21044, "AnimTrans", "", 0, "animtrans", "", 0},
        {"ShadTransFlag", K::Flag, 21045, "ShadTrans", "", 0, "shadtrans", "", 0},
    };
    return fields;
}

const std::vector<const char*>& EditorKeyOrder()
{
    // "Name" has no row in TdfFields, because the name is held outside the record, so FindField
    // returns null for it. The other keys each have one.
    static const std::vector<const char*> order = {
        "Name",           "ObjFile",         "TexFile",          "Desc",           "WorldName",     "Category",
        "FootX",          "FootY",           "Height",           "Energy",         "Metal",         "Damage",
        "HitDensity",     "ReclaimTime",     "FeatureDead",      "FeatureReclamate", "SeqNameReclamate",
        "SeqNameDie",     "SeqNameShad",     "BlockingFlag",     "ReclaimFlag",    "AutoReclaimFlag",
        "IndestructFlag", "PermanentFlag",   "GeothermalFlag",   "AnimateFlag",    "AnimTransFlag",
        "ShadTransFlag"};
    return order;
}

const FeatureField* FindField(const std::string& key)
{
    for (const FeatureField& field : TdfFields())
        if (key == field.Key)
            return &field;
    return nullptr;
}

bool IsSafeTdfText(const std::string& text)
{
    // A semicolon would end a value early, a bracket would close the name heading, and a line
    // break would start a new line in the text TdfText writes.
    return text.find_first_of(";]\r\n") == std::string::npos;
}

// Returns the first key whose text would break the format, or an empty string when there is none.
// Only text fields present in the record are looked at, since numbers and flags are written as
// digits.
std::string UnsafeTdfKey(const std::string& name, const FeatureRecord& record)
{
    if (!IsSafeTdfText(name))
        return "Name";
    for (const FeatureField& field : TdfFields())
        if (field.Kind == FieldKind::Text)
        {
            const auto it = record.Text.find(field.Key);
            if (it != record.Text.end() && !IsSafeTdfText(it->second))
                return field.Key;
        }
    return "";
}

// Values are written as they stand, without escaping, so the caller has to run UnsafeTdfKey first.
// A key absent from the record falls back to the table's own value, while a stored empty text or 0
// counts as present and overrides it.
std::string TdfText(const std::string& name, const FeatureRecord& record)
{
    std::string text = "[" + name + "]\r\n{\r\n";
    for (const FeatureField& field : TdfFields())
    {
        switch (field.Kind)
        {
        case FieldKind::Text:
        {
            const auto it = record.Text.find(field.Key);
            const std::string value = it != record.Text.end() ? it->second : field.TdfText;
            if (!value.empty())
                text += std::string("\t") + field.TdfKey + "=" + value + ";\r\n";
            break;
        }
        case FieldKind::Number:
        {
            const auto it = record.Number.find(field.Key);
            const std::uint32_t value = it != record.Number.end() ? it->second : field.TdfNumber;
            // footprints are always written; the other numbers when not 0
            const bool always = std::string(field.Key) == "FootX" || std::string(field.Key) == "FootY";
            if (always || value != 0)
                text += std::string("\t") + field.TdfKey + "=" + std::to_string(value) + ";\r\n";
            break;
        }
        case FieldKind::Flag:
        {
            const auto it = record.Flag.find(field.Key);
            // A flag has a line only when it is on; a stored false overrides a table value of on
            // and leaves the line out.
            const bool value = it != record.Flag.end() ? it->second : field.TdfNumber != 0;
            if (value)
                text += std::string("\t") + field.TdfKey + "=1;\r\n";
            break;
        }
        }
    }
    text += "}\r\n";
    return text;
}

// Deletions are applied one after another, each number counted as the list stood after the ones
// before it. For {2, 2}, value 2 becomes 0, value 3 becomes 2 and then 0, and value 4 ends as 2.
std::array<std::uint8_t, 256> FeatureRemap(const std::vector<int>& deletedNumbers)
{
    std::array<std::uint8_t, 256> map{};
    for (int v = 0; v < 256; ++v)
        map[v] = static_cast<std::uint8_t>(v);
    for (const int k : deletedNumbers)
    {
        // Skipping 0 keeps the empty value at 0, since the step below lowers only values above k.
        if (k < 1 || k > 255)
            continue;
        for (std::uint8_t& v : map)
        {
            if (v == k)
                v = 0;
            else if (v > k)
                v = static_cast<std::uint8_t>(v - 1);
        }
    }
    return map;
}

// Refuses an empty name, a leading separator, a colon in second place as in "C:maps", and ".." as
// a whole path part. Both kinds of slash split parts, whatever the platform.
bool ArchiveEntryStaysInside(const std::string& entry)
{
    if (entry.empty() || entry[0] == '/' || entry[0] == '\\')
        return false;
    if (entry.size() >= 2 && entry[1] == ':')
        return false;
    size_t start = 0;
    for (;;)
    {
        const size_t end = entry.find_first_of("/\\", start);
        // The whole part is compared, so "a/../b" is refused but "a/..b" passes. After a trailing
        // slash the last part is empty, which is allowed.
        if (entry.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}
} // namespace spring
