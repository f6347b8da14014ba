#pragma once
// Fractal inflation: a height field grows by 2^nLevels in each direction and
// the new pixels are filled level by level (diamond turn, then square turn)
// from their known neighbours plus a random displacement scaled by the design
// map's roughness under them and shrinking with the pixel size.
//
// Both forms need the open project (abort, progress, CPU throttle, the
// current design-map tile size and horizontal scale, the inflation offset
// counter) and draw from the process-wide generator (base/M4TRMath.h).
#include <cstdint>
#include <string>

class CMapGroup;
class CMapWrap;
class CVar;

// The largest result the in-memory form makes, in pixels.
constexpr int64_t kInflateMaxPixels = int64_t{8192} * 8192;

// Whether an nx x ny height field may be inflated in memory by nLevels.
bool calc_HF_InflateSizeAllowed(int nx, int ny, int nLevels);

// Inflates a height field in RAM or in a virtual mosaic. The result is built
// aside and replaces the map's pixels only on success: a refused, failed or
// aborted run leaves the height field as it was. Holds both maps busy. The
// project (group) gives progress, abort and its design-map tile size.
[[nodiscard]] bool calc_HF_Inflate(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM, int nLevels,
                                   float FractalFactor);

// Inflates a source height field into a new file mosaic (dest), tile by tile;
// the source is freed on success. Empty names choose temporary ones, a null
// format the height-field format with the "hfz" extension.
[[nodiscard]] bool calc_HF_InflateMosaic(CMapGroup& group, CMapWrap* pMapSrc, CMapWrap* pMapDest,
                                         const std::string& FileName, const std::string& MapName, int TileSize,
                                         CVar* pFormat, CMapWrap* pDM, int nLevels, float FractalFactor);
