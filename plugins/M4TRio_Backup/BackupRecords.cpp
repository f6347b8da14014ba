/*
 * Keeps the list of backup records, oldest first, and the folder on disk that belongs to each one.
 * InitRecord trims old records, makes a new folder and adds a list item whose "Dir" text tells the
 * map backups where to write; DeleteRecord undoes this in the reverse sense, with pending blocks
 * first, then the folder, then the item. The free functions read and write a record's items, and
 * AddStateToRecord notes the step flags and map states that RevertState later puts back. A folder
 * is deleted only if it was entered in m_OwnDirs when it was made.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "BackupApp.h"
#include "sdk/qelSDK.h"

namespace
{
// This run's tag in record folder names, so that a folder left by another
// run or made by the user is never reused or deleted.
const std::string& SessionTag()
{
    // Built once, on the first call, from the process id and the time in milliseconds as hex, so
    // all folders of a run share it. Process 4242 at 1700000000000 ms gives "s4242-18bcfe56800".
    static const std::string tag = []
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return qelFormat("s%ld-%llx", static_cast<long>(getpid()),
                         static_cast<unsigned long long>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    }();
    return tag;
}

// An empty result covers a missing function, a failed call and an empty answer alike. A null arg
// calls the function without setting an argument.
std::string CallForText(const char* function, const char* arg)
{
    CqFunc func;
    if (!func.GetFunc(function) || (arg && !func.SetArgText(0, arg)) || !func.Execute2(nullptr, nullptr))
        return "";
    const char* text = qstr_GetText(func.rval.GetHandle());
    return text ? text : "";
}

// The folder that holds "Records": the project's folder, or "CurProj" in this
// run's temporary folder while the project has no file.
std::string BaseFolder()
{
    // This is asked anew for each record, so records made before and after the project gets a file
    // can lie under different bases. When the temporary folder is unknown too, the result is empty
    // and MakeRecordDir reports it.
    const std::string project = CallForText("project.GetProjectPath", nullptr);
    if (!project.empty())
    {
        const std::string dir = CallForText("file.GetDir", project.c_str());
        if (!dir.empty())
            return dir;
    }
    const std::string temp = CallForText("application.GetTempDir", nullptr);
    return temp.empty() ? std::string() : temp + "/CurProj";
}
} // namespace

CM4TRio_BackupApp& BackupApp()
{
    static CM4TRio_BackupApp app;
    return app;
}

// --- helpers --------------------------------------------------------------------------

bool GetItemText(qelVar list, const char* name, std::string& out)
{
    // An item that is missing or is no string gives false and leaves out as it was. A string item
    // without text gives true and an empty out.
    qelVar item = qlist_GetItemA(list, name);
    if (!item || qvar_GetTypeID(item) != qVarID_string)
        return false;
    const char* text = qstr_GetText(item);
    out = text ? text : "";
    return true;
}

bool SetItemText(qelVar list, const char* name, const std::string& text)
{
    CqList proxy;
    if (!proxy.Attach(list))
        return false;
    // The item is created when it is absent and overwritten otherwise, so setting a text twice
    // leaves one item.
    qelVar item = proxy.GetOrCreateItem(qVarID_string, name);
    return item && qstr_SetText(item, text.c_str());
}

bool GetArgValue(qelVar args, int index, int32_t typeId, void* pOut)
{
    return qvar_ReadAs(qlist_GetItemI(args, index), typeId, pOut);
}

bool GetArgText(qelVar args, int index, std::string& out)
{
    return qvar_ReadText(qlist_GetItemI(args, index), out);
}

std::string MapNameOf(qelVar map)
{
    CqStr name;
    if (!map || !qmap_GetNameInProject(map, name.GetHandle()) || !name.GetText())
        return "";
    return name.GetText();
}

bool IsSafeMapFileName(const std::string& name)
{
    // Both kinds of slash are refused on every platform, as are an empty name, "." and "..". A NUL
    // inside the name would cut the path short once it is passed on as a C string. "Height.1"
    // passes, "a/b" doesn't.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool CallWithText(const char* function, const std::string& text)
{
    CqFunc func;
    bool result = false;
    // True needs the function itself to answer true; a call that merely ran is not enough.
    return func.GetFunc(function) && func.SetArgText(0, text.c_str()) && func.Execute2(nullptr, nullptr) &&
           func.rval.GetValueEx(qVarID_bool, &result) && result;
}

int32_t ShowMessage(const std::string& text, uint32_t style)
{
    return qapp_MessageBox(text.c_str(), style);
}

// --- record items -----------------------------------------------------------------------

uint32_t GetRecordFlags(qelVar record)
{
    CqList rec;
    if (!record || !rec.Attach(record))
    {
        qelReportError("M4TRio_Backup::GetRecordFlags error:\r\n - cannot retrieve record");
        return 0;
    }
    uint32_t flags = 0;
    // A record that InitRecord has just made has no "Flags" item, so its absence means 0 and isn't
    // reported. Only a record that can't be read is.
    if (!rec.GetItemValueA("Flags", qVarID_uint, &flags))
        return 0;
    return flags;
}

int32_t GetRecordID(qelVar record)
{
    CqList rec;
    int32_t id = -1;
    if (!record || !rec.Attach(record) || !rec.GetItemValueA("ID", qVarID_int, &id))
        return -1;
    return id;
}

bool SetRecordFlags(qelVar record, uint32_t flags)
{
    CqList rec;
    if (!record || !rec.Attach(record))
        return qelReportFailure("M4TRio_Backup::SetRecordFlags", "cannot retrieve record");
    if (!rec.SetItemValueA("Flags", qVarID_uint, &flags))
        return qelReportFailure("M4TRio_Backup::SetRecordFlags", "cannot set flags");
    return true;
}

bool SetRecordRestoreScript(qelVar record, const std::string& script)
{
    CqList rec;
    if (!record || !rec.Attach(record))
        return qelReportFailure("M4TRio_Backup::SetRecordRestoreScript", "cannot retrieve record");
    // RevertRecord runs this script last, after the maps, settings and state are back. An empty
    // script is skipped there.
    if (!SetItemText(record, "RestoreScript", script))
        return qelReportFailure("M4TRio_Backup::SetRecordRestoreScript",
                                "can neither get nor create restore script");
    return true;
}

bool AddSettingsToRecord(qelVar record)
{
    const char* kFn = "M4TRio_Backup::AddSettingsToRecord";
    CqList rec;
    if (!record || !rec.Attach(record))
        return qelReportFailure(kFn, "cannot retrieve record");
    qelVar settings = qproj_GetSettingsList();
    if (!settings)
        return qelReportFailure(kFn, "cannot get project settings");
    qelVar copy = rec.GetOrCreateItem(qVarID_varlist, "ProjectSettings");
    if (!copy)
        return qelReportFailure(kFn, "cannot create record settings");
    // The record needs its own copy, since the project's settings go on changing after this. A
    // second call reuses the same item and replaces the earlier copy.
    if (!qvar_CopyValue(copy, settings))
        return qelReportFailure(kFn, "cannot copy settings");
    return true;
}

// Call this once per record. A second call would replace the step flags but append another entry
// for each map to "State.Maps".
bool AddStateToRecord(qelVar record)
{
    const char* kFn = "M4TRio_Backup::AddStateToRecord";
    CqList rec;
    if (!record || !rec.Attach(record))
        return qelReportFailure(kFn, "cannot retrieve record");
    CqList maps, settings;
    if (!maps.Attach(qproj_GetMapList()) || !settings.Attach(qproj_GetSettingsList()))
        return qelReportFailure(kFn, "cannot get the project's maps and settings");
    qelVar ops = rec.GetOrCreateItem(qVarID_varlist, "State.Ops");
    qelVar states = rec.GetOrCreateItem(qVarID_varlist, "State.Maps");
    if (!ops || !states)
        return qelReportFailure(kFn, "cannot create record state");
    // The steps done: an absent list is kept as an empty one.
    if (qelVar projectOps = settings.GetItemA("Ops");
        projectOps && qvar_IsType(projectOps, qVarID_varlist) && !qvar_CopyValue(ops, projectOps))
        return qelReportFailure(kFn, "cannot copy the step flags");
    for (int i = 0; i < maps.nItems(); ++i)
    {
        const qelVar map = maps.GetItemI(i);
        const char* name = maps.GetItemName(i);
        // Items without a name or of another type get no entry, so the revert leaves them
        // untouched.
        if (!map || !name || !*name || qvar_GetTypeID(map) != qVarID_map)
            continue;
        CqList entry;
        // The flag is noted whether it is set or not, because the revert must be able to clear it
        // as well as set it.
        const bool invalid = qmap_GetFlag(map, kMapFlagInvalid);
        if (!entry.Attach(qlist_CreateItem(states, qVarID_varlist, nullptr)) || !SetItemText(entry.GetHandle(), "MapName", name) ||
            !entry.SetItemValueA("Invalid", qVarID_bool, &invalid))
            return qelReportFailure(kFn, "cannot note the state of map '" + std::string(name) + "'");
    }
    return true;
}

// This has to run after the maps and project settings are restored, as RevertRecord does.
// Restoring a map sets flags on it, and copying the settings back would overwrite an "Ops" list
// restored earlier.
bool RevertState(qelVar record)
{
    const char* kFn = "M4TRio_Backup::RevertRecord";
    CqList rec;
    if (!record || !rec.Attach(record))
        return qelReportFailure(kFn, "cannot get record");
    const qelVar ops = rec.GetItemA("State.Ops");
    const qelVar states = rec.GetItemA("State.Maps");
    if (!ops || !states)
        return true; // a record made without it (an edit record)
    CqList settings;
    if (!settings.Attach(qproj_GetSettingsList()))
        return qelReportFailure(kFn, "cannot get project settings");
    qelVar projectOps = settings.GetOrCreateItem(qVarID_varlist, "Ops");
    // "Ops" is replaced as a whole, so steps done since the record was made are gone from the
    // list. If the project had no such list at the time, the empty one is copied.
    if (!projectOps || !qvar_CopyValue(projectOps, ops))
        return qelReportFailure(kFn, "cannot restore the step flags");
    for (int i = 0; i < qlist_nItems(states); ++i)
    {
        CqList entry;
        std::string name;
        bool invalid = false;
        if (!entry.Attach(qlist_GetItemI(states, i)) || !GetItemText(entry.GetHandle(), "MapName", name) ||
            !entry.GetItemValueA("Invalid", qVarID_bool, &invalid))
            return qelReportFailure(kFn, "cannot read a map state");
        // A map without pixels has no state to give back.
        qelVar map = qproj_GetMap(name.c_str());
        // The flag is written only where it differs from the noted one. A map that has since left
        // the project is passed over without an error.
        if (map && qmap_GetWidth(map) != 0 && qmap_GetFlag(map, kMapFlagInvalid) != invalid)
            qmap_SetFlag(map, kMapFlagInvalid, invalid);
    }
    return true;
}

bool FinaliseRecord(qelVar)
{
    qelWriteToLog("M4TRio_Backup - Finalising record");
    return true;
}

// --- the record store ---------------------------------------------------------------------

qelVar CM4TRio_BackupApp::GetRecordList()
{
    // The list is made on first use, and again if it is asked for after DoShutdown has deleted it.
    // It can still be null when the creation fails, which InitRecord and DeleteRecord test for.
    if (!m_RecordList)
        m_RecordList = qvar_Create(qVarID_varlist);
    return m_RecordList;
}

int CM4TRio_BackupApp::GetRecordCount()
{
    return qlist_nItems(GetRecordList());
}

qelVar CM4TRio_BackupApp::GetRecord(int index)
{
    // Index 0 is the oldest record and GetRecordCount() - 1 the newest. Callers can pass an index
    // without checking it first, as long as they test for null.
    if (index < 0 || index >= GetRecordCount())
        return nullptr;
    return qlist_GetItemI(GetRecordList(), index);
}

int32_t CM4TRio_BackupApp::GetMaxRecordCount()
{
    CqList presets;
    qelVar list = qsettings_GetPresetsList();
    if (!list || !presets.Attach(list))
    {
        qelReportError("CM4TRio_BackupApp::GetMaxRecordCount error:\r\n - cannot get presets list");
        return 20;
    }
    int32_t max = 20;
    // A missing preset is written back with the default, so it is there to be edited from then on.
    // When the presets list itself can't be had, 20 is returned and nothing is stored.
    if (!presets.GetItemValueA("M4TRio_Backup.MaxRecordCount", qVarID_int, &max))
    {
        max = 20;
        presets.SetItemValueA("M4TRio_Backup.MaxRecordCount", qVarID_int, &max);
    }
    return max;
}

void CM4TRio_BackupApp::TrimRecords()
{
    const int32_t max = GetMaxRecordCount();
    // Zero or a negative number means that there is no limit.
    if (max <= 0)
        return;
    // Only the oldest record goes. A restore point that has become the oldest
    // stops trimming until it is consumed: the records after it are the way
    // back to it, so none of them is dropped either.
    while (GetRecordCount() > max)
    {
        if (GetRecordFlags(GetRecord(0)) & kRecordRestorePoint)
            return;
        // Without this exit, a record that can't be deleted would keep the count above max and the
        // loop would run forever.
        if (!DeleteRecord(0))
            return;
    }
}

// Returns an empty string after reporting the failure under the caller's name, so callers need not
// report it again.
std::string CM4TRio_BackupApp::MakeRecordDir(int32_t id, const char* caller)
{
    const std::string base = BaseFolder();
    if (base.empty())
    {
        qelReportFailure(caller, "cannot get record base directory");
        return "";
    }
    const std::string records = base + "/Records";
    std::error_code existsError;
    // This must be found out before the create call, after which the folder exists either way. If
    // the test itself fails, the folder counts as not made here and so won't be removed later.
    const bool madeHere = !std::filesystem::exists(records, existsError) && !existsError;
    if (!CallWithText("system.dir.Create", records))
    {
        qelReportFailure(caller, "cannot create directory '" + records + "'");
        return "";
    }
    // Created exclusively: a folder of that name that exists already is left
    // alone and another name is taken.
    const std::string stem = records + "/" + SessionTag() + "-" + std::to_string(id);
    // create_directory gives false without an error when the folder exists already, and then the
    // next name is tried: "…-7", "…-7-1" and so on up to "…-7-99". A real error, such as missing
    // write permission, ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string dir = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec))
        {
            // The exact text of dir is the key, and the same text goes into the record's "Dir"
            // item, so DeleteRecordDir can find it again.
            m_OwnDirs.insert(dir);
            if (madeHere)
                m_OwnRecordsFolders.insert(records);
            return dir;
        }
        if (ec)
            break;
    }
    qelReportFailure(caller, "cannot create record directory '" + stem + "'");
    return "";
}

// The folder is struck off the set before it is deleted, so a second call for the same folder
// returns false and touches nothing, even if the first deletion failed. The result speaks only of
// the record's folder, not of the "Records" folder above it.
bool CM4TRio_BackupApp::DeleteRecordDir(const std::string& dir)
{
    // Only folders made by this run of the plug-in.
    if (m_OwnDirs.erase(dir) == 0)
        return false;
    const bool deleted = CallWithText("system.dir.Delete", dir);
    // A "Records" folder this run made goes with its last record, so no empty
    // folder is left in the project's folder. Removing a folder that still
    // holds anything fails and leaves it.
    const std::string records = std::filesystem::path(dir).parent_path().string();
    std::error_code ec;
    if (m_OwnRecordsFolders.contains(records) && std::filesystem::is_empty(records, ec) && !ec &&
        std::filesystem::remove(records, ec))
        m_OwnRecordsFolders.erase(records);
    return deleted;
}

// The folder is made before the list item, so a failure there leaves the list without a new
// record, and each later failure removes the folder again. The returned handle is an item of the
// list and ends with DeleteRecord. Trimming can delete the oldest records, so indexes taken before
// this call may no longer fit.
qelVar CM4TRio_BackupApp::InitRecord(const std::string& name)
{
    qelWriteToLog("M4TRio_Backup - Creating record '" + name + "'");
    qelVar list = GetRecordList();
    if (!list)
    {
        qelReportError("M4TRio_Backup::InitRecord error:\r\n - cannot get record list");
        return nullptr;
    }
    // Trimming comes before the new record is added, so the list can hold one record more than the
    // limit. With a limit of 20 and 20 records nothing is dropped and the new one is the 21st; the
    // next call trims back to 20 first.
    TrimRecords();
    const int32_t id = GetNextRecordID();
    const std::string dir = MakeRecordDir(id, "M4TRio_Backup::InitRecord");
    if (dir.empty())
        return nullptr;
    qelVar record = qlist_CreateItem(list, qVarID_varlist, nullptr);
    CqList rec;
    if (!record || !rec.Attach(record))
    {
        qelReportError("M4TRio_Backup::InitRecord error:\r\n - cannot create record");
        DeleteRecordDir(dir);
        return nullptr;
    }
    const std::string recordName = name.empty() ? "Record " + std::to_string(id) : name;
    if (!rec.SetItemValueA("ID", qVarID_int, &id) || !SetItemText(record, "Name", recordName) ||
        !SetItemText(record, "Dir", dir))
    {
        qelReportError("M4TRio_Backup::InitRecord error:\r\n - cannot create record");
        // The half-filled record was appended last, so it is taken off the end.
        qlist_DelItemI(list, qlist_nItems(list) - 1);
        DeleteRecordDir(dir);
        return nullptr;
    }
    return record;
}

bool CM4TRio_BackupApp::DeleteRecord(int index)
{
    qelVar list = GetRecordList();
    if (!list)
        return qelReportFailure("CM4TRio_BackupApp::DeleteRecord", "cannot get record list");
    qelVar record = GetRecord(index);
    // An index out of range gives false without a report.
    if (!record)
        return false;
    std::string dir;
    if (!GetItemText(record, "Dir", dir))
        return qelReportFailure("CM4TRio_BackupApp::DeleteRecord", "cannot get dir from record");
    // The writer finishes the block it is saving into the folder first.
    DropStrokeBlocks(GetRecordID(record));
    // The result is ignored on purpose of the list: a folder that can't be deleted, or that this
    // run didn't make, doesn't keep its record alive.
    DeleteRecordDir(dir);
    // The item goes last because its ID and folder are read from it above. Every later record
    // moves down by one index.
    return qlist_DelItemI(list, index);
}

int CM4TRio_BackupApp::FindRecord(int32_t id)
{
    // The search runs from the newest record back and gives an index, which holds only until a
    // record is deleted.
    for (int i = GetRecordCount() - 1; i >= 0; --i)
        if (GetRecordID(GetRecord(i)) == id)
            return i;
    return -1;
}

void CM4TRio_BackupApp::ClearRecords()
{
    // A late paint after this belongs to no stroke of the cleared history.
    m_LastEdit.reset();
    // Called as the project is freed: the writer leaves the host first.
    StopBlockWriter();
    if (GetRecordCount() == 0)
        return;
    qelWriteToLog("M4TRio_Backup - clearing records");
    // Each deletion moves the next record to index 0. The loop stops at the first failure, and the
    // call after it empties the list of whatever is left.
    while (GetRecordCount() > 0)
        if (!DeleteRecord(0))
            break;
    qlist_DelAll(GetRecordList());
}

void CM4TRio_BackupApp::DoShutdown()
{
    std::lock_guard lock(m_Mutex);
    // This comes first because it stops the block writer before anything is deleted. It can also
    // create the list, through GetRecordList, so the list must not be deleted before it.
    ClearRecords();
    if (m_RecordList && !qvar_Delete(&m_RecordList))
        qelReportError("CM4TRio_BackupApp::DoShutdown error:\r\n - cannot delete record list");
    // The handle is cleared even when the deletion failed, so nothing goes on using the old list.
    m_RecordList = nullptr;
    if (m_EditRecord && !qvar_Delete(&m_EditRecord))
        qelReportError("CM4TRio_BackupApp::DoShutdown error:\r\n - cannot delete edit record");
    m_EditRecord = nullptr;
    if (m_EditMask && !qvar_Delete(&m_EditMask))
        qelReportError("CM4TRio_BackupApp::DoShutdown error:\r\n - cannot delete edit record mask");
    m_EditMask = nullptr;
    // The edit record is kept outside the list, so ClearRecords doesn't reach its blocks or
    // folder. The order is the same as in DeleteRecord, with the blocks dropped before their
    // folder is deleted.
    DropEditBlocks();
    if (!m_EditDir.empty())
        DeleteRecordDir(m_EditDir);
    m_EditDir.clear();
    m_EditMapCount = 0;
    m_LastEdit.reset();
    m_EditReopened = false;
}
