// The Spring mapping wizard: one modeless window, opened and closed by
// "Spring.kvSpringWizard.ToggleWnd", whose state "Spring.kvSpringWizard.IsShown"
// gives.
#include <memory>

#include "CSpringWizardDlg.h"
#include "platform/VersionInfo.h"
#include "sdk/qelSDK.h"

M4TR_EMBED_VERSION_RECORD();

namespace
{
// The window lives as long as the plug-in is loaded; hiding keeps it.
CSpringWizardDlg* g_Wizard = nullptr;
bool g_Created = false;

bool ToggleBody()
{
    if (!g_Created)
    {
        g_Wizard = new CSpringWizardDlg();
        if (!g_Wizard->CreateWizard())
        {
            delete g_Wizard;
            g_Wizard = nullptr;
            qelReportError("kvSpringWizard::ToggleWnd error:\r\n - cannot create the wizard window");
            return false;
        }
        g_Created = true;
    }
    if (g_Wizard->IsWizardShown())
        g_Wizard->HideWizard();
    else
        g_Wizard->ShowWizard();
    return true;
}

bool InitPlugin()
{
    return qfunc_Load("Spring.kvSpringWizard.ToggleWnd", "ToggleWnd", qVarID_void, nullptr) &&
           qfunc_Load("Spring.kvSpringWizard.IsShown", "IsShown", qVarID_bool, nullptr);
}

void DeleteWizard()
{
    if (!g_Wizard)
        return;
    g_Wizard->HideWizard();
    // Deleted now, not at the next idle time: the plug-in's code may be
    // unloaded before that.
    delete g_Wizard;
    g_Wizard = nullptr;
    g_Created = false;
}

bool IsShownBody(qelVar rval)
{
    const bool shown = g_Created && g_Wizard && g_Wizard->IsWizardShown();
    return rval && qvar_SetValueEx(rval, qVarID_bool, &shown);
}
} // namespace

extern "C"
{
    QEL_DECLARE_API_VERSION("2.9.5")

    QEL_GUARDED_INIT(kvSpringWizard, InitPlugin())

    QEL_GUARDED_SHUTDOWN(kvSpringWizard, DeleteWizard())

    QEL_GUARDED_ENTRY(kvSpringWizard, ToggleWnd, ToggleBody())
    QEL_GUARDED_ENTRY(kvSpringWizard, IsShown, IsShownBody(rval))

} // extern "C"
