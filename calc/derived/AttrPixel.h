#pragma once
// The land type of one attributes-map pixel: every land type of the climates
// painted near the pixel is scored from its selection parameters and the
// height field, water map and salinity map there, and the best one wins. The
// code written is climate index + 256 x land-type index (0: no land type).
//
// These functions only read (maps, climates, land types), so the tile
// workers call them concurrently. A reversed MinAlt/MaxAlt pair is read in
// order without being rewritten; calc_AM_OrderAltitudeLimits puts the pairs
// of the project's climates in order once, before a calculation starts.
#include <cstdint>
#include <memory>

class CClimate;
class CLandType;
class CMapGroup;
class CMapWrap;
class CVar;

inline constexpr float kAM_ScoreExcluded = -4e10f;   // a land type that may not be chosen
inline constexpr float kAM_ScoreNoCandidate = -2e10f; // start of each climate's search
inline constexpr float kAM_ScoreNoWinner = -5e10f;   // start of the final choice

// The score of one land type at a height-field pixel. Altitude, gradient and
// curvature are required; water level and salinity may be null (absent).
float calc_AM_LandTypeScore(int x, int y, CLandType* pLandType, CClimate* pClimate, const float* pAlt,
                            const float* pGrad, const float* pCurv, const float* pWater, const float* pSalin);
// The same at a pixel of a map c times finer than the height field.
float calc_AM_LandTypeScoreHiRes(int x, int y, int c, CLandType* pLandType, CClimate* pClimate, const float* pAlt,
                                 const float* pGrad, const float* pCurv, const float* pWater, const float* pSalin);

// The code of height-field pixel (x, y), from the 3 x 3 design-map cells
// around it (climate 0 everywhere without a design map).
[[nodiscard]] bool calc_AM_GenPixel(CMapGroup& group, int x, int y, uint16_t* pCode, CMapWrap* pDM, CMapWrap* pHF,
                                    CMapWrap* pWM, CMapWrap* pWS);
// The code of pixel (x, y) of a map c times finer than the height field.
// With quickSearch only land types found in the 4 x 4 neighbourhood of the
// mask attributes map (d times finer than the height field) may win.
[[nodiscard]] bool calc_AM_GenPixelEx(CMapGroup& group, int x, int y, int c, int d, uint16_t* pCode, CMapWrap* pDM,
                                      CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pWS, CMapWrap* pMaskAM,
                                      bool quickSearch);
// The best land type of one climate at pixel (x, y) of a map c times finer
// than the height field. False without a message when none is eligible.
[[nodiscard]] bool calc_AM_GenPixel2(int x, int y, int c, CClimate* pClimate, int climateID, uint16_t* pCode,
                                     CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pWS);

// The inputs of many pixels, resolved once (per tile): the project given, its
// climates with their enabled land types, and the maps, read straight from
// their rows where they are in RAM. The choices equal those of the functions
// above, which bind one for their pixel. Bind again after the climates or
// the maps change.
class CAMPixelSource
{
public:
    CAMPixelSource();
    ~CAMPixelSource();
    CAMPixelSource(const CAMPixelSource&) = delete;
    CAMPixelSource& operator=(const CAMPixelSource&) = delete;

    // prefix opens the reports ("calc_AM_GenPixel error:\r\n - "). Maps not
    // initialised count as absent.
    [[nodiscard]] bool Bind(CMapGroup& group, CMapWrap* pDM, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pWS,
                            CMapWrap* pMaskAM, const char* prefix);
    // GenPixel's and GenRow's pixels in this rectangle (inclusive,
    // height-field pixels) take the land types' Perlin terms from whole bands
    // of rows of it, computed once per band, bit for bit what each pixel
    // would compute. A tile sets it to each block it walks.
    void SetNoiseWindow(int x1, int x2, int y1, int y2);
    [[nodiscard]] bool GenPixel(int x, int y, uint16_t* pCode);
    // GenPixel of pixels x1 .. x2 of row y into pCodes[0 .. x2 - x1], the
    // land types scored along the row; the same codes, a fraction of the
    // cost when the row lies in the noise window.
    [[nodiscard]] bool GenRow(int y, int x1, int x2, uint16_t* pCodes);
    [[nodiscard]] bool GenPixelEx(int x, int y, int c, int d, uint16_t* pCode, bool quickSearch);
    // GenPixelEx of fine pixels x1 .. x2 of row y into pCodes[0 .. x2 - x1];
    // the columns' positions are kept for the next row of the same span.
    [[nodiscard]] bool GenRowEx(int y, int x1, int x2, int c, int d, uint16_t* pCodes, bool quickSearch);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Exchanges reversed MinAlt and MaxAlt pairs of every land type of the
// climate, or of every climate of the project. Run on the calculating thread
// before workers score, never while they do.
void calc_AM_OrderAltitudeLimits(CClimate& climate);
void calc_AM_OrderAltitudeLimits(const CMapGroup& group);

// "calc.AM.GenPixel2": the best land type of one climate, by position of
// its arguments; rval receives the code (0 when none is eligible).
bool qelfunc_calc_AM_GenPixel2(CVar* pRval, CVar* pArgs);
