/*
 * Ties each dialog number to a function that creates its pane.
 */
#include "ui/wizard/panes/WaterAndDerivedPanes.h"

#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_AM.h"
#include "ui/wizard/panes/CWizardPane_Normals.h"
#include "ui/wizard/panes/CWizardPane_WaterFlood.h"
#include "ui/wizard/panes/CWizardPane_WaterTable.h"

bool UI_RegisterWaterAndDerivedWizardPanes()
{
    bool ok = WizardPane_RegisterClass(210, []() -> CWizardPane* { return new CWizardPane_WaterFlood; });
    // &= does not short-circuit, so the remaining classes are still registered after one fails,
    // and the result is true only if each call succeeded.
    ok &= WizardPane_RegisterClass(211, []() -> CWizardPane* { return new CWizardPane_WaterTable; });
    ok &= WizardPane_RegisterClass(219, []() -> CWizardPane* { return new CWizardPane_AM; });
    ok &= WizardPane_RegisterClass(220, []() -> CWizardPane* { return new CWizardPane_Normals; });
    return ok;
}
