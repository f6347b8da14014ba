#pragma once
// What the water panes keep and write, free of their windows: the flooding
// values with their settings, presets and project settings, the water-table
// parameter list, and the commits into block "main" of a wizard's program.
#include <functional>
#include <string>

#include "vars/VarTypes.h"

class COrvelBlock;
class CVar;
class CVarList;

// Water types of the water plane.
constexpr int WPLANE_SEA = 10;
constexpr int WPLANE_LAKE = 30;
// Calculation codes of the project's calculation thread.
constexpr int CALC_CODE_WATER_FLOOD = 3;
constexpr int CALC_CODE_WATER_TABLE = 303;

struct FloodValues
{
    bool ClearFlag = false;
    bool WtableFlag = true;
    bool WplaneFlag = false;
    bool SeaFlag = true;
    bool LakesFlag = true;
    float WplaneLevel = 0.0f;
    int WplaneType = WPLANE_SEA;
};

// The water type combo box holds "Sea" and "Lake" in this order.
inline int WaterTypeOfIndex(int index)
{
    return index == 1 ? WPLANE_LAKE : WPLANE_SEA;
}
inline int WaterTypeIndex(int type)
{
    return type == WPLANE_LAKE ? 1 : 0;
}

// Reads a value by key into *pValue when present (a preset list, the open
// project's settings); false leaves it.
using ValueSource = std::function<bool(const char* key, VarID type, void* pValue)>;

// The seven flooding values under prefix + name ("WM.FloodAll." for the
// project, "" for a preset); missing ones are left.
void FloodRead(const ValueSource& source, const char* prefix, FloodValues& v);
// Writes the seven items into the list (a preset or "Settings.WM.FloodAll").
[[nodiscard]] bool FloodWrite(CVarList& list, const FloodValues& v);

// "Settings.WM.FloodAll"; without a queue pane the settings registration and
// the flooding calculation (code 3). Failures are reported.
bool FloodCommit(COrvelBlock& main, const FloodValues& v, bool hasQueue);

// The water-table parameters with their defaults.
void WaterTableDefaults(CVarList& params);
// The project's "WM.Wtable" items brought into the parameters.
void WaterTableReadProject(const ValueSource& source, CVarList& params);
// Item "Wtable" of "Settings.WM" as a copy of the parameters. Without a queue
// pane the settings registration follows, and without a flooding pane ahead
// (whose calculation models the water table and whose registration carries
// these settings, its nested "GetVar" being read when the program runs) the
// water-table calculation (code 303).
bool WaterTableCommit(COrvelBlock& main, const CVarList& params, bool hasQueue, bool followsFlooding);

// The text of a parameter in the tree: its name, or "(<type name>)" without
// one, then " = " and its value for a value that has a text.
std::string WaterTableItemLabel(const CVar& var);
