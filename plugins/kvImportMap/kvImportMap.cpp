// Custom map import: any map file the host can load, or a whole mosaic, as
// a project layer of a chosen type. Registered as
// "UI.ImportMap.ImportCustomMapUI" (bool result, no arguments) and reached
// from File > Import.
#include <wx/app.h>

#include "CImportMapDlg.h"
#include "platform/MessageBox.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
bool ImportMapUIBody(qelVar rval)
{
    if (!qproj_IsInit() && !qproj_InitProject())
        return qelReportFailure("kvImportMap::ImportMapUI", "cannot initalise project");
    CImportMapDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    const bool imported = dlg.DoModal() == platform::IDOK;
    return qvar_SetBoolResult(rval, imported, "kvImportMap::ImportMapUI");
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("11.9.0")

    QEL_GUARDED_ENTRY(kvImportMap, ImportMapUI, ImportMapUIBody(rval))

    // File > Import
    QEL_GUARDED_INIT(kvImportMap, qfunc_LoadMenuCommand("UI.ImportMap.ImportCustomMapUI", "ImportMapUI",
                                                        qVarID_bool, "Custom map layer", 2))

} // extern "C"
