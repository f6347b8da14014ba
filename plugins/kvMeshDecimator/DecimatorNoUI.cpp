// Without windows the interactive commands answer that their dialogs are
// not available.
#include "DecimatorUI.h"

#include "sdk/qelSDK.h"

DeciChoice ChooseMaxError(qelVar, CDeciHF&, uint32_t, float&, bool&, const meshdlg::MeshLimits&)
{
    qelReportFailure("kvMeshDecimator::DecimateUI", "the decimation dialog is not available");
    return DeciChoice::Unavailable;
}

bool RunExportMeshUI()
{
    return qelReportFailure("kvMeshDecimator::ExportMeshUI", "the mesh export dialog is not available");
}
