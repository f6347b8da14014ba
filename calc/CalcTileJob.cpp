#include "calc/CalcTileJob.h"

#include "project/ProjectMapsShell.h"

// The project's runner, whichever maps shell is installed: the calculations
// always work for the project.
bool calc_RunTileJobs(int nItems, const std::function<bool(int item)>& body)
{
    return Project_RunPiecesOnWorkers(nItems, body);
}
