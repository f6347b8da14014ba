#pragma once
// The T3D material mask "T3D-MaterialMask" (one byte per pixel: the global
// index of the alpha layer that weighs most there) and the alpha maps
// "Alpha_%d" it is made from and turned back into. Alpha images hold 1, 3
// or 4 layers each (byte, RGB, RGBA maps).
#include "host/qel_api.h"

namespace M4TRio_ZevoveDAV
{
// Rebuilds the mask from the alpha maps at the heightfield's size. True
// also when the alpha maps are not there (the user is told).
bool GenerateMtlMask(qelVar hMask);
// Rebuilds the alpha maps from a square mask: 255 in the channel of each
// pixel's layer, 0 elsewhere. Indices without a layer are left without
// weight: the user is asked once whether to go on, and their count is
// reported at the end.
bool GenerateAlphaMaps(qelVar hMask);

// The map type of an alpha image of that many layers; 0 for a count that
// has no alpha map type.
int AlphaMapType(int alphasPerImage);
} // namespace M4TRio_ZevoveDAV
