// The settings dialogs, owned by the program's top window.
#include <wx/app.h>

#include "CFeatureManagerDlg.h"
#include "CMetalDlg.h"
#include "SpringPlugin.h"
#include "platform/MessageBox.h"

namespace spring
{
int RunFeatureManager()
{
    CFeatureManagerDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    return dlg.DoModal() == platform::IDOK ? kIDOK : kIDCANCEL;
}

int RunMetalDialog()
{
    CMetalDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    return dlg.DoModal() == platform::IDOK ? kIDOK : kIDCANCEL;
}
} // namespace spring
