#pragma once
// The map file format lists of the settings tree. "Formats.Project maps"
// holds one list per project map (by its long name, "Heightfield"), and
// "Formats.Generic maps" one list per map type (by its short name, "HF").
// Each list holds variables of type id 100 (CFileConfig). A project map with
// its own list that holds formats uses it; every other map, and a project
// map whose own list is empty, falls back to its map type's list.
//
// The map name may be a project map's short or long name or a map type's
// name; a map type code of 0 means "take it from the name".
#include <vector>

class CVar;
class CVarList;

[[nodiscard]] bool GetFormatListVar(const char* mapName, int mapType, CVar** ppVar);
[[nodiscard]] bool GetFormatListData(const char* mapName, int mapType, CVarList** ppList);
// The default format of the list; when none is marked, the first native one
// is marked (so the choice persists) and returned. Null when there is none.
CVar* GetDefaultFormat(const char* mapName, int mapType);
// The format marked active, else the default one.
CVar* GetActiveFormat(const char* mapName, int mapType);
// Marks every format of the extension active and clears the others; a saved
// map whose active format changes loses its IsSaved flag.
bool SetActiveFormatFor(const char* mapName, int mapType, const char* fileExt);
// The first format of the extension (without the dot, ignoring case); when a
// project map's own list has none, the first of its map type's list. An
// extension no list holds is logged as a warning.
CVar* GetFormatByExt(const char* mapName, int mapType, const char* fileExt);
// The same lookup where an unknown extension is an answer, not a fault: for
// names still being typed or only being sorted by kind.
CVar* FindFormatByExt(const char* mapName, int mapType, const char* fileExt);
// The formats a file of the map may be in, for the choice of a file: those
// of the map's list, then those of its map type's list with an extension not
// yet given. Items that are no format records are left out.
std::vector<CVar*> GetFormatsForFiles(const char* mapName, int mapType);
