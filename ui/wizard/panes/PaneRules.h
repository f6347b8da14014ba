#pragma once
// The arithmetic of the main-road wizard panes, apart from their windows so
// that it can be checked by itself: the height-field size limits and slider
// series, the world-size read-out, the design-map rounding, the noise
// conversions and the Perlin slider limits.
#include <string>

namespace wizpanes
{
// ---- Height-field size ----
struct HFLimits
{
    int Min = 256;
    int Max = 8192;
};
// Number of size-slider steps between the limits (half steps: ×1.5 and ×2).
int HFSliderSteps(const HFLimits& lim, bool halfSteps);
// The size at a slider position.
int HFSliderValue(int minimum, int pos, bool halfSteps);
// The position for a size: 0 at or below the minimum, else the first
// position whose value is not below the size.
int HFSliderPos(int minimum, int size, bool halfSteps);
// The 1-2-5 horizontal-scale series, positions 0 to 12 (0.1 ... 1000 m).
int HFScalePos(float scale);
float HFScaleValue(int pos);
std::string HFScaleText(float scale);
// "World size: ..." for a size and a scale.
std::string HFWorldSizeText(int nx, int ny, float scale);
// The mosaic read-out: empty without mosaic.
std::string HFTileText(bool mosaic, int nx, int ny, int tileSize);
// The largest tile edge Next accepts; the spin stops there too.
constexpr int kHFMaxTile = 4096;
constexpr int kHFMinSpinTile = 64;
// The tile size after one spin step: a change below 1 goes to the next
// power of two up, any other to the one below; kept within 64 ... 4096.
int HFSpinTile(int tileSize, int delta);

// What Next checks; a refusal gives the box text and the corrected values.
struct HFValues
{
    int Nx = 512;
    int Ny = 512;
    float Scale = 10.0f;
    bool Mosaic = false;
    int Tile = 512;
    bool Wrap = false;
};
struct HFAllLimits
{
    HFLimits Plain{256, 8192};
    HFLimits Mosaic{256, 131072};
};
// Empty when the values pass; otherwise the message, with `v` corrected.
std::string HFCheck(HFValues& v, const HFAllLimits& lim);

// ---- Design map ----
// The size rounded to a multiple of the ratio (exactly half rounds down).
int DMRound(int size, int ratio);
std::string DMReadOut(int hfW, int hfH, int ratio);
// "InflateDM16" ... "InflateDM128"; empty for any other ratio.
std::string DMInflateName(int ratio);
int DMComboIndex(int ratio);     // 16→0, 32→1, 128→3, anything else →2
int DMRatioOfIndex(int index);   // 0→16, 1→32, 3→128, anything else →64
// Noise strength s and shape h ↔ fractal and peak roughness.
void DMRoughness(int s, int h, int& fracRough, int& peakRough);
void DMNoise(int fracRough, int peakRough, int& s, int& h);

// ---- Fractal and Perlin ----
std::string FractalReadOut(int exponent);
int PerlinOctaveLimit(int size, float featureScale);
int PerlinMinScalePos(int size);
} // namespace wizpanes
