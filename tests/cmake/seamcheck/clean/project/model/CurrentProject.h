/*
 * Declares two look-ups of the current project, one with a must-check result, and its creation.
 */
#pragma once
class CMapGroup;
[[nodiscard]] bool GetMapGroup(CMapGroup** ppGroup);
CMapGroup* MapGroupOrNull();
bool Project_CreateAppMapGroup();
