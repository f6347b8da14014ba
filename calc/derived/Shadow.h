#pragma once
// The project's shadow map "SH": one byte per light-map pixel counting the
// sun rays that passed above it (0 lit, at most 255). It is cast once from
// the sun direction of LM.Azim and LM.Elev: every pixel not already deep in
// shadow sends rays away from the sun across the height field, in an order
// that finishes a pixel's count before the pixel decides whether to cast. Rays that dive into water bend towards the
// vertical. The light map (Light.h) creates the map, calls the cast and reads
// the counts.
#include <cstdint>
#include <memory>
#include <vector>

#include "maps/CMapWrap.h"

class CMapGroup;
class CalcThrottle;
template <typename Px>
class MapPixels;
struct WMPixel;

// Bilinear height of a height field, and its pixels, as the ray caster and
// the light map read them: straight from the buffer of a map in RAM or of
// the mosaic tiles it holds locked (a few at a time), pixel by pixel
// otherwise (wrapping as the map does). A point with no readable sample
// fails without a report, so a ray that leaves the map just ends.
class HeightSampler
{
public:
    explicit HeightSampler(CMapWrap& map);
    ~HeightSampler();
    [[nodiscard]] bool Pixel(int x, int y, float& out);
    // The weighted mean of the readable samples around (x, y).
    [[nodiscard]] bool Interp(double x, double y, float& out);

private:
    [[nodiscard]] const float* Sample(int x, int y, float& spare);

    CMapWrap& m_Map;
    std::vector<const float*> m_Rows; // empty: pixel by pixel
    std::unique_ptr<MapPixels<float>> m_Tiles; // of a mosaic
    int m_nx = 0;
    int m_ny = 0;
};

// A water pixel: its type (0 dry) and level.
struct WaterSample
{
    uint8_t Type = 0;
    float Level = 0.0f;
};

// The water map at a point, as its bilinear interpolation gives it: the
// level is the mean of the wet samples, the type the last wet one's. Fails
// silently where no sample can be read. Reads as HeightSampler does.
class WaterSampler
{
public:
    explicit WaterSampler(CMapWrap& map);
    ~WaterSampler();
    [[nodiscard]] bool Pixel(int x, int y, WaterSample& out);
    [[nodiscard]] bool Interp(double x, double y, WaterSample& out);

private:
    CMapWrap& m_Map;
    std::unique_ptr<MapPixels<WMPixel>> m_Pixels;
};

// The shadow counts of a map: straight from the buffer of a map in RAM or
// of the mosaic tiles it holds locked (a few at a time); positions wrap as
// the map does.
class ShadowCounts
{
public:
    explicit ShadowCounts(CMapWrap& map);
    ~ShadowCounts();
    [[nodiscard]] bool Get(int x, int y, uint8_t& c);
    // One more ray above (x, y), unless the count is full or unreadable.
    void Raise(int x, int y);

private:
    CMapWrap& m_Map;
    std::vector<uint8_t*> m_Rows;
    std::unique_ptr<MapPixels<uint8_t>> m_Tiles; // of a mosaic
};

// The sun direction and the ray set-up derived once per cast.
struct ShadowDirection
{
    double AzimDeg = 0.0; // into [0, 360), near-axial values snapped
    bool IsAxialX = false; // 90 or 270: rays keep their row
    bool IsAxialY = false; // 0 or 180: rays keep their column
    float AzimRad = 0.0f;
    float ElevRad = 0.0f;
    int MultiCastMax = 1;
    double v[3] = {};    // one step: one pixel along the dominant axis
    double refv[3] = {}; // the same under water
    int sx = -1;         // sweep signs
    int sy = -1;
    int ShadowCountLimit = 4;
    const char* MultiCastOff = nullptr; // the log line when multi-casting was turned off
};
// multiCastMax and thresholdDeg are the presets (threshold 0 or less: no
// off-axis test).
ShadowDirection calc_SH_Direction(double azimDeg, double elevDeg, int multiCastMax, double thresholdDeg);

// The 64 x 64 blocks of an nx x ny map in sweep order for tiles of
// tileSize: tile rows and columns, then the blocks of a tile, each in the
// order of its sign (+1 ascending). Every block of the map comes once.
struct ShadowBlock
{
    int bx;
    int by;
};
std::vector<ShadowBlock> calc_SH_BlockOrder(int nx, int ny, int tileSize, int sx, int sy);

// What every ray of one cast shares.
struct ShadowCast
{
    HeightSampler* HF = nullptr;
    WaterSampler* WM = nullptr; // null: no refraction
    ShadowCounts* SH = nullptr;
    double HF_in_LM = 1.0;
    double HFWidth = 0.0;
    double HFHeight = 0.0;
    bool HFWrap = false;
    float HorizScale = 1.0f; // of the light map
    bool IsAxialX = false;
    bool IsAxialY = false;
    int kLimit = 0;
    CalcThrottle* Throttle = nullptr; // null: none
};

// Marches one ray from light-map pixel (x0, y0) at height h0 along dir
// (refv once it entered water), raising the count of every pixel it passes
// above. The step at which it ended: kLimit - 1 when it ran its course, 0
// when kLimit < 2.
int calc_SH_CastRay(const ShadowCast& cast, int x0, int y0, double h0, const double dir[3], const double refv[3]);

// Casts the shadow map of the project given into "SH", which must be all
// zero, of the light map's size and marked busy by the caller. Clears that
// busy flag on every path; marks the map ready and valid after success. False
// after a reported failure or an abort (silent). Under an axial sun the
// lines of blocks across it are swept on the thread manager's workers;
// oneThread sweeps every block on the calling thread instead (the same
// counts: the reference the split is checked against).
[[nodiscard]] bool calc_SH_GenMap(CMapGroup& group, bool oneThread = false);
