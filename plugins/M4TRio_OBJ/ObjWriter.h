#pragma once
// Writing a mesh record as an OBJ file: one object with one group, every
// vertex, the normals and texture coordinates when the first face group
// indexes them, and that group's triangles; the materials go to an MTL file
// beside it. Both are text files with CR LF line ends, each written whole
// or not at all.
#include <string>

#include "host/qel_api.h"

class CqMesh;

// The registered "file.OBJ.SaveMesh": arguments FileName, hMesh, Flags,
// hOptions by position.
[[nodiscard]] bool SaveObjMesh(qelVar rval, qelVar args);

// Every material of the mesh's MtlLib into the file at path.
[[nodiscard]] bool ExportMtlLib(CqMesh& mesh, const std::string& path);

// The MTL file's path for an OBJ path: in the OBJ file's folder (the
// current folder when it names none), named after the OBJ file's name cut
// at its first dot, with spaces, dots, commas and tabs made "_".
std::string MtlPathFor(const std::string& objPath);
