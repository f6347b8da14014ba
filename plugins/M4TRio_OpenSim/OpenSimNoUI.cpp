// Built where the program has no windows: the dialog says it is missing.
#include "OpenSimExport.h"
#include "sdk/qelSDK.h"

bool RunOpenSimDialog(opensim::Choice&, void*)
{
    qelReportError("M4TRio_OpenSim::ExportRaw32_UI error:\r\n - the export dialog is not available in this build");
    return false;
}
