#pragma once
// The plain arithmetic and texts around a TER export, without the host: the
// power-of-two sizes, the height fit into the 16-bit samples, the file-name
// completion and game-folder test of the export dialog, and the mission
// files of the TGE and TGEA engines and of a MegaTerrain.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MegaTerrain.h"

namespace ter
{
// The power of two nearest to n (1 <= n <= 2^30); a tie goes upward.
// Below 1: -1.
int NearestPowerOfTwo(int n);
// The largest power of two not above n; -1 when n < 1.
int LargestPowerOfTwoNotAbove(int n);
bool IsPowerOfTwo(int n);

// How project altitudes map to the file's samples: stored = (h + zOffset)
// x zScale x 32.
struct HeightFit
{
    float zScale = 1.0f;
    float zOffset = 0.0f;
};
// True when the range min..max does not fit the samples at scale 1.
bool HeightRangeExceedsLimit(float minAlt, float maxAlt);
// The fit; rescale squeezes a range that exceeds the limit into it (the
// user agreed). The lowest point is lifted by up to 16 m of spare room.
HeightFit FitHeights(float minAlt, float maxAlt, bool rescale);

// The heightfield script stored in the project when it has none.
std::string DefaultHeightfieldScript();

// A single TER file holds the 256 x 256 window from pixel (0, 0): for a
// larger heightfield the success report says so and names the export that
// takes the whole field. Empty when the field fits the window.
std::string WindowOnlyNote(int64_t width, int64_t height);

// The warning (" warning:" and its lines, for after a command's name) of an
// export whose heights leave the file's samples: the height range in metres
// and the samples lo..hi it would span, before clamping.
std::string HeightClampWarning(double range, double lo, double hi);

// --- export dialog --------------------------------------------------------------
// Paths use '/'; texts stored on Windows with '\' are read alike.
std::string ForwardSlashes(std::string path);
// '/' separators and no trailing separator (the root stays "/").
std::string NormaliseFolder(const std::string& folder);
// The file name's extension from the first dot of the name (not of the
// folders); empty when there is none.
std::string FirstDotExtension(const std::string& path);
// The folder in the game folder where a bare file name goes, by TER
// version; empty for an unknown version.
std::string TerrainFolderFor(int version);
// The automatic texture path for a TER file name (relative to the file's
// folder), by version; empty when the name is empty.
std::string AutoTexturePath(int version, const std::string& fileName);
// ".ter" appended when the name has no extension, then an absolute name
// kept, a relative name with a folder put under the game folder, a bare
// name under the version's terrain folder of the game folder.
std::string CompleteTerFileName(const std::string& fileName, const std::string& gameDir, int version);
// The components of file after those of folder (a trailing separator of
// the folder ignored), compared as they stand; false when file does not
// begin with folder.
bool PathAfterFolder(const std::filesystem::path& file, const std::filesystem::path& folder,
                     std::filesystem::path& rest);
// True when path lies inside folder, both resolved (links, "." and "..")
// and compared component by component, so that neither a sibling whose
// name starts like the folder nor a ".." step counts as inside.
bool IsInsideFolder(const std::string& path, const std::string& folder);
// The folder of the file joined with a relative texture path, with its
// "name/.." steps removed.
std::string TextureFolderFor(const std::string& fileName, const std::string& texPath);

// --- mission files --------------------------------------------------------------
// The path with '/' separators, cut at the last dot of its file name (not
// of its folders); whole when the name has no dot.
std::string WithoutExtension(const std::string& path);
// The mission file beside a TER file: its name cut at the last dot, then
// ".mis".
std::string MissionPathFor(const std::string& terPath);
// A text inside a double-quoted string of the engine's script language:
// backslashes, quotes and control characters escaped.
std::string EscapeScriptString(const std::string& text);

struct MissionParams
{
    std::string TerFileName; // without its folder
    bool WaterBlock = false; // the user asked for one
    float zOffset = 0.0f;
    float zScale = 1.0f;
    bool Wrap = false;        // TGE: the terrain tiles
    float SpawnHeight = 0.0f; // TGEA: the spawn sphere's height
};
// The whole file, lines ending in "\r\n" (the last one has none). The
// water block is written when asked for and zOffset > 0, at the sea level
// zOffset x zScale.
std::string MissionTextTGE(const MissionParams& p);
std::string MissionTextTGEA(const MissionParams& p);

// The mission file of a MegaTerrain: the TGEA scene around a "MegaTerrain"
// group of one terrain block per tile, in the order of TileFiles (row by
// row, x fastest). The water block, when written, covers the whole grid.
// Of the single file's fields, TerFileName and Wrap are not used.
struct MegaMissionParams : MissionParams
{
    MegaGrid Grid;
    std::vector<std::string> TileFiles; // with or without their folders
};
// False with the reason when a tile's name cannot stand in the script's
// quotes (a control character) or the list does not match the grid.
[[nodiscard]] bool MissionTextMega(const MegaMissionParams& p, std::string& text, std::string& reason);
} // namespace ter
