/*
 * Turns an empty calculation into a failure that names the operation.
 */
#include "calc/steps/StepBinding.h"

#include "base/Log.h"
#include "base/TextUtils.h"

bool StepCalculationMissing(const std::string& caller, const char* name)
{
    return ReportFailure(caller, FormatStr("operation '%s' is not available", name));
}
