#include "ui/program/ProgramRegistration.h"

#include <string>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include "app/AppShutdown.h"
#include "app/BatchFiles.h"
#include "app/CFont.h"
#include "app/CM4TRApp.h"
#include "app/CallByName.h"
#include "app/CmdLineFiles.h"
#include "app/LocalSettings.h"
#include "app/MailslotProtocol.h"
#include "app/ResourceLibraries.h"
#include "app/ResourceLists.h"
#include "app/ServiceTypes.h"
#include "host/CExtManager.h"
#include "host/HostFunctionTable.h"
#include "maps/MapsRegister.h"
#include "project/CMapGroup.h"
#include "project/HostFnSeams.h"
#include "project/ProjectMapsShell.h"
#include "project/HostFn_Common.h"
#include "project/ProjectSeams.h"
#include "project/QueuedOps.h"
#include "ui/frame/MainFrame.h"
#include "ui/program/ProgramSeams.h"
#include "ui/view/M4TRView.h"
#include "ui/widgets/CommonCtrl.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "app/ClimateTypes.h"
#include "vars/DataTypes.h"
#include "app/LandTypeFunctions.h"
#include "vars/M4TRxml.h"
#include "vars/dialogs/FileSelectorDlg.h"
#include "vars/dialogs/VarUI.h"
#include "vars/dialogs/VarsDialogs.h"

namespace
{
CProgramCmdLineOps g_CmdLineOps;
CProgramWindowHost g_WindowHost;
CProgramHostShell g_HostShell;
CProjectMapsShell g_MapsShell;

bool ReadVarFile(const std::string& path, CVarList& out)
{
    return M4TRxml_ReadFile(path.c_str(), &out, 0);
}

bool OpenLink(const std::string& url)
{
    return wxLaunchDefaultBrowser(wxString::FromUTF8(url));
}

bool ProvideHostFunction(const char* name, HostFuncProc func)
{
    return HOSTFN_Provide(name, func);
}

HostWindowHooks ProgramWindowHooks()
{
    HostWindowHooks hooks;
    hooks.GetMainHWND = []() -> void* {
        CMainFrame* frame = theApp().MainFrame;
        return frame ? static_cast<void*>(frame->GetHandle()) : nullptr;
    };
    hooks.FileDialog = [](bool open, const std::string& defaultExt, const std::string& startName,
                          const std::string& filter, std::string& path) {
        const std::string wildcard = FileSelector_Wildcard(filter);
        wxFileDialog dlg(nullptr, open ? "Open" : "Save as", wxEmptyString, wxString::FromUTF8(startName),
                         wxString::FromUTF8(wildcard),
                         open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
        if (dlg.ShowModal() != wxID_OK)
            return false;
        path = dlg.GetPath().utf8_string();
        if (!open && !defaultExt.empty() && path.find('.', path.find_last_of('/') + 1) == std::string::npos)
            path += "." + defaultExt;
        return true;
    };
    hooks.IsForeground = [] { return !wxTheApp || wxTheApp->IsActive(); };
    return hooks;
}
} // namespace

bool RegisterProgramTypes()
{
    bool ok = true;
    // Types of the type factory, bottom layer first.
    ok &= APPSVC_RegisterTypes();
    ok &= VARDATA_RegisterTypes();
    ok &= FILECFG_RegisterType();
    ok &= SELECTOR_RegisterTypes();
    ok &= FONT_RegisterType();
    ok &= CLIMATE_RegisterTypes();
    ok &= maps_RegisterTypes();
    ok &= HOST_RegisterTypes();
    ok &= Project_RegisterTypes();
    ok &= Project_RegisterOrchestrationSteps();
    ok &= COMUI_RegisterTypes();

    // Named host functions, provided before the extension manager starts.
    ok &= LANDTYPE_RegisterHostFunctions(ProvideHostFunction);
    ok &= HOSTFN_RegisterProjectFunctions();

    // Seams of the lower layers.
    SetVarFileReader(ReadVarFile);
    SetOpenLinkHandler(OpenLink);
    SetProjectBusyQuery(ProgramProjectIsBusy);
    RESLIST_SetCalcRunningQuery(ProgramProjectIsBusy);
    HostFn_SetWindowHooks(ProgramWindowHooks());
    // The real windows behind the seams: option selector, value editor.
    VarsDialogs_Install();
    InstallHostShell(&g_HostShell);
    InstallMapsShell(&g_MapsShell);
    SetCmdLineFileOps(&g_CmdLineOps);
    SetAppWindowHost(&g_WindowHost);
    LocalSettingsHooks hooks;
    hooks.ViewLoadSettingsFromApp = View_LoadSettingsFromApp;
    hooks.ApplyProjectCacheSettings = [](const bool* overcacheFlag, const int* overcacheTarget,
                                         const int* compactorThreshold, const int* compactorWarning) {
        CMapGroup* group = theApp().MapGroup;
        if (!group)
            return;
        if (overcacheFlag)
            group->Compactor.Enabled.store(*overcacheFlag);
        if (overcacheTarget)
            group->Compactor.Target.store(*overcacheTarget);
        if (compactorThreshold)
            group->Compactor.Maximum.store(*compactorThreshold);
        if (compactorWarning)
            group->Compactor.Warning.store(*compactorWarning);
    };
    SetLocalSettingsHooks(hooks);
    return ok;
}

void RemoveProgramSeams()
{
    SetAppWindowHost(nullptr);
    InstallHostShell(nullptr);
    InstallMapsShell(nullptr);
    SetCmdLineFileOps(nullptr);
    SetProjectBusyQuery(nullptr);
    RESLIST_SetCalcRunningQuery(nullptr);
    HostFn_SetWindowHooks(HostWindowHooks{});
    SetLocalSettingsHooks(LocalSettingsHooks{});
    SetOpenLinkHandler(nullptr);
}
