/*
 * Keeps the process's single slot table, built on first use, and words the report for an empty
 * slot.
 */
#include "project/PendingProjectOps.h"

#include "base/Log.h"
#include "base/TextUtils.h"

CPendingProjectOps& PendingProjectOps()
{
    static CPendingProjectOps s_Operations;
    return s_Operations;
}

void ReportOperationMissing(const char* caller, const char* name)
{
    ReportFailure(caller, FormatStr("operation '%s' is not available", name));
}
