/*
 * Typed access to the settings tree, plus the log flag, session folder and counter that map
 * storage uses. The two getters check an item's stored type before reading it, so an item of an
 * unexpected type yields the default. Such an item is left as it is, even with writeMissing.
 */
#include "maps/MapSettings.h"

#include "base/PathUtils.h"
#include "base/ProgramState.h"
#include "platform/Environment.h"
#include "vars/CVarList.h"
#include "vars/SettingsTree.h"

int maps_GetSettingInt(const char* path, int def, bool writeMissing)
{
    CVarList& tree = SettingsTree();
    int value = def;
    if (tree.GetItemTypeA(path) == VarID_int)
    {
        if (tree.GetItemValueA(path, VarID_int, &value))
            return value;
        return def;
    }
    if (writeMissing && !tree.ItemExistsA(path))
        tree.SetItemValueA(path, VarID_int, &def);
    return def;
}

int64_t maps_GetSettingInt64(const char* path, int64_t def, bool writeMissing, bool* found)
{
    CVarList& tree = SettingsTree();
    if (found)
        *found = false;
    int64_t value = def;
    const VarID id = tree.GetItemTypeA(path);
    if (id == VarID_int64 && tree.GetItemValueA(path, VarID_int64, &value))
    {
        if (found)
            *found = true;
        return value;
    }
    // A setting stored as a plain int is widened and counts as found; the stored item keeps its
    // type.
    if (id == VarID_int)
    {
        int small = 0;
        if (tree.GetItemValueA(path, VarID_int, &small))
        {
            if (found)
                *found = true;
            return small;
        }
    }
    if (writeMissing && id == VarID_none)
        tree.SetItemValueA(path, VarID_int64, &def);
    return def;
}

bool maps_CacheLogging()
{
    return ProgramState().DebugMosaicCacheState;
}

std::string maps_GetSessionTempDir()
{
    const CProgramState& state = ProgramState();
    std::string root = state.TempDir;
    if (root.empty())
        root = platform::GetTempDir() + "/M4TR";
    // The session number keeps the folders of sessions that share a root apart.
    const std::string dir = root + "/" + std::to_string(state.SID);
    CreateDir(dir);
    return dir;
}

int maps_GetNamedUID(const char* name)
{
    return GetNamedUID(name);
}
