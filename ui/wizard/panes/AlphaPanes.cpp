/*
 * Registers a factory for each alpha pane class under its type ID; the second registration runs
 * even if the first fails, and either failure gives false.
 */
#include "ui/wizard/panes/AlphaPanes.h"

#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_TX_Alpha.h"

namespace
{
template <class T> CWizardPane* Make()
{
    return new T;
}
} // namespace

bool UI_RegisterAlphaWizardPanes()
{
    bool ok = WizardPane_RegisterClass(VarID_WizardPane_TX_Alpha, &Make<CWizardPane_TX_Alpha>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_TX_Alpha2, &Make<CWizardPane_TX_Alpha2>);
    return ok;
}
