// The backup and undo plug-in's registered functions ("M4TRio_Backup.*").
// The host's undo wrappers, Edit menu, brush strokes and calculation steps
// and other plug-ins call them by name.
#include <functional>

#include "BackupApp.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

// Turns calls made by name into work on one shared set of backup records, reached through
// BackupApp() and guarded by its recursive mutex. Register() ties each script name and argument
// list to an exported entry, and the entry hands rval and args to a body function here. Whole
// backups go through RunBackup, edit records through EditRecordCall in the order Init, AddMapArea,
// Finalise, and undo and restore through RevertBody. The argument order given in Register() has to
// agree with the indexes the bodies read. Most backup failures are told through rval, while a
// false return marks the call itself as failed.
M4TR_EMBED_VERSION_RECORD();

namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// Builds the function name shown in reports, so "ExtBackupMap" gives
// "M4TRio_Backup::ExtBackupMap".
std::string Prefix(const char* exportName)
{
    return std::string("M4TRio_Backup::") + exportName;
}

// The value travels as an untyped pointer, so the caller must keep it in step with typeId: int32_t
// for qVarID_int, uint32_t for qVarID_uint, bool for qVarID_bool. The compiler cannot catch a
// mismatch.
bool SetRval(qelVar rval, int32_t typeId, const void* value)
{
    return qvar_SetValueEx(rval, typeId, value);
}

// The type is tested first, so a variable that is not a string is left untouched and the answer is
// false.
bool SetRvalText(qelVar rval, const std::string& text)
{
    return qvar_GetTypeID(rval) == qVarID_string && qstr_SetText(rval, text.c_str());
}

// --- queries and settings ------------------------------------------------------------------

bool GetRecordCountBody(qelVar rval)
{
    // The count describes the list only while the lock is held; a caller that later passes an
    // index must expect that the record may be gone.
    Lock lock(BackupApp().Mutex());
    const int32_t count = BackupApp().GetRecordCount();
    if (!SetRval(rval, qVarID_int, &count))
        return qelReportFailure("M4TRio_Backup::ExtGetRecordCount", "cannot set rval");
    return true;
}

// Calls use(record) for the record whose index is argument 0, under the
// records' lock; missing is the report when there is no such record.
template <typename Use> bool WithRecordArg(const char* kFn, qelVar args, const char* missing, Use use)
{
    // Checked before any item is read, because GetArgValue is to be given a list.
    if (!qvar_IsType(args, qVarID_varlist))
        return qelReportFailure(kFn, "cannot get arg list");
    int32_t index = 0;
    // The index is not range-checked here. GetRecord answers null for an index it has no record
    // for, and that ends in the missing report below.
    if (!GetArgValue(args, 0, qVarID_int, &index))
        return qelReportFailure(kFn, "cannot get index arg");
    // Held until use() has returned, since the record handle is borrowed from the list and another
    // thread could delete the record in between.
    Lock lock(BackupApp().Mutex());
    qelVar record = BackupApp().GetRecord(index);
    if (!record)
        return qelReportFailure(kFn, missing);
    return use(record);
}

bool GetRecordNameBody(qelVar rval, qelVar args)
{
    const char* kFn = "M4TRio_Backup::ExtGetRecordName";
    // Emptying rval first means a failed lookup leaves an empty text instead of whatever the
    // caller had in it. It also proves that rval is a string before the records are searched.
    if (!SetRvalText(rval, ""))
        return qelReportFailure(kFn, "cannot set rval");
    return WithRecordArg(kFn, args, "cannot retrieve record",
                         [&](qelVar record)
                         {
                             std::string name;
                             if (!GetItemText(record, "Name", name))
                                 return qelReportFailure(kFn, "cannot get record name");
                             // The report runs only when the text could not be set; its false then
                             // becomes the answer of the call. The same pattern ends many bodies
                             // below.
                             return SetRvalText(rval, name) || qelReportFailure(kFn, "cannot set rval (2)");
                         });
}

bool GetRecordFlagsBody(qelVar rval, qelVar args)
{
    const char* kFn = "M4TRio_Backup::ExtGetRecordFlags";
    return WithRecordArg(kFn, args, "cannot get record",
                         [&](qelVar record)
                         {
                             // Zero flags are a valid answer, so there is no failure test here,
                             // unlike the ID below.
                             const uint32_t flags = GetRecordFlags(record);
                             return SetRval(rval, qVarID_uint, &flags) ||
                                    qelReportFailure(kFn, "cannot set rval");
                         });
}

bool GetRecordIDBody(qelVar rval, qelVar args)
{
    const char* kFn = "M4TRio_Backup::ExtGetRecordID";
    return WithRecordArg(kFn, args, "cannot get record",
                         [&](qelVar record)
                         {
                             const int32_t id = GetRecordID(record);
                             // A negative ID means the record has none that could be read; it is
                             // reported and never handed out as a value.
                             if (id < 0)
                                 return qelReportFailure(kFn, "cannot get record ID");
                             return SetRval(rval, qVarID_int, &id) || qelReportFailure(kFn, "cannot set rval");
                         });
}

// A record that its maker found changed nothing after all (a calculation
// that was cancelled and gave its maps back); an edit record that is open
// is not in the list and cannot be named.
bool DeleteRecordBody(qelVar rval, qelVar args)
{
    const char* kFn = "M4TRio_Backup::ExtDeleteRecord";
    // Written before anything can fail, so every early exit below leaves false in rval.
    const bool notDone = false;
    if (!SetRval(rval, qVarID_bool, &notDone))
        return qelReportFailure(kFn, "cannot set rval");
    if (!qvar_IsType(args, qVarID_varlist))
        return qelReportFailure(kFn, "cannot get arg list");
    // Starts at -1, outside the range of IDs that GetRecordIDBody gives out.
    int32_t id = -1;
    if (!GetArgValue(args, 0, qVarID_int, &id))
        return qelReportFailure(kFn, "cannot get ID arg");
    Lock lock(BackupApp().Mutex());
    // The ID is turned into a position under the same lock as the deletion. An index fetched by an
    // earlier call could by now point at another record, as positions change when records are
    // dropped.
    const int index = BackupApp().FindRecord(id);
    // An ID that is no longer in the list is not an error: the call succeeds and rval stays false.
    if (index < 0)
        return true;
    qelWriteToLog("M4TRio_Backup - Deleting record " + std::to_string(id) + " at its maker's request");
    // rval carries DeleteRecord's own answer, so a refused deletion also reads as false without
    // failing the call.
    const bool done = BackupApp().DeleteRecord(index);
    return SetRval(rval, qVarID_bool, &done) || qelReportFailure(kFn, "cannot set rval (2)");
}

bool GetAutoBackupFlagBody(qelVar rval)
{
    const char* kFn = "M4TRio_Backup::ExtGetAutoBackupFlag";
    CqList presets;
    qelVar list = qsettings_GetPresetsList();
    if (!list || !presets.Attach(list))
        return qelReportFailure(kFn, "cannot get presets list");
    // Automatic backup counts as on until a preset says otherwise.
    bool flag = true;
    if (!presets.GetItemValueA("M4TRio_Backup.AutoBackupFlag", qVarID_bool, &flag))
    {
        // Set again because the failed read may have changed the variable. The default is then
        // stored, so the preset exists from the first query on.
        flag = true;
        presets.SetItemValueA("M4TRio_Backup.AutoBackupFlag", qVarID_bool, &flag);
    }
    if (!SetRval(rval, qVarID_bool, &flag))
        return qelReportFailure(kFn, "cannot set rval");
    return true;
}

bool SetAutoBackupFlagBody(qelVar rval, qelVar args)
{
    const char* kFn = "M4TRio_Backup::ExtSetAutoBackupFlag";
    if (!qvar_IsType(args, qVarID_varlist))
        return qelReportFailure(kFn, "cannot get arg list");
    // The argument is read before the presets are touched, so a call with a bad argument changes
    // no setting.
    bool flag = false;
    if (!GetArgValue(args, 0, qVarID_bool, &flag))
        return qelReportFailure(kFn, "cannot get flag argument");
    CqList presets;
    qelVar list = qsettings_GetPresetsList();
    if (!list || !presets.Attach(list))
        return qelReportFailure(kFn, "cannot get presets list");
    // Uses the same key and type as GetAutoBackupFlagBody; if one changes without the other, the
    // getter would fall back to its default of true.
    presets.SetItemValueA("M4TRio_Backup.AutoBackupFlag", qVarID_bool, &flag);
    const bool done = true;
    if (!SetRval(rval, qVarID_bool, &done))
        return qelReportFailure(kFn, "cannot set rval");
    return true;
}

// --- the backup frame --------------------------------------------------------------------------

// What one backup function reads and adds; the frame does the rest.
struct BackupCall
{
    const char* exportName;
    // When false, the function may be called without an argument list; read() then gets null and
    // the name, flags and script take their defaults.
    bool argsRequired;
    // Equals the number of the function's own arguments in front of them. For the map area these
    // are five, so the name is argument 5, the flags 6 and the script 7.
    int commonArgsAt; // index of "RecordName"; "Flags" and "RestoreScript" follow
    // Drops all earlier records before the new one is made, but only once read() has succeeded.
    bool clearFirst;
    // Reads the function's own arguments and finds its maps; false ends the
    // call with false in rval (the reason is already reported or shown).
    std::function<bool(qelVar args)> read;
    // Called after read(), and only when the caller gave no name, so it may use what read() has
    // stored.
    std::function<std::string()> defaultName;
    // Adds the maps to the record; false after its own report.
    std::function<bool(qelVar record)> add;
};

// Runs in a fixed order: common arguments, lock, read(), default name, optional clearing, new
// record, add(), extras, finalising. A backup that cannot be made still returns true with false in
// rval; the return value is false only when a required list is missing or rval cannot be set.
bool RunBackup(const BackupCall& call, qelVar rval, qelVar args)
{
    const std::string prefix = Prefix(call.exportName);
    const bool haveArgs = qvar_IsType(args, qVarID_varlist);
    if (!haveArgs && call.argsRequired)
        return qelReportFailure(prefix, "cannot get arg list");
    const bool notDone = false;
    if (!SetRval(rval, qVarID_bool, &notDone))
        return qelReportFailure(prefix, "cannot set rval");
    std::string recordName, restoreScript;
    uint32_t flags = 0;
    if (haveArgs)
    {
        // The three common arguments are optional. One that is absent or of another type falls
        // back to empty text or 0, and the variables are reset so nothing depends on what a failed
        // read left in them.
        if (!GetArgText(args, call.commonArgsAt, recordName))
            recordName.clear();
        if (!GetArgValue(args, call.commonArgsAt + 1, qVarID_uint, &flags))
            flags = 0;
        if (!GetArgText(args, call.commonArgsAt + 2, restoreScript))
            restoreScript.clear();
    }
    // Taken before read() and kept to the end, so no other thread can add or remove a record
    // between InitRecord and the check for the newest one below.
    Lock lock(BackupApp().Mutex());
    CM4TRio_BackupApp& app = BackupApp();
    // Comes before clearing and creating, so a call without an active map or with an empty list
    // leaves the existing records as they were.
    if (!call.read(haveArgs ? args : nullptr))
        return true;
    if (recordName.empty())
        recordName = call.defaultName();
    if (call.clearFirst)
        app.ClearRecords();
    // From here on a record exists, and each failure has to take it out again.
    qelVar record = app.InitRecord(recordName);
    if (!record)
    {
        qelReportFailure(prefix, "cannot initialsie record");
        return true;
    }
    if (!call.add(record))
    {
        // A half-filled record would later be undone as if complete.
        const int newest = app.GetRecordCount() - 1;
        // The handle is compared first, so that only the record made by this call is deleted and
        // never an older one that happens to be last.
        if (app.GetRecord(newest) == record)
            app.DeleteRecord(newest);
        return true;
    }
    // With flags of 0 the record keeps the flags that InitRecord gave it.
    if (flags != 0)
        SetRecordFlags(record, flags);
    if (!restoreScript.empty())
        SetRecordRestoreScript(record, restoreScript);
    // A single bit is tested, so the project settings can be asked for together with other flags.
    if (flags & kRecordProjectSettings)
        AddSettingsToRecord(record);
    // Without it an undo still gives the maps back (reported).
    AddStateToRecord(record);
    // Comes after the maps, flags, script, settings and state are in the record, and before
    // success is reported.
    FinaliseRecord(record);
    const bool done = true;
    if (!SetRval(rval, qVarID_bool, &done))
        return qelReportFailure(prefix, "cannot set rval (2)");
    return true;
}

// The maps named by the text argument 0: one map (BackupMap), or names
// joined by '|' (BackupMapList2).
struct NamedMaps
{
    const char* exportName;
    // Decides whether '|' separates names or is just part of the one map name.
    bool list;
    const char* missing; // the report when there is no text
    const char* what;    // the default record name: what (names)
};
constexpr NamedMaps kOneMap{"ExtBackupMap", false, "cannot get map name", "map"};
// With the text "HF|WM" and no record name given, the record is called "map list (HF|WM)"; for one
// map "HF" it would be "map (HF)".
constexpr NamedMaps kMapList{"ExtBackupMapList2", true, "cannot get map names", "map list"};

bool BackupNamedMapsBody(const NamedMaps& kind, qelVar rval, qelVar args)
{
    const std::string prefix = Prefix(kind.exportName);
    // Shared by the three lambdas through references: read() fills it, then the default name and
    // add() use it. This works because RunBackup calls them all before it returns.
    std::string names;
    BackupCall call{kind.exportName,
                    true,
                    1,
                    false,
                    [&](qelVar a)
                    {
                        if (!GetArgText(a, 0, names))
                            return qelReportFailure(prefix, kind.missing);
                        // Refused before a record is made. The single-map form passes its name on
                        // to AddMapToRecord without this test.
                        if (kind.list && names.empty())
                            return qelReportFailure(prefix, "map names string is empty");
                        return true;
                    },
                    [&] { return std::string(kind.what) + " (" + names + ")"; },
                    [&](qelVar record)
                    {
                        // The name is handed over unsplit. A false from any AddMapToRecord here
                        // makes RunBackup delete the record, including maps that were already
                        // added.
                        if (!kind.list)
                            return BackupApp().AddMapToRecord(record, names) ||
                                   qelReportFailure(prefix, "cannot add map area to record");
                        // Empty pieces ("HF||WM") name no map and are left out.
                        for (const std::string& piece : SplitMapNames(names))
                            if (!BackupApp().AddMapToRecord(record, piece))
                                return qelReportFailure(prefix, "cannot add map '" + piece + "' to record");
                        return true;
                    }};
    return RunBackup(call, rval, args);
}

bool BackupMapAreaBody(qelVar rval, qelVar args)
{
    const std::string prefix = Prefix("ExtBackupMapArea");
    std::string mapName;
    // The arguments give a corner and a size, which add() turns into edges.
    int32_t x0 = 0, y0 = 0, cx = 0, cy = 0;
    BackupCall call{"ExtBackupMapArea",
                    true,
                    5,
                    false,
                    [&](qelVar a)
                    {
                        if (!GetArgText(a, 0, mapName))
                            return qelReportFailure(prefix, "cannot get map name");
                        // In the order of arguments 1 to 4. A coordinate or size that cannot be
                        // read counts as 0 instead of failing the call.
                        int32_t* const values[] = {&x0, &y0, &cx, &cy};
                        for (int i = 0; i < 4; ++i)
                            if (!GetArgValue(a, i + 1, qVarID_int, values[i]))
                                *values[i] = 0;
                        return true;
                    },
                    [&] { return "map (" + mapName + ")"; },
                    [&](qelVar record)
                    {
                        // Edges are inclusive, hence the minus one: x0 = 10 and cx = 5 cover
                        // columns 10 to 14. A size of 0 puts the upper edge one below the lower.
                        // Both x values go before both y values, unlike the argument order.
                        return BackupApp().AddMapAreaToRecord(record, mapName, x0, x0 + cx - 1, y0,
                                                              y0 + cy - 1) ||
                               qelReportFailure(prefix, "cannot add map area to record");
                    }};
    return RunBackup(call, rval, args);
}

bool BackupMapListBody(qelVar rval, qelVar args)
{
    const std::string prefix = Prefix("ExtBackupMapList");
    // A handle into the caller's data, set by read() and used by add() within the same call.
    qelVar mapList = nullptr;
    BackupCall call{"ExtBackupMapList",
                    true,
                    1,
                    false,
                    [&](qelVar a)
                    {
                        // The argument may be the list itself or a variable holding a handle to
                        // it; the second form is unwrapped one level. If that fails the handle is
                        // cleared, so the next test rejects it.
                        mapList = qlist_GetItemI(a, 0);
                        if (mapList && qvar_GetTypeID(mapList) == qVarID_hvar &&
                            !qvar_GetValueEx(mapList, qVarID_hvar, &mapList))
                            mapList = nullptr;
                        // Tested after the unwrapping, since a handle variable can refer to
                        // something that is not a list.
                        if (!mapList || !qvar_IsType(mapList, qVarID_varlist))
                            return qelReportFailure(prefix, "cannot get map list");
                        // Caught here so that an empty list does not produce a record without
                        // maps.
                        if (qlist_nItems(mapList) == 0)
                            return qelReportFailure(prefix, "map list is empty");
                        return true;
                    },
                    [] { return std::string("map list"); },
                    [&](qelVar record)
                    {
                        // One bad item fails the whole call: add() returns false and RunBackup
                        // removes the partly filled record.
                        for (int i = 0; i < qlist_nItems(mapList); ++i)
                        {
                            qelVar item = qlist_GetItemI(mapList, i);
                            if (!item)
                                return qelReportFailure(prefix, "cannot get map item from map list");
                            std::string name;
                            // Each item is itself a structure, and only its "MapName" text is
                            // used.
                            if (!GetItemText(item, "MapName", name))
                                return qelReportFailure(prefix, "cannot get map name from map item");
                            if (!BackupApp().AddMapToRecord(record, name))
                                return qelReportFailure(prefix, "cannot add map area to record");
                        }
                        return true;
                    }};
    return RunBackup(call, rval, args);
}

// The shown map's handle and name; false after the "No active map" box or a
// report.
bool ActiveMap(const std::string& prefix, const char* nameReason, qelVar& map, std::string& name)
{
    // Both results go out through references; they are meaningful only when the answer is true.
    map = qview_GetActiveMap();
    if (!map)
    {
        // Having no map open is an ordinary situation for the user, so it gets a message box and
        // not a failure report.
        ShowMessage("No active map", kMbIconInformation);
        return false;
    }
    // Records are filled by map name, so a map whose name cannot be found is of no use here and is
    // reported.
    name = MapNameOf(map);
    if (name.empty())
        return qelReportFailure(prefix, nameReason);
    return true;
}

// Replaces all earlier records with this one, because clearFirst is true. The argument list may be
// left out, and when present it starts directly with the record name. Without one, the record is
// named after the map alone.
bool BackupActiveMapBody(qelVar rval, qelVar args)
{
    const std::string prefix = Prefix("ExtBackupActiveMap");
    qelVar map = nullptr;
    std::string mapName;
    BackupCall call{"ExtBackupActiveMap",
                    false,
                    0,
                    true,
                    [&](qelVar) { return ActiveMap(prefix, "cannot get active map name", map, mapName); },
                    [&] { return mapName; },
                    [&](qelVar record)
                    {
                        return BackupApp().AddMapToRecord(record, mapName) ||
                               qelReportFailure("M4TRio_Backup::ExtBackuActivepMap",
                                                "cannot add map area to record");
                    }};
    return RunBackup(call, rval, args);
}

// Works like BackupActiveMapBody, including the clearing of earlier records, but stores only the
// selected rectangle.
bool BackupSelAreaBody(qelVar rval, qelVar args)
{
    const std::string prefix = Prefix("ExtBackupSelArea");
    qelVar map = nullptr;
    std::string mapName;
    // Filled by read() and used by add(), so the area saved is the one selected when the call
    // began.
    qelRect area;
    BackupCall call{"ExtBackupSelArea",
                    false,
                    0,
                    true,
                    [&](qelVar)
                    {
                        if (!ActiveMap(prefix, "cannot get acive map name", map, mapName))
                            return false;
                        // Looked up after the map, so with neither a map nor a selection the user
                        // sees just the message about the map.
                        if (!qview_GetSelectedArea(nullptr, &area))
                        {
                            ShowMessage("No area selected", kMbIconInformation);
                            return false;
                        }
                        return true;
                    },
                    [&] { return "map area (" + mapName + ")"; },
                    [&](qelVar record)
                    {
                        // The rectangle's edges are passed on as they are, with no minus one as in
                        // BackupMapAreaBody, again x pair first and y pair second.
                        return BackupApp().AddMapAreaToRecord(record, mapName, area.left, area.right,
                                                              area.top, area.bottom) ||
                               qelReportFailure(prefix, "cannot add map area to record");
                    }};
    return RunBackup(call, rval, args);
}

// The restore-point commands of the Edit menu: one script line calling the
// backup function, so the script plug-in's runner sees the same call a user's
// script would make. Names are escaped by the script language's rules.
bool RestorePointUI(const char* exportName, const char* function, const char* recordFormatTail)
{
    // No lock is taken here; the backup function that the script line calls takes it itself.
    qelVar map = nullptr;
    std::string mapName;
    // The user or the report has already been told, so the command ends as handled.
    if (!ActiveMap(std::string("M4TRio_Backup::") + exportName, "cannot get active map name", map, mapName))
        return true;
    const std::string recordName = "Restore point for '" + mapName + "'" + recordFormatTail;
    // The map name is escaped here for the inner script, and the whole inner script is escaped
    // again below as an argument of the outer line. Leaving out either step would let a quote in a
    // map name end the text too early.
    const std::string restoreScript = "view.ShowMap \"" + EscapeScriptText(mapName) + "\"";
    // The arguments follow the order of the registered function: record name, flags (the 3) and
    // restore script. For a map "HF" and an empty tail the name is "Restore point for 'HF'"; the
    // area command appends " area".
    const std::string line = std::string(function) + " \"" + EscapeScriptText(recordName) + "\" 3 \"" +
                             EscapeScriptText(restoreScript) + "\"";
    return qscript_Execute("qs", line.c_str(), nullptr);
}

// --- edit records --------------------------------------------------------------------------------

// An edit-record call answering a bool: rval is false until act() has run
// under the lock, after read() took the arguments (reporting its own
// failures).
template <typename Read, typename Act>
bool EditRecordCall(const char* kFn, qelVar rval, qelVar args, Read read, Act act)
{
    // Stored in rval before the arguments are looked at, so a call that fails early cannot be
    // taken for a success.
    bool result = false;
    if (!SetRval(rval, qVarID_bool, &result))
        return qelReportFailure(kFn, "cannot set rval");
    if (!qvar_IsType(args, qVarID_varlist))
        return qelReportFailure(kFn, "cannot get arg list");
    // Unlike in RunBackup, an argument that cannot be read fails the call itself. Nothing has been
    // locked or changed at this point.
    if (!read())
        return false;
    {
        // The block limits the lock to act(); rval is written after it has been released.
        Lock lock(BackupApp().Mutex());
        result = act();
    }
    if (!SetRval(rval, qVarID_bool, &result))
        return qelReportFailure(kFn, "cannot set rval (2)");
    return true;
}

bool InitEditRecordBody(qelVar rval, qelVar args)
{
    const char* kFn = "M4TRio_Backup::ExtInitEditRecord";
    std::string recordName, mapNames, restoreScript;
    int32_t resolution = 0;
    uint32_t flags = 0;
    // All five arguments are required, in contrast to the optional common ones of RunBackup. act()
    // runs only after read() has filled every variable, so no edit record is opened from half a
    // set of arguments.
    return EditRecordCall(
        kFn, rval, args,
        [&]
        {
            if (!GetArgText(args, 0, recordName))
                return qelReportFailure(kFn, "cannot get RecordName arg");
            if (!GetArgText(args, 1, mapNames))
                return qelReportFailure(kFn, "cannot get MapNames arg");
            if (!GetArgValue(args, 2, qVarID_int, &resolution))
                return qelReportFailure(kFn, "cannot get EditMaskRes arg");
            if (!GetArgValue(args, 3, qVarID_uint, &flags))
                return qelReportFailure(kFn, "cannot get Flags arg");
            if (!GetArgText(args, 4, restoreScript))
                return qelReportFailure(kFn, "cannot get RestoreScript arg");
            return true;
        },
        [&] { return BackupApp().InitEditRecord(recordName, mapNames, resolution, flags, restoreScript); });
}

bool AddMapAreaBody(qelVar rval, qelVar args)
{
    const char* kFn = "M4TRio_Backup::ExtAddMapAreaToEditRecord";
    // Holds x1, y1, x2, y2 in argument order, but the application wants both x values first.
    // Arguments 10, 20, 30, 40 are therefore passed on as 10, 30, 20, 40.
    int32_t v[4] = {};
    return EditRecordCall(
        kFn, rval, args,
        [&]
        {
            // In the same order as v, so the report names the argument that failed.
            const char* const reasons[] = {"cannot get x1 arg", "cannot get y1 arg", "cannot get x2 arg",
                                           "cannot get y2 arg"};
            for (int i = 0; i < 4; ++i)
                if (!GetArgValue(args, i, qVarID_int, &v[i]))
                    return qelReportFailure(kFn, reasons[i]);
            return true;
        },
        [&] { return BackupApp().AddMapAreaToEditRecord(v[0], v[2], v[1], v[3]); });
}

bool FinaliseEditRecordBody(qelVar rval)
{
    // There are no arguments to read, so EditRecordCall is not used. The work is done before rval
    // is first written, and a failure to set rval does not reopen the record.
    bool result = false;
    {
        Lock lock(BackupApp().Mutex());
        result = BackupApp().FinaliseEditRecord();
    }
    if (!SetRval(rval, qVarID_bool, &result))
        return qelReportFailure("M4TRio_Backup::ExtFinaliseEditRecord", "cannot set rval");
    return true;
}

// --- undo and restore ------------------------------------------------------------------------------

// The records from the newest down to the one that pick() names are
// reverted, newest first; that last one is kept when it is a restore point.
// A failed revert is returned to the caller (the call fails), after the user
// was offered to drop the record that cannot be restored; the first failure
// ends the walk, so no older record is applied over a newer one that did not
// come back. When pick() names none (-1), the text says so.
template <typename Pick> bool RevertBody(const char* noneText, Pick pick)
{
    // Held over the whole walk, as the count and the indexes taken below are valid only while
    // nobody else changes the list.
    Lock lock(BackupApp().Mutex());
    CM4TRio_BackupApp& app = BackupApp();
    // Has to come before the count, so that the walk starts from the list as it stands once that
    // edit record is closed.
    app.FinaliseReopenedEditRecord();
    const int count = app.GetRecordCount();
    // pick() is called only when there is at least one record, so it may rely on count - 1 being a
    // valid index.
    const int oldest = count > 0 ? pick(app, count) : -1;
    if (oldest < 0)
    {
        // Nothing to revert is told to the user and counts as a successful call.
        ShowMessage(noneText, kMbIconInformation);
        return true;
    }
    // Read before the walk begins, while no record has been applied or dropped yet.
    const bool keepOldest = (GetRecordFlags(app.GetRecord(oldest)) & kRecordRestorePoint) != 0;
    // Restore() gets no index: it works on the newest record, and true lets that record go so the
    // next older one becomes the newest. With five records and a restore point at index 2, the
    // calls are true for 4, true for 3 and false for 2, which keeps the point.
    for (int k = count - 1; k >= oldest; --k)
        if (!app.Restore(k != oldest || !keepOldest))
        {
            app.OfferToDropNewest();
            return false;
        }
    return true;
}

bool UndoBody()
{
    // Picks the newest record, so the walk is one step long. If that record is a restore point it
    // is applied but kept, and the next Undo starts from it again.
    return RevertBody("Nothing to undo", [](CM4TRio_BackupApp&, int count) { return count - 1; });
}

// Back to the newest restore point.
bool RestoreBody()
{
    return RevertBody("No backup/restore point has been made.",
                      [](CM4TRio_BackupApp& app, int count)
                      {
                          // Stays -1 when no record carries the flag, which brings up the message.
                          // The search runs from the newest down and stops at the first hit: with
                          // points at 0 and 2 among four records it picks 2, so record 3 is
                          // reverted first and then 2.
                          int point = -1;
                          for (int i = count - 1; i >= 0 && point < 0; --i)
                              if (GetRecordFlags(app.GetRecord(i)) & kRecordRestorePoint)
                                  point = i;
                          return point;
                      });
}

bool ClearRecordsBody()
{
    // Keeps the list from being emptied while another thread is still working with one of its
    // records.
    Lock lock(BackupApp().Mutex());
    BackupApp().ClearRecords();
    return true;
}

bool WikiPageBody()
{
    // Opening the page is a convenience: if the path, the function or its argument is not
    // available, nothing happens and the call still succeeds.
    CqStr home;
    CqFunc open;
    if (qapp_GetPath("M4TR.Website.Home", home) && open.GetFunc("application.OpenLink"))
    {
        // Joined without a separator, so the stored home path is expected to end in a slash.
        const std::string url = std::string(home.GetText()) + "docs/backup/";
        if (open.SetArgText(0, url.c_str()))
            open.Execute();
    }
    return true;
}

// --- registration ---------------------------------------------------------------------------------

struct ArgLayout
{
    const char* name;
    int32_t typeId;
};

// Ties the script name "M4TRio_Backup.<name>" to the exported function called exportName. That
// text must match an entry in the extern "C" block, which the compiler does not check.
void Load(CqList& prototype, const char* name, const char* exportName, int32_t returnType,
          std::initializer_list<ArgLayout> args)
{
    const std::string full = std::string("M4TRio_Backup.") + name;
    // A function without arguments is registered with no prototype at all, and the shared list is
    // left alone.
    if (args.size() == 0)
    {
        qfunc_Load(full.c_str(), exportName, returnType, nullptr);
        return;
    }
    // The list is reused from one registration to the next; without this the arguments of the
    // previous function would stay in front of the new ones.
    prototype.DelAll();
    // The order of creation is the order of the arguments, and the bodies read them by that index.
    for (const ArgLayout& a : args)
        prototype.CreateItem(a.typeId, a.name);
    qfunc_Load(full.c_str(), exportName, returnType, prototype.GetHandle());
}

// The plug-in loads whatever its registrations answer.
bool Register()
{
    CqList p;
    // RunBackup reads these three at commonArgsAt, +1 and +2, so their order here must not change
    // on its own.
    const ArgLayout recordArgs[] = {
        {"RecordName", qVarID_string}, {"Flags", qVarID_uint}, {"RestoreScript", qVarID_string}};
    Load(p, "GetRecordCount", "ExtGetRecordCount", qVarID_int, {});
    Load(p, "GetRecordName", "ExtGetRecordName", qVarID_string, {{"index", qVarID_int}});
    Load(p, "GetRecordFlags", "ExtGetRecordFlags", qVarID_uint, {{"index", qVarID_int}});
    Load(p, "GetRecordID", "ExtGetRecordID", qVarID_int, {{"index", qVarID_int}});
    Load(p, "DeleteRecord", "ExtDeleteRecord", qVarID_bool, {{"ID", qVarID_int}});
    Load(p, "SetAutoBackupFlag", "ExtSetAutoBackupFlag", qVarID_bool, {{"AutoBackupFlag", qVarID_bool}});
    Load(p, "GetAutoBackupFlag", "ExtGetAutoBackupFlag", qVarID_bool, {});
    Load(p, "BackupMap", "ExtBackupMap", qVarID_bool,
         {{"MapName", qVarID_string}, recordArgs[0], recordArgs[1], recordArgs[2]});
    // Five arguments stand before the common ones, which matches the 5 in BackupMapAreaBody.
    // Adding one here means raising that number too.
    Load(p, "BackupMapArea", "ExtBackupMapArea", qVarID_bool,
         {{"MapName", qVarID_string},
          {"x0", qVarID_int},
          {"y0", qVarID_int},
          {"cx", qVarID_int},
          {"cy", qVarID_int},
          recordArgs[0],
          recordArgs[1],
          recordArgs[2]});
    Load(p, "BackupMapList", "ExtBackupMapList", qVarID_bool,
         {{"MapList", qVarID_varlist}, recordArgs[0], recordArgs[1], recordArgs[2]});
    Load(p, "BackupMapList2", "ExtBackupMapList2", qVarID_bool,
         {{"MapNames", qVarID_string}, recordArgs[0], recordArgs[1], recordArgs[2]});
    // No arguments of its own, hence the common ones start at index 0, here and for the selected
    // area.
    Load(p, "BackupActiveMap", "ExtBackupActiveMap", qVarID_bool,
         {recordArgs[0], recordArgs[1], recordArgs[2]});
    Load(p, "BackupSelArea", "ExtBackupSelArea", qVarID_bool, {recordArgs[0], recordArgs[1], recordArgs[2]});
    Load(p, "EditRecord.Init", "ExtInitEditRecord", qVarID_bool,
         {{"RecordName", qVarID_string},
          {"MapNames", qVarID_string},
          {"EditMaskRes", qVarID_int},
          {"Flags", qVarID_uint},
          {"RestoreScript", qVarID_string}});
    // Registered as two corner points; AddMapAreaBody regroups them into x and y pairs.
    Load(p, "EditRecord.AddMapArea", "ExtAddMapAreaToEditRecord", qVarID_bool,
         {{"x1", qVarID_int}, {"y1", qVarID_int}, {"x2", qVarID_int}, {"y2", qVarID_int}});
    Load(p, "EditRecord.Finalise", "ExtFinaliseEditRecord", qVarID_bool, {});
    // The functions from here on return nothing to the script, and their bodies do not touch rval.
    Load(p, "BackupActiveMapUI", "ExtBackupActiveMapUI", qVarID_void, {});
    Load(p, "BackupSelAreaUI", "ExtBackupSelAreaUI", qVarID_void, {});
    Load(p, "Undo", "ExtUndo", qVarID_void, {});
    Load(p, "Restore", "ExtRestore", qVarID_void, {});
    Load(p, "ClearRecords", "ExtClearRecords", qVarID_void, {});
    Load(p, "ShowWikiPage", "ExtWikiPage", qVarID_void, {});
    return true;
}
} // namespace

// C linkage keeps the exported names unmangled, so they can be found by the plain text passed to
// Load().
extern "C"
{

    // The names rval and args in the entries below are parameters supplied by the macro. Bodies
    // that take no arguments or give no value simply leave them unused.
    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtGetRecordCount, GetRecordCountBody(rval))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtGetRecordName, GetRecordNameBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtGetRecordFlags, GetRecordFlagsBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtGetRecordID, GetRecordIDBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtDeleteRecord, DeleteRecordBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtSetAutoBackupFlag, SetAutoBackupFlagBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtGetAutoBackupFlag, GetAutoBackupFlagBody(rval))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtBackupMap, BackupNamedMapsBody(kOneMap, rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtBackupMapArea, BackupMapAreaBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtBackupMapList, BackupMapListBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtBackupMapList2, BackupNamedMapsBody(kMapList, rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtBackupActiveMap, BackupActiveMapBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtBackupSelArea, BackupSelAreaBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtInitEditRecord, InitEditRecordBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtAddMapAreaToEditRecord, AddMapAreaBody(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtFinaliseEditRecord, FinaliseEditRecordBody(rval))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtBackupActiveMapUI,
                      RestorePointUI("ExtBackupActiveMapUI", "M4TRio_Backup.BackupActiveMap", ""))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtBackupSelAreaUI,
                      RestorePointUI("BackupSelAreaUI", "M4TRio_Backup.BackupSelArea", " area"))
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtUndo, UndoBody())
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtRestore, RestoreBody())
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtClearRecords, ClearRecordsBody())
    QEL_GUARDED_ENTRY(M4TRio_Backup, ExtWikiPage, WikiPageBody())

    QEL_GUARDED_INIT(M4TRio_Backup, Register())

    void qelShutdown(void)
    {
        // The host's shutdown function returns nothing, so the lambda's true only tells the guard
        // that the work was completed.
        qelGuard("M4TRio_Backup::qelShutdown", false,
                 []
                 {
                     BackupApp().DoShutdown();
                     return true;
                 });
    }

} // extern "C"
