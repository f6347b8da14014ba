#pragma once
// Registers the alpha-map panes (214 "Combine alpha layers", 215 "Alpha map
// options") with the wizard's pane types. Start-up calls it once, after the
// wizard core.
[[nodiscard]] bool UI_RegisterAlphaWizardPanes();
