#pragma once
// The water operations that the user and the calculation steps ask for, on
// the project's maps: the sea from the design map's seeds, a water plane,
// the design map's lakes, one lake from a picked pixel, and taking one water
// body out again. The floods run on the calculation thread; the manual
// flood request and the deletion on the user-interface thread.
#include <cstdint>
#include <functional>

class CMapGroup;

[[nodiscard]] bool MapGroup_WM_FloodSea(CMapGroup& group);
// Every basin below the level becomes a body of its own: lake water for type
// 30, sea water otherwise.
[[nodiscard]] bool MapGroup_WM_FloodPlane(CMapGroup& group, int type, float level);
[[nodiscard]] bool MapGroup_WM_FloodLakes(CMapGroup& group);

// Stores the request as "Temp.ManualFlood" in the project settings and starts
// the calculation thread on it. False when the request cannot be stored or
// the thread not started. backup, when given, makes the flood's undo record
// once the start is assured; a flood that changes nothing takes it back.
bool MapGroup_WM_FloodManual(CMapGroup& group, int i, int j, float level, int minArea, int maxArea, uint8_t type,
                             uint8_t testMode, uint8_t failTestType, bool updateView,
                             std::function<void()> backup = nullptr);
// The step of that request. A flood that fails its test or its area limits
// tells the user why and still succeeds; it leaves the water map, the water
// table and the steps done as they were.
[[nodiscard]] bool MapGroup_WM_ManualFloodCalc(CMapGroup& group);

[[nodiscard]] bool MapGroup_WM_DeleteWaterBody(CMapGroup& group, int id);
