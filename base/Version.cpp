/*
 * Builds version texts by formatting numbers: the getters read the fields of ProgramState() afresh
 * on each call and pass them to the formatters, which depend on their arguments alone.
 */
#include "base/Version.h"

#include <cstdio>

#include "base/ProgramState.h"
#include "base/TextUtils.h"

std::string FormatVersionStr(int major, int minor, int kind, int build)
{
    // What each build kind (0 to 3) adds before its build number; a release
    // without a build number adds nothing.
    static const char* const kKindWords[] = {" dev build ", " beta ", " RC ", " release build "};
    std::string result = FormatStr("%.2d.%.2d x64", major, minor);
    // The range check keeps any other kind from indexing outside the table; such a version shows
    // only its numbers.
    if (kind >= 0 && kind <= 3 && !(kind == 3 && build == 0))
        result += kKindWords[kind] + std::to_string(build);
    return result;
}

std::string FormatVersionFolderName(int major, int minor, int kind, int build)
{
    return FormatStr("%.2d.%.2d.%d.%d x64", major, minor, kind, build);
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
    // The width 15 leaves room in month for the terminating zero, and %d skips the padding space
    // before a one-digit day.
    if (std::sscanf(compilerDate, "%15s %d %d", month, &day, &year) != 3)
        return std::string();
    return FormatStr("%d-%s-%d", day, month, year);
}
