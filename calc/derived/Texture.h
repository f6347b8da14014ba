#pragma once
// The project's texture map "TX": the final colour image of the terrain.
// Each pixel blends the colours of the land types of the attributes map
// around it (a square window, each land type counted within its own blend
// radius), a colour being the land type's display colour or its material's
// texture, tinted by its colour modulation and the material's strata at the
// pixel's altitude; the blend is lit by the light map and brightened by the
// specular light map. Calculated tile by tile on the thread manager's workers
// through the registered tile function "calc.TX.GenTile".

class CMapGroup;
class CVar;

// Rebuilds the whole texture map of the project given; run on the
// calculation thread.
[[nodiscard]] bool calc_TX_GenMapAA(CMapGroup& group);
// Calculates the rectangle x1..x2, y1..y2 (texture pixels, inclusive) of the
// texture map, making the map first when there is none. After a failed run
// the map keeps its pixels and is marked invalid.
[[nodiscard]] bool calc_TX_GenMapArea(CMapGroup& group, int x1, int y1, int x2, int y2);

// The registered names "calc.TX.GenMap", "calc.TX.GenMapArea" and
// "calc.TX.GenTile".
bool qelfunc_calc_TX_GenMap(CVar* pRval, CVar* pArgs);
bool qelfunc_calc_TX_GenMapArea(CVar* pRval, CVar* pArgs);
bool qelfunc_calc_TX_GenTile(CVar* pRval, CVar* pArgs);
