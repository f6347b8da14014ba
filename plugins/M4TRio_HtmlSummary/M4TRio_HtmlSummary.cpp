// The XHTML project summary, registered as "project.ExportSummaryHTML"
// (bool result, one string argument "FileName" that is not used: the page
// always goes beside the project file). The host calls it after every
// project save.
#include "SummaryPage.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
bool ExportSummaryBody(qelVar rval, qelVar args)
{
    CqList argList;
    if (!args || !argList.Attach(args) || argList.nItems() < 1)
        return false;
    if (!summary::ExportSummaryPage())
        return false;
    return qvar_SetBoolResult(rval, true, "M4TRio_HtmlSummary");
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("11.9.0")

    QEL_GUARDED_ENTRY(M4TRio_HtmlSummary, ExportSummary, ExportSummaryBody(rval, args))

    QEL_GUARDED_INIT(M4TRio_HtmlSummary,
                     qfunc_LoadWithArgs("project.ExportSummaryHTML", "ExportSummary", qVarID_bool,
                                        {{"FileName", qVarID_string}}) != nullptr)

} // extern "C"
