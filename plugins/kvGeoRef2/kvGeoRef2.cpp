// The project's georeferencing editor, registered as
// "UI.GeoRef.EditProjGeoRefUI" (no arguments, no result) and reached from
// the plug-in's own submenu of the Extensions menu.
#include <wx/app.h>

#include "CGeoRefDlg.h"
#include "GeoRefSettings.h"
#include "platform/MessageBox.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
bool EditProjGeorefBody()
{
    GeoRefValues values;
    switch (GEOREF_Load(values))
    {
    case GeoRefStart::NoProject:
        qapp_MessageBox("The project is not initialised", platform::MB_ICONWARNING);
        return true;
    case GeoRefStart::NoMap:
        qapp_MessageBox("The project has no heightfield or design map", platform::MB_ICONWARNING);
        return true;
    case GeoRefStart::Ok:
        break;
    }
    CGeoRefDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    dlg.Values = values;
    if (dlg.DoModal() != platform::IDOK)
        return true;
    return GEOREF_Store(dlg.Values);
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("2.9.5")

    QEL_GUARDED_ENTRY(kvGeoRef2, EditProjGeoref, EditProjGeorefBody())

    QEL_GUARDED_INIT(kvGeoRef2, qfunc_LoadMenuCommand("UI.GeoRef.EditProjGeoRefUI", "EditProjGeoref",
                                                      qVarID_void, "Georeferencing", 0))

} // extern "C"
