/*
 * Converts between the texts of the dialog and its values, working on strings alone. The path
 * functions first cut off the folders with OsFileName and then search for the first dot, so a dot
 * in a folder name is ignored and "a.b.r32" has the base "a" and the extension "b.r32".
 */
#include "OpenSimRules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace opensim
{
namespace
{
std::string OsFileName(const std::string& path)
{
    // A colon also ends the folder part, so "C:a.r32" gives "a.r32".
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

std::string SeaLevelText(float seaLevel)
{
    char buf[64];
    const double v = seaLevel;
    std::snprintf(buf, sizeof(buf), std::floor(v) == v ? "%.0f" : "%f", v);
    return buf;
}

float ParseSeaLevel(const std::string& text)
{
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

std::string ExtensionOf(const std::string& path)
{
    const std::string name = OsFileName(path);
    const size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string WithR32Extension(const std::string& path)
{
    // The second test keeps a name such as "isle." unchanged: its extension is empty, yet it has a
    // dot.
    return ExtensionOf(path).empty() && OsFileName(path).find('.') == std::string::npos ? path + ".r32" : path;
}

std::string BaseNameOf(const std::string& path)
{
    const std::string name = OsFileName(path);
    return name.substr(0, name.find('.'));
}

std::string ProposedFileName(const std::string& projectPath)
{
    const std::string base = BaseNameOf(projectPath);
    return projectPath.empty() || base.empty() ? std::string() : base + "_HF.r32";
}
} // namespace opensim
