// The OpenSim RAW32 export: one menu command with its dialog
// (OpenSimExport.h) that hands the height field to the host's "r32" format.
#include "OpenSimExport.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

bool RunOpenSimDialog(opensim::Choice& choice, void* context);

namespace
{
bool OsRegister()
{
    qfunc_Load("UI.M4TRio_OpenSim.ExportRaw32_UI", "ExportRaw32_UI", qVarID_void, nullptr);
    qmenu_InsertItem("UI.M4TRio_OpenSim.ExportRaw32_UI", "Export to OpenSim", 3, 0);
    return true;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_INIT(M4TRio_OpenSim, OsRegister())

    QEL_EXPORT bool ExportRaw32_UI(qelVar, qelVar)
    {
        return qelGuard("UI.M4TRio_OpenSim.ExportRaw32_UI", false,
                        [] { return opensim::ExportRaw32Command(&RunOpenSimDialog, nullptr); });
    }

} // extern "C"
