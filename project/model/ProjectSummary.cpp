/*
 * Exports a project's summary by running a one-line script, once the project has passed its checks
 * in order.
 */
#include "project/model/ProjectSummary.h"

#include <string>

#include "app/CallByName.h"
#include "base/Log.h"
#include "host/FunctionCalls.h"
#include "project/model/CMapGroup.h"

bool M4TRio_SaveProjectSummary(CMapGroup* group)
{
    if (!group)
        return ReportFailure("M4TRio_SaveProjectSummary", "invalid group handle");
    if (!group->IsInit())
        return ReportFailure("M4TRio_SaveProjectSummary", "map project isn't initialised");
    if (!group->HasProjectPath())
        return ReportFailure("M4TRio_SaveProjectSummary", "map project name is invalid");
    // Looked up before the script runs, so that an absent export function gives only a warning
    // line and not a failure report.
    if (!FN_QelFuncExists("project.ExportSummaryHTML"))
    {
        WriteLogStr("M4TRio_SaveProjectSummary warning:\r\n - function not found");
        return false;
    }
    if (!RunScript("qs", "project.ExportSummaryHTML NULL", nullptr, nullptr, nullptr))
        return ReportFailure("M4TRio_SaveProjectSummary", "function call failed");
    return true;
}
