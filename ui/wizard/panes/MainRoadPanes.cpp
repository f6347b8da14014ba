/*
 * Gives the wizard core one factory per pane type id for the height-field, design map, fractal,
 * Perlin and calculation queue panes.
 */
#include "ui/wizard/panes/MainRoadPanes.h"

#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_Automation.h"
#include "ui/wizard/panes/CWizardPane_Design.h"
#include "ui/wizard/panes/CWizardPane_Fractal.h"
#include "ui/wizard/panes/CWizardPane_HF.h"

namespace
{
template <class T> CWizardPane* Make()
{
    return new T();
}
} // namespace

bool UI_RegisterMainRoadWizardPanes()
{
    // Starts true and is joined with &=, which evaluates every call, so a failure shows in the
    // result without stopping the later registrations.
    bool ok = true;
    ok &= WizardPane_RegisterClass(VarID_WizardPane_HF, &Make<CWizardPane_HF>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Design, &Make<CWizardPane_Design>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Design2, &Make<CWizardPane_Design2>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Fractal, &Make<CWizardPane_Fractal>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Perlin, &Make<CWizardPane_Perlin>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Automation, &Make<CWizardPane_Automation>);
    return ok;
}
