#pragma once
// The decision every flood takes for each pixel it reaches, and the lakes
// that the design map's lakes layer asks for.
#include <cstdint>

class CMapGroup;
class CMapWrap;

// May this pixel take water of this type (10, 20 or 30) and level, and is it
// under water or shore? (x, y) wraps as the height field does; outside a map
// that does not wrap gives 0. TestOnly writes only the test map; otherwise
// the water map takes (id, type or its shore type, level) and the test map
// the flood state. StopAtDry refuses dry ground. 1 claimed, 0 not,
// kFloodMetSea a lake met sea, kFloodPixelFailed a null map or a failed
// pixel read or write (reported) (FloodEngine.h).
[[nodiscard]] int calc_WM_TestPixelFlood(CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pTestWM, int x, int y, uint8_t type,
                                         float level, bool testOnly, uint16_t waterBodyId, bool stopAtDry);

// Places a lake in every pit of the 1/8-scale height field that lies under
// a design-map pixel with a lakes value, its level found by a bounded search
// of committing floods, in the project given; records the elapsed seconds
// as "CalcTimers.WM.FloodLakes". A failure or an abort takes the lakes of
// this pass out again and marks the water map invalid; seas and earlier
// water stay.
[[nodiscard]] bool calc_WM_FloodLakes2(CMapGroup& group, CMapWrap* pDM, CMapWrap* pHF, CMapWrap* pWM,
                                       CMapWrap* pTestWM);
