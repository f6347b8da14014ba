#pragma once
// Registers the light-map panes (212, 2121, 2122), the texture pane (213),
// the finalisation pane (222) and the open-project pane (201) with the
// wizard's pane types. Start-up calls it once, after the wizard core.
[[nodiscard]] bool UI_RegisterLightTextureFinalOpenWizardPanes();
