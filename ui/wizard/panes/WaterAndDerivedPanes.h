#pragma once
// Registers the pane classes of the water and derived-map calculations:
// water flooding (210), water-table modelling (211), attributes map (219)
// and normals (220). Once at start-up, after the wizard core.
[[nodiscard]] bool UI_RegisterWaterAndDerivedWizardPanes();
