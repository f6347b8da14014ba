#pragma once
// The calculation steps of the water map: flooding everything the settings
// ask for, the sea, the lakes, the water table and the manual flood.
class CMapGroup;

[[nodiscard]] bool MapGroup_WM_FloodAll(CMapGroup& group);
[[nodiscard]] bool MapGroup_WM_WaterTableOp(CMapGroup& group);
// The main frame's clear-water-table command (user-interface thread).
bool MapGroup_OnClearWaterTable(CMapGroup& group);

// Registers the steps with the calculation thread; the second takes them
// out again.
[[nodiscard]] bool CALC_RegisterWaterSteps();
void CALC_UnregisterWaterSteps();
