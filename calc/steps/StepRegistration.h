#pragma once
// The project's one way to the calculations: the steps of this layer (the
// main calculation steps, the queued operations, the water steps) go into the
// project's command table, each bound to the calculation it runs, and the
// call-list built-ins of the calculations into the engine's units. Once, at
// start-up, after the project's own registration.
[[nodiscard]] bool CALC_RegisterSteps();
// Takes the steps out again (shutdown, tests).
void CALC_UnregisterSteps();
