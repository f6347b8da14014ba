#pragma once
// The main window's commands as data: one row per menu item (or per command
// that only a key or the toolbar reaches) with its place in the menus, its
// text, the function that runs it and the rule that decides whether it is
// enabled, checked or retitled. The rules are plain functions over one
// snapshot of the application's state, so they can be checked without
// windows; the frame only renders the table and applies what the rules say.
// A command without a handler stays disabled whatever its rule says.
#include <functional>
#include <map>
#include <optional>
#include <string>

class CMainFrame;

// What an update rule may read of one map of the project.
struct CMapState
{
    bool Exists = false;
    bool Ready = false;   // map flag IsReady
    bool Invalid = false; // map flag IsInvalid
    bool Saved = false;   // map flag IsSaved
    bool Initialised = false; // initialised with at least one pixel
    int Type = 0;             // map type once initialised
    bool Busy = false;
    bool Mosaic = false;   // storage is a tiled mosaic
    bool Modified = false; // map flag IsModified
    int AllocMode = 0;     // storage: 1 in memory, 2 file mosaic, 4 temporary mosaic ...
    bool SeamFix = false;  // map flag SeamFixFlag
    bool InitialisedAs(int type) const { return Initialised && Type == type; }
    // The check rule of the calculation commands.
    bool Done() const { return Exists && Ready && !Invalid; }
};

// The application's state as the update rules see it, taken once per update.
struct CFrameState
{
    bool Ready = false;        // start-up complete
    bool ShuttingDown = false;
    bool HasProject = false;   // the project object exists
    bool ProjectOpen = false;  // the project is initialised
    bool Busy = false;         // a calculation runs
    bool LogViewExists = false;
    bool LogViewShown = false;
    bool MemoryViewShown = false;
    bool RamChartShown = false;
    bool CpuThrottleShown = false;
    bool WthruEnabled = false; // "Local.Wthru.Enabled"
    bool ToolbarShown = false;
    bool StatusBarShown = false;
    int RecentCount = 0; // entries of the recent-projects list
    std::map<std::string, CMapState> Maps;
    // Open-ended questions, answered when a rule asks: whether a named
    // function is registered, a project setting exists, and the value of a
    // bool project setting (nullopt when missing), and the bool result of
    // calling a registered function (false when it cannot be called).
    std::function<bool(const std::string&)> HasFunction;
    std::function<bool(const std::string&)> HasSetting;
    std::function<std::optional<bool>(const std::string&)> SettingBool;
    std::function<bool(const std::string&)> FunctionResult;
    // Whether any map of the project's map list has its saved flag.
    bool AnyMapSaved = false;
    // The view's shown layer and selection.
    bool HasView = false;
    bool ImageDrapeShown = false;
    std::string ShownMap; // "" when no layer is shown
    bool ShownMapInitialised = false;
    bool ShownMapBusy = false;
    bool HasSelection = false;
    std::string SelectionMap; // the map the selection was made on
    // Asked of the clipboard and backup plug-ins when a rule needs them:
    // whether a map is on the clipboard, the undo record count, the
    // automatic-backup flag, a record's flags and name.
    std::function<bool()> ClipboardHasMap;
    std::function<int()> UndoRecordCount;
    std::function<bool()> AutoBackupOn;
    std::function<unsigned(int)> UndoRecordFlags;
    std::function<std::string(int)> UndoRecordName;
    // Every layer of the project by name.
    std::map<std::string, CMapState> Layers;
    // Entries of the script and graph lists (-1 while a list is missing) and
    // of the climate and material libraries.
    int ScriptCount = -1;
    int GraphCount = -1;
    int ClimateCount = 0;
    int MaterialCount = 0;

    // A map of the snapshot; a missing map reads as "does not exist".
    const CMapState& Map(const std::string& name) const;
    // The layer the view shows; null when none is shown or it is not a layer.
    const CMapState* ShownLayer() const;
    bool FunctionExists(const std::string& name) const { return HasFunction && HasFunction(name); }
    bool SettingExists(const std::string& name) const { return HasSetting && HasSetting(name); }
    bool SettingTrue(const std::string& name) const;
    bool CallResult(const std::string& name) const { return FunctionResult && FunctionResult(name); }
};

// What a rule decides for one command; Untouched leaves that part as it is
// (an item whose command has a handler then counts as enabled).
enum class CmdTri
{
    Untouched,
    Off,
    On,
};

struct CmdUi
{
    CmdTri Enable = CmdTri::Untouched;
    CmdTri Check = CmdTri::Untouched;
    std::optional<std::string> Text;
};

inline CmdTri Tri(bool on)
{
    return on ? CmdTri::On : CmdTri::Off;
}
inline CmdUi Enabled(bool on)
{
    return CmdUi{Tri(on), CmdTri::Untouched, std::nullopt};
}
inline CmdUi EnabledChecked(bool on, bool checked)
{
    return CmdUi{Tri(on), Tri(checked), std::nullopt};
}

using CommandHandler = void (*)(CMainFrame&);
using UpdateRule = CmdUi (*)(const CFrameState&);

// One command of the main window. Menu is null for a command no menu holds
// (toolbar and keys only); Parent is "" for an item of the menu itself; Id 0
// is a separator and -1 a submenu named by Text. A null Update enables the
// command whenever it has a handler.
struct CommandRow
{
    const char* Menu;
    const char* Parent;
    int Id;
    const char* Text;
    CommandHandler Handler;
    UpdateRule Update;
};

// The whole table in menu order, then the commands no menu holds.
const CommandRow* CommandRows(int* count);
// The first row of a command id, or null.
const CommandRow* FindCommandRow(int command);
// The state a row's rule gives for the snapshot, with the disabled state of
// a command that has no handler yet.
CmdUi EvaluateCommand(const CommandRow& row, const CFrameState& state);
