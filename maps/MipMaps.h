#pragma once
// Mip-maps: a pyramid of point-sampled copies of a map. Level i has the step
// s = increment^(i+1): its pixel (xi, yi) holds the base pixel (s*xi, s*yi).
// The levels are file mosaics beside the project (or in the session's
// temporary folder), created empty by mxMip_Alloc and initialised on first
// use. CMapWrap::SetPixel keeps existing levels in step with single pixel
// writes; bulk changes of the base clear them. Without an open project (the
// maps' shell) there are no levels.
#include <cstdint>
#include <string>

class CMapWrap;
class CVar;

// Creates empty levels for steps increment, increment^2, ... <= maxStep
// (increment < 2 means 2, maxStep < 2 means 64) and enables mip-maps.
[[nodiscard]] bool mxMip_Alloc(CMapWrap* map, int increment, int maxStep);
// Deletes every level and disables mip-maps; false only for a null map.
bool mxMip_ClearMipMaps(CMapWrap* map);
int mxMip_nMipMaps(CMapWrap* map);
// increment^(level+1); 1 for a negative level; -1 without levels.
int mxMip_GetResStep(CMapWrap* map, int level);
int mxMip_GetLevelFromStep(CMapWrap* map, int step);
[[nodiscard]] bool mxMip_GetMipMapVar2(CMapWrap* map, int level, CVar** ppVar);
[[nodiscard]] bool mxMip_GetMipMapVar(CMapWrap* map, int step, CVar** ppVar);
// The folder of every level of the map of that (plain) name: in the project's
// folder, or in the session's temporary folder without one.
std::string mxMip_GetMipMapFolder(const std::string& projectFolder, const std::string& mapName);
// The level's name ("Mip4") and master file path.
[[nodiscard]] bool mxMip_GetMipMapNames(CMapWrap* map, int step, std::string& levelName, std::string& path);
// The level's map, initialised as a file mosaic on first use.
[[nodiscard]] bool mxMip_GetMipMap2(CMapWrap* map, int level, CMapWrap** ppLevel);
[[nodiscard]] bool mxMip_GetMipMap(CMapWrap* map, int step, CMapWrap** ppLevel);
bool mxMip_MarkBusy(CMapWrap* map, bool busy);
[[nodiscard]] bool mxMip_GenMipsForTile(CMapWrap* map, int tx, int ty, int tileSize);
[[nodiscard]] bool mxMip_GenMipMaps(CMapWrap* map, int increment, int maxStep, bool showProgress);
