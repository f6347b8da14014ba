#include "project/PendingProjectOps.h"

#include "base/Log.h"
#include "project/ProjectText.h"

CPendingProjectOps& PendingProjectOps()
{
    static CPendingProjectOps s_Operations;
    return s_Operations;
}

void ReportOperationMissing(const char* caller, const char* name)
{
    ReportError(prj::Fmt("%s error:\r\n - operation '%s' is not available", caller, name));
}
