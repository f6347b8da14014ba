/*
 * Computes slider positions, size checks and read-out strings from plain numbers, and keeps no
 * state between calls apart from constant tables. Several functions come in pairs that must stay
 * in step: HFSliderPos searches the series HFSliderValue produces, HFScalePos and HFScaleValue
 * share one 1-2-5 series, and DMComboIndex mirrors DMRatioOfIndex. Most results are returned, but
 * HFCheck also corrects the values passed to it, and DMRoughness and DMNoise answer through
 * reference parameters.
 */
#include "ui/wizard/panes/PaneRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wizpanes
{
namespace
{
// The format must take two doubles and then a string, in that order.
std::string Format(const char* fmt, double a, double b, const char* unit)
{
    char buf[128];
    std::snprintf(buf, sizeof(buf), fmt, a, b, unit);
    return buf;
}
} // namespace

// Counts doublings of Min until Max is reached: 256 to 8192 takes 5, so 5 steps, or 10 with half
// steps.
int HFSliderSteps(const HFLimits& lim, bool halfSteps)
{
    int n = 0;
    // 64-bit so that a maximum near the int limit cannot overflow the doubling.
    long long a = lim.Min;
    // Doubling zero or a negative number would never reach a positive Max, so the loop below would
    // not end.
    if (a < 1)
        return 0;
    while (a < lim.Max)
    {
        a *= 2;
        n += halfSteps ? 2 : 1;
    }
    return n;
}

// With half steps, even positions are powers of two times the minimum and odd ones add half again:
// from 256, position 3 gives 512 + 256 = 768. Shift and result are capped so the value fits an
// int.
int HFSliderValue(int minimum, int pos, bool halfSteps)
{
    if (pos < 0)
        pos = 0;
    if (!halfSteps)
        return static_cast<int>(std::min<long long>(static_cast<long long>(minimum) << std::min(pos, 30), 1LL << 30));
    const int shift = std::min(pos / 2, 30);
    const long long v = static_cast<long long>(minimum) << shift;
    const long long value = (pos % 2 == 0) ? v : v + v / 2;
    return static_cast<int>(std::min<long long>(value, 1LL << 30));
}

int HFSliderPos(int minimum, int size, bool halfSteps)
{
    if (size <= minimum)
        return 0;
    // Searching forward through HFSliderValue keeps both directions consistent. With minimum 256
    // and half steps, size 600 passes 384 and 512 and stops at 768, position 3.
    for (int p = 1; p < 64; ++p)
        if (HFSliderValue(minimum, p, halfSteps) >= size)
            return p;
    return 63;
}

int HFScalePos(float s)
{
    // Each entry is the largest scale that still belongs to its position, so 3.0 lands on position
    // 5 (5.0). Anything above 500 gets position 12.
    static const float kTop[] = {0.1f, 0.2f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f};
    for (int p = 0; p < 12; ++p)
        if (s <= kTop[p])
            return p;
    return 12;
}

float HFScaleValue(int pos)
{
    pos = std::clamp(pos, 0, 12);
    static const float kMantissa[] = {1.0f, 2.0f, 5.0f};
    // The remainder picks the mantissa and the quotient the decade: position 7 gives 2 * 0.1 * 100
    // = 20, matching kTop[7].
    return kMantissa[pos % 3] * 0.1f * static_cast<float>(std::pow(10.0, pos / 3));
}

std::string HFScaleText(float scale)
{
    char buf[64];
    // The magnitude bound keeps the cast to int in range; larger whole numbers go through %g.
    if (scale == std::floor(scale) && std::fabs(scale) < 2e9f)
        std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(scale));
    else
        std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(scale));
    return buf;
}

std::string HFWorldSizeText(int nx, int ny, float s)
{
    // A size or scale that is no positive number (text typed in, a cleared
    // edit) has no extent to show.
    if (nx <= 0 || ny <= 0 || !(s > 0.0f))
        return "World size: -";
    static const char* kUnits[] = {"km", "m", "mm", "um", "nm", "pm"};
    float w = static_cast<float>(nx) * s / 1000.0f;
    float h = static_cast<float>(ny) * s / 1000.0f;
    int unit = 0;
    int larger = -1;
    // Moves to smaller units until both sides exceed 2, stopping at the last unit. 512 samples at
    // scale 1 start as 0.512 km and become 512 m.
    for (int i = 0; i < 5 && (w <= 2.0f || h <= 2.0f); ++i)
    {
        w *= 1000.0f;
        h *= 1000.0f;
        larger = unit;
        ++unit;
    }
    std::string text;
    if (w < 10.0f || h < 10.0f)
        text = Format("%.2f x %.2f %s", w, h, kUnits[unit]);
    else if (w < 100.0f || h < 100.0f)
        text = Format("%.1f x %.1f %s", w, h, kUnits[unit]);
    else
        text = Format("%.0f x %.0f %s", w, h, kUnits[unit]);
    float a = w * h;
    const char* areaUnit = kUnits[unit];
    // A large area goes back to the unit before, a factor of 1000 per side: 512 x 512 m is 262144
    // sq. m, shown as 0.262 sq. km. Without a larger unit it stays as it is.
    if (a >= 100000.0f && larger >= 0)
    {
        a /= 1000000.0f;
        areaUnit = kUnits[larger];
    }
    const char* fmt = a < 1.0f       ? " (%.3f sq. %s)"
                      : a < 10.0f    ? " (%.2f sq. %s)"
                      : a < 100.0f   ? " (%.1f sq. %s)"
                      : a < 100000.0f ? " (%.0f sq. %s)"
                                      : " (%.3G sq. %s)";
    char buf[96];
    std::snprintf(buf, sizeof(buf), fmt, static_cast<double>(a), areaUnit);
    return "World size: " + text + buf;
}

std::string HFTileText(bool mosaic, int nx, int ny, int tileSize)
{
    if (!mosaic)
        return {};
    if (tileSize < 1)
        return "Invalid tile size";
    // Rounds up so that a partly filled tile counts: 1000 samples with tile size 512 need 2 tiles.
    const long long tx = (static_cast<long long>(nx) + tileSize - 1) / tileSize;
    const long long ty = (static_cast<long long>(ny) + tileSize - 1) / tileSize;
    if (tx < 1 || ty < 1)
        return "Invalid map size";
    if (tx * ty == 1)
        return "One tile in mosaic?";
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%lld x %lld mosaic", tx, ty);
    return buf;
}

int HFSpinTile(int tileSize, int delta)
{
    int t = 1;
    if (delta < 1)
    {
        // Ends on the first power of two strictly above the size: both 512 and 600 go to 1024.
        while (t <= tileSize && t < (1 << 30))
            t *= 2;
    }
    else
    {
        // Ends on the largest power of two strictly below the size: 512 goes to 256, 600 to 512.
        while (t * 2 < tileSize)
            t *= 2;
    }
    return std::clamp(t, kHFMinSpinTile, kHFMaxTile);
}

// Reports and corrects one problem per call, so corrected values may be refused again: in a plain
// map 9000 x 100 first becomes 8192 x 100, and the next call raises it to 8192 x 256.
std::string HFCheck(HFValues& v, const HFAllLimits& lim)
{
    char buf[160];
    if (v.Mosaic && (v.Tile < 1 || v.Tile > kHFMaxTile))
    {
        v.Tile = 512;
        return "Invalid tile size (1<=size<=4096)";
    }
    // Written as a negation so that NaN is refused too.
    if (!(v.Scale > 0.0f))
    {
        v.Scale = 1.0f;
        return "Invalid horizontal scale";
    }
    const HFLimits& l = v.Mosaic ? lim.Mosaic : lim.Plain;
    // The size brought to the side the text names: edges beyond it are
    // raised to a minimum or lowered to a maximum.
    const auto refuse = [&](const char* text, int side, bool raise)
    {
        std::snprintf(buf, sizeof(buf), text, side, side);
        v.Nx = raise ? std::max(v.Nx, side) : std::min(v.Nx, side);
        v.Ny = raise ? std::max(v.Ny, side) : std::min(v.Ny, side);
        return std::string(buf);
    };
    if (v.Nx > l.Max || v.Ny > l.Max)
        return refuse(v.Mosaic ? "The map size must be less than or equal to %dx%d in mosaic maps."
                               : "The map size must be less than or equal to %dx%d in non-mosaic maps.",
                      l.Max, false);
    if (v.Nx < l.Min || v.Ny < l.Min)
        return refuse(v.Mosaic ? "The map size must be larger than or equal to %dx%d in mosaic maps."
                               : "The map size must be larger than or equal to %dx%d.",
                      l.Min, true);
    return {};
}

int DMRound(int size, int r)
{
    if (r < 1)
        return size;
    // With ratio 64, 1000 leaves 40 and rounds up to 1024, while 992 leaves exactly 32 and rounds
    // down to 960.
    const int m = size % r;
    return m > r / 2 ? size + r - m : size - m;
}

std::string DMReadOut(int hfW, int hfH, int ratio)
{
    if (ratio <= 0)
        return "oops, error!";
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%d x %d pixels", hfW / ratio, hfH / ratio);
    return buf;
}

std::string DMInflateName(int ratio)
{
    switch (ratio)
    {
    case 16:
    case 32:
    case 64:
    case 128:
        return "InflateDM" + std::to_string(ratio);
    default:
        return {};
    }
}

int DMComboIndex(int ratio)
{
    switch (ratio)
    {
    case 16:
        return 0;
    case 32:
        return 1;
    case 128:
        return 3;
    default:
        return 2;
    }
}

int DMRatioOfIndex(int index)
{
    switch (index)
    {
    case 0:
        return 16;
    case 1:
        return 32;
    case 3:
        return 128;
    default:
        return 64;
    }
}

// The two results add up to 2 * s unless one is capped at 100: s 60 and h 80 give 96 and 24, which
// DMNoise turns back into 60 and 80. Once capped, the original pair can't be recovered.
void DMRoughness(int s, int h, int& fracRough, int& peakRough)
{
    fracRough = std::min(100, s * h / 50);
    peakRough = std::min(100, 2 * s - s * h / 50);
}

void DMNoise(int fracRough, int peakRough, int& s, int& h)
{
    s = (peakRough + fracRough) / 2;
    // With both roughnesses zero the ratio is undefined, so the shape falls back to the middle
    // value 50.
    h = (peakRough + fracRough) == 0 ? 50 : (fracRough - peakRough) * 50 / (peakRough + fracRough) + 50;
}

std::string FractalReadOut(int exponent)
{
    static const char* kUnits[] = {"pixels", "kpxls", "Mpxls", "Gpxls"};
    const int side = 1 << std::clamp(exponent, 0, 30);
    // Multiplied as float because the pixel count outgrows an int from exponent 16 on. Exponent 10
    // gives 1048576, shown as 1 Mpxls.
    float count = static_cast<float>(side) * static_cast<float>(side);
    int unit = 0;
    while (count >= 1024.0f && unit < 3)
    {
        count /= 1024.0f;
        ++unit;
    }
    char buf[96];
    std::snprintf(buf, sizeof(buf), "Size: %d x %d (%.0f %s)", side, side, static_cast<double>(count), kUnits[unit]);
    return buf;
}

int PerlinOctaveLimit(int size, float featureScale)
{
    const int base = static_cast<int>(static_cast<float>(size) * featureScale);
    int i = 0;
    // Counts how often the scaled size can be halved before reaching zero: 512 * 0.2 truncates to
    // 102, giving 7. The bound of 31 keeps the shift within an int's width.
    while (i < 31 && (base >> i) >= 1)
        ++i;
    return i;
}

int PerlinMinScalePos(int size)
{
    if (size < 1)
        return 100;
    // 100 / size rounded up, the smallest position whose product with size reaches 100: size 30
    // gives 4, and sizes from 100 up give 1.
    return 100 / size + (100 % size != 0 ? 1 : 0);
}
} // namespace wizpanes
