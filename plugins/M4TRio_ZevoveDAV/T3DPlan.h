#pragma once
// The plain parts of a T3D export without the host: the tile plan, the
// mission file's text and the search for a dry spawn point.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ter
{
// --- tile plan -----------------------------------------------------------------
// Tiles of n samples step by n - 1, so neighbours share one row or column.
struct T3DTilePlan
{
    int N = 0;
    int TilesX = 0; // width / n
    int TilesY = 0;
    int CoveredX = 0; // (n - 1) * TilesX + 1
    int CoveredY = 0;
};
T3DTilePlan PlanTiles(int width, int height, int n);
// The first heightfield column (row) of tile x (y).
inline int TileOrigin(int index, int n)
{
    return index * (n - 1);
}
// Tile (0, 0) is the chosen file itself, every other one
// "<chosen without extension>_x<x>y<y>.ter".
std::string TileFileName(const std::string& chosen, int x, int y);
// The export flags of one tile: 2 always (the command shows the progress),
// 1 on tile (0, 0) when materials are exported, 4 when the terrain is split.
uint32_t TileFlags(int x, int y, bool exportMaterials, bool split);

// --- mission file ----------------------------------------------------------------
struct T3DMission
{
    std::string LevelName;
    int N = 0;
    int TilesX = 1;
    int TilesY = 1;
    float HorizScale = 1.0f;
    float zScale = 1.0f;
    float zOffset = 0.0f;
    float MinAlt = 0.0f;
    std::vector<std::string> TileFiles; // relative to the game folder, '/' separators; rows outer
    std::vector<int> BaseTexSizes;      // the same order
    bool WaterBlock = false;            // the user asked for one
    float Azimuth = 0.0f;
    float Elevation = 30.0f;
    float SpawnX = 0.0f; // heightfield pixels
    float SpawnY = 0.0f;
    float SpawnZ = 0.0f; // metres, before offset and scale
};
// The terrain's width and height in metres: ((N - 1) * tiles + 1) * scale.
float MissionWidth(const T3DMission& m);
float MissionHeight(const T3DMission& m);
// A placement in metres: whole numbers without decimals, others with up
// to six, never "-0".
std::string PlacementText(double metres);
// The whole file, lines ending in "\r\n", the last without. False with a
// reason when a text cannot be put into a script string (control
// characters) or a tile lacks its base texture size.
[[nodiscard]] bool MissionTextT3D(const T3DMission& m, std::string& text, std::string& reason);

// --- material renames ------------------------------------------------------------
// One rename of the material manager: the name the layers carry, the name
// the material has now.
struct MaterialRename
{
    std::string Old;
    std::string New;
};
// The new name of every layer name, all renames applied at once: a layer
// whose name is the old name of a rename gets that rename's new name
// (exact comparison; the first rename of a name wins), so that renames
// never chain and two materials can swap names. Layers of other names keep
// theirs. Returns how many names changed.
int ApplyMaterialRenames(const std::vector<MaterialRename>& renames, std::vector<std::string>& layerNames);

// --- spawn point -----------------------------------------------------------------
struct SpawnGround
{
    int Width = 0;
    int Height = 0;
    // The altitude at a pixel; false when it cannot be read.
    std::function<bool(int, int, float&)> Ground;
    // The water type and level at a pixel; empty without a water map.
    std::function<bool(int, int, int&, float&)> Water;
};
// Moves a start point under water to the first dry pixel on ten rays 36
// degrees apart, candidate i at distance i on ray i mod 10. Without water
// the point stays, at ground altitude.
void FindDrySpawnPoint(const SpawnGround& g, int& x, int& y, float& z);
} // namespace ter
