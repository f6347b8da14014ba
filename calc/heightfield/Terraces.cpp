/*
 * Cuts terraces into a height field by overlaying discs: inside a disc, altitudes within a chosen
 * band are shifted by a random profile indexed by altitude, fading out towards the rim. One pass
 * walks a design map and derives the number, radius and strength of discs from each pixel's Cliffs
 * value; another scatters discs over the whole map without a design map. Both measure the altitude
 * range around a centre with SquareRange, pick a band from it and call TerraceInto. Pixels change
 * in place, so later discs measure and reshape what earlier ones left, and the visiting order
 * affects the result.
 */
#include "calc/heightfield/Terraces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "calc/CalcWrapper.h"
#include "calc/CalcThrottle.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/FloatPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"

namespace
{
constexpr const char* kPass = "calc_HF_TerracePass";
constexpr const char* kPassHeading = "calc_HF_TerracePass error";
// This depth needs a profile of at least 2^7 + 1 points: with fewer, the finest step in
// calc_HF_TerraceProfile would be 0 and its fill loop would not advance.
constexpr int kProfileLevels = 7;
constexpr uint8_t kCellBusy = 70;

// The remainder takes the sign of v, so a negative one is lifted by n: with n = 100, -1 becomes 99
// and 205 becomes 5.
int WrapIndex(int64_t v, int n)
{
    v %= n;
    return static_cast<int>(v < 0 ? v + n : v);
}

// Visits the square of half-width `half` around (x, y), rows outer: across
// the edges of a wrapping map, clipped to a plain one. fn(p, wx, wy, dx, dy)
// gets the pixel as stored (null where it goes through the map's pixel
// access), its place in the map and its offset from the centre; false from
// it ends the visit (and gives false). write: the pixels may be written.
template <typename Fn>
bool ForEachInSquare(FloatPixels& hf, int x, int y, int half, bool write, Fn&& fn)
{
    // The bounds are 64-bit so that a centre plus a large half-width cannot overflow int.
    int64_t x1 = int64_t{x} - half;
    int64_t x2 = int64_t{x} + half;
    int64_t y1 = int64_t{y} - half;
    int64_t y2 = int64_t{y} + half;
    const bool wrap = hf.Wraps();
    // Clipping may leave an empty range when the centre lies far outside; the visit then ends at
    // once and returns true. A wrapping map is not clipped, so a square wider than the map meets
    // the same pixel again at another offset.
    if (!wrap)
    {
        x1 = std::max<int64_t>(x1, 0);
        y1 = std::max<int64_t>(y1, 0);
        x2 = std::min<int64_t>(x2, hf.Width() - 1);
        y2 = std::min<int64_t>(y2, hf.Height() - 1);
    }
    for (int64_t r = y1; r <= y2; ++r)
    {
        const int wy = wrap ? WrapIndex(r, hf.Height()) : static_cast<int>(r);
        for (int64_t c = x1; c <= x2;)
        {
            const int wx = wrap ? WrapIndex(c, hf.Width()) : static_cast<int>(c);
            int count = 1;
            float* p = hf.Span(wx, wy, write, count);
            // A run of the row in one storage block, up to the square's edge.
            const int64_t run = p ? std::min<int64_t>(count, x2 - c + 1) : 1;
            for (int64_t k = 0; k < run; ++k)
                if (!fn(p ? p + k : nullptr, static_cast<int>(wx + k), wy, c + k - x, r - y))
                    return false;
            c += run;
        }
    }
    return true;
}

// The lowest and highest readable altitude of the square; false when none
// could be read.
bool SquareRange(FloatPixels& hf, int x, int y, int half, float& low, float& high)
{
    bool any = false;
    // The callback always returns true, so an unreadable pixel is skipped and does not end the
    // scan. If none can be read, low and high keep the caller's values.
    ForEachInSquare(hf, x, y, half, false, [&](const float* p, int wx, int wy, int64_t, int64_t) {
        float v = 0.0f;
        if (p ? (v = *p, true) : hf.Get(wx, wy, v))
        {
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
        return true;
    });
    return any;
}

// One terrace disc through the pixels of a pass (see calc_HF_TerraceOverlay).
bool TerraceInto(FloatPixels& alt, int x, int y, int Radius, float Level, float Band, float Persistence,
                 float Amplitude)
{
    if (Radius < 2)
    {
        ReportError("calc_HF_TerraceOverlay error\n - radius too small");
        return false;
    }
    // Every disc draws a fresh profile, so two discs with equal arguments still differ.
    const std::array<float, kTerraceProfilePoints> profile = calc_HF_TerraceProfile(Persistence, Amplitude);
    const float lower = Level - Band / 2;
    const float upper = Level + Band / 2;
    return ForEachInSquare(alt, x, y, Radius, true, [&](float* p, int wx, int wy, int64_t dx, int64_t dy) {
        // Distance is tested first, so the corners of the square are never fetched. The band
        // limits are exclusive, which also means a Band of 0 matches no altitude and the division
        // by Band below is not reached.
        const double d = std::sqrt(static_cast<double>(dy * dy + dx * dx));
        float g = 0.0f;
        if (!(d < Radius) || !(p ? (g = *p, true) : alt.Get(wx, wy, g)) || !(g > lower && g < upper))
            return true;
        // Maps the height within the band to a profile point: a pixel a quarter of the way up
        // takes the point a quarter along. Point 0 is skipped, as the profile is 0 there, and the
        // upper test keeps rounding from indexing past the end.
        const int k = static_cast<int>((g - lower) * kTerraceProfilePoints / Band);
        if (k <= 0 || k >= kTerraceProfilePoints)
            return true;
        // The shift is weight times profile times band: halfway to the rim, with a profile value
        // of 0.2 and a band of 10, the pixel rises by 0.5 * 0.2 * 10 = 1.
        const float moved = g + static_cast<float>((1.0 - d / Radius) * profile[static_cast<size_t>(k)] * Band);
        if (!p)
            return alt.Set(wx, wy, moved);
        *p = moved;
        return true;
    });
}


// The progress-grid cell of a finished design-map pixel.
uint8_t DoneCell(uint8_t cliffs)
{
    // Integer scaling to 0..10: 255 gives 110, 128 gives 105, and anything below 26 gives 0.
    const int q = cliffs * 10 / 255;
    return static_cast<uint8_t>(q != 0 ? q + 100 : 0);
}

// One run of the cliffs-layer pass over design-map pixels.
class TerracePassRun
{
public:
    TerracePassRun(CMapGroup& group, CMapWrap& hf, CMapWrap& dm, CMapWrap& grid)
        : m_Group(group), m_HF(hf), m_DM(dm), m_Grid(grid), m_Alt(hf), m_R(hf.GetWidth() / dm.GetWidth()),
          m_HS(hf.GetHorizScale()), m_Total(static_cast<uint64_t>(dm.GetPixelCount()))
    {
    }

    // False when a failure (already reported) or an abort stopped the run.
    bool Run(bool reversed)
    {
        return DM_WalkInTileOrder(m_HF, m_DM.GetWidth(), m_DM.GetHeight(), m_R, reversed,
                                  [this](int u, int w) { return VisitPixel(u, w); });
    }

private:
    bool VisitPixel(int u, int w)
    {
        // Progress counts visits rather than deriving them from u and w, because the tile order
        // may run backwards.
        if (!m_Group.Calc().SetProgress(m_Visited++, m_Total))
            return false;
        DMPixel px;
        if (!m_DM.GetPixel(u, w, &px))
            return Fail("cannot access DM pixel");
        if (!m_Grid.SetPixel(u, w, &kCellBusy))
            return Fail("cannot set progress pixel");
        m_Throttle.Tick();

        bool placed = true;
        // A Special of 2 or 4 keeps discs from being centred in this pixel's block, though discs
        // from neighbouring blocks can still reach into it.
        if (px.Cliffs != 0 && px.Special != 2 && px.Special != 4)
            placed = PlaceDiscs(u, w, px.Cliffs);
        const uint8_t done = DoneCell(px.Cliffs);
        // The busy mark is replaced even when placing failed; that failure is returned afterwards.
        if (!m_Grid.SetPixel(u, w, &done))
            return Fail("cannot set progress pixel (2)");
        return placed;
    }

    bool PlaceDiscs(int u, int w, uint8_t cliffs)
    {
        const double P = cliffs / 255.0;
        // Count and radius both grow with Cliffs. At 16 height-field pixels per design pixel, 255
        // gives 15 discs of radius 24 and 128 gives 6 of radius 13; below 25 the count truncates
        // to 0.
        const int n = static_cast<int>((5 * P + 10) * P);
        const int S = static_cast<int>((0.9 * P + 0.1) * (1.5 * m_R));
        // A disc under 2 pixels across makes no terrace, and the overlay
        // refuses it: a height field little finer than the design map gets
        // none rather than a failed pass.
        if (S < 2)
            return true;
        const float smallestBand = 2.0f * m_HS;
        const float largestBand = 40.0f * m_HS;
        for (int i = 0; i < n; ++i)
        {
            const double r1 = myRand();
            const double r2 = myRand();
            // Scatters the centre from the block's corner: u = 3, r1 = 0.5 and m_R = 16 give
            // column 56. With a radius of up to 1.5 blocks, discs overlap into neighbouring
            // blocks.
            const int cx = static_cast<int>((r1 + u) * m_R);
            const int cy = static_cast<int>((r2 + w) * m_R);
            float low = 0.0f;
            float high = 0.0f;
            // The range is taken over the full square, corners included, although only the disc
            // inside it is changed.
            if (!SquareRange(m_Alt, cx, cy, S, low, high))
                continue;
            const float range = high - low;
            const float level = static_cast<float>((0.5 + 0.3 * myRandSigned()) * range + low);
            // The band is a share of the local relief, capped at 40 horizontal scales. For a range
            // of 100 and a draw of 0.5 it is 40; with a scale of 10 that passes the minimum of 20.
            const float band = std::min(static_cast<float>((0.3 + 0.2 * myRand()) * range), largestBand);
            // Written as a negated comparison so that a NaN band is skipped too, along with flat
            // ground, whose band is 0.
            if (!(band > smallestBand))
                continue;
            const float amplitude = static_cast<float>(0.4 + myRand() * 0.2 * P);
            if (!TerraceInto(m_Alt, cx, cy, S, level, band, 0.35f, amplitude))
                return ReportFailure(kPass, "call to HF_TerraceOverlay failed");
        }
        return true;
    }


    static bool Fail(const char* reason)
    {
        ReportError(std::string(kPassHeading) + "\n - " + reason);
        return false;
    }

    CMapGroup& m_Group;
    CMapWrap& m_HF;
    CMapWrap& m_DM;
    CMapWrap& m_Grid;
    FloatPixels m_Alt;
    // Whole height-field pixels per design-map pixel, taken from the widths alone with any
    // remainder dropped.
    int m_R;
    float m_HS;
    uint64_t m_Total;
    uint64_t m_Visited = 0;
    // Declared after m_Group and m_R because its initialiser reads both, and members are
    // initialised in declaration order. The interval shrinks with the block area: m_R = 16 gives
    // 4096 / 256 = 16.
    CalcThrottle m_Throttle{m_Group, 4096 / (int64_t{m_R} * m_R)};
};
} // namespace

// Midpoint displacement: both ends stay 0, the middle is set first, and each level fills the gaps
// halfway between points already present. The result is scaled so that its largest magnitude is
// half of Amplitude, for example 0.3 for 0.6.
std::array<float, kTerraceProfilePoints> calc_HF_TerraceProfile(float Persistence, float Amplitude)
{
    // Built in place at the final spacing: level i's point j sits at
    // j * 2^(7 - i), where doubling the list at each level would put it.
    std::array<float, kTerraceProfilePoints> p{};
    const int last = kTerraceProfilePoints - 1;
    const bool up = myRandSigned() < 0.0f;
    // The middle starts at 0.6 or more in either direction, so the profile gets one dominant
    // bulge, up or down.
    p[static_cast<size_t>(last / 2)] = up ? 0.6f + 0.4f * myRand() : -0.6f - 0.4f * myRand();
    for (int i = 2; i <= kProfileLevels; ++i)
    {
        const int step = last >> i;
        // Detail fades by level: a Persistence of 0.35 gives 0.35 at level 2 and about 0.002 at
        // level 7.
        const float amplitude = static_cast<float>(std::pow(static_cast<double>(Persistence), i - 1));
        // Visits odd multiples of step only; their neighbours on both sides come from coarser
        // levels. With a last index of 128, level 2 fills 32 and 96 from 0, 64 and 128.
        for (int at = step; at < last; at += 2 * step)
            p[static_cast<size_t>(at)] = 0.5f * p[static_cast<size_t>(at - step)] +
                                         0.5f * p[static_cast<size_t>(at + step)] + amplitude * myRandSigned();
    }
    const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
    // Taken before the scaling loop, since lo and hi point into the array that the loop
    // overwrites.
    const float magnitude = std::max(std::abs(*lo), std::abs(*hi));
    const float scale = magnitude > 0.0f ? Amplitude * 0.5f / magnitude : 0.0f;
    for (float& v : p)
        v *= scale;
    return p;
}

// Applies one disc without touching the busy or modified flags, which are left to the caller.
bool calc_HF_TerraceOverlay(CMapWrap* pHF, int x, int y, int Radius, float Level, float Band, float Persistence,
                            float Amplitude)
{
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
    {
        ReportError("calc_HF_TerraceOverlay error\n - invalid heightfield handle");
        return false;
    }
    FloatPixels alt(*pHF);
    return TerraceInto(alt, x, y, Radius, Level, Band, Persistence, Amplitude);
}

bool calc_HF_TerracePass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM)
{
    WriteLogStr("Applying terrace pass");
    CMapGroup* pGroup = &group;
    // The discs are placed at height-field pixels per design-map pixel.
    CMapWrap* pGrid = DM_OpenFeaturePass(*pGroup, pHF, pDM, (std::string(kPass) + " error:").c_str(),
                                         "cannot create progress map");
    if (!pGrid)
        return false;
    if (!pDM->SetBusyFlag(true))
        return ReportFailureHeaded(kPassHeading, "Design map is busy");
    // The design map is already held at this point, so it must be released if the height field
    // cannot be taken.
    if (!pHF->SetBusyFlag(true))
    {
        pDM->SetBusyFlag(false);
        return ReportFailureHeaded(kPassHeading, "Heightfield is busy");
    }
    pGroup->Calc().StartProgressGrid("Making cliffs and terraces", 1, true, true);

    // Flipped before the run, so the next pass takes the opposite tile order even if this one is
    // stopped.
    const bool reversed = pGroup->TerraceTilesReversed;
    pGroup->TerraceTilesReversed = !reversed;
    TerracePassRun run(*pGroup, *pHF, *pDM, *pGrid);
    const bool ok = run.Run(reversed);

    // Both maps are released before the result is examined, so success, failure and abort all
    // leave them free.
    pHF->SetBusyFlag(false);
    pDM->SetBusyFlag(false);
    if (!ok)
        return ReportFailure(kPass, "calculation terminated following errors");
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}

bool calc_HF_TerracePassNoDM(CMapWrap* pHF, float S, int Radius)
{
    // The busy flag is tried last, so a refusal by the earlier tests leaves nothing to release.
    // Later exits must clear it.
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF) || pHF->IsMosaic() ||
        !pHF->SetBusyFlag(true))
        return false;
    static const char* const kHeading = "calc_HF_TerracePassNoDM error\n - ";
    if (!(S > 0.0f))
    {
        ReportError(std::string(kHeading) + "S must exceed 0");
        pHF->SetBusyFlag(false);
        return false;
    }
    // Checked before the count, which divides by the radius squared.
    if (Radius < 2)
    {
        ReportError(std::string(kHeading) + "radius too small");
        pHF->SetBusyFlag(false);
        return false;
    }
    const int width = pHF->GetWidth();
    const int height = pHF->GetHeight();
    // S is a density: 1000 x 1000 pixels with radius 50 and S = 0.5 give 1,000,000 / 2500 * 0.5 =
    // 200 discs.
    const double count =
        static_cast<double>(pHF->GetPixelCount()) / (static_cast<double>(Radius) * Radius) * static_cast<double>(S);
    // Converting a double beyond the int64_t range is undefined, so a huge count is capped
    // instead.
    const int64_t n = count < 9.0e18 ? static_cast<int64_t>(count) : std::numeric_limits<int64_t>::max();
    FloatPixels alt(*pHF);
    for (int64_t i = 0; i < n; ++i)
    {
        const int cx = static_cast<int>(myRand() * static_cast<float>(width));
        const int cy = static_cast<int>(myRand() * static_cast<float>(height));
        float low = 0.0f;
        float high = 0.0f;
        if (!SquareRange(alt, cx, cy, Radius, low, high))
            continue;
        const float range = high - low;
        // The band is centred on the middle of the local range and must span at least 5 altitude
        // units, a fixed limit unlike the scaled one in PlaceDiscs.
        const float band = (0.3f + 0.5f * myRand()) * range;
        if (band >= 5.0f)
            TerraceInto(alt, cx, cy, Radius, low + 0.5f * range, band, 0.3f, 0.6f);
    }
    pHF->SetBusyFlag(false);
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_TerracePass(CVar* pRval, CVar* pArgs)
{
    return CalcPassWrap<calc_HF_TerracePass>("calc.HF.TerracePass", pRval, pArgs);
}

const HostFnRow kRows[] = {
    CalcPassRow("calc.HF.TerracePass", qelfunc_calc_HF_TerracePass, "qelfunc_calc_HF_TerracePass"),
};
} // namespace

// The span refers to a static array, so it stays valid after the call.
std::span<const HostFnRow> Calc_TerraceRows()
{
    return kRows;
}
