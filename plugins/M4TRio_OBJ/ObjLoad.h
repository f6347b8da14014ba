#pragma once
// The registered "file.OBJ.LoadMesh": reads an OBJ file and the material
// libraries it names into the mesh record of the argument list (FileName,
// hMesh, Flags, hOptions by position). A parse error is reported and ends
// the reading; the mesh is still built from what was read.
#include "host/qel_api.h"

[[nodiscard]] bool LoadObjMesh(qelVar rval, qelVar args);
