/*
 * Keeps one static instance of each shell and passes its address to the matching install function;
 * removal passes null to the same functions in reverse order. The log window differs: it arrives
 * as a heap object and is deleted as the last step of removal. Type registration is a separate
 * pass that uses none of these objects and folds all its results into one flag.
 */
#include "ui/program/ProgramRegistration.h"

#include "app/AppShell.h"
#include "app/CFont.h"
#include "app/ClimateTypes.h"
#include "project/calllist/LandTypeFunctions.h"
#include "app/ServiceTypes.h"
#include "base/ILogViewSink.h"
#include "base/Log.h"
#include "calc/CalcWrapper.h"
#include "calc/steps/StepRegistration.h"
#include "host/CExtManager.h"
#include "host/HostShell.h"
#include "maps/MapsRegister.h"
#include "maps/MapsShell.h"
#include "project/model/CMapGroup.h"
#include "project/calllist/HostFn_Common.h"
#include "project/model/ProjectMapsShell.h"
#include "project/model/ProjectShell.h"
#include "project/thread/OrchestrationSteps.h"
#include "ui/program/ProgramSeams.h"
#include "ui/program/ProgramWindows.h"
#include "ui/widgets/CommonCtrl.h"
#include "ui/wizard/WizardPaneTypes.h"
#include "ui/wizard/panes/AlphaPanes.h"
#include "ui/wizard/panes/ImportExportPanes.h"
#include "ui/wizard/panes/LightTextureFinalOpenPanes.h"
#include "ui/wizard/panes/MainRoadPanes.h"
#include "ui/wizard/panes/WaterAndDerivedPanes.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/DataTypes.h"
#include "vars/VarsShell.h"
#include "vars/dialogs/VarsDialogs.h"

namespace
{
// Static storage keeps the installed pointers valid until RemoveProgramShells takes them out
// again.
CVarsDialogsShell g_VarsShell;
CProjectMapsShell g_MapsShell;
CProgramHostShell g_HostShell;
CProgramAppShell g_AppShell;
CProgramProjectShell g_ProjectShell;
CProgramWindows g_Windows;
CProgramSound g_Sound;
} // namespace

void InstallProgramShells(ILogViewSink* logView)
{
    // Connected before the shells, so that a message logged during their installation can already
    // reach the window.
    EventLog().LogView = logView;
    InstallVarsShell(&g_VarsShell);
    InstallMapsShell(&g_MapsShell);
    InstallHostShell(&g_HostShell);
    InstallAppShell(&g_AppShell);
    InstallProjectShell(&g_ProjectShell);
    InstallProgramWindows(&g_Windows);
    // A recording sink that a test installed first keeps answering: a test
    // never plays sounds or suspends the machine.
    if (!platform::GetSoundSink())
        platform::SetSoundSink(&g_Sound);
}

void RemoveProgramShells()
{
    // Takes out only the program's own sink; one that was present before the installation stays in
    // place.
    if (platform::GetSoundSink() == &g_Sound)
        platform::SetSoundSink(nullptr);
    InstallProgramWindows(nullptr);
    InstallProjectShell(nullptr);
    InstallAppShell(nullptr);
    InstallHostShell(nullptr);
    InstallMapsShell(nullptr);
    InstallVarsShell(nullptr);
    // The exchange clears the shared pointer before the delete, so a later load finds null instead
    // of a freed window. A second call, or a start without a log window, deletes null, which does
    // nothing.
    delete EventLog().LogView.exchange(nullptr);
}

bool RegisterProgramTypes()
{
    // The &= operator does not short-circuit: after a refusal the remaining registrations still
    // run, so one start reports every refusal. If only the second call fails, ok goes from true to
    // false and stays false to the end.
    bool ok = true;
    // Types of the type factory, bottom layer first.
    ok &= VARS_RegisterDataTypes();
    ok &= VARS_RegisterFileConfigType();
    ok &= VARS_RegisterSelectorTypes();
    ok &= MAPS_RegisterTypes();
    ok &= HOST_RegisterTypes();
    ok &= APP_RegisterServiceTypes();
    ok &= APP_RegisterFontType();
    ok &= APP_RegisterClimateTypes();
    ok &= PROJECT_RegisterTypes();
    ok &= PROJECT_RegisterOrchestrationSteps();
    ok &= CALC_RegisterSteps();
    ok &= UI_RegisterCommonControlTypes();
    ok &= UI_RegisterCoreWizardPanes();
    ok &= UI_RegisterMainRoadWizardPanes();
    ok &= UI_RegisterWaterAndDerivedWizardPanes();
    ok &= UI_RegisterLightTextureFinalOpenWizardPanes();
    ok &= UI_RegisterAlphaWizardPanes();
    ok &= UI_RegisterImportExportWizardPanes();

    // Named host functions, provided before the extension manager starts.
    ok &= PROJECT_RegisterLandTypeFunctions();
    ok &= PROJECT_RegisterHostFunctions();
    ok &= CALC_RegisterHostFunctions();
    return ok;
}
