/*
 * Offers the program typed calls to the undo functions of a backup plug-in, each found by name,
 * such as "M4TRio_Backup.Undo". A typical wrapper gets the function through BackupFunction, packs
 * its arguments into an ArgList and lets CallForValue make the call and read the typed answer. No
 * state is kept here between calls: the plug-in holds the records and the function is looked up
 * afresh every time. Once the shutdown flag is set, the plug-in is no longer called and the direct
 * wrappers return false, 0 or -1. An edit record is spread over separate calls to start it, add
 * areas and finalise it.
 */
#include "app/UndoWrappers.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/CM4TRApp.h"
#include "base/Log.h"
#include "base/ProgramState.h"
#include "host/FunctionCalls.h"
#include "platform/MessageBox.h"
#include "vars/CVarList.h"

namespace
{
// Shutdown refuses every wrapper: no backup work starts while the plug-ins
// are being shut down.
bool ShuttingDown(const char* wrapper)
{
    if (!ProgramState().ShuttingDown.load())
        return false;
    WriteLogStr(std::string(wrapper) + " error:\r\n - call aborted; application is shutting down");
    return true;
}

std::string Text(const char* s)
{
    // Building a std::string from a null pointer is undefined behaviour, so null is turned into an
    // empty string first.
    return s ? std::string(s) : std::string();
}

// A temporary argument list "args" filled in the order the plug-in reads it.
class ArgList
{
public:
    // Must succeed before any Add, because the add methods use the list pointer without testing
    // it.
    bool Init() { return m_Var.Create(VarID_varlist, "args") && m_Var.GetList(); }
    bool Add(const char* name, VarID id, const void* value) { return m_Var.GetList()->AddValue(id, name, value); }
    bool AddText(const char* name, const char* value)
    {
        // String values travel as a pointer to a std::string, so the C string has to be wrapped
        // before it is added.
        const std::string s = Text(value);
        return Add(name, VarID_string, &s);
    }
    // One argument of AddAll: for VarID_string a C string (null: empty),
    // otherwise a pointer to the value.
    struct Item
    {
        const char* Name;
        VarID Id;
        // The pointer carries no type, so the compiler cannot check it against Id. A std::string
        // pointer given with VarID_string would be read as if the object itself were characters.
        const void* Value;
    };
    // Adds the items in order; the first that fails is reported as
    // "cannot set '<name>' argument".
    bool AddAll(const char* wrapper, std::initializer_list<Item> items)
    {
        for (const Item& item : items)
        {
            const bool added = item.Id == VarID_string ? AddText(item.Name, static_cast<const char*>(item.Value))
                                                       : Add(item.Name, item.Id, item.Value);
            // Stops at the first failure, leaving earlier items in the list. The caller must then
            // give the list up and not call the plug-in with half its arguments.
            if (!added)
                return ReportFailure(wrapper, std::string("cannot set '") + item.Name + "' argument");
        }
        return true;
    }
    // The variable belongs to this object, so the pointer is good only while the ArgList lives.
    CVar* Get() { return &m_Var; }

private:
    CVar m_Var;
};

// A return variable preset to a value.
template <typename T>
bool MakeRval(CVar& rval, VarID id, const char* name, T preset)
{
    // T must be the C++ type that goes with id. The pairs used here are bool with VarID_bool,
    // int32_t with VarID_int and uint32_t with VarID_uint.
    return rval.Create(id, name) && rval.SetValue(&preset);
}

template <typename T>
bool ReadRval(const CVar& rval, VarID id, T& out)
{
    // The type is tested before reading, since the called function was given the variable itself
    // and could have changed it.
    return rval.IsType(id) && rval.GetValue(&out);
}

// The preamble of every wrapper: the backup plug-in's function, or null
// while the program shuts down (logged) or when the plug-in lacks it
// (reported with the reason, when one is given).
IQelFunc* BackupFunction(const char* wrapper, const char* function, const char* missingReason)
{
    if (ShuttingDown(wrapper))
        return nullptr;
    IQelFunc* fn = FN_GetQelFunc(function);
    // Callers for which a missing plug-in is an ordinary case, such as M4TRundo_nRecords, pass
    // null as the reason and get a null function without a report.
    if (!fn && missingReason)
        ReportFailure(wrapper, missingReason);
    return fn;
}

// Calls the function with a return variable (named rvalName) preset to value
// and reads the value back; the reasons name what failed.
template <typename T>
bool CallForValue(const char* wrapper, IQelFunc* fn, CVar* args, const char* rvalName, VarID id, T& value,
                  const char* callFailed, const char* readFailed)
{
    CVar rval;
    // The parameter value works both ways: its content on entry presets the return variable, and
    // the answer replaces it. A function that succeeds without setting its return variable thus
    // yields the caller's preset, which is why callers start with false, 0 or -1.
    if (!MakeRval(rval, id, rvalName, value) || !fn->CallFunction(args, &rval))
        return ReportFailure(wrapper, callFailed);
    if (!ReadRval(rval, id, value))
        return ReportFailure(wrapper, readFailed);
    return true;
}

// Undo and Restore: the same frame with their own messages.
bool RunRestore(const char* wrapper, const char* function, const char* missingText, const char* nothingText)
{
    if (ShuttingDown(wrapper))
        return false;
    IQelFunc* fn = FN_GetQelFunc(function);
    // This test has to come before the record count. M4TRundo_nRecords gives 0 when the plug-in is
    // absent, so the other order would tell the user that there is nothing to undo.
    if (!fn)
    {
        ShowNotification(missingText, platform::MB_ICONERROR);
        return false;
    }
    if (M4TRundo_nRecords() == 0)
    {
        ShowNotification(nothingText, platform::MB_ICONINFORMATION);
        return false;
    }
    // Neither arguments nor a return variable are passed, so the result says only whether the call
    // itself succeeded.
    return fn->CallFunction(nullptr, nullptr);
}

// The two backup calls share their checks of the result.
bool CallBackup(const char* wrapper, IQelFunc* fn, ArgList& args)
{
    // Two kinds of failure are told apart in the messages: "badly" when the call could not be
    // made, "gracefully" when it ran but answered false. The preset of false makes an answer that
    // was never set count as a failure.
    bool result = false;
    if (!CallForValue(wrapper, fn, args.Get(), nullptr, VarID_bool, result, "backup/restore function call failed (badly)",
                      "cannot get rval"))
        return false;
    if (!result)
        return ReportFailure(wrapper, "backup/restore fucntion call failed (gracefully)");
    return true;
}

// An argument list for a wrapper; false (reported) when it cannot be made.
bool InitArgs(const char* wrapper, ArgList& args)
{
    return args.Init() || ReportFailure(wrapper, "cannot create arg list");
}
} // namespace

// Returns 0 both for an empty list and for every failure, so a caller cannot tell them apart. It
// uses MakeRval and ReadRval directly because CallForValue would report each failure.
int M4TRundo_nRecords()
{
    IQelFunc* fn = BackupFunction("M4TRundo_nRecords", "M4TRio_Backup.GetRecordCount", nullptr);
    if (!fn)
        return 0;
    CVar rval;
    int32_t count = 0;
    if (!MakeRval(rval, VarID_int, "rval", count) || !fn->CallFunction(nullptr, &rval) ||
        !ReadRval(rval, VarID_int, count))
        return 0;
    return count;
}

bool M4TRundo_ClearRecords()
{
    // Closing the project at exit asks for this as a matter of course; the
    // plug-in removes every record at its own shutdown, so it is no fault.
    if (ProgramState().ShuttingDown.load())
    {
        WriteLogStr("M4TRundo_ClearRecords - skipped while the application shuts down; the backup plug-in "
                    "removes its records at its own shutdown");
        return false;
    }
    // The shutdown case is handled above because BackupFunction would log it as an error. A
    // missing plug-in gives false without a report.
    IQelFunc* fn = BackupFunction("M4TRundo_ClearRecords", "M4TRio_Backup.ClearRecords", nullptr);
    return fn && fn->CallFunction(nullptr, nullptr);
}

bool M4TRundo_AutoBackupWanted()
{
    // The function is looked up first because M4TRundo_GetAutoBackupFlag reports a missing one.
    // Here its absence simply means that no automatic backup is wanted.
    return FN_GetQelFunc("M4TRio_Backup.GetAutoBackupFlag") && M4TRundo_GetAutoBackupFlag();
}

bool M4TRundo_AskChangeWithoutBackup(const std::string& backupOf, const std::string& change)
{
    const std::string question = "The undo backup of " + backupOf +
                                 " could not be made, so the change cannot be undone.\r\nChange " + change +
                                 " anyway?";
    // Only a clear Yes returns true; any other answer leaves the change undone.
    return ShowQuery(question, platform::MB_YESNO | platform::MB_ICONWARNING, platform::IDNO) == platform::IDYES;
}

bool M4TRundo_AutoBackup(const char* mapNames, const char* recordName, unsigned flags, const std::string& restoreScript)
{
    // True means that the command may go on as usual, either because no automatic backup is wanted
    // or because one was made. False is kept for a backup that was wanted and failed. mapNames
    // must be a real string, since it goes into the log line.
    if (!M4TRundo_AutoBackupWanted())
        return true;
    if (M4TRundo_BackupMaps(mapNames, recordName, flags, restoreScript.c_str()))
        return true;
    WriteLogStr(std::string("Backup of ") + mapNames + " failed; the command goes on");
    return false;
}

void M4TRundo_AutoBackupMaps(const char* mapNames, const char* recordName, const char* shownMap)
{
    // The result is dropped on purpose of the signature: the command goes on even when the backup
    // failed. shownMap becomes a std::string on the way, so it must not be null.
    M4TRundo_AutoBackup(mapNames, recordName, 0, M4TRundo_ShowMapScript(shownMap));
}

namespace
{
// A map name goes into a restore script only inside quotes it cannot leave.
std::string MapScript(const char* command, const std::string& mapName)
{
    // A name holding a quote, a backslash or a control character gives an empty script, so the
    // backup is still made but without a script to run on restore. The cast matters for non-ASCII
    // names: where char is signed, the byte 0xC3 is -61 and would wrongly count as below 0x20. The
    // name Terrain with view.ShowMap gives view.ShowMap "Terrain".
    for (const char c : mapName)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return {};
    return std::string(command) + " \"" + mapName + "\"";
}
} // namespace

std::string M4TRundo_ShowMapScript(const std::string& mapName)
{
    return MapScript("view.ShowMap", mapName);
}

std::string M4TRundo_RefreshMapScript(const std::string& mapName)
{
    return MapScript("view.RefreshMap", mapName);
}

bool M4TRundo_GetAutoBackupFlag()
{
    const char* w = "M4TRundo_GetAutoBackupFlag";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.GetAutoBackupFlag", "cannot get backup/restore function");
    bool flag = false;
    // False stands for a flag that is off as well as for any failure; failures have been logged or
    // reported by then.
    return fn && CallForValue(w, fn, nullptr, "rval", VarID_bool, flag, "function call failed", "cannot get rval value") &&
           flag;
}

bool M4TRundo_SetAutoBackupFlag(bool flag)
{
    const char* w = "M4TRundo_SetAutoBackupFlag";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.SetAutoBackupFlag", "cannot get backup/restore function");
    if (!fn)
        return false;
    ArgList args;
    if (!args.Init() || !args.Add("AutoBackupFlag", VarID_bool, &flag))
        return ReportFailure(w, "cannot create arg list");
    bool result = false;
    // The returned bool is what the plug-in left in its return variable, not an echo of the flag
    // passed in.
    return CallForValue(w, fn, args.Get(), "rval", VarID_bool, result, "function call failed", "cannot get rval value") &&
           result;
}

// Returns 0 on failure, which looks the same as a record without flags. Callers that must know the
// difference cannot learn it from the result.
unsigned M4TRundo_GetRecordFlags(int index)
{
    const char* w = "M4TRundo_GetRecordFlags";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.GetRecordFlags", "cannot get backup/restore function");
    if (!fn)
        return 0;
    ArgList args;
    const int32_t i = index;
    if (!args.Init() || !args.Add("index", VarID_int, &i))
    {
        ReportFailure(w, "cannot create arg list");
        return 0;
    }
    uint32_t flags = 0;
    if (!CallForValue(w, fn, args.Get(), "rval", VarID_uint, flags, "function call failed", "cannot get rval value"))
        return 0;
    return flags;
}

int M4TRundo_NewestRecordID()
{
    const char* w = "M4TRundo_NewestRecordID";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.GetRecordID", nullptr);
    // The count is asked for only when the ID function exists, so without the plug-in this ends at
    // once with -1.
    const int count = fn ? M4TRundo_nRecords() : 0;
    if (count <= 0)
        return -1;
    ArgList args;
    // Record indexes start at zero and the newest record is the last, so with three records the
    // index is 2.
    const int32_t index = count - 1;
    int32_t id = -1;
    if (!InitArgs(w, args) || !args.Add("index", VarID_int, &index))
        return -1;
    if (!CallForValue(w, fn, args.Get(), "rval", VarID_int, id, "function call failed", "cannot get rval value"))
        return -1;
    return id;
}

// Takes a record's ID, as M4TRundo_NewestRecordID returns it, and not the position that
// M4TRundo_GetRecordFlags expects. Mixing them up could delete a different record.
bool M4TRundo_DeleteRecord(int id)
{
    const char* w = "M4TRundo_DeleteRecord";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.DeleteRecord", "cannot get backup/restore function");
    ArgList args;
    const int32_t i = id;
    if (!fn || !InitArgs(w, args) || !args.Add("ID", VarID_int, &i))
        return false;
    bool result = false;
    return CallForValue(w, fn, args.Get(), nullptr, VarID_bool, result, "function call failed", "cannot get rval") &&
           result;
}

bool M4TRundo_Undo()
{
    return RunRestore("M4TRundo_Undo", "M4TRio_Backup.Undo", "Undo failed: cannot get restore function.",
                      "Nothing to undo.");
}

bool M4TRundo_Restore()
{
    return RunRestore("M4TRundo_Restore", "M4TRio_Backup.Restore", "Restore failed: cannot get restore function.",
                      "Nothing to restore.");
}

bool M4TRundo_AddMapAreaToEditRecord(int x1, int y1, int x2, int y2)
{
    const char* w = "M4TRundo_AddMapAreaToEditRecord";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.EditRecord.AddMapArea", "cannot get backup function");
    if (!fn)
        return false;
    ArgList args;
    // The arguments are two points, x1, y1 and x2, y2. M4TRundo_BackupMapArea sends cx and cy in
    // the last two places instead, so the numbers of one call do not fit the other.
    const int32_t v[4] = {x1, y1, x2, y2};
    if (!args.Init() || !args.Add("x1", VarID_int, &v[0]) || !args.Add("y1", VarID_int, &v[1]) ||
        !args.Add("x2", VarID_int, &v[2]) || !args.Add("y2", VarID_int, &v[3]))
        return ReportFailure(w, "cannot create arg list");
    bool result = false;
    return CallForValue(w, fn, args.Get(), nullptr, VarID_bool, result, "call to backup function failed (badly)",
                        "cannot get rval") &&
           result;
}

bool M4TRundo_FinaliseEditRecord()
{
    const char* w = "M4TRundo_FinaliseEditRecord";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.EditRecord.Finalise", "cannot get finalise function");
    bool result = false;
    // No arguments are passed: which edit record is finalised is up to the plug-in, which keeps
    // track of it between these calls.
    return fn &&
           CallForValue(w, fn, nullptr, nullptr, VarID_bool, result, "call to finalise function failed (badly)",
                        "cannot get rval") &&
           result;
}

bool M4TRundo_BackupMaps(const char* mapNames, const char* recordName, unsigned flags, const char* restoreScript)
{
    const char* w = "M4TRundo_BackupMaps";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.BackupMapList2", "cannot get backup/restore function");
    ArgList args;
    const uint32_t f = flags;
    // The order of the tests matters: without a function no list is made, and without a list
    // nothing may be added. Each failing step has already logged or reported its cause, so a plain
    // false is enough.
    if (!fn || !InitArgs(w, args) ||
        !args.AddAll(w, {{"MapNames", VarID_string, mapNames},
                         {"RecordName", VarID_string, recordName},
                         {"Flags", VarID_uint, &f},
                         {"RestoreScript", VarID_string, restoreScript}}))
        return false;
    return CallBackup(w, fn, args);
}

bool M4TRundo_BackupMapArea(const char* mapName, int x1, int y1, int cx, int cy, const char* recordName,
                            unsigned flags, const char* restoreScript)
{
    const char* w = "M4TRundo_BackupMapArea";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.BackupMapArea", "cannot get backup/restore function");
    ArgList args;
    const int32_t v[4] = {x1, y1, cx, cy};
    const uint32_t f = flags;
    // The items hold addresses of v and f, so both must outlive AddAll. The names and their order
    // are what the plug-in reads and have to stay as they are.
    if (!fn || !InitArgs(w, args) ||
        !args.AddAll(w, {{"MapName", VarID_string, mapName},
                         {"x1", VarID_int, &v[0]},
                         {"y1", VarID_int, &v[1]},
                         {"cx", VarID_int, &v[2]},
                         {"cy", VarID_int, &v[3]},
                         {"RecordName", VarID_string, recordName},
                         {"Flags", VarID_uint, &f},
                         {"RestoreScript", VarID_string, restoreScript}}))
        return false;
    return CallBackup(w, fn, args);
}

bool M4TRundo_InitEditRecord(const char* recordName, const char* mapNames, int editMaskRes, unsigned flags,
                             const char* restoreScript)
{
    const char* w = "M4TRundo_InitEditRecord";
    IQelFunc* fn = BackupFunction(w, "M4TRio_Backup.EditRecord.Init", "cannot get backup function");
    ArgList args;
    if (!fn || !InitArgs(w, args))
        return false;
    // Only -1 selects the default resolution of 64. Any other number is passed on unchanged: 32
    // stays 32, and so does 0.
    const int32_t res = editMaskRes == -1 ? 64 : editMaskRes;
    const uint32_t f = flags;
    args.AddText("RecordName", recordName);
    args.AddText("MapNames", mapNames);
    args.Add("EditMaskRes", VarID_int, &res);
    args.Add("Flags", VarID_uint, &f);
    args.AddText("RestoreScript", restoreScript);
    bool result = false;
    // An answer of false from the plug-in is returned without a report, whereas the backup calls
    // that go through CallBackup report it.
    return CallForValue(w, fn, args.Get(), nullptr, VarID_bool, result, "call to backup function failed (badly)",
                        "cannot get rval") &&
           result;
}
