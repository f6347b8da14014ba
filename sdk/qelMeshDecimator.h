#pragma once
// Client of the mesh decimator plug-in: turns a height field into a
// decimated mesh record through its interactive function
// "UI.MeshDecimator.DecimateUI" (the decimator's dialog). Flags and options
// are the decimator's (2 normals, 4 texture coordinates).
#include <cstdint>

#include "host/qel_api.h"

class CqMesh;

// A mesh proxy without a record gets a new one. False, with a log line only,
// when the user cancels the dialog.
[[nodiscard]] bool kvMeshDecimator_DecimateHF_UI(qelVar hHF, CqMesh* mesh, uint32_t flags, qelVar hOptions);
