#pragma once
// The call-list engine's unit "Calc": the built-ins that run the design-map
// and height-field operations of the open project. Added to the engine's
// units at start-up (CALC_RegisterSteps); a second call does nothing.
[[nodiscard]] bool CALC_RegisterBuiltins();
