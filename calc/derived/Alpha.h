#pragma once
// Alpha (splat) maps: how strongly each terrain material covers each pixel,
// for the game-engine exporters. Two steps of the project's calculation:
//
// calc_Alpha_GenLayerList scans the attributes map, lists the land types
// found (the working list "Alpha.TypeList", keyed by code), groups them by
// material into "Alpha.MtlList" (largest coverage first) and makes one alpha
// layer per material ("Alpha.AlphaList"), with a small preview copy of the
// attributes map ("Alpha.MiniAM").
//
// calc_Alpha_GenMaps writes one 8-bit channel per layer into the image maps
// "Alpha_<n>" (1, 3 or 4 layers per image), blending layers at land-type
// borders over a radius, and on request exports the images and the
// "AlphaData" descriptor beside them.

class CMapGroup;

[[nodiscard]] bool calc_Alpha_GenLayerList(CMapGroup& group);
[[nodiscard]] bool calc_Alpha_GenMaps(CMapGroup& group);
