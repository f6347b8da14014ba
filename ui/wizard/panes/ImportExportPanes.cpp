/*
 * Ties the ids of the import, export and mosaic panes to functions that create them, so a wizard
 * can build a pane from its id alone.
 */
#include "ui/wizard/panes/ImportExportPanes.h"

#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/CWizardPane_Export.h"
#include "ui/wizard/panes/CWizardPane_Import.h"
#include "ui/wizard/panes/CWizardPane_Mosaic.h"

namespace
{
template <class T> CWizardPane* Make()
{
    // The caller receives a new object and owns it.
    return new T;
}
} // namespace

bool UI_RegisterImportExportWizardPanes()
{
    bool ok = WizardPane_RegisterClass(VarID_WizardPane_Import, &Make<CWizardPane_Import>);
    // "&=" does not short-circuit, so one failed registration does not stop the later ones.
    ok &= WizardPane_RegisterClass(VarID_WizardPane_ImportImageHF, &Make<CWizardPane_ImportImageHF>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_ImportDM, &Make<CWizardPane_ImportDM>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Export, &Make<CWizardPane_Export>);
    ok &= WizardPane_RegisterClass(VarID_WizardPane_Mosaic, &Make<CWizardPane_Mosaic>);
    return ok;
}
