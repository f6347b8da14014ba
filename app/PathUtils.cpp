/*
 * Turns a file name from the settings into a path: absolute names pass through, relative ones are
 * joined to a resources subfolder and refused if they climb out of it.
 */
#include "app/PathUtils.h"

#include <filesystem>

#include "base/PathUtils.h"
#include "vars/SettingsTree.h"

bool ResolveResourceFileIn(const std::string& resources, const std::string& name, const char* subFolder,
                           std::string& path)
{
    if (IsAbsolutePath(name))
    {
        path = name;
        return true;
    }
    namespace fs = std::filesystem;
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const fs::path folder = (fs::path(resources) / subFolder).lexically_normal();
    const fs::path file = (folder / relative).lexically_normal();
    // Works on the text of the paths alone. With folder "R/Scripts", "a/../b.txt" gives "b.txt"
    // and passes, while "../x.txt" stays "../x.txt" and is refused.
    const fs::path inside = file.lexically_relative(folder);
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return false;
    path = file.string();
    return true;
}

bool ResolveResourceFile(const std::string& name, const char* subFolder, std::string& path)
{
    // Tested before the setting is read, so an absolute name resolves even without a resources
    // folder.
    if (IsAbsolutePath(name))
    {
        path = name;
        return true;
    }
    std::string resources;
    VarID type = VarID_none;
    if (!GetPathSetting("M4TR.Resources", resources, type))
        return false;
    return ResolveResourceFileIn(resources, name, subFolder, path);
}
