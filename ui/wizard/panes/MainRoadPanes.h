#pragma once
// Registers the pane classes of the main road: height-field size (221),
// design map size and parameters (206, 207), fractal and Perlin (208, 209)
// and the calculation queue (218). Once at start-up, after the wizard core.
[[nodiscard]] bool UI_RegisterMainRoadWizardPanes();
