#pragma once
// The project's terrain-normals map "TN": the unit surface normal of the
// height field at every pixel as three signed bytes (x with the column, y with
// the row, z up), optionally tilted by the bump maps of each pixel's material,
// and then also the bump vector alone as a tangent-space normal in
// "TN-tangent". Calculated tile by tile on the thread manager's workers
// through the registered tile function "calc.TN.GenTile".
#include <cstdint>

#include "calc/derived/TileRows.h"

struct DryLightTerms;

class CMapGroup;
class CMapWrap;
class CVar;

// The normal of normals-map pixel (x, y), TN_in_HF normals pixels per
// height-field pixel. Bump mapping is on only when bumpMap is set and pAM is
// given; tangentPixel may be null. Keeps no shared state, so the tile
// workers (and the light map) call it concurrently. False after a reported
// failure. Bump mapping finds the land types in the project's (group)
// climates.
[[nodiscard]] bool calc_TN_GenPixel(CMapGroup& group, int x, int y, int TN_in_HF, int AM_in_HF, bool bumpMap,
                                    int8_t* normalPixel, int8_t* tangentPixel, CMapWrap* pHF, CMapWrap* pAM);

// Plain normals (TN_in_HF 1, no bump mapping) a row at a time, straight
// from the rows of a height field in RAM or of a mosaic one (locked: the
// rectangle of it whose tiles the calling walk holds), equal byte for byte
// to those of calc_TN_GenPixel. One per tile walk.
class CTN_RowSource
{
public:
    CTN_RowSource(CMapWrap* pHF, const TileArea& locked);
    // False for a height field it cannot read by rows.
    explicit operator bool() const { return m_Usable; }
    // The normals of pixels xa .. xb of row y into out, three bytes a pixel,
    // and with light given, those pixels lit as dry ground into lm (three
    // bytes a pixel) in the same pass; false after a reported failure to
    // read the height field.
    [[nodiscard]] bool Row(int y, int xa, int xb, int8_t* out, const DryLightTerms* light = nullptr,
                           uint8_t* lm = nullptr);

private:
    CTileRowReader m_Up;
    CTileRowReader m_Row;
    CTileRowReader m_Down;
    CTileRowReader m_Edge;
    int m_Width = 0;
    int m_Height = 0;
    bool m_Wrap = false;
    bool m_Usable = false;
    double m_Den1 = 1.0; // the divisors of one and of two differences
    double m_Den2 = 2.0;
};

// Calculates the rectangle x1..x2, y1..y2 (normals-map pixels, inclusive) of
// the given project's "TN", creating the map when the project has none, on
// the thread manager's workers. After success "LM" and "TX" are stale and
// the step "GenTN" done; after a failure the normals maps are kept, marked
// invalid.
[[nodiscard]] bool calc_TN_GenMapArea(CMapGroup& group, int x1, int y1, int x2, int y2);
// Re-creates the project's "TN" (and "TN-tangent" with TN.TangentFlag) and
// calculates it whole; run on the calculation thread.
[[nodiscard]] bool calc_TN_GenMap(CMapGroup& group);

// For a pass that writes the whole normals map itself (the light map's, see
// calc_TNLM_GenMap): whether the project asks for plain normals at the height
// field's resolution (no bump mapping, no tangent map); the start of
// calc_TN_GenMap (the height field's checks and a fresh "TN", false after a
// report); and its end, after the pass: on success the normals are ready,
// "LM" and "TX" stale and the step "GenTN" done, else the normals are
// marked invalid.
[[nodiscard]] bool calc_TN_PlainAtHF(CMapGroup& group);
[[nodiscard]] bool calc_TN_NewPlainMap(CMapGroup& group);
void calc_TN_FinishPlainMap(CMapGroup& group, bool ok, uint64_t startMs);

// The registered names "calc.TN.GenTile", "calc.TN.GenMap" and
// "calc.TN.GenMapArea".
bool qelfunc_calc_TN_GenTile(CVar* pRval, CVar* pArgs);
bool qelfunc_calc_TN_GenMap(CVar* pRval, CVar* pArgs);
bool qelfunc_calc_TN_GenMapArea(CVar* pRval, CVar* pArgs);
