// The passes that derive a design map's roughness, cliffs, erosion, sea
// seeds and lakes from its altitudes, and their neighbourhood helpers. The
// visiting orders (pixel index order, rows top to bottom, left to right, in
// place) and the order of the random draws are part of the result.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "maps/CMapWrap.h"
#include "maps/DMPixel.h"
#include "maps/MapDefs.h"
#include "maps/MapExt.h"
#include "project/model/DesignLayers.h"

namespace
{
constexpr uint8_t kSpecialSeaSeed = 1;
constexpr int kFlowSweeps = 50;

bool IsDesignMap(const CMapWrap* pDM)
{
    return pDM && pDM->IsInitialisedAs(MAPTYPE_DM);
}

bool ReadPixel(CMapWrap* pDM, int x, int y, DMPixel& px)
{
    return pDM->GetPixel(x, y, &px);
}

// The limits apply before the cast, so large sums stop at 255 instead of wrapping round to small
// values; a fraction is cut off.
uint8_t ClampByte(double value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
}
} // namespace

// Takes the mean absolute altitude difference to the four direct neighbours and divides it by the
// horizontal scale. The mean is an integer division: differences of 3, 2, 0 and 1 give 6 / 4 = 1
// before scaling. On false, roughness is 0.
bool DM_GetPixelRoughnessXY(CMapWrap* pDM, int x, int y, float& roughness)
{
    roughness = 0.0f;
    DMPixel self;
    if (!IsDesignMap(pDM) || !ReadPixel(pDM, x, y, self))
        return false;
    static const int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    int sum = 0;
    int n = 0;
    for (const auto& step : kSteps)
    {
        DMPixel other;
        if (!ReadPixel(pDM, x + step[0], y + step[1], other))
            continue; // outside a map that does not wrap
        sum += std::abs(self.Alt - other.Alt);
        ++n;
    }
    // Without a single neighbour, as on a one-pixel map that does not wrap, there is no mean, and
    // the division below would be by zero.
    if (n == 0)
        return false;
    roughness = static_cast<float>(sum / n) / pDM->GetHorizScale();
    return true;
}

bool DM_GetPixelRoughness(CMapWrap* pDM, int64_t index, float& roughness)
{
    roughness = 0.0f;
    if (!IsDesignMap(pDM))
        return false;
    const int x = pDM->IndexToX(index);
    const int y = pDM->IndexToY(index);
    // A negative coordinate is taken to mean that the index has no pixel.
    if (x < 0 || y < 0)
        return false;
    return DM_GetPixelRoughnessXY(pDM, x, y, roughness);
}

// Gives the slope in altitude units per pixel step along x and y; the horizontal scale is not
// applied here, so DM_GenLayer_Erosion divides by it.
bool DM_GetAltSlope(CMapWrap* pDM, int x, int y, int& dx, int& dy)
{
    dx = 0;
    dy = 0;
    DMPixel self;
    if (!IsDesignMap(pDM) || !ReadPixel(pDM, x, y, self))
        return false;
    // Central where both neighbours exist, one-sided where only one does.
    auto diff = [&](int stepX, int stepY) {
        DMPixel before;
        DMPixel after;
        const bool hasBefore = ReadPixel(pDM, x - stepX, y - stepY, before);
        const bool hasAfter = ReadPixel(pDM, x + stepX, y + stepY, after);
        // The two neighbours are two steps apart, hence the halving, which cuts towards zero:
        // altitudes 100 and 107 give 3. The one-sided cases below span one step and are not
        // halved.
        if (hasBefore && hasAfter)
            return (after.Alt - before.Alt) / 2;
        if (hasAfter)
            return after.Alt - self.Alt;
        if (hasBefore)
            return self.Alt - before.Alt;
        return 0;
    };
    dx = diff(1, 0);
    dy = diff(0, 1);
    return true;
}

// Adds a cone-shaped bump to both roughness values, full at the centre and falling to nothing at
// the radius. The radius must be positive because the weight divides by it.
void DM_AddRoughnessBump(CMapWrap* pDM, int cx, int cy, int radius, int peakAmount, int fracAmount)
{
    if (!IsDesignMap(pDM) || radius <= 0)
        return;
    const bool wrap = pDM->GetWrapFlag();
    int x1 = cx - radius;
    int x2 = cx + radius;
    int y1 = cy - radius;
    int y2 = cy + radius;
    // Without wrapping the square is cut to the map; with wrapping it may run past the edges, and
    // the pixel access brings it round to the other side.
    if (!wrap)
    {
        x1 = std::max(x1, 0);
        y1 = std::max(y1, 0);
        x2 = std::min(x2, pDM->GetWidth() - 1);
        y2 = std::min(y2, pDM->GetHeight() - 1);
    }
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
        {
            const int ddx = cx - x;
            const int ddy = cy - y;
            // The distance is cut to whole pixels, so the bump falls in steps. With radius 4 the
            // weights are 1, 0.75, 0.5, 0.25 and 0; the diagonal neighbour, at 1.41, counts as
            // distance 1 and gets 0.75, and the corner of the square, at distance 5, gets 0.
            const int d = static_cast<int>(std::sqrt(static_cast<double>(ddx * ddx + ddy * ddy)));
            const float w = d <= radius ? std::max(0.0f, 1.0f - static_cast<float>(d) / static_cast<float>(radius)) : 0.0f;
            DMPixel px;
            if (!ReadPixel(pDM, x, y, px)) // wraps on a wrapping map
                continue;
            px.PeakRough = ClampByte(px.PeakRough + std::trunc(peakAmount * w));
            px.FracRough = ClampByte(px.FracRough + std::trunc(fracAmount * w));
            pDM->SetPixel(x, y, &px);
        }
}

// Works in two stages: each pixel first gets a base value from its own roughness and a random
// share, then random bumps are added on top. The base must come first, since it overwrites both
// values while the bumps add to them.
bool DM_GenLayer_Roughness(CMapWrap* pDM, uint8_t peakStrength, uint8_t fracStrength)
{
    const char* const kFn = "CMapGroup::DM_GenLayer_Roughness";
    WriteLogStr("Generating design map roughness layer");
    if (!IsDesignMap(pDM))
        return false;
    const int64_t count = pDM->GetPixelCount();
    const float peakScale = static_cast<float>(peakStrength) * 255.0f / 100.0f;
    const float fracScale = static_cast<float>(fracStrength) * 255.0f / 100.0f;
    for (int64_t k = 0; k < count; ++k)
    {
        float r = 0.0f;
        if (!DM_GetPixelRoughness(pDM, k, r))
            return ReportFailure(kFn, "cannot get pixel roughness");
        // Two separate statements fix which draw goes to the peak and which to the fractal value;
        // inside one expression the order of the calls could vary.
        const double u1 = myRand();
        const double u2 = myRand();
        // With strength 50 the scale is 127.5, so a flat pixel with a draw of 0.5 gets 0.25 *
        // 127.5, cut to 31. Roughness has no upper limit, hence the cap before the cast to a byte.
        const double peak = std::min(255.0, std::trunc((u1 * 0.5 + r) * static_cast<double>(peakScale)));
        const double frac = std::min(255.0, std::trunc((u2 * 0.5 + r) * static_cast<double>(fracScale)));
        if (!mxDM_SetPeak(pDM, k, static_cast<uint8_t>(peak)))
            return ReportFailure(kFn, "call to mxDM_SetPeak failed");
        if (!mxDM_SetFrac(pDM, k, static_cast<uint8_t>(frac)))
            return ReportFailure(kFn, "call to mxDM_SetFrac failed");
    }

    const float s = static_cast<float>(peakStrength + fracStrength) / 200.0f;
    // The number of bumps runs from half the pixel count at strengths 0 and 0 to the full count at
    // 100 and 100. Even at zero strength the draws are made, though the bumps then add nothing.
    const int64_t bumps = static_cast<int64_t>(static_cast<double>(count) * (s * 0.5 + 0.5));
    const int nx = pDM->GetWidth();
    const int ny = pDM->GetHeight();
    for (int64_t i = 0; i < bumps; ++i)
    {
        const int x = static_cast<int>(myRand() * static_cast<float>(nx));
        const int y = static_cast<int>(myRand() * static_cast<float>(ny));
        // The square root shifts the amounts towards the larger ones. With s = 1 a draw of 0.25
        // gives k = 10, and a peak strength of 50 makes that a peak amount of 5.
        const int k = static_cast<int>(std::sqrt(myRand() * s) * 20.0f);
        DM_AddRoughnessBump(pDM, x, y, 4, k * peakStrength / 100, k * fracStrength / 100);
    }
    return true;
}

bool DM_GenLayer_Cliffs(CMapWrap* pDM, uint8_t strength)
{
    WriteLogStr("Generating design map cliffs layer");
    if (!IsDesignMap(pDM))
        return false;
    const int64_t count = pDM->GetPixelCount();
    const double scale = strength * 2.55;
    for (int64_t k = 0; k < count; ++k)
    {
        DMPixel px;
        float r = 0.0f;
        // Mountains, plateaux, volcanoes and overlays keep the cliffs they have.
        if (!pDM->GetPixel(k, &px) || px.Special > 1 || !DM_GetPixelRoughness(pDM, k, r))
            continue;
        r = std::min(r, 1.0f);
        const double u = myRand();
        // Half the strength is the base; roughness, capped at 1 above, adds up to 0.3 and the draw
        // another share of 0.2. With strength 50, r = 1 and a draw of 0.5 the factor is 0.9, and
        // 0.9 * 127.5 is cut to 114.
        const double cliffs = std::trunc((u * 0.2 + (r * 0.3 + 0.5)) * scale);
        mxDM_SetCliffs(pDM, k, static_cast<uint8_t>(std::min(255.0, cliffs)));
    }
    return true;
}

// Needs two passes: erosion is relative to the steepest slope on the map, which is known only
// after all slopes have been read.
bool DM_GenLayer_Erosion(CMapWrap* pDM, uint8_t strength)
{
    const char* const kFn = "DM_GenLayer_Erosion";
    WriteLogStr("Generating design map erosion layer");
    if (!IsDesignMap(pDM))
        return false;
    const int nx = pDM->GetWidth();
    const int ny = pDM->GetHeight();
    const float scale = pDM->GetHorizScale();
    std::vector<float> grad(static_cast<size_t>(pDM->GetPixelCount()));
    float gmax = -1e10f;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            int dx = 0;
            int dy = 0;
            if (!DM_GetAltSlope(pDM, x, y, dx, dy))
                return ReportFailure(kFn, "cannot get altitude slope");
            const float g = std::max(std::fabs(static_cast<float>(dx) / scale), std::fabs(static_cast<float>(dy) / scale));
            // Stored row by row, the same order as the pixel index the second pass uses.
            grad[static_cast<size_t>(y) * static_cast<size_t>(nx) + static_cast<size_t>(x)] = g;
            gmax = std::max(gmax, g);
        }
    const float e = static_cast<float>(strength);
    for (size_t k = 0; k < grad.size(); ++k)
    {
        // A flat map has no slope to erode.
        uint8_t erosion = 0;
        // A level pixel still gets 0.3 of the strength, and the full strength is reached at two
        // thirds of the steepest slope. With strength 50, half the steepest slope gives 0.525 +
        // 0.3 = 0.825, or 41; the steepest gives 1.35 and is held at 50.
        if (gmax != 0.0f)
            erosion = static_cast<uint8_t>(std::min(e, std::trunc((grad[k] * 0.7f / gmax * 1.5f + 0.3f) * e)));
        DMPixel px;
        const auto index = static_cast<int64_t>(k);
        if (!pDM->GetPixel(index, &px))
            return ReportFailure(kFn, "GetPixel failed");
        px.Erosion = erosion;
        if (!pDM->SetPixel(index, &px))
            return ReportFailure(kFn, "SetPixel failed");
    }
    return true;
}

bool DM_GenLayer_SeaSeed(CMapWrap* pDM)
{
    WriteLogStr("Generating design map sea-seed specials");
    if (!IsDesignMap(pDM))
        return false;
    const int nx = pDM->GetWidth();
    const int ny = pDM->GetHeight();
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            DMPixel px;
            if (!ReadPixel(pDM, x, y, px))
                return false;
            // A pixel with a nonzero SpecialArg keeps its Special and its Lakes, whatever its
            // altitude.
            if (px.SpecialArg != 0)
                continue;
            // Deep water anywhere, shallower water only where the sea can
            // come in from the edge (a wrapping map too).
            const bool border = x == 0 || y == 0 || x == nx - 1 || y == ny - 1;
            // Altitude -300 becomes a seed on the border but not inside. Pixels that fail the test
            // are not written, so seeds from an earlier run stay.
            if (px.Alt <= -500 || (border && px.Alt <= -100))
            {
                px.Special = kSpecialSeaSeed;
                px.Lakes = 0;
                if (!pDM->SetPixel(x, y, &px))
                    return false;
            }
        }
    return true;
}

// Spreads water over the land, lets it run downhill for a fixed number of sweeps, and turns the
// places where enough collects into lake values. The strength sets the starting water, the
// threshold and the size of the result.
bool DM_GenLayer_Lakes(CMapWrap* pDM, uint8_t strength)
{
    WriteLogStr("Generating design map lakes layer");
    if (!IsDesignMap(pDM))
        return false;
    const int nx = pDM->GetWidth();
    const int ny = pDM->GetHeight();
    const bool wrap = pDM->GetWrapFlag();
    const auto count = static_cast<size_t>(pDM->GetPixelCount());
    const float p = static_cast<float>(strength) / 100.0f;

    // The water lives in a float grid of the map's size, updated in place.
    std::vector<int16_t> alt(count);
    std::vector<float> water(count, 0.0f);
    int amin = 0;
    int amax = 0;
    for (size_t k = 0; k < count; ++k)
    {
        DMPixel px;
        const auto index = static_cast<int64_t>(k);
        if (!pDM->GetPixel(index, &px))
            return false;
        // Old lakes go first, because the last loop writes only the pixels that become lakes.
        px.Lakes = 0;
        if (!pDM->SetPixel(index, &px))
            return false;
        alt[k] = px.Alt;
        // Ground at -50 or below starts dry and, being no valid target below, stays dry. With
        // strength 50 the rest starts at 63.75.
        if (px.Alt > -50)
            water[k] = p * 255.0f * 0.5f;
        // The first pixel sets both limits; starting from 0 would stretch the range of a map lying
        // wholly above or below it.
        amin = k == 0 ? px.Alt : std::min(amin, static_cast<int>(px.Alt));
        amax = k == 0 ? px.Alt : std::max(amax, static_cast<int>(px.Alt));
    }

    // N, NE, E, SE, S, SW, W, NW.
    static const int kSteps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    auto at = [&](int x, int y) -> int64_t {
        if (wrap)
        {
            // In C++ -1 % nx is -1, so nx is added before the second remainder: with nx = 10, x =
            // -1 becomes 9.
            x = (x % nx + nx) % nx;
            y = (y % ny + ny) % ny;
        }
        else if (x < 0 || y < 0 || x >= nx || y >= ny)
            return -1;
        return static_cast<int64_t>(y) * nx + x;
    };
    // Water is moved in place, so what reaches a pixel further on in the visiting order can flow
    // on in the same sweep.
    for (int sweep = 0; sweep < kFlowSweeps; ++sweep)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                const auto k = static_cast<size_t>(y) * static_cast<size_t>(nx) + static_cast<size_t>(x);
                int64_t target = -1;
                int drop = 0;
                for (const auto& step : kSteps)
                {
                    const int64_t n = at(x + step[0], y + step[1]);
                    // Water never runs into the sea.
                    if (n < 0 || alt[static_cast<size_t>(n)] <= 0)
                        continue;
                    const int d = alt[k] - alt[static_cast<size_t>(n)];
                    // The first usable neighbour is taken even if it lies higher; after that only
                    // a strictly larger drop replaces it. Equal drops thus go to the earlier entry
                    // of kSteps, which makes its order part of the result.
                    if (target < 0 || d > drop)
                    {
                        target = n;
                        drop = d;
                    }
                }
                if (target < 0)
                    continue;
                // A drop of 20 or less moves nothing, and a drop of 30 moves at most 20 units,
                // never more than the pixel holds.
                const float f = std::min(static_cast<float>((drop - 20) * 2), water[k]);
                if (f > 0.0f)
                {
                    // The source loses only 0.8 of what the target gains, so the total grows with
                    // each flow. The amounts are meaningful only relative to each other and are
                    // divided by the largest one below.
                    water[k] -= 0.8f * f;
                    water[static_cast<size_t>(target)] += f;
                }
            }

    const float wmax = *std::max_element(water.begin(), water.end());
    // More strength lowers the bar: 25 gives 0.5, 100 gives 0. At strength 0 the bar is 1 and
    // there is no water, so no lakes form.
    const float threshold = 1.0f - std::sqrt(p);
    const bool spread = amax > amin;
    // Deliberately amax - (amin / 500), not (amax - amin) / 500: the lakes
    // of existing projects depend on it.
    const float v = spread ? static_cast<float>(amax) - static_cast<float>(amin) / 500.0f : 0.0f;
    const float c = p * p * 0.8f + static_cast<float>(strength) * 0.2f / 100.0f;
    for (size_t k = 0; k < count; ++k)
    {
        const float w = wmax > 0.0f ? water[k] / wmax : 0.0f;
        float a = 1.0f;
        if (spread)
        {
            // One draw for each pixel, whether or not it becomes a lake, so the strength does not
            // shift the random sequence of this loop.
            const float u = myRand();
            // Height raises the chance of a lake. With altitudes from -500 to 1000, v is 1001; a
            // pixel at 250 with a draw of 0.5 gets 0.5 * 1001 * 750 / 1500 + 1 = 251.25. A level
            // map keeps a = 1, which also avoids dividing by zero.
            a = u * v * static_cast<float>(alt[k] - amin) / static_cast<float>(amax - amin) + 1.0f;
        }
        if (!(a * w > threshold))
            continue;
        const float w2 = w + w * 0.5f * a / (v + 1.0f);
        // Continuing that example with w = 1 and strength 25: w2 is about 1.125 and c is 0.1, so
        // the value is about 30.5 and is stored as 30.
        const float value = (w2 * w2 * 0.5f + w2 * 0.5f) * 255.0f * c;
        if (value > 0.0f && alt[k] > -50)
            mxDM_SetLakes(pDM, static_cast<int64_t>(k), static_cast<uint8_t>(std::min(value, 255.0f)));
    }
    return true;
}
