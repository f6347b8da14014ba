#pragma once
// The rules of the climate dialogs kept apart from their windows: the
// climate file name that OK keeps, the land-type list texts and name checks,
// the buttons of both dialogs, the manager's names, layout and calculation
// list, and the manager's Apply. None of it needs a display.
#include <string>
#include <vector>

#include "ui/resources/ResManagerRules.h"

class CClimate;
class CLandType;
class CVarList;

namespace climates
{
// "M4TR.Resources" as the climate dialogs take it: only a folder setting.
enum class ResourcesSetting
{
    Folder,
    Missing,
    WrongType,
};
ResourcesSetting ReadResourcesFolder(std::string& dir);

// The file name OK keeps: a name that does not end in ".cli.xml" (any case)
// loses its last extension and gets ".cli.xml"; a relative one is put into
// "<resources>/Climates" when resourcesDir is not empty.
std::string NormaliseClimateFileName(const std::string& name, const std::string& resourcesDir);

// "%d: name", the name of a disabled land type as "/* name */".
std::string LandTypeEntry(int index, const CLandType& landType);
// Whether another land type than index (the placeholder included) has this
// non-empty name in any case; index -1 for a land type not yet listed.
bool IsLandTypeNameInUse(const CClimate& climate, const std::string& name, int index);
extern const char* const kNameInUseMessage;

struct EditorButtonState
{
    const char* AddCaption; // "Create" or "Copy"
    bool Edit, Rename, Delete, Enable, Up, Down;
    const char* EnableCaption; // "Enable" or "Disable"
};
// s: the selected entry (-1 none); n: land types with the placeholder.
EditorButtonState EditorButtons(int s, int n, bool selectedEnabled);

// --- Manager ------------------------------------------------------------------------
// The path of every file under the folder whose name ends in
// ".cli.xml" (any case), sorted.
std::vector<std::string> FindClimateFiles(const std::string& folder);
CClimate* ClimateAt(const CVarList& list, int i);
// Renames later climates whose names an earlier one has (any case) to
// "%s-%d" of the earlier name; the number of climates renamed.
int MakeNamesUnique(CVarList& list);

struct ManagerButtonState
{
    const char* FirstCaption; // "Create" or "Copy"
    bool Edit, Remove, Up, Down, Go;
};
// s: the selected entry (-1 none, 0 the new-climate entry); n: climates;
// calc: the selected entry of the calculation list.
ManagerButtonState ManagerButtons(int s, int n, int calc);

// The calculation list's entries and the calculation codes "Go!" starts
// (0 for "Calculate...").
extern const char* const kCalcEntries[5];
int CalcCodeOf(int entry);

using Rect = resman::Rect;
struct ManagerLayoutValues : resman::LayoutValues
{
    int ComboCx = 100, ComboCy = 100;
};
struct ManagerPlaces : resman::ButtonColumn
{
    Rect List, NewCopy, Load, Edit, Remove, Calc, Go;
};
// W, H: the client size; g: 13 dialog units of height in pixels, plus 1.
ManagerPlaces ArrangeClimateManager(int W, int H, int g, const ManagerLayoutValues& v);

// Checks the working list, writes every climate file and then replaces the
// application's list and re-maps the project's climates to it. Everything
// that can be checked is checked before the first file is written; a
// failure leaves every climate file, the application's list and the project
// as they were (files written before the failing one are put back).
[[nodiscard]] bool ApplyClimates(const CVarList& working);

extern const char* const kBusyMessage;
} // namespace climates
