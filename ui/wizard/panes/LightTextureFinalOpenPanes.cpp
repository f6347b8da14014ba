/*
 * Ties each pane type id of the light-map, texture, finalisation and open-project panes to a
 * factory that makes a new pane, so the wizard core can create a pane from its id.
 */
#include "ui/wizard/panes/LightTextureFinalOpenPanes.h"

#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_Finalisation.h"
#include "ui/wizard/panes/CWizardPane_LightMap.h"
#include "ui/wizard/panes/CWizardPane_Open.h"
#include "ui/wizard/panes/CWizardPane_Texture.h"

namespace
{
template <class T> CWizardPane* Make()
{
    return new T;
}
} // namespace

bool UI_RegisterLightTextureFinalOpenWizardPanes()
{
    // The results are joined with &=, which does not short-circuit, so one failed registration
    // still lets the later ones run.
    bool ok = WizardPane_RegisterClass(VarID_WizardPane_LightMap, &Make<CWizardPane_LightMap>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_LightMap2, &Make<CWizardPane_LightMap2>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_LM_Water, &Make<CWizardPane_LM_Water>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Texture, &Make<CWizardPane_Texture>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Finalisation, &Make<CWizardPane_Finalisation>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Open, &Make<CWizardPane_Open>);
    return ok;
}
