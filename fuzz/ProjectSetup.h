#pragma once
// The application's project as the program has it after start-up, for the
// targets that open project files: every core type registered, the
// project's shells installed, and an application climate library holding
// one climate ("alpine") for project files to name. Header-only, because
// only targets that link the project library use it.
#include "FuzzSupport.h"
#include "app/CClimate.h"
#include "app/CM4TRApp.h"
#include "app/ClimateTypes.h"
#include "app/ResourceLists.h"
#include "app/ServiceTypes.h"
#include "base/ProgramState.h"
#include "host/CExtManager.h"
#include "maps/MapsRegister.h"
#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"
#include "project/model/ProjectAppShell.h"
#include "project/model/ProjectHostShell.h"
#include "project/model/ProjectMapsShell.h"
#include "vars/CFileConfig.h"
#include "vars/CFileSelector.h"
#include "vars/DataTypes.h"
#include "vars/SettingsTree.h"

namespace m4tr::fuzz
{
inline bool SetupProject()
{
    Init();
    ProgramState().TempDir = (WorkDir() / "temp" / "M4TR").string();
    static CProjectMapsShell maps;
    static CProjectAppShell app;
    static CProjectHostShell host;
    InstallMapsShell(&maps);
    InstallAppShell(&app);
    InstallHostShell(&host);
    bool ok = VARS_RegisterDataTypes() && VARS_RegisterFileConfigType() && VARS_RegisterSelectorTypes();
    ok = ok && MAPS_RegisterTypes() && HOST_RegisterTypes() && APP_RegisterServiceTypes() &&
         APP_RegisterClimateTypes();
    ok = ok && PROJECT_RegisterTypes() && Project_CreateAppMapGroup();
    void* pClimates = nullptr;
    ok = ok && SettingsTree().GetOrCreateDataEx(VarID_varlist, "Climates", &pClimates) && pClimates;
    if (!ok)
        return false;
    theApp().ClimateList = static_cast<CVarList*>(pClimates);
    CClimate* pClimate = nullptr;
    if (!AddClimate(&pClimate) || !pClimate)
        return false;
    pClimate->Name = "alpine";
    return true;
}

// Opens the project file as the open command does and checks that a refused
// file leaves no project behind. The next input gets a new project object:
// the maps a file named would otherwise stay listed.
inline void OpenProject(const std::string& path)
{
    CMapGroup& group = *MapGroupOrNull();
    const bool opened = group.LoadProjectFile(path.c_str());
    if (opened != group.IsInit())
        Fail(opened ? "an opened project is not initialised" : "a refused project file left a project open");
    Project_DeleteAppMapGroup();
    if (!Project_CreateAppMapGroup())
        Fail("the project object cannot be made again");
}
} // namespace m4tr::fuzz
