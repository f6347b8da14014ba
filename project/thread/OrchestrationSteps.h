#pragma once
// The project's own steps of the command table: auto-complete (9), batches
// (8, 801) and the design inflation (209).

// Registers them. Once, at start-up.
[[nodiscard]] bool PROJECT_RegisterOrchestrationSteps();
// Takes them out of the command table again (shutdown, tests).
void PROJECT_UnregisterOrchestrationSteps();
