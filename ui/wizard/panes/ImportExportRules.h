#pragma once
// What the import, design-map import, mosaic and export panes compute, free
// of the toolkit: the kind of a file by its extension, the read-outs and
// checks of the design-map import, the tile text and the power-of-two tile
// spin, which formats a mosaic or an export offers, the extension fix, the
// aspect lock and the folder a bare export name goes to.
#include <cstdint>
#include <string>

class CFileConfig;

// ---- Import pane ----
enum class ImportFileKind
{
    Unknown,      // no height-field format has the extension
    Mosaic,       // a mosaic master file (".mmf")
    Native,       // a format that carries all height information
    NeedsOptions, // a format that needs the image-options pane
};
// The extension is the text after the first dot of the file name, so
// "terrain.hf.raw" asks for "hf.raw".
ImportFileKind ImportClassify(const std::string& fileName);
// The open-file filter: the loadable height-field formats, then all files.
std::string ImportFileFilter();

// ---- Image-options pane ----
// Whether the scale-values box stays ticked for the format: formats whose
// values are metres already ("r32"; "raw" and "r16" in a metres mode) clear
// it. Formats without options keep the given state.
bool ImportImageScaleValues(const CFileConfig& format, bool current);

// ---- Design-map import pane ----
struct ImportDMValues
{
    int DMWidth = 1, DMHeight = 1;
    bool SpecifyDMSize = false;
    bool Mosaic = false;
    int TileSize = 512;
    int DownSampling = 64;
    float FileScale = 10.0f;
    int Ratio = 64; // height-field pixels per design-map pixel
    int FileWidth = 1, FileHeight = 1;
};
constexpr int kImportPlainLimit = 8224;    // edge, squared, that needs no mosaic
constexpr int kImportTotalLimit = 131072; // edge, squared, at all
// The design-map size from the file size and the down-sampling (rounded up).
void ImportDM_SizeFromFile(ImportDMValues& v);
std::string ImportDM_PixelText(const ImportDMValues& v);
std::string ImportDM_AreaText(const ImportDMValues& v);
// "%d x %d mosaic", "mosaic with one tile?", or empty without mosaic.
std::string ImportDM_TileText(const ImportDMValues& v);
std::string ImportDM_InfoText(const ImportDMValues& v);
enum class ImportDMCheck
{
    Ok,
    Refused,     // message says why
    MosaicNeeded // the pane ticks the mosaic box and stays
};
ImportDMCheck ImportDM_Check(const ImportDMValues& v, std::string& message);
// The down-sampling spin: a change of 0 or less doubles, a positive one
// halves; kept within 1 and the smaller file edge.
int ImportDM_DownSamplingStep(const ImportDMValues& v, int delta);
// The ratio drop-down: items 16, 32, 64, 128.
int ImportDM_RatioOfItem(int item);
int ImportDM_ItemOfRatio(int ratio);

// ---- Tile sizes (design-map import and mosaic panes) ----
// The power-of-two spin: a negative change goes to the next power of two
// above (1 from 0 or less) up to 8192, a change of 0 or more to the one
// below down to 64. False (and the size unchanged) outside these bounds.
bool TileSizeStep(int& tileSize, int delta);

// ---- Mosaic pane ----
// "%d x %d mosaic", "One tile in mosaic?", "Invalid tile size" or
// "[map size unknown]".
std::string MosaicTileText(int width, int height, int tileSize);
// Whether a format can hold the tiles of a mosaic: flags 2 and 0x20, and 1
// with native formats only.
bool MosaicFormatQualifies(int flags, bool nativeOnly);

// ---- Export pane ----
// The name with its last extension replaced by ext (appended when it has
// none); unchanged when empty, when nothing but the extension is left, or
// when its extension is ext in another case.
std::string ExportExtensionFix(const std::string& fileName, const std::string& ext);
// Byte, word, RGB, RGBA and double-word maps can be resized.
bool ExportCanResize(int mapType);
// The other edge for an aspect-locked size: from is the edge typed, mapFrom
// and mapTo the map's edges in the same order. The current value when the
// map has no size.
int ExportLockedEdge(int mapFrom, int mapTo, int from, int current);
// Where a bare export name goes: the project's folder, the saved map's
// folder, or the user's maps folder under the home folder.
struct ExportFolder
{
    std::string Path;
    std::string Kind; // "project", "map" or "default"
};
ExportFolder ExportDefaultFolder(const std::string& projectPath, bool mapSaved, const std::string& mapPath,
                                 const std::string& homeFolder);
