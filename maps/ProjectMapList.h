#pragma once
// The project's maps as every layer finds them by name: the items of type id
// 60 of the shared list "Qelmite.mem.shared.project.maps" in the settings
// tree, each a CMapWrap. Names compare case-sensitively. An exception inside
// one of these shows "<function> exception" and passes on.
#include <span>

class CMapWrap;
class CVar;
class CVarList;

// The maps calculated from the height field, in the order they are made.
inline constexpr const char* kMapsFromHF[] = {"WM", "WS", "AM", "TN", "LM", "TX"};

[[nodiscard]] bool GetMapList(CVarList** ppList);
[[nodiscard]] bool GetMapListVar(CVar** ppVar);
[[nodiscard]] bool GetMapVar(const char* name, CVar** ppVar);
[[nodiscard]] bool GetMap(const char* name, CMapWrap** ppMap);
// Creates the map when missing; the map takes the name and counts as a map
// of the project.
[[nodiscard]] bool GetOrCreateMap(const char* name, CMapWrap** ppMap);
// Flag ids are those of CMapWrap (1 IsReady ... 6 SeamFixFlag); false for a
// missing map.
[[nodiscard]] bool GetMapFlag(const char* name, int flagId);
bool SetMapFlag(const char* name, int flagId, bool value);
// Marks each named map invalid (IsInvalid); missing ones are skipped.
void MarkMapsInvalid(std::span<const char* const> names);
bool IsMapBusy(const char* name);
// With keepSettings the map keeps its settings list.
void FreeMap(const char* name, bool keepSettings);
