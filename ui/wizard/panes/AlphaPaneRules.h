#pragma once
// What the two alpha-map panes do to the alpha layer lists and their values,
// free of the toolkit: the pane's own copies of the lists and their return
// to the project, the rows of the combine list, a material moved to another
// layer, the previews, and the option pane's read-outs and checks.
//
// The project keeps the lists in its working list under "Alpha":
// "Alpha.TypeList" (one entry per land-type key with "Count", "TypeName",
// "MtlName", "MtlIndex"), "Alpha.MtlList" (one entry per material with
// "Coverage" and "AlphaID" among others), "Alpha.AlphaList" (one unnamed
// list per layer whose items name its materials) and the attributes map
// "Alpha.MiniAM" for the preview.
#include <cstdint>
#include <string>
#include <vector>

#include "vars/CVarList.h"

class CMapGroup;
class CMapWrap;

// The pane edits copies, so that Cancel leaves the project's lists as they
// were; OK puts them back.
struct AlphaLayerLists
{
    CVarList Types;
    CVarList Mtls;
    CVarList Alphas;
};

// Whether the three lists exist and "Alpha.TypeListIsDirty" is absent or false.
bool AlphaLists_Ready(CMapGroup& group);
// Deep copies of the project's three lists; false when one is missing.
[[nodiscard]] bool AlphaLists_Copy(CMapGroup& group, AlphaLayerLists& out);
// The copies into the project's lists, replacing what they held.
[[nodiscard]] bool AlphaLists_Apply(CMapGroup& group, const AlphaLayerLists& lists);
// The project's number of alpha layers; -1 without the list.
int AlphaLists_LayerCount(CMapGroup& group);

// One row of the combine list.
struct AlphaRow
{
    std::string Material;
    std::string Coverage;
    std::string AlphaId;
};
// "%.0f%%" from 10 %, "%.1f%%" from 1 %, else "%.2f%%" (coverage 0..1).
std::string AlphaCoverageText(double coverage);
// The rows: each layer in order, each member in order. A missing piece stops
// with the reason (the report's words) in error.
[[nodiscard]] bool AlphaRows(const AlphaLayerLists& lists, std::vector<AlphaRow>& rows, std::string& error);
// The layer choices offered for a row: "1" .. layer count, and "new/end"
// while there are fewer layers than materials. current is the row's layer.
[[nodiscard]] bool AlphaComboEntries(const AlphaLayerLists& lists, int row, std::vector<std::string>& entries,
                                     int& current, std::string& error);
// Moves the material of row to layer choice (a new last layer when choice is
// the layer count), removes a layer left empty, renumbers, and orders the
// material list like the layers. newRow is where the material is now shown;
// it stays -1 when nothing changed. False with the reason on a broken list.
[[nodiscard]] bool AlphaMoveMaterial(AlphaLayerLists& lists, int row, int choice, int& newRow,
                                     std::string& error);

// Land-type key of an attributes-map code (climate in the low byte): the
// climate index x 256 + the land-type index.
inline int AlphaTypeKey(uint16_t code)
{
    return ((code & 0xFF) << 8) | (code >> 8);
}

// An RGB picture, row 0 first.
struct AlphaPreview
{
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;
};
// The smallest whole factor a >= 1 with width / a and height / a at most
// maxSide.
int AlphaPreviewFactor(int width, int height, int maxSide = 192);
// The reduced picture of an RGB map.
[[nodiscard]] bool AlphaPreview_Image(CMapWrap& rgb, AlphaPreview& out);
// The reduced coverage picture of the attributes map for the current row:
// grey from the land types' colours, the row's material in its layer's
// display channel, the other materials of its layer dimmed.
[[nodiscard]] bool AlphaPreview_Coverage(CMapGroup& group, CMapWrap& miniAM, const AlphaLayerLists& lists,
                                         int row, int displayChannels, AlphaPreview& out, std::string& error);

// ---- Alpha map options ----
// A layer count per image other than 1, 3 or 4 counts as 3.
int AlphaLayersPerImage(int n);
// ceil(layers / per image).
int AlphaImageCount(int layers, int perImage);
// The anti-alias slider: positions 0..6 for the radii 0, 1, 2, 4, 8, 16, 32.
int AlphaAAFromPosition(int position);
int AlphaAAPosition(int radius);
// "%dx", or "off" for 0.
std::string AlphaAAText(int radius);
// The power-of-two spins: ratio 1..32, tile size 64..8192.
int AlphaRatioStep(int ratio, int delta);
int AlphaTileStep(int tileSize, int delta);

struct AlphaOptions
{
    bool MosaicFlag = true;
    int TileSize = 512;
    std::string FileName;
    std::string FileExt = "png";
    int nAlphasPerImage = 4;
    int HiResRatio = 1;
    bool HiResFlag = false;
    bool ExportFlag = false;
    int MaxRadiusAA = 2;
    int HFnx = 0;
    int HFny = 0;
};
// The largest alpha map kept whole, in pixels (2048 x 2048); larger ones
// must be mosaics.
constexpr int64_t kAlphaMaxWholePixels = 4194304;
constexpr int kAlphaMaxWholeSide = 2048;
// "%d x %d mosaic", "Invalid tile size!" or empty.
std::string AlphaMosaicText(const AlphaOptions& o);
// "%d x %d pixels" from a ratio of 2, else empty.
std::string AlphaHiResText(const AlphaOptions& o);
// Why Next is refused, or empty.
std::string AlphaOptionsRefusal(const AlphaOptions& o);
