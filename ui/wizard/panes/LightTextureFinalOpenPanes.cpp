#include "ui/wizard/panes/LightTextureFinalOpenPanes.h"

#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_Finalisation.h"
#include "ui/wizard/panes/CWizardPane_Open.h"

namespace
{
template <class T> CWizardPane* Make()
{
    return new T;
}
} // namespace

bool WizardPanes_RegisterLightTextureFinalOpen()
{
    bool ok = WizardPane_RegisterClass(VarID_WizardPane_Finalisation, &Make<CWizardPane_Finalisation>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Open, &Make<CWizardPane_Open>);
    return ok;
}
