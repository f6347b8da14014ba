#pragma once
// The passes that derive a design map's auxiliary layers (roughness, cliffs,
// erosion, sea seeds, lakes) from its altitudes, and the neighbourhood
// helpers they share. They work on the design map alone; each reports its
// failures and returns false.
#include <cstdint>

class CMapWrap;

[[nodiscard]] bool DM_GenLayer_Roughness(CMapWrap* pDM, uint8_t peakStrength, uint8_t fracStrength);
[[nodiscard]] bool DM_GenLayer_Cliffs(CMapWrap* pDM, uint8_t strength);
[[nodiscard]] bool DM_GenLayer_Erosion(CMapWrap* pDM, uint8_t strength);
[[nodiscard]] bool DM_GenLayer_SeaSeed(CMapWrap* pDM);
[[nodiscard]] bool DM_GenLayer_Lakes(CMapWrap* pDM, uint8_t strength);
[[nodiscard]] bool DM_GetPixelRoughnessXY(CMapWrap* pDM, int x, int y, float& roughness);
[[nodiscard]] bool DM_GetPixelRoughness(CMapWrap* pDM, int64_t index, float& roughness);
[[nodiscard]] bool DM_GetAltSlope(CMapWrap* pDM, int x, int y, int& dx, int& dy);
void DM_AddRoughnessBump(CMapWrap* pDM, int cx, int cy, int radius, int peakAmount, int fracAmount);
