/*
 * Keeps the host's plug-ins and the functions that host and plug-ins publish, with nearly all
 * state in the global settings tree rather than in the manager. AddDll writes a settings entry,
 * LoadAllDlls walks those entries at start, and LoadDLL turns one into a CExtDLL record in a
 * separate handle list; RemoveDll takes both away again. Named functions (CQelFunc) and raw
 * addresses have a list each, and OnPluginUnloading disables the former and deletes the latter for
 * a library that is going away. Init registers the host's own functions before it loads plug-ins.
 * A marker file on disk surrounds each load, so that a load which kills the process is noticed at
 * the next start.
 */
#include "host/CExtManager.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <system_error>

#include "base/Log.h"
#include "base/ProgramState.h"
#include "base/TextUtils.h"
#include "host/CExtDLL.h"
#include "host/ChildWindows.h"
#include "host/CProgressBox.h"
#include "host/CQelFunc.h"
#include "host/HostFunctionTable.h"
#include "host/HostSettingsFiles.h"
#include "host/MapFormatPlugins.h"
#include "vars/CVar.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;

namespace
{
// Not owned. It is the manager on which RegisterHostFunctions ran last, and the destructor clears
// it, so it is null before the first registration and after that manager is gone.
CExtManager* g_pActiveManager = nullptr;

// DllInfo holds the settings of each known plug-in (file name, flags, formats), whether it is
// loaded or not. DllHandles holds the live CExtDLL records. The two are matched by plug-in name
// alone.
constexpr const char* kDllInfoPath = "Extensions.DllInfo";
constexpr const char* kDllHandlesPath = "Extensions.DllHandles";
// The two function lists hold different item types: CQelFunc objects under the first path, bare
// addresses (VarID_FARPROC) under the second. Unloading a plug-in treats them differently.
constexpr const char* kQelFuncPath = "Extensions.Functions.Qelmite";
constexpr const char* kCoreFuncPath = "Extensions.Functions.Core";

// Building a std::string from a null pointer is undefined, so null becomes the empty string here;
// IsPlainName then rejects it.
std::string Str(const char* text)
{
    return text ? text : "";
}

// A plug-in name becomes part of file names (its crash marker): it must be a
// plain name, never a path.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// Folder separators of stored names may be either kind.
std::string ToSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// True when a relative path, joined to the folder, stays inside it.
bool StaysInside(const std::string& relative)
{
    // Normalising first exposes a climb hidden in the middle: "a/../../b.so" becomes "../b.so" and
    // is refused, while "sub/../b.so" becomes "b.so" and passes. This works on the text alone, so
    // the file need not exist.
    const fs::path p = fs::path(ToSlashes(relative)).lexically_normal();
    if (p.empty() || p.is_absolute())
        return false;
    const auto first = *p.begin();
    // A first part of "." means that the path names the folder itself, as "a/.." does, and not a
    // file in it.
    return first != ".." && first != ".";
}

// The fallback is returned both when the item is missing and when it has another type, so a
// setting of the wrong type is never read as a bool.
bool GetBool(CVarList* pList, const char* name, bool fallback)
{
    bool value = fallback;
    if (pList->GetItemTypeA(name) == VarID_bool)
        pList->GetItemValueA(name, VarID_bool, &value);
    return value;
}

void SetBool(CVarList* pList, const char* name, bool value)
{
    pList->SetItemValueA(name, VarID_bool, &value);
}

// Walks the list depth first and calls visit(list, index, item) with the list that directly holds
// the item. An item of the wanted type is not searched further, even if it is a list. The walk
// goes by index: if visit deletes an item, the next one moves into its place and is passed over,
// so a visitor that deletes has to start a new walk.
template <typename F>
void ForEachItemOfType(CVarList* pList, VarID id, F&& visit)
{
    if (!pList)
        return;
    for (int i = 0; i < pList->nItems(); ++i)
    {
        CVar* pItem = nullptr;
        if (!pList->GetItemI(i, &pItem))
            continue;
        if (pItem->IsType(id))
            visit(*pList, i, pItem);
        else if (CVarList* pSub = pItem->GetList())
            ForEachItemOfType(pSub, id, visit);
    }
}

// The link map pointer identifies a loaded library, so two of them can be compared to tell whether
// a handle and an address belong together. The handle must still be open. dlinfo returns 0 on
// success.
void* LinkMapOf(void* libHandle)
{
    void* map = nullptr;
    if (::dlinfo(libHandle, RTLD_DI_LINKMAP, &map) != 0)
        return nullptr;
    return map;
}

// The library (link map) that holds an address, or null.
void* LinkMapOfAddress(const void* address)
{
    Dl_info info{};
    void* map = nullptr;
    // Unlike dlinfo, dladdr1 returns 0 on failure, for instance when no loaded library contains
    // the address.
    if (::dladdr1(address, &info, &map, RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return map;
}
// The format records find the plug-in that provides them by name, for each
// call: a plug-in that was removed is simply not found.
IMapFormatPlugin* LookupFormatPlugin(const std::string& pluginName)
{
    if (!g_pActiveManager || pluginName.empty())
        return nullptr;
    void* pData = nullptr;
    // GetItemDataA is used rather than the creating variant, so a lookup before any plug-in was
    // loaded leaves the tree unchanged.
    if (!SettingsTree().GetItemDataA(kDllHandlesPath, VarID_varlist, &pData))
        return nullptr;
    CVarList* pHandles = static_cast<CVarList*>(pData);
    const int index = pHandles->FindItemA(pluginName.c_str());
    void* pDll = nullptr;
    if (index < 0 || !pHandles->GetItemDataI(index, VarID_ExtDLL, &pDll))
        return nullptr;
    CExtDLL* pRecord = static_cast<CExtDLL*>(pDll);
    // An entry in the handle list does not prove that the library is there: LoadDLL creates the
    // record before it tries to load and does not delete it when that fails.
    return pRecord->IsLoaded() ? pRecord : nullptr;
}
} // namespace

CExtManager* GetExtManager()
{
    return g_pActiveManager;
}

CExtManager::~CExtManager()
{
    // Records that outlive the manager must not call back into it.
    void* pData = nullptr;
    if (SettingsTree().GetItemDataA(kDllHandlesPath, VarID_varlist, &pData))
    {
        auto* pHandles = static_cast<CVarList*>(pData);
        for (int i = 0; i < pHandles->nItems(); ++i)
        {
            void* pDll = nullptr;
            // Only records bound to this manager are detached; those of another manager keep
            // theirs.
            if (pHandles->GetItemDataI(i, VarID_ExtDLL, &pDll) && static_cast<CExtDLL*>(pDll)->GetManager() == this)
                static_cast<CExtDLL*>(pDll)->SetManager(nullptr);
        }
    }
    // Both globals are cleared only if they still point here, because a manager registered later
    // may have replaced this one.
    if (g_pActiveManager == this)
        g_pActiveManager = nullptr;
    if (GetFunctionRegistry() == this)
        SetFunctionRegistry(nullptr);
}

// The order matters: the host functions are registered and the function registry is set before the
// first plug-in is loaded, so both are in place when plug-in code starts to run.
void CExtManager::Init()
{
    WriteLogStr(std::string("Initialising extension manager with Qelmite v") + QEL_API_VERSION);
    RegisterHostFunctions();
    SetFunctionRegistry(this);
    LoadAllDlls();
}

void CExtManager::RegisterHostFunctions()
{
    // These two lines come before the m_Registered test, so a repeated call makes this manager the
    // active one again without defining its functions twice.
    g_pActiveManager = this;
    SetFormatPluginLookup(&LookupFormatPlugin);
    if (m_Registered)
        return;
    m_Registered = true;

    HOST_RegisterRawFunctions(*this);

    CVar args;
    if (!args.Create(VarID_varlist, "Args"))
        return;
    CVarList* pArgs = args.GetList();
    // Turns each table entry into a CQelFunc. The prototype text is a comma-separated list of
    // name:type pairs, with the type as a VarID number. For "a:1,b:2" the first pass takes "a:1"
    // and sets pos to 4, the second takes "b:2" and sets pos to 8, which is past the end. Empty
    // text gives no arguments.
    for (const HostFuncDef& def : HOSTFN_GetNamedTable())
    {
        HostFuncProc pFunc = m_pFunctions->GetProvided(def.Name);
        if (!pFunc)
            continue; // its subsystem has not provided it
        // One argument list serves every definition, so the arguments of the previous function
        // have to go first.
        pArgs->DeleteAll();
        const std::string prototype = def.Args;
        size_t pos = 0;
        while (pos < prototype.size())
        {
            size_t comma = prototype.find(',', pos);
            if (comma == std::string::npos)
                comma = prototype.size();
            const std::string item = prototype.substr(pos, comma - pos);
            const size_t colon = item.find(':');
            const std::string argName = item.substr(0, colon);
            // Each item needs a colon followed by a number. std::stoi throws on anything else, and
            // nothing here catches it, so a malformed table entry stops the registration.
            const VarID argType = static_cast<VarID>(std::stoi(item.substr(colon + 1)));
            pArgs->Create(argType, argName.c_str()); // reported; the prototype lacks it
            pos = comma + 1;
        }
        // A null prototype is not the same as an empty list: null means that none is declared, an
        // empty list that the function is declared with no arguments.
        LoadQelFuncLocal(pFunc, def.Name, def.ReturnID, def.NoPrototype ? nullptr : &args);
    }
}

// --- Lists -------------------------------------------------------------------

bool CExtManager::GetDllInfoList(CVarList** ppList)
{
    // The creating lookup makes an empty list on first use, so callers can add to it at once.
    // *ppList is written only on success.
    void* pData = nullptr;
    if (!ppList || !SettingsTree().GetOrCreateDataEx(VarID_varlist, kDllInfoPath, &pData))
        return ReportFailure("CExtManager::GetDllInfoList", "Could nether get nor create DLL entry list");
    *ppList = static_cast<CVarList*>(pData);
    return true;
}

bool CExtManager::GetDllHandleList(CVarList** ppList)
{
    void* pData = nullptr;
    if (!ppList || !SettingsTree().GetOrCreateDataEx(VarID_varlist, kDllHandlesPath, &pData))
        return ReportFailure("CExtManager::GetDllHandleList", "Could nether get nor create DLL handle list");
    *ppList = static_cast<CVarList*>(pData);
    return true;
}

// False can mean two things: the name is not in the settings, which is silent, or the name or the
// list itself is unusable, which is reported. It says nothing about whether the plug-in is loaded.
bool CExtManager::DllExists(const char* name)
{
    if (!name || !*name)
        return ReportFailure("CExtManager::DllExists", "invalid file name");
    CVarList* pList = nullptr;
    void* pData = nullptr;
    if (!SettingsTree().GetItemDataA(kDllInfoPath, VarID_varlist, &pData))
        return ReportFailure("CExtManager::DllExists", "cannot get DLL list");
    pList = static_cast<CVarList*>(pData);
    return pList->FindItemA(name) >= 0;
}

bool CExtManager::DllExists(const std::string& name)
{
    return DllExists(name.c_str());
}

bool CExtManager::GetDllInfo(const char* name, CVarList** ppInfo)
{
    if (!ppInfo)
        return ReportFailure("CExtManager::GetDllInfo", "invalid handle argument");
    void* pData = nullptr;
    if (!SettingsTree().GetItemDataA(kDllInfoPath, VarID_varlist, &pData))
        return ReportFailure("CExtManager::GetDllInfo", "cannot get DLL list");
    CVarList* pList = static_cast<CVarList*>(pData);
    // A null or empty name is turned into index -1, so it ends in the same "not found" report as
    // an unknown name.
    const int index = name && *name ? pList->FindItemA(name) : -1;
    void* pInfo = nullptr;
    if (index < 0 || !pList->GetItemDataI(index, VarID_varlist, &pInfo))
        return ReportFailure("CExtManager::GetDllInfo", "DLL not found");
    *ppInfo = static_cast<CVarList*>(pInfo);
    return true;
}

// Finds the live record, not the settings, so a plug-in that is known but was never loaded is
// reported as an error. ppDll may be null when the caller only wants to know whether a record
// exists.
bool CExtManager::GetDllHandle(const char* name, CExtDLL** ppDll)
{
    if (!name || !*name)
        return ReportFailure("CExtManager::GetDllHandle", "invalid module name");
    CVarList* pList = nullptr;
    if (!GetDllHandleList(&pList))
        return ReportFailure("CExtManager::GetDllHandle", "cannot get DLL list");
    const int index = pList->FindItemA(name);
    void* pData = nullptr;
    if (index < 0 || !pList->GetItemDataI(index, VarID_ExtDLL, &pData))
    {
        ReportError("CExtManager::GetDllHandle error:\r\n - Cannot get DLL handle for '" + Str(name) + "'");
        return false;
    }
    if (ppDll)
        *ppDll = static_cast<CExtDLL*>(pData);
    return true;
}

std::string CExtManager::GetExtDir()
{
    std::string dir;
    VarID typeId = VarID_none;
    // The setting wins only if it exists and is not empty; otherwise the folder is "Extensions"
    // below the program's own folder. Setting this path also moves the base against which LoadDLL
    // resolves relative file names.
    if (AppValueExists("Paths.M4TR.ExtDir") && GetPathSetting("M4TR.ExtDir", dir, typeId) && !dir.empty())
        return ToSlashes(dir);
    return (fs::path(ToSlashes(ProgramState().ExeDir)) / "Extensions").string();
}

// --- Crash markers -------------------------------------------------------------

namespace
{
// Callers check the name with IsPlainName first, since it goes into the path unaltered: "foo"
// gives "foo.crash" in the log folder.
std::string CrashMarkerPath(const std::string& name)
{
    return (fs::path(ToSlashes(EventLog().LogDir)) / (name + ".crash")).string();
}
} // namespace

bool CExtManager::CrashFlagExists(const char* name)
{
    const std::string text = Str(name);
    if (!IsPlainName(text))
        return false;
    // With an error code, fs::exists does not throw; a folder that cannot be read counts as having
    // no marker, and the plug-in is treated as one that did not crash.
    std::error_code ec;
    return fs::exists(CrashMarkerPath(text), ec);
}

// Writes the marker rather than reading it. The file is created empty, because its existence alone
// is the signal that CrashFlagExists looks for.
bool CExtManager::GetCrashFlag(const char* name)
{
    const std::string text = Str(name);
    bool ok = IsPlainName(text);
    if (ok)
    {
        std::ofstream marker(CrashMarkerPath(text), std::ios::binary | std::ios::trunc);
        ok = marker.good();
    }
    if (!ok)
        ReportError("CExtManager::GetCrashFlag error:\r\n - cannot store crash flag for plugin");
    return ok;
}

bool CExtManager::ClearCrashFlag(const char* name)
{
    const std::string text = Str(name);
    std::error_code ec;
    // fs::remove returns false without setting ec when there was no file, and that counts as
    // success: clearing a marker that does not exist is fine. Only an invalid name or a real file
    // error fails.
    const bool ok = IsPlainName(text) && (fs::remove(CrashMarkerPath(text), ec) || !ec);
    if (!ok || ec)
        return ReportFailure("CExtManager::ClearCrashFlag", "cannot delete crash flag for plugin");
    return true;
}

// --- Loading -----------------------------------------------------------------

bool CExtManager::LoadAllDlls()
{
    CVarList* pInfoList = nullptr;
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, kDllInfoPath, &pData))
        return false;
    pInfoList = static_cast<CVarList*>(pData);
    WriteLogStr("Loading all extension libraries...");

    CProgressBox progress;
    progress.SetTitle("Loading extensions");
    (void)progress.SetProgress(0, pInfoList->nItems()); // the box has no Cancel button
    progress.ShowWnd(0);

    int loaded = 0;
    std::string disabled;
    if (pInfoList->nItems() == 0)
    {
        WriteLogStr("No extensions loaded");
    }
    else
    {
        for (int i = 0; i < pInfoList->nItems(); ++i)
        {
            CVar* pEntry = nullptr;
            if (!pInfoList->GetItemI(i, &pEntry) || !pEntry->GetList())
                continue;
            CVarList* pInfo = pEntry->GetList();
            const std::string name = pEntry->GetName();
            WriteLogStr("\nPreparing to load '" + name + "'");
            (void)progress.SetProgress(i, pInfoList->nItems()); // the box has no Cancel button

            // A missing EnableFlag counts as disabled here, whereas LoadDLL takes it as enabled.
            // An entry without the flag is therefore skipped at start but can still be loaded by a
            // direct call.
            bool enabled = GetBool(pInfo, "EnableFlag", false);
            // A marker left from an earlier run means that LoadDLL never got back from loading
            // this plug-in. It is disabled and the marker removed, so that after the user enables
            // it again it gets one fresh attempt instead of being disabled at every start.
            if (CrashFlagExists(name.c_str()))
            {
                if (!disabled.empty())
                    disabled += ",\r\n";
                disabled += name;
                SetBool(pInfo, "EnableFlag", false);
                ClearCrashFlag(name.c_str());
                enabled = false;
            }
            if (enabled)
            {
                progress.SetTitle("Loading plugin '" + name + "'");
                if (LoadDLL(name.c_str()))
                    ++loaded;
            }
            else
            {
                WriteLogStr(">> Aborted, DLL is disabled");
            }
        }
        WriteLogStr(loaded > 0 ? std::to_string(loaded) + " libraries loaded OK" : "No extensions loaded");
    }

    if (!disabled.empty())
        ReportError("The following plugins have failed to initialise correctly, and have been disabled:\r\n\r\n" +
                    disabled +
                    "\r\n\r\nTo re-enable these plugins, use the Extension Manager at\r\n'Extensions->Extension "
                    "manager...' in the menu.");

    // Saved whatever the results were: LoadDLL and the marker check change EnableFlag in memory,
    // and without this the next start would not know which plug-ins were switched off.
    SaveExtensionsIni(false);
    WriteLogStr("Saving file formats following loading of extensions");
    SaveFormatsIni();
    progress.HideWnd();
    return true;
}

// Needs an entry in the settings list, which AddDll makes. It resolves the file name, creates the
// record in the handle list and has the record load the library. EnableFlag doubles as the result:
// it is false from the check below until the load has succeeded.
bool CExtManager::LoadDLL(const char* name)
{
    CVarList* pInfo = nullptr;
    void* pData = nullptr;
    if (!name || !*name || !SettingsTree().GetItemDataA(kDllInfoPath, VarID_varlist, &pData) ||
        !static_cast<CVarList*>(pData)->GetItemDataA(name, VarID_varlist, reinterpret_cast<void**>(&pInfo)))
    {
        ReportError("CExtManager::LoadDLL error:\r\n - cannot get DLL info");
        return false;
    }
    CVarList* pHandles = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, kDllHandlesPath, &pData))
        return ReportFailure("CExtManager::LoadDLL", "Could neither get nor retrieve DLL handle list");
    pHandles = static_cast<CVarList*>(pData);

    std::string fileName;
    if (pInfo->GetItemTypeA("FileName") != VarID_string ||
        !pInfo->GetItemValueA("FileName", VarID_string, &fileName))
    {
        ReportError("CExtManager::LoadDLL error:\r\n - Cannot retrieve DLL filename string");
        return false;
    }
    if (!GetBool(pInfo, "EnableFlag", true))
        return ReportFailure("CExtManager::LoadDLL", "Dll is disabled");
    // Set again only after a successful load, so a plug-in that fails stays
    // disabled in the settings.
    SetBool(pInfo, "EnableFlag", false);
    const bool silent = GetBool(pInfo, "SilentError", false);

    if (!IsPlainName(name))
    {
        ReportError("CExtManager::LoadDLL error:\r\n - invalid plugin name '" + Str(name) + "'");
        return false;
    }
    std::string path;
    // Stored names may have backslashes, which are ordinary characters in a Linux file name, so
    // they are converted before the path is examined.
    const std::string stored = ToSlashes(fileName);
    // An absolute path is used as it stands, which is how a plug-in outside the extensions folder
    // is named. A relative one is joined to that folder and must not climb out of it.
    if (fs::path(stored).is_absolute())
    {
        path = stored;
    }
    else if (StaysInside(stored))
    {
        path = (fs::path(GetExtDir()) / stored).string();
    }
    else
    {
        ReportError("CExtManager::LoadDLL error:\r\n - DLL file name '" + fileName +
                    "' leads outside the extensions folder");
        return false;
    }

    CVar* pDllVar = nullptr;
    // The tree owns the record: the CExtDLL lives inside this variable and goes when the variable
    // is deleted, as RemoveDll and ReleaseDlls do.
    if (!pHandles->Create(VarID_ExtDLL, name, &pDllVar))
        return ReportFailure("CExtManager::LoadDLL", "Cannot create DLL var");
    CExtDLL* pDll = nullptr;
    if (!pDllVar->GetData2(VarID_ExtDLL, reinterpret_cast<void**>(&pDll)))
        return ReportFailure("CExtManager::LoadDLL", "Cannot get DLL handle");
    // The record gets its variable and its manager before the library is loaded, so both are
    // already set while the plug-in's code runs.
    if (!pDll->SetHandleVar(pDllVar))
        return ReportFailure("CExtManager::LoadDLL", "Cannot set DLL var handle");
    pDll->SetManager(this);

    // The marker must be on disk before any plug-in code runs and is cleared after success and
    // ordinary failure alike. Only if the process ends inside the call does it remain, for
    // LoadAllDlls to find. A marker that cannot be written is reported, and the load goes on.
    GetCrashFlag(name);
    const bool ok = pDll->LoadDLL(path.c_str(), silent);
    ClearCrashFlag(name);
    if (!ok)
        return false;
    SetBool(pInfo, "EnableFlag", true);
    return true;
}

// Only enters the plug-in in the settings; nothing is loaded here. As EnableFlag is set,
// LoadAllDlls picks it up at the next start unless LoadDLL is called sooner.
bool CExtManager::AddDll(const char* path)
{
    if (!path || !*path)
        return ReportFailure("CExtManager::AddDll", "invalid file name");
    const std::string full = ToSlashes(path);
    // The plug-in name is the file name up to its first dot: "/opt/ext/foo.bar.so" gives "foo".
    // Two files that differ only after that dot therefore clash, and a name that starts with a dot
    // becomes empty and is refused below.
    std::string name = full.substr(full.find_last_of('/') == std::string::npos ? 0 : full.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    if (!IsPlainName(name))
        return ReportFailure("CExtManager::AddDll", "invalid file name");

    // Stored relative to the extensions folder when it lies inside it.
    std::string stored = full;
    std::string extDir = ToSlashes(GetExtDir());
    // Trailing slashes would shift the separator test below. A lone "/" is kept.
    while (extDir.size() > 1 && extDir.back() == '/')
        extDir.pop_back();
    // The character after the prefix must be a slash, so that a sibling folder does not match.
    // With "/opt/ext" (8 characters), "/opt/ext/foo.so" has a slash at index 8 and is stored as
    // "foo.so"; "/opt/extra/foo.so" has "r" there and keeps its full path.
    if (full.size() > extDir.size() + 1 && full[extDir.size()] == '/' &&
        EqualNoCase(full.substr(0, extDir.size()), extDir))
        stored = full.substr(extDir.size() + 1);

    CVarList* pList = nullptr;
    void* pData = nullptr;
    // A missing list simply means that nothing can clash, so it is no error here; the list is
    // created further down, once the file is known to exist.
    if (SettingsTree().GetItemDataA(kDllInfoPath, VarID_varlist, &pData) &&
        static_cast<CVarList*>(pData)->FindItemA(name.c_str()) >= 0)
    {
        ReportError("CExtManager::AddDll error:\r\n - DLL of this name already exists (in DLL name list)");
        return false;
    }
    // Resolved in the same way as in LoadDLL, so a relative argument is looked for in the
    // extensions folder and not in the current directory.
    const std::string checkPath =
        fs::path(stored).is_absolute() ? stored : (fs::path(extDir) / stored).string();
    std::error_code ec;
    if (!fs::exists(checkPath, ec))
    {
        ReportError("CExtManager::AddDll error:\r\n - Cannot find DLL at '" + checkPath + "'");
        return false;
    }
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, kDllInfoPath, &pData))
        return ReportFailure("CExtManager::AddDll", "Cannot get DLL list");
    pList = static_cast<CVarList*>(pData);
    void* pEntryData = nullptr;
    if (!pList->CreateData(VarID_varlist, name.c_str(), &pEntryData))
        return ReportFailure("CExtManager::AddDll", "Cannot create DLL  entry in DLL list");
    CVarList* pEntry = static_cast<CVarList*>(pEntryData);
    pEntry->SetItemValueA("FileName", VarID_string, &stored);
    SetBool(pEntry, "EnableFlag", true);
    SetBool(pEntry, "GlobalFlag", false);
    // Saved at once, so the new entry does not depend on a later save.
    SaveExtensionsIni(false);
    return true;
}

// Works in a fixed order: file formats, live record, settings entry. The formats are listed inside
// the settings entry, so that has to go last. The result tells only whether the settings entry was
// deleted; a live record is removed even if there was no such entry.
bool CExtManager::RemoveDll(const char* name)
{
    const std::string text = Str(name);
    CVarList* pInfo = nullptr;
    void* pData = nullptr;
    if (!text.empty() && SettingsTree().GetItemDataA(kDllInfoPath, VarID_varlist, &pData))
    {
        CVarList* pList = static_cast<CVarList*>(pData);
        void* pEntry = nullptr;
        const int index = pList->FindItemA(text.c_str());
        if (index >= 0 && pList->GetItemDataI(index, VarID_varlist, &pEntry))
            pInfo = static_cast<CVarList*>(pEntry);
    }
    if (pInfo)
    {
        void* pFormats = nullptr;
        if (pInfo->GetItemDataA("Formats", VarID_varlist, &pFormats))
        {
            CVarList* pFormatList = static_cast<CVarList*>(pFormats);
            int deleted = 0;
            for (int i = 0; i < pFormatList->nItems(); ++i)
            {
                std::string key;
                // Items that are not strings are skipped. Each string is the key of a format
                // record under "Formats" in the settings tree.
                if (pFormatList->GetItemTypeI(i) != VarID_string ||
                    !pFormatList->GetItemValueI(i, VarID_string, &key))
                    continue;
                if (SettingsTree().DeleteItemA(("Formats." + key).c_str()))
                    ++deleted;
            }
            // The formats file is rewritten only if at least one record was really deleted.
            if (deleted > 0)
                SaveFormatsIni();
        }
    }
    // Deleting the record shuts the plug-in down and releases its library.
    if (SettingsTree().GetItemDataA(kDllHandlesPath, VarID_varlist, &pData) && !text.empty())
    {
        CVarList* pHandles = static_cast<CVarList*>(pData);
        const int index = pHandles->FindItemA(text.c_str());
        if (index >= 0)
            pHandles->DeleteItemI(index);
    }
    if (text.empty() || !SettingsTree().GetItemDataA(kDllInfoPath, VarID_varlist, &pData))
        return false;
    CVarList* pList = static_cast<CVarList*>(pData);
    const int index = pList->FindItemA(text.c_str());
    return index >= 0 && pList->DeleteItemI(index);
}

namespace
{
// Runs body on the list of loaded plug-ins, with the start and the end logged
// under op; a missing list or an exception ends it (reported).
template <typename Body> bool OnDllHandles(const char* op, Body&& body)
{
    WriteLogStr(op);
    void* pData = nullptr;
    if (!SettingsTree().GetItemDataA(kDllHandlesPath, VarID_varlist, &pData))
        return ReportFailure(op, "Cannot get Dll list");
    // The body runs plug-in code, whose exceptions must not escape into the host's shutdown. The
    // try surrounds the whole pass, not each plug-in: with three loaded, an exception from the
    // second one visited means that the third is not reached.
    try
    {
        body(*static_cast<CVarList*>(pData));
    }
    catch (...)
    {
        ReportError(std::string(op) + " exception, skipping");
        return false;
    }
    WriteLogStr(std::string(op) + " - done!");
    return true;
}
} // namespace

// Shuts the plug-ins down from the end of the list to its start, so later entries go before those
// they were added after. The records stay in the list; ReleaseDlls is what deletes them.
bool CExtManager::ShutdownDlls()
{
    return OnDllHandles("CExtManager::ShutdownDlls",
                        [](CVarList& handles)
                        {
                            for (int i = handles.nItems() - 1; i >= 0; --i)
                            {
                                void* pDll = nullptr;
                                if (handles.GetItemDataI(i, VarID_ExtDLL, &pDll))
                                    static_cast<CExtDLL*>(pDll)->Shutdown();
                            }
                        });
}

bool CExtManager::ReleaseDlls()
{
    return OnDllHandles("CExtManager::ReleaseDlls",
                        [](CVarList& handles)
                        {
                            // Deleting from the end keeps the same reverse order and moves no
                            // other entries. The count is read again on each round, so the loop
                            // ends when the list is empty.
                            while (handles.nItems() > 0)
                                handles.DeleteItemI(handles.nItems() - 1);
                        });
}

// Must run while the library is still open: libHandle is passed to dlinfo, and the raw addresses
// can be traced to their library only as long as it is mapped.
void CExtManager::OnPluginUnloading(const CExtDLL& dll, void* libHandle)
{
    // Its windows go with it; the view must not embed them any more.
    HOST_ForgetChildWnds(dll.GetName());
    // Named functions of the plug-in stay registered (menu items and callers
    // may hold them) but refuse calls from now on.
    void* pData = nullptr;
    if (SettingsTree().GetItemDataA(kQelFuncPath, VarID_varlist, &pData))
        ForEachItemOfType(static_cast<CVarList*>(pData), VarID_qelfunc, [&](CVarList&, int, CVar* pItem) {
            void* pFunc = nullptr;
            // Matched by the record's address and not by name, so functions of the host and of
            // other plug-ins are untouched. LoadQelFuncEx recognises the entries left here by
            // their being unloaded.
            if (pItem->GetData(&pFunc) && static_cast<CQelFunc*>(pFunc)->GetPlugin() == &dll)
                static_cast<CQelFunc*>(pFunc)->Unload();
        });
    // Raw entries that point into the library are removed.
    void* const libMap = libHandle ? LinkMapOf(libHandle) : nullptr;
    if (libMap && SettingsTree().GetItemDataA(kCoreFuncPath, VarID_varlist, &pData))
    {
        bool removed = true;
        // Each pass deletes at most one entry and then ignores the rest of its walk, because the
        // deletion has shifted the indexes. The sweep ends with a pass that finds nothing: two
        // matching entries take three passes.
        while (removed)
        {
            removed = false;
            ForEachItemOfType(static_cast<CVarList*>(pData), VarID_FARPROC, [&](CVarList& list, int i, CVar* pItem) {
                RawFuncAddr address = nullptr;
                if (removed || !pItem->GetValue(&address) || !address)
                    return;
                // Raw entries carry no owner, so the library that contains the address decides
                // whose they are.
                if (LinkMapOfAddress(reinterpret_cast<const void*>(address)) == libMap)
                {
                    list.DeleteItemI(i);
                    removed = true;
                }
            });
        }
    }
}

// --- Named-function registry -----------------------------------------------------

bool CExtManager::GetQelFuncList(CVarList** ppList)
{
    if (!ppList)
        return ReportFailure("CExtManager::GetQelFuncVar", "invalid ppList argument");
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, kQelFuncPath, &pData))
        return ReportFailure("CExtManager::GetQelFuncVar", "can neither get nor create function list");
    *ppList = static_cast<CVarList*>(pData);
    return true;
}

// Gives the variable that holds the function list, where GetQelFuncList gives the list inside it.
// Both create it if it is missing.
bool CExtManager::GetQelFuncListVar(CVar** ppVar)
{
    if (!ppVar)
        return ReportFailure("CExtManager::GetQelFuncListVar", "invalid ppVar argument");
    if (!SettingsTree().GetOrCreateEx(VarID_varlist, kQelFuncPath, ppVar))
        return ReportFailure("CExtManager::GetQelFuncListVar", "can neither get nor create function list");
    return true;
}

// Registers a function that lives in the host itself. A null pPrototype means that there is no
// prototype; one that is given must hold a list. On failure the comma expressions report first and
// then return null.
CVar* CExtManager::LoadQelFuncLocal(HostFuncProc pFunc, const char* name, VarID returnID, CVar* pPrototype)
{
    if (pPrototype && !pPrototype->GetList())
        return ReportFailure("CExtManager::LoadQelFuncLocal", "cannot get arg list"), nullptr;
    CVarList* pList = nullptr;
    if (!GetQelFuncList(&pList))
        return ReportFailure("CExtManager::LoadQelFuncLocal", "cannot retrieve function list"), nullptr;
    // The check for duplicates applies only to a real name; without one the call goes straight on
    // to CreateEx.
    if (name && *name && pList->ItemExistsA(name))
        return ReportFailure("CExtManager::LoadQelFuncLocal", "function already defined"), nullptr;
    CVar* pVar = nullptr;
    if (!pList->CreateEx(VarID_qelfunc, name, &pVar))
        return ReportFailure("CExtManager::LoadQelFuncLocal", "create failed"), nullptr;
    CQelFunc* pQelFunc = nullptr;
    if (!pVar->GetData2(VarID_qelfunc, reinterpret_cast<void**>(&pQelFunc)))
        return ReportFailure("CExtManager::LoadQelFuncLocal", "GetData2 failed"), nullptr;
    // The name is read back from the variable, as the name argument may be null.
    if (!pQelFunc->Create(pFunc, pVar->GetName().c_str(), returnID, pPrototype ? pPrototype->GetList() : nullptr))
        return ReportFailure("CExtManager::LoadQelFuncLocal", "CQelFunc::Create failed"), nullptr;
    pQelFunc->SetOwner("M4TR-CORE");
    return pVar;
}

// Registers a function exported by a plug-in, under a name that may differ from the export. A name
// already taken is refused, except when a plug-in takes back its own.
CVar* CExtManager::LoadQelFuncEx(CVar* pDllVar, const char* name, const char* exportName, VarID returnID,
                                 CVar* pPrototype)
{
    if (pPrototype && !pPrototype->GetList())
        return ReportFailure("CExtManager::LoadQelFuncEx", "cannot get arg list"), nullptr;
    CVarList* pList = nullptr;
    if (!GetQelFuncList(&pList))
        return ReportFailureHeaded("CExtManager::LoadQelFuncExerror:", "cannot retrieve function list"),
               nullptr;
    CVar* pVar = nullptr;
    if (name && *name && pList->GetItemA(name, &pVar))
    {
        // A plug-in that is loaded again (removed and added at run time) may
        // take back its own functions, which were left unloaded.
        CQelFunc* pOld = nullptr;
        // All conditions must hold: the entry is a CQelFunc, it is unloaded, and its recorded
        // owner has the name of the plug-in now asking. If "foo" is removed and added again, it
        // gets its old entry back, so menu items that hold it work again; another plug-in asking
        // for the same name is refused.
        const bool reclaim = pVar->GetData2(VarID_qelfunc, reinterpret_cast<void**>(&pOld)) && !pOld->IsLoaded() &&
                             pDllVar && pOld->GetOwner() == pDllVar->GetName();
        if (!reclaim)
        {
            ReportError("CExtManager::LoadQelFuncEx error:\r\n - function '" + Str(name) + "' already defined");
            return nullptr;
        }
    }
    else if (!pList->CreateEx(VarID_qelfunc, name, &pVar))
    {
        ReportError("CExtManager::LoadQelFuncEx error:\r\n - create failed");
        return nullptr;
    }
    CQelFunc* pQelFunc = nullptr;
    if (!pVar->GetData2(VarID_qelfunc, reinterpret_cast<void**>(&pQelFunc)))
        return ReportFailure("CExtManager::LoadQelFuncEx", "GetData2 failed"), nullptr;
    if (!pQelFunc->LoadFromDLL(pDllVar, exportName, returnID, pPrototype ? pPrototype->GetList() : nullptr))
        return ReportFailure("CExtManager::LoadQelFuncEx", "LoadFromDLL failed"), nullptr;
    return pVar;
}

CVar* CExtManager::GetQelFuncVar(const char* name)
{
    if (!name || !*name)
        return ReportFailure("CExtManager::GetQelFuncVar", "invalid function name"), nullptr;
    CVarList* pList = nullptr;
    if (!GetQelFuncList(&pList))
        return ReportFailure("CExtManager::GetQelFuncVar", "cannot retrieve function list"), nullptr;
    CVar* pVar = nullptr;
    // An unknown name returns null without a report, so callers may use this to probe. A bad
    // argument or an item of another type is reported.
    if (!pList->GetItemA(name, &pVar))
        return nullptr;
    if (!pVar->IsType(VarID_qelfunc))
        return ReportFailure("CExtManager::GetQelFuncVar", "function var is incorrect type"), nullptr;
    return pVar;
}

// ppFunc may be null to test for the function only. A function whose plug-in is gone is still
// found, because its entry stays registered; the caller sees that from IsLoaded.
bool CExtManager::GetQelFunc(const char* name, CQelFunc** ppFunc)
{
    CVar* pVar = GetQelFuncVar(name);
    if (!pVar)
        return false;
    void* pData = nullptr;
    if (!pVar->GetData2(VarID_qelfunc, &pData))
        return ReportFailure("CExtManager::GetQelFunc", " call to GetData2 failed");
    if (ppFunc)
        *ppFunc = static_cast<CQelFunc*>(pData);
    return true;
}

IQelFunc* CExtManager::GetQelFunc(const std::string& name)
{
    CQelFunc* pFunc = nullptr;
    return GetQelFunc(name.c_str(), &pFunc) ? pFunc : nullptr;
}

bool CExtManager::QelFuncExists(const char* name)
{
    void* pData = nullptr;
    if (!SettingsTree().GetOrCreateDataEx(VarID_varlist, kQelFuncPath, &pData))
        return ReportFailure("CExtManager::GetQelFuncVar", "cannot get function list");
    // Tests the name only, not the type or whether the function can still be called: one left
    // behind by an unloaded plug-in counts as existing.
    return name && *name && static_cast<CVarList*>(pData)->ItemExistsA(name);
}

// --- Raw host interface --------------------------------------------------------------

bool CExtManager::AddFuncHandle(const char* name, RawFuncAddr address)
{
    if (!name || !*name)
        return ReportFailure("CExtManager::AddFuncHandle", "invalid function name");
    if (!address)
        return ReportFailure("CExtManager::AddFuncHandle", "invalid function handle");
    const std::string path = std::string(kCoreFuncPath) + "." + name;
    if (SettingsTree().ItemExistsA(path.c_str()))
        return ReportFailure("CExtManager::AddFuncHandle", "function of this name already exists");
    if (!SettingsTree().SetItemValueA(path.c_str(), VarID_FARPROC, &address))
        return ReportFailure("CExtManager::AddFuncHandle", "error calling SetValue");
    return true;
}

RawFuncAddr CExtManager::GetFuncHandle(const char* name)
{
    if (!name || !*name)
        return ReportFailure("CExtManager::GetFuncHandle", "invalid function name"), nullptr;
    const std::string path = std::string(kCoreFuncPath) + "." + name;
    RawFuncAddr address = nullptr;
    // The type is checked before the value is read, so an item of another type, such as a sublist,
    // is never taken for an address. A stored null also counts as not found.
    if (SettingsTree().GetItemTypeA(path.c_str()) != VarID_FARPROC ||
        !SettingsTree().GetItemValueA(path.c_str(), VarID_FARPROC, &address) || !address)
    {
        ReportError("CExtManager::GetFuncHandle error:\r\n - function not found");
        return nullptr;
    }
    return address;
}

bool HOST_RegisterTypes()
{
    bool ok = HOST_RegisterPluginType();
    // The call stands to the left of && so that it is made even if an earlier registration failed;
    // with the operands swapped, the first failure would skip the rest.
    ok = HOST_RegisterFunctionType() && ok;
    ok = HOST_RegisterProgressBoxType() && ok;
    return ok;
}
