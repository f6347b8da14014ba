// Height-field merge: an overlay height field merged into the project's
// "HF" at an offset, growing it where needed. Registered as
// "UI.MergeMap.MergeHF_UI" (bool result, no arguments) and reached from
// File > Import.
#include <wx/app.h>

#include "CMergeMapDlg.h"
#include "MergeCore.h"
#include "platform/MessageBox.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
bool MergeHFBody(qelVar rval)
{
    CqMap hf;
    const qelVar hHF = qproj_GetMap("HF");
    if (!hHF || !hf.Attach(hHF))
        return qelReportFailure("kvMergeMap::MergeHF_UI", "cannot get heightfield");
    bool result = true;
    if (hf.GetMapType() != qMapType_HF)
        qapp_MessageBox("The heightfield is not initialised", platform::MB_ICONWARNING);
    else
    {
        CMergeMapDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        if (dlg.DoModal() == platform::IDOK)
            result = MERGE_Run(hHF, dlg.Values);
    }
    CqVar rv;
    if (rval && rv.Attach(rval))
        rv.SetValueEx(qVarID_bool, &result);
    return result;
}
} // namespace

extern "C"
{

    QEL_DECLARE_API_VERSION("16.01.0")

    QEL_GUARDED_ENTRY(kvMergeMap, MergeHF_UI, MergeHFBody(rval))

    // File > Import
    QEL_GUARDED_INIT(kvMergeMap, qfunc_LoadMenuCommand("UI.MergeMap.MergeHF_UI", "MergeHF_UI", qVarID_bool,
                                                       "Merge heightmaps", 2))

} // extern "C"
