#pragma once
// Completing a decimated terrain mesh: smooth vertex normals (each face's
// unit normal, turned to +z, averaged with equal weight) and texture
// coordinates that drape one image over the whole height field. Normals and
// texture coordinates are per vertex, so their index buffers in face group 0
// are copies of its vertex indices.
#include <cstdint>

#include "host/qel_api.h"

[[nodiscard]] bool GenNormals2(qelVar hIndexBuf, qelVar hVertBuf, qelVar hNormBuf);
[[nodiscard]] bool GenNormals(qelVar hMesh);
[[nodiscard]] bool GenTexCoords(qelVar hMesh, float horizScale, int32_t width, int32_t height);
