#pragma once
// The arithmetic of the Spring plug-in without the host: layer sizes, team
// positions, the type-map walk, the feature scan, metal discs and patch
// stamps, and the text of TDF feature files. The plug-in feeds these from
// project maps and settings; the tests feed them directly.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/qelRandom.h"

namespace spring
{
// One Spring map layer: the project map "Spring-<Short>".
struct LayerSpec
{
    const char* Short;
    int Ratio;
    const char* Palette;
    // Index names written when the layer gets its first names list; empty
    // for layers whose names come from elsewhere.
    std::vector<std::string> IndexNames;
};

// The eight layers in the order "Allocate Spring maps" makes them.
const std::vector<LayerSpec>& Layers();
// The layers in the order their palettes are written.
const std::vector<const char*>& PaletteOrder();
// The layers whose index names are fixed, in the order they are written.
const std::vector<const char*>& IndexNameOrder();
const LayerSpec* FindLayer(const std::string& shortName);

// The size of a layer at a ratio of the height field's size (integer
// division); false for a ratio of 0 or less.
[[nodiscard]] bool LayerSize(int hfWidth, int hfHeight, int ratio, int& width, int& height);

// A start point's world position: x * 32 and (H - 1 - y) * 32.
struct TeamPos
{
    int X;
    int Y;
};
TeamPos TeamPosition(int x, int y, int mapHeight);
// The start points of a W x H map row by row; false (the list cleared) when
// a pixel cannot be read, which aborts the scan.
[[nodiscard]] bool ScanStartPoints(int width, int height,
                                   const std::function<bool(int x, int y, std::uint8_t& value)>& readPixel,
                                   std::vector<TeamPos>& teams);

// The walk of the attributes map that turns its codes into Spring terrain
// type indices by order of first appearance: blocks of `block` pixels,
// block columns first, inside a block every f-th pixel of every f-th row.
// `write` gets the type-map pixel and the type index. Stops with
// TooManyTypes when a code would need a 257th type, since the byte map can
// hold 256.
struct TypeWalk
{
    // Attributes code of each type index.
    std::vector<std::uint16_t> CodeOfType;
    bool TooManyTypes = false;
    // The first code that found no room.
    int RefusedCode = -1;
};
TypeWalk WalkTypeMap(int amWidth, int amHeight, int f, int block,
                     const std::function<std::uint16_t(int x, int y)>& readCode,
                     const std::function<void(int tx, int ty, std::uint8_t index)>& write);

// A byte layer read whole from a map.
struct ByteLayer
{
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;
    std::uint8_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// One placed feature of "Spring.SMF.FeatureList".
struct PlacedFeature
{
    std::string Name;
    int Index = 0;
    float X = 0.0f;
    float Z = 0.0f;
    float Rotation = 0.0f;
    float RelSize = 1.0f;
};

struct FeatureScan
{
    // Entry i is feature type i ("ID%d").
    std::vector<std::string> TypeNames;
    std::vector<PlacedFeature> Features;
    // A custom-feature pixel past the end of the custom list: its value and
    // place. The scan stops there.
    int BadValue = 0;
    int BadX = 0;
    int BadY = 0;
};

// The signed jitter of a draw: r = R * 2 / 32767 - 1, in -1 to 1.
float Jitter(int draw);

// Trees (values 1 to 16), then geothermal vents (any value but 0), then
// custom features (value v is custom feature v, named customNames[v - 1]),
// each layer scanned row by row. s is the height-field pixels per layer
// pixel. False when a custom pixel points past the custom list.
[[nodiscard]] bool ScanFeatures(const ByteLayer& trees, const ByteLayer& vents, const ByteLayer& custom, float s,
                                const std::vector<std::string>& customNames, CqRandom& random, FeatureScan& out);

// Metal: the value of a disc pixel at distance `dist` from the centre of a
// patch of radius R, centre value P over the base M (none when the pixel
// lies outside the disc).
std::optional<std::uint8_t> MetalDiscValue(float dist, unsigned radius, int patchMetal, int minMetal);
// Raises the pixels of a byte map (w x h, row by row) inside the disc
// centred on (cx, cy) to the disc's value; lowers nothing.
void DrawMetalDisc(std::vector<std::uint8_t>& pixels, int w, int h, int cx, int cy, unsigned radius, int patchMetal,
                   int minMetal);

// One patch stamp of the mask scan: the patch kind (mask value 1 to 4),
// the mask pixel, the texture position and the overlay flags.
struct PatchStamp
{
    int Value;
    int MaskX;
    int MaskY;
    int TexX;
    int TexY;
    unsigned Flags;
};
// The flags of one mask pixel: 9 (blend and centre), plus 2 and 4 when the
// first and second draws are odd. Every mask pixel takes its two draws.
unsigned PatchFlags(CqRandom& random);
// The stamps of a metal mask, in scan order; J texture pixels per mask pixel.
std::vector<PatchStamp> ScanMetalMask(const ByteLayer& mask, int texPerMask, CqRandom& random);

// Custom features and TDF files.
enum class FieldKind
{
    Text,
    Number,
    Flag,
};
struct FeatureField
{
    const char* Key;
    FieldKind Kind;
    int ControlId;
    const char* Label;
    // The editor's default (text, or number / flag as 0 or 1).
    const char* EditorText;
    std::uint32_t EditorNumber;
    // The TDF line ("\tkey=%s;") and the writer's default.
    const char* TdfKey;
    const char* TdfText;
    std::uint32_t TdfNumber;
};
// The record's keys in the order of the TDF file (after the name).
const std::vector<FeatureField>& TdfFields();
// The order the editor writes a record's keys in (the order of a new record).
const std::vector<const char*>& EditorKeyOrder();
const FeatureField* FindField(const std::string& key);

// A custom feature record as read from its list: only the keys it holds.
struct FeatureRecord
{
    std::map<std::string, std::string> Text;
    std::map<std::string, std::uint32_t> Number;
    std::map<std::string, bool> Flag;
};

// The first key of the record (or "Name") whose text would break the TDF
// syntax (';', ']' or a line break); empty when all are safe.
std::string UnsafeTdfKey(const std::string& name, const FeatureRecord& record);
bool IsSafeTdfText(const std::string& text);
// The whole TDF text with CR LF line ends.
std::string TdfText(const std::string& name, const FeatureRecord& record);

// After deleting custom features (numbers counted from 1, in the order
// they were deleted, each counted in the list as it was then), the new
// value of every feature pixel: 0 for a deleted feature, the following
// ones moved down.
std::array<std::uint8_t, 256> FeatureRemap(const std::vector<int>& deletedNumbers);

// Whether an archive entry's path stays below the folder it is extracted
// into: not empty, not absolute (a leading slash or backslash, or a drive
// letter), and without a ".." component (slashes and backslashes both
// separate components).
bool ArchiveEntryStaysInside(const std::string& entry);
} // namespace spring
