/*
 * Answers questions about the open project and passes requests on to its calculation and compactor
 * parts. Each method fetches the project again through MapGroupOrNull and keeps no pointer, so it
 * follows the project as it is opened and closed; without one, the queries and RunCalcScript give
 * false and the cache settings are dropped.
 */
#include "project/model/ProjectAppShell.h"

#include "project/model/CMapGroup.h"
#include "project/model/CurrentProject.h"

bool CProjectAppShell::HasProject()
{
    return MapGroupOrNull() != nullptr;
}

bool CProjectAppShell::IsProjectBusy()
{
    CMapGroup* g = MapGroupOrNull();
    return g && g->Calc().IsBusy();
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
    // A null pointer means that the setting was not given: the project keeps its present value.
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
