/*
 * Keeps the settings in one shared variable list and gives typed access to them by dotted path.
 * The bool functions go through GetAppValue and SetAppValue, which find the item in the tree and
 * copy its value out or in; path settings and named ids look their items up directly. Functions
 * that need several steps on an item hold the tree's recursive lock throughout, so they can call
 * one another on the same thread. Plain running ids come from an atomic counter outside the tree.
 */
#include "vars/SettingsTree.h"

#include <atomic>
#include <mutex>

#include "base/Log.h"
#include "vars/CFileSelector.h"
#include "vars/CVarList.h"
#include "vars/VarFactory.h"

namespace
{
std::atomic<int32_t> g_NextUID{0};

// The tree's lock for the span of a whole get or set: the item's value is
// read or written through its pointer, outside the list's own operations.
std::unique_lock<std::recursive_mutex> LockTree()
{
    return std::unique_lock<std::recursive_mutex>(CVarList::TreeLock());
}

} // namespace

CVarList& SettingsTree()
{
    // Calculation threads add settings while the window thread reads them:
    // every list of the tree takes the tree lock.
    static CVarList* const tree = [] {
        auto* list = new CVarList;
        // Sharing is switched on before the list is handed out; the static's initialisation runs
        // once even when threads race to it.
        list->ShareTreeLock();
        return list;
    }();
    return *tree;
}

bool GetAppItem(const char* path, CVar** ppVar)
{
    return SettingsTree().GetItemA(path, ppVar);
}

bool AppValueExists(const char* path)
{
    return SettingsTree().ItemExistsA(path);
}

bool SetAppValue(const char* path, VarID id, const void* pValue)
{
    if (!path)
        return ReportFailure("CM4TRApp::SetAppValue", "NULL name argument");
    if (!*path)
        return ReportFailure("CM4TRApp::SetAppValue", "zero-length name argument");
    const auto lock = LockTree();
    CVar* var = nullptr;
    if (!SettingsTree().GetOrCreateEx(id, path, &var) || !var)
        return ReportFailure("CM4TRApp::SetAppValue", "can neither get nor create setting variable");
    if (!var->SetValue(pValue))
        return ReportFailure("CM4TRApp::SetAppValue", "data type cannot be copied");
    return true;
}

bool GetAppValue(const char* path, VarID id, void* pDst)
{
    const auto lock = LockTree();
    CVar* var = nullptr;
    if (!GetAppItem(path, &var) || !var)
        return false;
    // pDst is untyped and was chosen to suit id, so an item of another type must be refused before
    // the copy writes to it.
    if (!var->IsType(id))
    {
        ReportError("CM4TRApp::GetAppValue error:\r\n - incorrect data type ('" + VARFAC_TypeName(id) + "' instead of '" +
                    VARFAC_TypeName(var->GetTypeID()) + "')");
        return false;
    }
    if (!var->GetDataPtr())
        return ReportFailure("CM4TRApp::GetAppValue", "data access error");
    if (!var->GetValue(pDst))
        return ReportFailure("CM4TRApp::GetAppValue", "cannot get value");
    return true;
}

bool GetAppBool(const char* path, bool& value)
{
    // The setting is read as a byte and turned into a bool here, so a stored 2 also gives true.
    uint8_t flag = 0;
    if (!GetAppValue(path, VarID_bool, &flag))
        return false;
    value = flag != 0;
    return true;
}

bool SetAppBool(const char* path, bool value)
{
    const uint8_t flag = value ? 1 : 0;
    return SetAppValue(path, VarID_bool, &flag);
}

bool GetAppBoolOr(const char* path, bool def)
{
    bool value = def;
    return GetAppBool(path, value) ? value : def;
}

bool GetAppBoolOrStore(const char* path, bool def)
{
    // Held over both the test and the store, so no other thread can add the setting in between and
    // have it overwritten by def.
    const auto lock = LockTree();
    if (!AppValueExists(path))
    {
        SetAppBool(path, def);
        return def;
    }
    return GetAppBoolOr(path, def);
}

bool GetPathSetting(const char* pathName, std::string& out, VarID& typeId)
{
    if (!pathName || !*pathName)
        return ReportFailure("CM4TRApp::GetPathSetting", "PathName argument is null");
    const std::string path = std::string("Paths.") + pathName;
    const auto lock = LockTree();
    CVar* var = nullptr;
    if (!GetAppItem(path.c_str(), &var) || !var)
    {
        WriteLogStr(std::string("CM4TRApp::GetPathSetting warning:\r\n - Path '") + pathName +
                    "' not found in AppVarList");
        return false;
    }
    void* data = nullptr;
    if (!var->GetData(&data))
    {
        ReportError(std::string("CM4TRApp::GetPathSetting error:\r\n - GetData failed for path '") + pathName + "'");
        return false;
    }
    typeId = var->GetTypeID();
    if (typeId == VarID_string)
    {
        // data points into the item itself, so the text is copied while the lock is still held.
        out = *static_cast<std::string*>(data);
        return true;
    }
    if ((typeId == VarID_filesel || typeId == VarID_dirsel) && SELECTOR_ReadPath(typeId, data, out))
        return true;
    ReportError(std::string("CM4TRApp::GetPathSetting error:\r\n - Path '") + pathName + "' is incorrect type (ID = " +
                std::to_string(typeId) + ")");
    return false;
}

int32_t GetUID()
{
    // fetch_add returns the value before the addition, so the first caller gets 0.
    return g_NextUID.fetch_add(1);
}

int32_t GetNamedUID(const char* name)
{
    if (!name || !*name)
        return GetUID();
    const std::string path = std::string("UIDs.") + name;
    const auto lock = LockTree();
    CVarList& root = SettingsTree();
    int32_t value = 0;
    CVar* var = nullptr;
    if (root.GetItemA(path.c_str(), &var) && var && var->IsType(VarID_int))
        var->GetValue(&value); // type checked above; a failed read counts from 0
    // The tree stores the next id to give out: a new name returns 0 and stores 1, the following
    // call returns 1 and stores 2.
    const int32_t next = value + 1;
    root.SetItemValueA(path.c_str(), VarID_int, &next);
    return value;
}

