#pragma once
// Text DirectX .X files ("xof 0302txt 0032"). Every line ends CR LF; the
// file starts with the header line and ends with the last brace. Numbers
// are printed in the C locale.
#include <string>

#include "host/qel_api.h"

// A mesh record with its templates, vertices, triangles and, where face
// group 0 indexes them, normals, its material and texture coordinates.
// The caller's mesh is left as it is.
[[nodiscard]] bool SaveXMesh(const std::string& fileName, qelVar hMesh);

// The registered "file.X.SaveMesh": FileName, hMesh, Flags, hOptions.
[[nodiscard]] bool SaveXMeshFunction(qelVar rval, qelVar args);

// The save hook of the height-field format.
[[nodiscard]] bool SaveXHeightField(qelVar hMap, const char* fileName, qelVar hFormat, qelVar hProgBox);
