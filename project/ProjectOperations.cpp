/*
 * Holds the process-wide operation table, built on first use, and the shared error text for
 * missing operations.
 */
#include "project/ProjectOperations.h"

#include "base/Log.h"
#include "project/ProjectText.h"

CProjectOperations& ProjectOperations()
{
    static CProjectOperations s_Operations;
    return s_Operations;
}

void ReportOperationMissing(const char* caller, const char* name)
{
    ReportError(prj::Fmt("%s error:\r\n - operation '%s' is not available", caller, name));
}
