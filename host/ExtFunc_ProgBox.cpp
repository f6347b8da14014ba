// Raw functions of the family "progbox": progress boxes that the host hands to
// plug-ins (format hooks) or that plug-ins create with "var.Create" (600).
#include <string>

#include "host/CProgressBox.h"
#include "host/ExtFunc.h"

using namespace m4tr::host;

namespace
{
CProgressBox* BoxOf(qelVar hBox)
{
    return DataOfType<CProgressBox>(hBox, VarID_progbox);
}
} // namespace

extern "C" {

bool ExtFunc_progbox_ShowWnd(qelVar, qelVar hBox, uint32_t Flags)
{
    return Guarded("progbox.ShowWnd", false, [&] {
        CProgressBox* pBox = BoxOf(hBox);
        return pBox && pBox->ShowWnd(Flags);
    });
}

bool ExtFunc_progbox_HideWnd(qelVar, qelVar hBox)
{
    return Guarded("progbox.HideWnd", false, [&] {
        CProgressBox* pBox = BoxOf(hBox);
        return pBox && pBox->HideWnd();
    });
}

bool ExtFunc_progbox_SetTitle(qelVar, qelVar hBox, const char* Text)
{
    return Guarded("progbox.SetTitle", false, [&] {
        CProgressBox* pBox = BoxOf(hBox);
        return pBox && pBox->SetTitle(Text ? Text : "");
    });
}

bool ExtFunc_progbox_SetProgress(qelVar, qelVar hBox, int64_t Pos, int64_t Max)
{
    return Guarded("progbox.SetProgress", false, [&] {
        CProgressBox* pBox = BoxOf(hBox);
        return pBox && pBox->SetProgress(Pos, Max);
    });
}

} // extern "C"
