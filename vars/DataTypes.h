#pragma once
// Registers the data types of this library that the type factory creates as
// variable data: buffers (15), combo selectors (302), water bodies (310),
// design-map and height-field schemes (320, 321) and contour lines (322).
// Called once from the start-up registration; a second call is refused by
// the factory.
[[nodiscard]] bool VARS_RegisterDataTypes();
