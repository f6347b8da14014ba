#include "app/UndoWrappers.h"

#include "app/CM4TRApp.h"
#include "host/FunctionCalls.h"
#include "base/Log.h"
#include "platform/MessageBox.h"
#include "vars/CVarList.h"
#include "base/ProgramState.h"

#include <cstdint>
#include <string>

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

void Report(const char* wrapper, const char* reason)
{
    ReportError(std::string(wrapper) + " error:\r\n - " + reason);
}

bool Fail(const char* wrapper, const char* reason)
{
    Report(wrapper, reason);
    return false;
}

std::string Text(const char* s)
{
    return s ? std::string(s) : std::string();
}

// A temporary argument list "args" filled in the order the plug-in reads it.
class ArgList
{
public:
    bool Init() { return m_Var.Create(VarID_varlist, "args") && m_Var.GetList(); }
    bool Add(const char* name, VarID id, const void* value) { return m_Var.GetList()->AddValue(id, name, value); }
    bool AddText(const char* name, const char* value)
    {
        const std::string s = Text(value);
        return Add(name, VarID_string, &s);
    }
    CVar* Get() { return &m_Var; }

private:
    CVar m_Var;
};

// A return variable preset to a value.
template <typename T>
bool MakeRval(CVar& rval, VarID id, const char* name, T preset)
{
    return rval.Create(id, name) && rval.SetValue(&preset);
}

template <typename T>
bool ReadRval(const CVar& rval, VarID id, T& out)
{
    return rval.IsType(id) && rval.GetValue(&out);
}

// Undo and Restore: the same frame with their own messages.
bool RunRestore(const char* wrapper, const char* function, const char* missingText, const char* nothingText)
{
    if (ShuttingDown(wrapper))
        return false;
    IQelFunc* fn = FN_GetQelFunc(function);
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
    return fn->CallFunction(nullptr, nullptr);
}

// The two backup calls share their checks of the result.
bool CallBackup(const char* wrapper, IQelFunc* fn, ArgList& args, CVar& rval)
{
    if (!fn->CallFunction(args.Get(), &rval))
    {
        Report(wrapper, "backup/restore function call failed (badly)");
        return false;
    }
    bool result = false;
    if (!ReadRval(rval, VarID_bool, result))
    {
        Report(wrapper, "cannot get rval");
        return false;
    }
    if (!result)
    {
        Report(wrapper, "backup/restore fucntion call failed (gracefully)");
        return false;
    }
    return true;
}
} // namespace

int M4TRundo_nRecords()
{
    if (ShuttingDown("M4TRundo_nRecords"))
        return 0;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.GetRecordCount");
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
    if (ShuttingDown("M4TRundo_ClearRecords"))
        return false;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.ClearRecords");
    if (!fn)
        return false;
    return fn->CallFunction(nullptr, nullptr);
}

bool M4TRundo_GetAutoBackupFlag()
{
    const char* w = "M4TRundo_GetAutoBackupFlag";
    if (ShuttingDown(w))
        return false;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.GetAutoBackupFlag");
    if (!fn)
    {
        Report(w, "cannot get backup/restore function");
        return false;
    }
    CVar rval;
    bool flag = false;
    if (!MakeRval(rval, VarID_bool, "rval", flag) || !fn->CallFunction(nullptr, &rval))
    {
        Report(w, "function call failed");
        return false;
    }
    if (!ReadRval(rval, VarID_bool, flag))
    {
        Report(w, "cannot get rval value");
        return false;
    }
    return flag;
}

bool M4TRundo_SetAutoBackupFlag(bool flag)
{
    const char* w = "M4TRundo_SetAutoBackupFlag";
    if (ShuttingDown(w))
        return false;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.SetAutoBackupFlag");
    if (!fn)
    {
        Report(w, "cannot get backup/restore function");
        return false;
    }
    ArgList args;
    if (!args.Init() || !args.Add("AutoBackupFlag", VarID_bool, &flag))
    {
        Report(w, "cannot create arg list");
        return false;
    }
    CVar rval;
    bool result = false;
    if (!MakeRval(rval, VarID_bool, "rval", result) || !fn->CallFunction(args.Get(), &rval))
    {
        Report(w, "function call failed");
        return false;
    }
    if (!ReadRval(rval, VarID_bool, result))
    {
        Report(w, "cannot get rval value");
        return false;
    }
    return result;
}

unsigned M4TRundo_GetRecordFlags(int index)
{
    const char* w = "M4TRundo_GetRecordFlags";
    if (ShuttingDown(w))
        return 0;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.GetRecordFlags");
    if (!fn)
    {
        Report(w, "cannot get backup/restore function");
        return 0;
    }
    ArgList args;
    const int32_t i = index;
    if (!args.Init() || !args.Add("index", VarID_int, &i))
    {
        Report(w, "cannot create arg list");
        return 0;
    }
    CVar rval;
    uint32_t flags = 0;
    if (!MakeRval(rval, VarID_uint, "rval", flags) || !fn->CallFunction(args.Get(), &rval))
    {
        Report(w, "function call failed");
        return 0;
    }
    if (!ReadRval(rval, VarID_uint, flags))
    {
        Report(w, "cannot get rval value");
        return 0;
    }
    return flags;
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
    if (ShuttingDown(w))
        return false;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.EditRecord.AddMapArea");
    if (!fn)
    {
        Report(w, "cannot get backup function");
        return false;
    }
    ArgList args;
    const int32_t v[4] = {x1, y1, x2, y2};
    if (!args.Init() || !args.Add("x1", VarID_int, &v[0]) || !args.Add("y1", VarID_int, &v[1]) ||
        !args.Add("x2", VarID_int, &v[2]) || !args.Add("y2", VarID_int, &v[3]))
    {
        Report(w, "cannot create arg list");
        return false;
    }
    CVar rval;
    bool result = false;
    if (!MakeRval(rval, VarID_bool, nullptr, result) || !fn->CallFunction(args.Get(), &rval))
    {
        Report(w, "call to backup function failed (badly)");
        return false;
    }
    if (!ReadRval(rval, VarID_bool, result))
    {
        Report(w, "cannot get rval");
        return false;
    }
    return result;
}

bool M4TRundo_FinaliseEditRecord()
{
    const char* w = "M4TRundo_FinaliseEditRecord";
    if (ShuttingDown(w))
        return false;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.EditRecord.Finalise");
    if (!fn)
    {
        Report(w, "cannot get finalise function");
        return false;
    }
    CVar rval;
    bool result = false;
    if (!MakeRval(rval, VarID_bool, nullptr, result) || !fn->CallFunction(nullptr, &rval))
    {
        Report(w, "call to finalise function failed (badly)");
        return false;
    }
    if (!ReadRval(rval, VarID_bool, result))
    {
        Report(w, "cannot get rval");
        return false;
    }
    return result;
}

bool M4TRundo_BackupMaps(const char* mapNames, const char* recordName, unsigned flags, const char* restoreScript)
{
    const char* w = "M4TRundo_BackupMaps";
    if (ShuttingDown(w))
        return false;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.BackupMapList2");
    if (!fn)
    {
        Report(w, "cannot get backup/restore function");
        return false;
    }
    CVar rval;
    if (!MakeRval(rval, VarID_bool, nullptr, false))
    {
        Report(w, "cannot create rval var");
        return false;
    }
    ArgList args;
    if (!args.Init())
    {
        Report(w, "cannot create arg list");
        return false;
    }
    const uint32_t f = flags;
    if (!args.AddText("MapNames", mapNames))
        return Fail(w, "cannot set 'MapNames' argument");
    if (!args.AddText("RecordName", recordName))
        return Fail(w, "cannot set 'RecordName' argument");
    if (!args.Add("Flags", VarID_uint, &f))
        return Fail(w, "cannot set 'Flags' argument");
    if (!args.AddText("RestoreScript", restoreScript))
        return Fail(w, "cannot set 'RestoreScript' argument");
    return CallBackup(w, fn, args, rval);
}

bool M4TRundo_BackupMapArea(const char* mapName, int x1, int y1, int cx, int cy, const char* recordName,
                            unsigned flags, const char* restoreScript)
{
    const char* w = "M4TRundo_BackupMapArea";
    if (ShuttingDown(w))
        return false;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.BackupMapArea");
    if (!fn)
    {
        Report(w, "cannot get backup/restore function");
        return false;
    }
    CVar rval;
    if (!MakeRval(rval, VarID_bool, nullptr, false))
    {
        Report(w, "cannot create rval var");
        return false;
    }
    ArgList args;
    if (!args.Init())
    {
        Report(w, "cannot create arg list");
        return false;
    }
    const int32_t v[4] = {x1, y1, cx, cy};
    const uint32_t f = flags;
    if (!args.AddText("MapName", mapName))
        return Fail(w, "cannot set 'MapName' argument");
    if (!args.Add("x1", VarID_int, &v[0]))
        return Fail(w, "cannot set 'x1' argument");
    if (!args.Add("y1", VarID_int, &v[1]))
        return Fail(w, "cannot set 'y1' argument");
    if (!args.Add("cx", VarID_int, &v[2]))
        return Fail(w, "cannot set 'cx' argument");
    if (!args.Add("cy", VarID_int, &v[3]))
        return Fail(w, "cannot set 'cy' argument");
    if (!args.AddText("RecordName", recordName))
        return Fail(w, "cannot set 'RecordName' argument");
    if (!args.Add("Flags", VarID_uint, &f))
        return Fail(w, "cannot set 'Flags' argument");
    if (!args.AddText("RestoreScript", restoreScript))
        return Fail(w, "cannot set 'RestoreScript' argument");
    return CallBackup(w, fn, args, rval);
}

bool M4TRundo_InitEditRecord(const char* recordName, const char* mapNames, int editMaskRes, unsigned flags,
                             const char* restoreScript)
{
    const char* w = "M4TRundo_InitEditRecord";
    if (ShuttingDown(w))
        return false;
    IQelFunc* fn = FN_GetQelFunc("M4TRio_Backup.EditRecord.Init");
    if (!fn)
    {
        Report(w, "cannot get backup function");
        return false;
    }
    ArgList args;
    if (!args.Init())
    {
        Report(w, "cannot create arg list");
        return false;
    }
    const int32_t res = editMaskRes == -1 ? 64 : editMaskRes;
    const uint32_t f = flags;
    (void)args.AddText("RecordName", recordName);
    (void)args.AddText("MapNames", mapNames);
    (void)args.Add("EditMaskRes", VarID_int, &res);
    (void)args.Add("Flags", VarID_uint, &f);
    (void)args.AddText("RestoreScript", restoreScript);
    CVar rval;
    bool result = false;
    if (!MakeRval(rval, VarID_bool, nullptr, result) || !fn->CallFunction(args.Get(), &rval))
    {
        Report(w, "call to backup function failed (badly)");
        return false;
    }
    if (!ReadRval(rval, VarID_bool, result))
    {
        Report(w, "cannot get rval");
        return false;
    }
    return result;
}
