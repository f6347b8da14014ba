#pragma once
// Auto-complete, the step of command code 9: runs, one after the other on
// the calculation thread, the calculation steps that the calculation
// wizard's automation pane ticked, as the one-shot project setting list
// "temp-no-save.AutoCalc" names them ("GenDM", "GenHF", "FloodAll", "GenAM",
// "GenTN", "GenLM", "GenTX"; only an item's presence counts). The first
// failing step ends it; the maps made so far stay.
class CMapGroup;

// Shows the last map it produced itself.
[[nodiscard]] bool MapGroup_AutoComplete(CMapGroup& group);
