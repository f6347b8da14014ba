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
    return qfunc_LoadMenuCommand("UI.M4TRio_OpenSim.ExportRaw32_UI", "ExportRaw32_UI", qVarID_void,
                                 "Export to OpenSim", 3);
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_INIT(M4TRio_OpenSim, OsRegister())

    QEL_GUARDED_ENTRY(M4TRio_OpenSim, ExportRaw32_UI, opensim::ExportRaw32Command(&RunOpenSimDialog, nullptr))

} // extern "C"
