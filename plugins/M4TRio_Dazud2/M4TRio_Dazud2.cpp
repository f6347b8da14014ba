// The Atlas export plug-in: the driver that turns the project into the
// intermediate files and build script of the engine's Atlas build and
// starts the engine (AtlasDriver.h), the dialog and menu command that call
// it by name (AtlasCommand.h), and the help command.
#include "AtlasCommand.h"
#include "AtlasDriver.h"
#include "ProgramStarter.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
bool DzRegister()
{
    if (!qfunc_Load("Torque.M4TRio_Dazud2.ShowWikiPage", "ShowWikiPage", qVarID_void, nullptr) ||
        !qfunc_LoadMenuCommand("Torque.M4TRio_Dazud2.AtlasExportUI", "AtlasExportUI", qVarID_void,
                               "Torque TGEA.Export Torque Atlas", 3))
        return false;
    CqList proto;
    CqList mapList;
    CqList options;
    const bool built = proto.CreateItem(qVarID_string, "FileName") && proto.CreateItem(qVarID_int, "ProfileID") &&
                       proto.CreateItem(qVarID_varlist, "MapList") && proto.CreateItem(qVarID_varlist, "Options") &&
                       proto.CreateItem(qVarID_string, "TgeaPath");
    if (built &&
        !qfunc_Load("Torque.M4TRio_Dazud2.AtlasExport", "AtlasExport", qVarID_bool, proto.GetHandle()))
        return false;
    AtlasInstallUiPoster();
    return true;
}

void DzShutdown()
{
    // No watch may outlive the plug-in's code.
    atlas::Watcher().Stop();
    AtlasRemoveUiPoster();
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("2.9.5")

    QEL_GUARDED_INIT(M4TRio_Dazud2, DzRegister())

    QEL_GUARDED_SHUTDOWN(M4TRio_Dazud2, DzShutdown())

    QEL_GUARDED_ENTRY(M4TRio_Dazud2, AtlasExport, atlas::AtlasExport(rval, args))
    QEL_GUARDED_ENTRY(M4TRio_Dazud2, AtlasExportUI, RunAtlasExportUI())
    QEL_GUARDED_ENTRY(M4TRio_Dazud2, ShowWikiPage, OpenAtlasHelpPage())

} // extern "C"
