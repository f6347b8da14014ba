#pragma once
// A height field saved as an OBJ mesh, centred on the origin: the full
// grid (one vertex per pixel, two triangles per cell) or, when the user
// agrees, the mesh decimator's reduced mesh with normals. The format's
// options "Axes", "FaceWinding" and "DecimatorPrompt" decide the frame,
// the winding and whether to offer the decimator.
#include <string>

#include "host/qel_api.h"

[[nodiscard]] bool SaveObjHeightField(qelVar hMap, const char* fileName, qelVar hFormat, qelVar hProgBox);
[[nodiscard]] bool SaveMapDecimated(qelVar hMap, const std::string& path, qelVar hFormat, qelVar hProgBox,
                                    qelVar hTexMap);
