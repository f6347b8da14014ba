#pragma once
// Painting one image onto another: an overlay pasted at an offset, an
// overlay stretched over a whole map, one colour of an RGB map made
// transparent. Each is the body of a registered function, called with the
// return-value and argument-list handles.
#include <cstdint>

#include "host/qel_api.h"

namespace qelimage
{
bool ExtOverlayBody(qelVar hRval, qelVar hArgs);
bool ExtStretchDrapeBody(qelVar hRval, qelVar hArgs);
bool ExtMakeTransparencyBody(qelVar hRval, qelVar hArgs);

// One target pixel of an RGB map from the overlay sampled at (ox, oy);
// reports its own failure.
bool OverlayPixel(qelVar hMap, int32_t x, int32_t y, int32_t mapType, qelVar hOverlay, double ox, double oy,
                  int32_t overlayType, uint32_t flags);
} // namespace qelimage
