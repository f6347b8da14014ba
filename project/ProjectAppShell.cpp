/*
 * Passes the application's project requests on to the current map group. Each method fetches the
 * group again through MapGroupOrNull and keeps no pointer, so it follows whichever group is
 * current at that call. Without a group, the methods with a result return false and the others do
 * nothing, with no report made here.
 */
#include "project/ProjectAppShell.h"

#include "app/CClimate.h"
#include "app/ProjectAccess.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"
#include "project/CurrentProject.h"

bool CProjectAppShell::HasProject()
{
    return MapGroupOrNull() != nullptr;
}

// Stricter than HasProject: a group that exists but is not initialised counts there and not here.
bool CProjectAppShell::IsProjectOpen()
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->IsInit();
}

bool CProjectAppShell::IsProjectModified()
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->IsModified();
}

bool CProjectAppShell::ProjectHasPath()
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->HasProjectPath();
}

bool CProjectAppShell::IsProjectBusy()
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->Calc().IsBusy();
}

bool CProjectAppShell::SetProjectSetting(const char* name, VarID id, const void* pValue)
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->Settings().Set(name, id, pValue);
}

void CProjectAppShell::SaveProject()
{
    if (CMapGroup* g = MapGroupOrNull())
        g->SaveAll(false);
}

void CProjectAppShell::SaveProjectAs(const std::string& path)
{
    if (CMapGroup* g = MapGroupOrNull())
        g->SaveGroupAs(path.c_str());
}

void CProjectAppShell::FreeProject()
{
    if (CMapGroup* g = MapGroupOrNull())
        g->FreeGroup(true);
}

// Initialises a group that already exists; none is created here, so without one the call has no
// effect.
void CProjectAppShell::InitProject()
{
    if (CMapGroup* g = MapGroupOrNull())
        g->InitGroup();
}

// Opening also runs through the existing group, so it fails when there is none, whatever the path.
bool CProjectAppShell::OpenProject(const std::string& path)
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->OpenGroup(path.c_str());
}

bool CProjectAppShell::LoadMosaic(const std::string& path)
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->LoadMosaic(path.c_str());
}

// Without a group, mapName is left as the caller passed it, so it should be read only after a true
// result.
bool CProjectAppShell::LoadQMAP(const std::string& path, std::string& mapName)
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->LoadQMAP(path.c_str(), mapName);
}

bool CProjectAppShell::LoadProjectFile(const std::string& path)
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->LoadProjectFile(path.c_str());
}

bool CProjectAppShell::ImportHeightfield(const std::string& path)
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->HF_ImportFromFile(path.c_str());
}

bool CProjectAppShell::LoadMapFile(const std::string& mapName, const std::string& path, int mapType)
{
    CMapGroup* g = MapGroupOrNull();
    CMapWrap* map = nullptr;
    // The map must already be found under that name, since the file is loaded into it; an unknown
    // name fails before the file is touched.
    if (!g || !GetMap(mapName.c_str(), &map) || !map)
        return false;
    return g->LoadMapFile2(map, path.c_str(), mapType, nullptr, false, true);
}

void CProjectAppShell::StartBatchQueue()
{
    if (CMapGroup* g = MapGroupOrNull())
        g->Calc().Begin(CALC_RUNBATCHQUEUE);
}

bool CProjectAppShell::RunCalcScript(const std::string& script)
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->Calc().RunScript(script.c_str());
}

void CProjectAppShell::ApplyProjectCacheSettings(const bool* autoMode, const bool* overcacheFlag,
                                                 const int* overcacheTarget, const int* compactorThreshold,
                                                 const int* compactorWarning)
{
    CMapGroup* g = MapGroupOrNull();
    if (!g)
        return;
    // A null pointer means "leave this setting as it is". A call with only overcacheTarget set to
    // 500 stores 500 in Target and changes none of the other four.
    if (autoMode)
        g->Compactor.AutoMode.store(*autoMode);
    if (overcacheFlag)
        g->Compactor.Enabled.store(*overcacheFlag);
    if (overcacheTarget)
        g->Compactor.Target.store(*overcacheTarget);
    if (compactorThreshold)
        g->Compactor.Maximum.store(*compactorThreshold);
    if (compactorWarning)
        g->Compactor.Warning.store(*compactorWarning);
}

bool CProjectAppShell::GetAMLandType(uint16_t code, CLandType** ppLandType)
{
    CMapGroup* g = MapGroupOrNull();
    CClimate* pClimate = nullptr;
    // The output pointer is tested before any lookup. Code 0x0105 asks for climate 5 and its land
    // type 1; a climate that cannot be fetched ends the chain with false.
    return g && ppLandType && g->GetClimate(code & 0xFF, &pClimate) && pClimate &&
           pClimate->GetLandType(code >> 8, ppLandType);
}
