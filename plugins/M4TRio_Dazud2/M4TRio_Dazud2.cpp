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
    qfunc_Load("Torque.M4TRio_Dazud2.ShowWikiPage", "ShowWikiPage", qVarID_void, nullptr);
    qfunc_Load("Torque.M4TRio_Dazud2.AtlasExportUI", "AtlasExportUI", qVarID_void, nullptr);
    qmenu_InsertItem("Torque.M4TRio_Dazud2.AtlasExportUI", "Torque TGEA.Export Torque Atlas", 3, 0);
    CqList proto;
    CqList mapList;
    CqList options;
    const bool built = proto.CreateItem(qVarID_string, "FileName") && proto.CreateItem(qVarID_int, "ProfileID") &&
                       proto.CreateItem(qVarID_varlist, "MapList") && proto.CreateItem(qVarID_varlist, "Options") &&
                       proto.CreateItem(qVarID_string, "TgeaPath");
    if (built)
        qfunc_Load("Torque.M4TRio_Dazud2.AtlasExport", "AtlasExport", qVarID_bool, proto.GetHandle());
    AtlasInstallUiPoster();
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("2.9.5")

    QEL_GUARDED_INIT(M4TRio_Dazud2, DzRegister())

    void qelShutdown(void)
    {
        qelGuard("M4TRio_Dazud2::qelShutdown", false, [] {
            // No watch may outlive the plug-in's code.
            atlas::Watcher().Stop();
            AtlasRemoveUiPoster();
            return true;
        });
    }

    QEL_EXPORT bool AtlasExport(qelVar rval, qelVar args)
    {
        return qelGuard("Torque.M4TRio_Dazud2.AtlasExport", false, [&] { return atlas::AtlasExport(rval, args); });
    }

    QEL_EXPORT bool AtlasExportUI(qelVar, qelVar)
    {
        return qelGuard("Torque.M4TRio_Dazud2.AtlasExportUI", false, [] { return RunAtlasExportUI(); });
    }

    QEL_EXPORT bool ShowWikiPage(qelVar, qelVar)
    {
        return qelGuard("Torque.M4TRio_Dazud2.ShowWikiPage", false, [] { return OpenAtlasHelpPage(); });
    }

} // extern "C"
