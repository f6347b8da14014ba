#pragma once
// The previews of the decimation and export dialogs: a decimated mesh shown
// modally in the mesh viewer plug-in, through its registered functions.
#include "host/qel_api.h"

// Moves the vertices (world units of a w x h map of horizontal scale s) into
// pixel units centred on the map, builds a mesh record with normals, loads
// it into the viewer, frames it and runs the viewer modally. tileNote, when
// not null, is shown in an information box before the viewer opens. Failures
// are reported under caller or shown in message boxes; the mesh is deleted
// after the viewer's run.
bool PreviewDecimatedMesh(qelVar hVerts, qelVar hFaces, int w, int h, float s, const char* caller,
                          const char* tileNote);
