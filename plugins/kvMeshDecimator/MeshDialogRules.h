#pragma once
// The arithmetic of the decimation and mesh export dialogs and the plan of a
// mesh export, free of windows: number texts, the steps of the spin
// controls, the tile count text, the extension rules, the tile ranges, the
// copied ranges, the file names, and the trim of an oversampled tile.
#include <cstdint>
#include <string>
#include <vector>

namespace meshdlg
{
// The longest leading part of the text that forms a decimal number (blanks
// before it allowed), 0 when there is none.
float ParseLeadingFloat(const std::string& text);
// "%.3g".
std::string FormatMaxError(float value);
// "%d" below 1000, else "%.1fk" of thousands.
std::string FormatTriangleCount(int triangles);

// The largest mesh the caller of the decimation dialog can store (a file
// format's limits); 0 means no limit.
struct MeshLimits
{
    int MaxTriangles = 0;
    int MaxVertices = 0;
    bool Any() const { return MaxTriangles > 0 || MaxVertices > 0; }
};
// The dialog's line beside the count: "Limit: %d triangles, %d vertices"
// or the one that is set; empty without limits.
std::string LimitText(const MeshLimits& limits);
// Why a mesh of these counts cannot be taken, or empty when it can.
std::string OverLimitText(const MeshLimits& limits, int triangles, int vertices);

// Decimation dialog: a negative step doubles, any other halves; below 0 is 0.
float StepDecimatorMaxError(float value, int delta);
// Export dialog: a negative step doubles and a result of 0 becomes 1; any
// other halves, and a result of 0 asks for a beep; below 0 is 0.
float StepExportMaxError(float value, int delta, bool& beep);
// Tile size with overlap: a step of 0 or less goes to the next power of two
// above T - 1, plus 1; a positive step to the power of two below T - 1, plus
// 1; always within 65..8193.
int StepTileSize(int tileSize, int delta);
// Empty when not tiling; "Invalid tile size" below 2; "One tile?"; or
// "%d x %d tiles".
std::string TileCountText(bool tiling, int tileSize, int width, int height);

// Which options a mesh format can carry, by extension (any case).
struct ExtensionRule
{
    bool Normals = true;
    bool TexCoords = true;
};
ExtensionRule RuleForExtension(const std::string& ext);

// A size that is a power of two stays; otherwise the nearer of the powers
// of two below and above, the larger on a tie.
int NearestPowerOfTwo(int size);

// --- export plan ---------------------------------------------------------------------
struct ExportInput
{
    int Width = 0; // the height field
    int Height = 0;
    bool UseArea = false;
    int AreaX0 = 0, AreaY0 = 0, AreaWidth = 0, AreaHeight = 0;
    bool Tiles = false;
    int TileSize = 513; // with overlap
    std::string FileName;
    std::string Base; // file name without extension
    std::string Ext;  // without the dot
    int TexWidth = 0; // 0: no texture tile is cut
    int TexHeight = 0;
    bool PowerOfTwo = false;
};

struct Range
{
    int X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
    int Width() const { return X1 - X0 + 1; }
    int Height() const { return Y1 - Y0 + 1; }
};

struct ExportTile
{
    int Tx = 0, Ty = 0;
    Range Extent;       // the tile in height-field pixels, shared edges included
    bool Copy = false;  // false: the height field itself is decimated
    Range Copied;       // the height-field area copied for the tile
    bool CutTexture = false;
    Range Texture;      // texture pixels of the tile
    int TexOutWidth = 0, TexOutHeight = 0;
    std::string MeshFile;
    std::string MeshName;
    std::string Error; // the reason the export stops at this tile
};

struct ExportPlan
{
    int TilesX = 1, TilesY = 1;
    bool EdgeOptimisation = false;
    bool BruteForceEdges = false;
    std::vector<ExportTile> Tiles; // row by row, in the order they are written
};

ExportPlan PlanExport(const ExportInput& in);
// "%s_x%dy%d_%s.%s" for a tile other than (0, 0) (or "%s_%s.%s") with the
// map name ("TX" for the texture) and the image extension.
std::string ImageFileName(const std::string& base, bool firstOrWhole, int tx, int ty, const std::string& map,
                          const std::string& ext);
// The part of a map of mapWidth x mapHeight under the tile: the tile's range
// scaled by mapWidth / hfWidth (both axes), truncated, limited to the map.
Range ScaledRange(const Range& tile, int hfWidth, int mapWidth, int mapHeight);

// Trims a mesh decimated over an oversampled area back to its tile: moves
// the vertices by (-dx * s, -dy * s), keeps those whose pixel lies in
// 0..spanX, 0..spanY (renumbered in order), drops faces that use a dropped
// vertex. Normals (may be empty) follow their vertices. The dropped count.
int TrimToTile(std::vector<float>& xyz, std::vector<float>& normals, std::vector<int32_t>& faces, int dx, int dy,
               int spanX, int spanY, float s);
} // namespace meshdlg
