#pragma once
// Runs a calculation of our own, piece by piece, on the tile thread
// manager's workers. The calculation keeps its pieces' data itself.
#include <functional>

#include "project/model/ProjectMapsShell.h"

// Runs body(0) .. body(nItems - 1) on the thread manager's workers (as many
// as its settings allow), handed out in that order. Pieces not started when
// one returns false are skipped. True when every piece returned true and the
// manager ran them all; nItems 0 is true at once. It is the project's own
// runner, whichever maps shell is installed: the calculations always work
// for the project.
inline constexpr bool (&calc_RunTileJobs)(int nItems, const std::function<bool(int item)>& body) =
    Project_RunPiecesOnWorkers;
