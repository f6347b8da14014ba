#pragma once
// Extension functions of single maps, named after the map type they serve:
// field setters of design-map and heightfield pixels, the altitude range of
// mosaics, the heightfield histogram, slopes and curvatures, and the design
// map's roughness under a heightfield position. None keeps state.
#include <cstdint>

class CMapWrap;

// Design-map field setters (linear index k or coordinates); each reads the
// pixel, changes one byte and writes it back with SetPixel.
[[nodiscard]] bool mxDM_SetPeak(CMapWrap* map, int64_t k, uint8_t value);
[[nodiscard]] bool mxDM_SetFrac(CMapWrap* map, int64_t k, uint8_t value);
bool mxDM_SetCliffs(CMapWrap* map, int64_t k, uint8_t value);
bool mxDM_SetLakes(CMapWrap* map, int64_t k, uint8_t value);
[[nodiscard]] bool mxDM_SetClimate(CMapWrap* map, int64_t k, uint8_t value);
[[nodiscard]] bool mxDM_SetPeakXY(CMapWrap* map, int x, int y, uint8_t value);
[[nodiscard]] bool mxDM_SetFracXY(CMapWrap* map, int x, int y, uint8_t value);

// Heightfield altitude setters.
[[nodiscard]] bool mxHF_SetAltK(CMapWrap* map, int64_t k, float value);
[[nodiscard]] bool mxHF_OverlayK(CMapWrap* map, int64_t k, float value);
[[nodiscard]] bool mxHF_SetAlt(CMapWrap* map, int x, int y, float value);
[[nodiscard]] bool mxHF_Overlay(CMapWrap* map, int x, int y, float value);

// The global range of a heightfield mosaic, stored as the map's min/max.
[[nodiscard]] bool mxHF_UnifyMosaicScale(CMapWrap* map);
// Gives a water-map mosaic the global range min..max.
[[nodiscard]] bool mxWM_UnifyMosaicScale(CMapWrap* map, float minAlt, float maxAlt);

// Fills the heightfield's "Histogram" setting (a buffer of nBins floats) from
// every skip-th pixel of every skip-th row of each 512-pixel block.
[[nodiscard]] bool mxHF_CalcHistogram(CMapWrap* map, int nBins, int skip, bool showProgress);

// Slopes and curvatures of a heightfield (out is set to 0 first).
bool mxHF_xDiff(CMapWrap* map, int x, int y, float* out);
bool mxHF_yDiff(CMapWrap* map, int x, int y, float* out);
bool mxHF_xDiffEx(CMapWrap* map, double x, double y, float* out);
bool mxHF_yDiffEx(CMapWrap* map, double x, double y, float* out);
bool mxHF_xCurv(CMapWrap* map, int x, int y, float* out);
bool mxHF_yCurv(CMapWrap* map, int x, int y, float* out);
bool mxHF_xCurvEx(CMapWrap* map, double x, double y, float* out);
bool mxHF_yCurvEx(CMapWrap* map, double x, double y, float* out);

// The fractal roughness of the design map at heightfield pixel (x, y), one
// design-map pixel covering tileSize x tileSize heightfield pixels; -1 on
// failure.
int mxDM_GetR_at(CMapWrap* dm, int tileSize, int x, int y);
