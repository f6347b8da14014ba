/*
 * Checks that the project is initialised and has a path, then has a script function export its
 * HTML summary.
 */
#include "project/ProjectSummary.h"

#include <string>

#include "app/CallByName.h"
#include "base/Log.h"
#include "host/FunctionCalls.h"
#include "project/CMapGroup.h"

bool M4TRio_SaveProjectSummary(CMapGroup* group)
{
    const std::string prefix = "M4TRio_SaveProjectSummary error:\r\n - ";
    if (!group)
    {
        ReportError(prefix + "invalid group handle");
        return false;
    }
    if (!group->IsInit())
    {
        ReportError(prefix + "map project isn't initialised");
        return false;
    }
    if (!group->HasProjectPath())
    {
        ReportError(prefix + "map project name is invalid");
        return false;
    }
    // A missing function is only logged as a warning, yet the caller still gets false.
    if (!FN_QelFuncExists("project.ExportSummaryHTML"))
    {
        WriteLogStr("M4TRio_SaveProjectSummary warning:\r\n - function not found");
        return false;
    }
    // The group itself is not passed on: the call text carries NULL, and group serves only the
    // checks above.
    if (!RunScript("qs", "project.ExportSummaryHTML NULL", nullptr, nullptr, nullptr))
    {
        ReportError(prefix + "function call failed");
        return false;
    }
    return true;
}
