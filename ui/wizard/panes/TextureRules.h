#pragma once
// The texture pane's anti-aliasing track bar: positions 0...6 stand for the
// levels 0, 1, 2, 4, 8, 16 and 32.
#include <string>

int AntiAliasLevelFromPosition(int position);
// The position that shows a level; 0 while anti-aliasing is off.
int AntiAliasPosition(int level, bool on);
// "4x", or "none" while off or at level 0.
std::string AntiAliasText(int level, bool on);

// Where the texture takes its tiling from, when earlier panes of the wizard
// hand theirs on: the light map's, else the normals', else the attributes
// map's, else the heightfield's. Given which of them the hand-over holds,
// the settings prefix ("LM", "TN", "AM" or "HF").
const char* TextureTilingSource(bool hasLM, bool hasTN, bool hasAM);
