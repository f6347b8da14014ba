#pragma once
// What the resource manager decides without its window: the look of each
// kind, the state of its buttons, the places of its controls, the entry name
// of a file, where a stored path points, and whether a file lies inside a
// folder. Also the preferred script editor: whether one is set and starting
// it. No toolkit here; the rules run headless.
#include <string>
#include <vector>

class CVarList;

namespace resman
{
enum : int
{
    KIND_SCRIPTS = 0,
    KIND_GRAPHS = 1,
    KIND_MASKS = 2,
};

struct KindInfo
{
    const char* Caption;              // window title
    const char* Folder;               // below the resources folder; "" for none
    const char* NewEntry;             // first line of the list
    std::vector<std::string> Endings; // found by Scan folder, in order
    const char* DefaultExt;           // of the open-file dialog; "" for none
    const char* Filter;               // of the open-file dialog
};
// The kinds 0 to 2; any other value gives the generic manager.
const KindInfo& KindOf(int kind);

struct Buttons
{
    bool Up = false, Down = false, Remove = false, Edit = false;
    const char* CreateText = "Create"; // "Create" or "Load"
};
// sel: the list selection (-1 none, 0 the new entry); n: entries of the
// working list; loadOnNew: the new entry loads a file too (scripts with a
// preferred editor).
Buttons ButtonState(int sel, int n, bool loadOnNew);
// Moves the entry of list row `row` (row 0 being the new-entry row, row k
// entry k-1) one place up (step -1) or down (step 1): the row it then
// stands at, or -1 when it cannot move.
int MoveListedEntry(CVarList& list, int row, int step);
// Whether the Create button loads an existing file (the same test as its text).
inline bool CreateLoads(int sel, bool loadOnNew)
{
    return sel != 0 || loadOnNew;
}

struct Rect
{
    int x = 0, y = 0, cx = 0, cy = 0;
};
struct LayoutValues
{
    int Margin = 10, Padding = 8, ButtonCx = 75, ButtonCy = 25;
};
// The buttons beside a manager's list, in a column at the right: full-width
// rows from the top, Up and Down side by side below them, then Scan; OK
// above Cancel at the bottom.
struct ButtonColumn
{
    Rect Up, Down, Scan, OK, Cancel;
};
// rows: how many full-width buttons stand above Up and Down.
ButtonColumn ArrangeButtonColumn(int W, int H, int rows, const LayoutValues& v);
// The full-width button of row k (from 0) in that column.
Rect ColumnButton(int W, int k, const LayoutValues& v);
// The list to the left of the column, its border outside the client area.
Rect ListBesideColumn(int W, int H, const LayoutValues& v);

struct Places : ButtonColumn
{
    Rect List, Create, Edit, Remove;
};
// W, H: client size.
Places Arrange(int W, int H, const LayoutValues& v);

// The entry name of a file: its name without folder, cut at the first dot.
std::string EntryName(const std::string& path);
// The folder of a kind: resources/label, or resources itself for no label.
std::string KindFolder(const std::string& resDir, const std::string& label);
// A stored value as a path: absolute ones unchanged, relative ones inside
// the kind's folder (or as they are when the resources folder is unknown).
std::string ResolveValue(const std::string& value, const std::string& resDir, bool haveResDir,
                         const std::string& label);
// Whether the file lies strictly inside the folder, comparing whole path
// components after both were made absolute with "." and ".." and symbolic
// links resolved. A file that equals the folder, or a "folder2" beside
// "folder", is not inside.
bool LiesInside(const std::string& file, const std::string& folder);

// The preferred script editor ("Local.PreferredApps.ScriptEditor", a file
// selector): true and its path when it names an existing executable regular
// file. Anything else counts as no editor.
bool PreferredScriptEditor(std::string& editor);
// Starts the editor on the script with an argument vector (no shell, no
// command line to parse). On failure reports
// "<caller> error:\r\n - call to preferred text editor failed\r\n - WinExec
// arg was '<editor and script, each in double quotes>'" and returns false.
bool StartScriptEditor(const std::string& editor, const std::string& script, const std::string& caller);
} // namespace resman
