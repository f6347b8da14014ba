#pragma once
// Conversions between a height field and image-like maps: for export,
// preview images and 8-bit height imports. Each reports its failures in its
// own name and returns false; the output keeps what was written before a
// failure.
//
// An output that is initialised keeps its name and is made anew at the
// input's size when its type or size differs. One that is not is created with
// the input's size, scale and wrap: in RAM, or as a mosaic in the session's
// temporary folder when the input is one (for the RGB outputs only a file
// mosaic counts), named after the output, else its base name ("HF_RGB",
// "HF_BYTE", "HF_U16", "BYTE_HF"), else the first free "<base>_2" ..
// "<base>_1023"; when every one names a project map the conversion fails
// rather than take one over.
//
// The walk goes block by block over the input's mosaic tiles (512-pixel
// blocks in RAM), the blocks on the thread manager's workers; both maps are
// held busy meanwhile. With showProgress (or the RGB2 flags) the project's
// progress shows it and the user's abort stops it.
#include <cstdint>

class CBufferWrap;
class CMapGroup;
class CMapWrap;
class CSchemeHF;

// Flags of the RGB2 conversions.
enum : uint32_t
{
    HFRGB2_OWN_PROGRESS = 1,     // a progress box of its own with a Cancel button
    HFRGB2_PROJECT_PROGRESS = 2, // else the project's progress window
};

// Grey (255 at the top), or the palette's colour i = (v - min) x N / range
// limited to N - 1. A palette whose items are not colours is ignored.
[[nodiscard]] bool calc_HF_ConvToRGB(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pRGB, const CBufferWrap* pPalette,
                                     bool showProgress);
// The palette colours with the scheme's contour lines drawn over them, for
// the whole map.
[[nodiscard]] bool calc_HF_ConvToRGB2(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pColMap,
                                      const CBufferWrap* pPalette, const CSchemeHF* pScheme, uint32_t flags);
// The same over the inclusive rectangle x1..x2, y1..y2 of a ColMap of the
// height field's size.
[[nodiscard]] bool calc_HF_ConvToRGB2Area(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pColMap,
                                          const CBufferWrap* pPalette, const CSchemeHF* pScheme, int x1, int y1,
                                          int x2, int y2, uint32_t flags);
// (v - min) x 255 / range, truncated.
[[nodiscard]] bool calc_HF_ConvToByte(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pByte, bool showProgress);
// (v - min) x (maxVal - minVal) / range + minVal, truncated and held within
// minVal..maxVal.
[[nodiscard]] bool calc_HF_ConvToU16(CMapGroup* pGroup, CMapWrap* pHF, CMapWrap* pU16, uint16_t minVal,
                                     uint16_t maxVal, bool showProgress);
// b / 255 x (maxAlt - minAlt) + minAlt; minAlt above maxAlt turns the scale
// over, equal ones are refused.
[[nodiscard]] bool calc_BYTE_ConvToHF(CMapGroup* pGroup, CMapWrap* pByte, CMapWrap* pHF, float minAlt, float maxAlt,
                                      bool showProgress);
