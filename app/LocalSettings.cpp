/*
 * Carries the settings branch "Local" between the settings tree and an XML file, and corrects or
 * fills in values after loading. LoadLocalIni reads the file into a temporary list, copies that
 * into the tree and then works on the tree: it settles the thread count, passes cache values to an
 * open project and sets the debug flags. The user folder in the program state has to be set first,
 * since without it nothing is loaded or saved. Loading falls back to the older file name but
 * saving writes the current one, so the first save carries old settings over.
 */
#include "app/LocalSettings.h"


#include "app/AppShell.h"
#include "base/Log.h"
#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "vars/CVarList.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"

namespace
{
constexpr int kMaxThreads = 8;

// Reads a bool setting; a missing one is created with the default.
bool GetOrCreateBool(const char* path, bool def)
{
    // Starts as the default, so a read that stores nothing still yields the default.
    uint8_t value = def ? 1 : 0;
    if (SettingsTree().ItemExistsA(path))
        SettingsTree().GetItemValueA(path, VarID_bool, &value);
    else
        SettingsTree().SetItemValueA(path, VarID_bool, &value);
    return value != 0;
}
} // namespace

int GetProcessProcessorCount()
{
    return ProgramState().Processors.load();
}

std::string GetLocalIniPath(bool oldName)
{
    // Without the user's folder there is no shared folder beside it: a path
    // built on the empty name would point at the file system's root.
    if (ProgramState().UserlandDir.empty())
        return {};
    // A user folder "/data/v1" gives "/data/v1/../All versions/Settings/", which is "/data/All
    // versions/Settings/" once the dots are resolved.
    const std::string path = ProgramState().UserlandDir + "/../All versions/Settings/" +
                             (oldName ? "local.ini.xml" : "local_2_9_0_1.ini.xml");
    return ResolvePathDots(path);
}

// Sets changed but never clears it, so a true from the caller survives. With 12 processors a count
// of 16 becomes 12 and then 8, which puts two messages into line; with 4 processors a count of 6
// becomes 4 with one message.
int CheckThreadCount(int count, int processors, std::string& line, bool& changed)
{
    const auto n = [](int v) { return std::to_string(v); };
    if (count <= 0)
    {
        line += "\r\n >> Error: Max thread count was " + n(count) + ". Defaulting to 1 for saftey.";
        changed = true;
        return 1;
    }
    bool corrected = false;
    if (count > processors)
    {
        line += "\r\n >> Error: Max thread count was " + n(count) + ", which is more than core count of " +
                n(processors) + ". Resetting to " + n(processors) + ".";
        count = processors;
        changed = corrected = true;
    }
    // The cap holds also after the reset to the processor count.
    if (count > kMaxThreads)
    {
        line += "\r\n >> Error: Max thread count was " + n(count) + " (max is 8). Defaulting to 8.";
        changed = true;
        return kMaxThreads;
    }
    // This plain message is for a count that passed every check; a corrected one has its message
    // already.
    if (!corrected)
        line += "\r\n >> Max thread count was " + n(count);
    return count;
}

void LoadLocalIni()
{
    WriteLogStr("Loading local settings");
    std::string path = GetLocalIniPath(false);
    if (path.empty())
    {
        WriteLogStr("CM4TRApp::LoadLocalIni: no user folder is set, so there are no local settings to load");
        return;
    }
    if (!myPathFileExists(path))
        path = GetLocalIniPath(true);

    if (myPathFileExists(path))
    {
        CVarList temp;
        // The file goes into a temporary list first, so one that cannot be read or has no "Local"
        // list leaves the tree as it was. Each failure in this block leaves the function, so the
        // thread, cache and debug steps below run only when there is no file or when it was loaded
        // in full.
        if (!M4TRxml_ReadFile(path.c_str(), &temp, M4TRXML_LOG_STEPS | M4TRXML_LOG_TEXT))
        {
            ReportError("CM4TRApp::LoadLocalIni error:\r\n - could not load local.ini.xml");
            return;
        }
        CVar* pFileLocal = nullptr;
        if (!temp.GetItemA("Local", &pFileLocal) || !pFileLocal->GetList())
        {
            ReportError("CM4TRApp::LoadLocalIni error:\r\n - could not load 'Local' list from local.ini.xml");
            return;
        }
        void* pData = nullptr;
        if (!SettingsTree().GetOrCreateData(VarID_varlist, "Local", &pData) || !pData)
        {
            ReportError(
                "CM4TRApp::LoadLocalIni error:\r\n - could neither get nor create local app settings");
            return;
        }
        if (!static_cast<CVarList*>(pData)->CopyList(pFileLocal->GetList()))
        {
            ReportError("CM4TRApp::LoadLocalIni error:\r\n - could not copy local.ini.xml data to app");
            return;
        }
        AppShell().ViewLoadSettings();
        uint8_t autoMode = 0;
        // The value is read into a single byte, so the type is checked first; a setting of another
        // type counts as auto mode being off.
        if (SettingsTree().GetItemTypeA("Local.MosaicCache.AutoMode") == VarID_bool &&
            SettingsTree().GetItemValueA("Local.MosaicCache.AutoMode", VarID_bool, &autoMode) && autoMode)
        {
            const int64_t cacheMB = 64;
            SettingsTree().SetItemValueA("Local.MosaicCache.GenericMaps.Default", VarID_int64, &cacheMB);
        }
    }

    // Thread count.
    std::string line = "Reading max core count";
    const bool autoDetect = GetOrCreateBool("Local.Calc.ThreadManager.AutoDetectCoreCount", true);
    const int processors = GetProcessProcessorCount();
    int count = processors;
    bool changed = false;
    // With auto-detection on, the stored count is not even read, and the processor count replaces
    // it in the tree further down because changed is set.
    if (!autoDetect && SettingsTree().ItemExistsA("Local.Calc.ThreadManager.MaxThreadCount") &&
        SettingsTree().GetItemValueA("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &count))
        line += " from local settings...";
    else
    {
        // The address of count was lent to the read above, so it is set afresh in case that read
        // failed.
        count = processors;
        line += " from Windows process affinity mask...";
        changed = true;
    }
    count = CheckThreadCount(count, processors, line, changed);
    WriteLogStr(line);
    // Created only when missing, so a stored choice outlives a new thread count. The default
    // follows the corrected count: off for 1, on from 2 upwards.
    if (!SettingsTree().ItemExistsA("Local.Calc.ThreadManager.EnableMultithreading"))
    {
        const uint8_t multi = count > 1 ? 1 : 0;
        SettingsTree().SetItemValueA("Local.Calc.ThreadManager.EnableMultithreading", VarID_bool, &multi);
    }
    if (changed)
        SettingsTree().SetItemValueA("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &count);
    if (!SettingsTree().ItemExistsA("Local.Calc.ThreadManager.YieldInBgnd"))
    {
        const uint8_t yield = 1;
        SettingsTree().SetItemValueA("Local.Calc.ThreadManager.YieldInBgnd", VarID_bool, &yield);
    }

    // Cache settings of the open project.
    if (AppShell().HasProject())
    {
        uint8_t flag = 0;
        int target = 0, threshold = 0, warning = 0;
        // The has... flags keep a missing setting apart from a stored 0 or false: a value is
        // passed by address only when it was found with the expected type, and as null otherwise.
        const bool hasFlag = SettingsTree().GetItemTypeA("Local.MosaicCache.OvercacheFlag") == VarID_bool &&
                             SettingsTree().GetItemValueA("Local.MosaicCache.OvercacheFlag", VarID_bool, &flag);
        const auto readInt = [](const char* p, int& v)
        { return SettingsTree().GetItemTypeA(p) == VarID_int && SettingsTree().GetItemValueA(p, VarID_int, &v); };
        const bool hasTarget = readInt("Local.MosaicCache.OvercacheTarget", target);
        const bool hasThreshold = readInt("Local.MosaicCache.CompactorThreshold", threshold);
        const bool hasWarning = readInt("Local.MosaicCache.CompactorWarning", warning);
        const bool overcache = flag != 0;
        AppShell().ApplyProjectCacheSettings(nullptr, hasFlag ? &overcache : nullptr, hasTarget ? &target : nullptr,
                                             hasThreshold ? &threshold : nullptr, hasWarning ? &warning : nullptr);
    }

    // Debug flags.
    ProgramState().DebugPluginNames = GetOrCreateBool("Local.Debug.WritePluginNameInEventLog", ProgramState().DebugPluginNames);
    // The current state serves as the default: if the setting is missing, that state is written to
    // the tree and kept, otherwise the stored value replaces it.
    ProgramState().DebugMosaicCacheState =
        GetOrCreateBool("Local.Debug.WriteMosaicCacheStateToEventLog", ProgramState().DebugMosaicCacheState);
}

bool SaveLocalIni()
{
    AppShell().ViewLoadSettings();
    CVar* pLocal = nullptr;
    // Without a "Local" branch there is nothing to save, which counts as success even when no user
    // folder is set.
    if (!SettingsTree().GetItemA("Local", &pLocal))
        return true;
    const std::string path = GetLocalIniPath(false);
    if (path.empty())
    {
        WriteLogStr("CM4TRApp::SaveLocalIni error:\r\n - no user folder is set, so the local settings are not saved");
        return false;
    }
    WriteLogStr("Saving local settings to '" + path + "'");
    if (!M4TRxml_WriteFile(path.c_str(), pLocal))
        return ReportFailureHeaded("CM4TRApp::SaveLocalIni error", "Call to M4TRxml_WriteFile failed");
    return true;
}
