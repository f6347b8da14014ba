#include "base/Version.h"

#include <cstdio>

#include "base/ProgramState.h"

std::string FormatVersionStr(int major, int minor, int kind, int build)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%.2d.%.2d x64", major, minor);
    std::string result = text;
    switch (kind)
    {
    case 0:
        std::snprintf(text, sizeof(text), " dev build %d", build);
        result += text;
        break;
    case 1:
        std::snprintf(text, sizeof(text), " beta %d", build);
        result += text;
        break;
    case 2:
        std::snprintf(text, sizeof(text), " RC %d", build);
        result += text;
        break;
    case 3:
        if (build != 0)
        {
            std::snprintf(text, sizeof(text), " release build %d", build);
            result += text;
        }
        break;
    default:
        break;
    }
    return result;
}

std::string FormatVersionFolderName(int major, int minor, int kind, int build)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%.2d.%.2d.%d.%d x64", major, minor, kind, build);
    return text;
}

std::string GetVersionStr()
{
    const CProgramState& app = ProgramState();
    return FormatVersionStr(app.VersionMajor, app.VersionMinor, app.BuildKind, app.BuildNumber);
}

std::string GetVersionFolderName()
{
    const CProgramState& app = ProgramState();
    return FormatVersionFolderName(app.VersionMajor, app.VersionMinor, app.BuildKind, app.BuildNumber);
}

std::string FormatBuildDate(const char* compilerDate)
{
    if (!compilerDate)
        return std::string();
    char month[16] = {};
    int day = 0;
    int year = 0;
    if (std::sscanf(compilerDate, "%15s %d %d", month, &day, &year) != 3)
        return std::string();
    char text[48];
    std::snprintf(text, sizeof(text), "%d-%s-%d", day, month, year);
    return text;
}
