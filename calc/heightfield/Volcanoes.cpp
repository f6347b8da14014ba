/*
 * Builds volcanoes and merges them into a height field, singly or for each marked design-map
 * pixel. The body is made in a map of its own, with heights counted from the lowest ground under
 * its base, and is merged first; the crater is a second map applied on top. The cone stack's
 * centre height links the two, since the crater must take off what the stack rises above the rim.
 * The pass scans the design map once to count and show the marks, then again, holding both maps
 * busy, to call the builder. Random draws follow the order of the calls, so moving a step changes
 * the resulting terrain.
 */
#include "calc/heightfield/Volcanoes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "calc/CalcWrapper.h"
#include "calc/heightfield/ChannelErosion.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/DiamondSquare.h"
#include "calc/heightfield/FloatPixels.h"
#include "calc/heightfield/Peaks.h"
#include "calc/heightfield/RangeOps.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"

namespace
{
constexpr const char* kOverlay = "calc_HF_VolcanoOverlay";
constexpr const char* kPassHeading = "calc_HF_VolcanoPass error";
constexpr double kBodyRadFactor = 1.5;
// Values of the progress grid: a marked cell starts as large or small, turns busy while its
// volcano is built and done afterwards, even when the build failed.
constexpr uint8_t kCellLarge = 40;
constexpr uint8_t kCellSmall = 33;
constexpr uint8_t kCellBusy = 70;
constexpr uint8_t kCellDone = 240;

// Ring radii as fractions of the way from the rim to the base, and each
// cone's share of the rim height; the body's extended cone holds the rest.
struct Ring
{
    double Along;
    double Share;
};
// These shares add up to 0.75 and kBodyShare brings them to 1, which makes the stack meet the rim
// height. The last entry must stay the narrowest, because CheckShape tests that one for all.
constexpr Ring kRings[] = {{0.85, 0.25}, {0.7, 0.15}, {0.55, 0.15}, {0.4, 0.1}, {0.3, 0.1}};
constexpr double kBodyShare = 0.25;

int RingRadius(int B, int Rr, double along)
{
    // Truncated to whole pixels: B = 120, Rr = 12 and along = 0.3 give 108 x 0.3 + 12 = 44.4, so
    // 44.
    return static_cast<int>((B - Rr) * along + Rr);
}

bool Fail(const char* reason)
{
    return ReportFailure(kOverlay, reason);
}

// The lowest readable altitude closer than B to (x, y); 0 when none.
float BaseLevel(CMapWrap& hf, int x, int y, int B)
{
    // The bounds are 64-bit so that a centre near the limits of int cannot overflow them. On a map
    // that does not wrap they are clipped, and a disc wholly outside leaves an empty loop and the
    // result 0.
    FloatPixels px(hf);
    int64_t x1 = int64_t{x} - B;
    int64_t x2 = int64_t{x} + B;
    int64_t y1 = int64_t{y} - B;
    int64_t y2 = int64_t{y} + B;
    if (!px.Wraps())
    {
        x1 = std::max<int64_t>(x1, 0);
        y1 = std::max<int64_t>(y1, 0);
        x2 = std::min<int64_t>(x2, px.Width() - 1);
        y2 = std::min<int64_t>(y2, px.Height() - 1);
    }
    const int64_t b2 = int64_t{B} * B;
    // Tells "nothing read yet" from a real altitude of 0, which low alone could not.
    bool any = false;
    float low = 0.0f;
    for (int64_t r = y1; r <= y2; ++r)
        for (int64_t c = x1; c <= x2; ++c)
        {
            const int64_t dx = c - x;
            const int64_t dy = r - y;
            float v = 0.0f;
            // The edge is left out: with B = 5, the offset (3, 4) has 25 >= 25 and is skipped.
            if (dx * dx + dy * dy >= b2 || !px.Get(static_cast<int>(c), static_cast<int>(r), v))
                continue;
            low = any ? std::min(low, v) : v;
            any = true;
        }
    return low;
}

// Adds a cone or peak to the body, centred.
bool AddToBody(CMapWrap& body, int radius, float height, int shape)
{
    // A scratch map for one cone, released on return whether or not the sum succeeded.
    CMapWrap cone;
    if (!calc_HF_GenPeakOverlay(&cone, radius, height, shape))
        return Fail("call to calc_HF_GenPeakOverlay failed");
    if (!calc_HF_CombineMaps(&body, &cone, MIX_ADD, 0, 0))
        return Fail("call to calc_HF_CombineMaps failed");
    return true;
}

// Adds a cone to the crater map at its centre.
bool AddToCrater(CMapWrap& crater, int centre, int radius, float height)
{
    CMapWrap cone;
    if (!calc_HF_GenPeakOverlay(&cone, radius, height, PEAK_CONE))
        return Fail("call to calc_HF_GenPeakOverlay failed");
    if (!calc_HF_ApplyOverlay(&crater, &cone, centre, centre, 1.0f, true))
        return Fail("call to calc_HF_ApplyOverlay failed");
    return true;
}

// Below the ground the skirt falls away steeply, so that the soft maximum
// keeps the surrounding ground there.
bool DeepenSkirt(CMapWrap& body)
{
    FloatPixels px(body);
    for (int y = 0; y < px.Height(); ++y)
        for (int x = 0; x < px.Width(); ++x)
        {
            float v = 0.0f;
            if (!px.Get(x, y, v))
                return false;
            // The curve starts at 0 without a step: v = 0 gives 0 - 1 + 1 = 0, v = -10 gives about
            // -16.4 and v = -50 about -22075. The failures here are silent; calc_HF_VolcanoOverlay
            // reports them.
            if (v <= 0.0f && !px.Set(x, y, static_cast<float>(v - std::exp(v / -5.0) + 1.0)))
                return false;
        }
    return true;
}

// Adds the shifted noise fractal to the body.
bool AddNoise(CMapGroup& group, CMapWrap& body)
{
    CMapWrap noise;
    // The fractal's size follows the body's width so that it covers the body: a base radius of 120
    // makes a body 361 wide and a power of 9, for 512.
    if (!MapGroup_HF_DiamondSquare(group, &noise, calc_HF_VolcanoNoisePower(body.GetWidth()), 0.65f, 150.0f, true, false))
        return Fail("call to calc_HF_DiamondSquare failed");
    if (!calc_HF_ShiftMap(group, &noise, -50.0f, false))
        return Fail("call to calc_HF_ShiftMap failed");
    if (!calc_HF_CombineMaps(&body, &noise, MIX_ADD, 0, 0))
        return Fail("call to calc_HF_CombineMaps failed");
    return true;
}

// The radii and heights the volcano's arithmetic divides by.
bool CheckShape(int B, int Rr, int Rc, float Hr, float Dc)
{
    // Equal radii would divide by zero: Rr = B in the cone heights, Rc = Rr in the crater's K. The
    // ring test below does the same for the narrowest ring: with Rr = 12, B = 15 truncates it to
    // 12 and fails, B = 16 gives 13 and passes.
    if (!(Rc > 0 && Rc < Rr && Rr < B))
        return Fail("invalid radii (0 < CoreRadius < RimRadius < BaseRadius needed)");
    // The smallest ring must be wider than the rim for its cone to reach it.
    if (RingRadius(B, Rr, kRings[std::size(kRings) - 1].Along) <= Rr)
        return Fail("BaseRadius too close to RimRadius (at least RimRadius + 4 needed)");
    // A NaN or infinite height would spread through the sums into the altitudes of the height
    // field.
    if (!std::isfinite(Hr) || !std::isfinite(Dc))
        return Fail("invalid RimHeight or CoreDepth");
    return true;
}
} // namespace

bool calc_HF_VolcanoCones(CMapWrap* pBody, int B, int Rr, float Hr, float& W)
{
    // A cone of height a and radius B still stands a x (1 - Rr / B) at the rim, so its share is
    // divided by that factor. For B = 120, Rr = 12 and Hr = 400 this is 100 / 0.9, about 111.1.
    // The cast keeps Rr / B from being an integer division.
    const double a0 = kBodyShare * Hr / (1.0 - static_cast<double>(Rr) / B);
    if (!calc_HF_GenPeakOverlay2(pBody, B, static_cast<float>(a0), static_cast<float>(kBodyRadFactor)))
        return Fail("call to calc_HF_GenPeakOverlay2 failed");
    double w = a0;
    for (const Ring& ring : kRings)
    {
        const int r = RingRadius(B, Rr, ring.Along);
        // Uses the truncated radius the cone is really built with, so its share at the rim is
        // exact: r = 44 gives 40 / (1 - 12 / 44) = 55.
        const double a = ring.Share * Hr / (1.0 - static_cast<double>(Rr) / r);
        w += a;
        if (!AddToBody(*pBody, r, static_cast<float>(a), PEAK_CONE))
            return false;
    }
    // The sum of the peak heights, set only on success; about 472 for the large volcano, whose rim
    // is at 400.
    W = static_cast<float>(w);
    return true;
}

int calc_HF_VolcanoNoisePower(int bodyWidth)
{
    // The limit of 30 keeps the shift inside int. A width of 0 or 1 gives 0, 361 gives 9.
    int k = 0;
    while (k < 30 && (1 << k) < bodyWidth)
        ++k;
    return k;
}

bool calc_HF_VolcanoOverlay(CMapGroup& group, CMapWrap* pHF, int xpos, int ypos, int B, int Rr, float Hr, int Rc, float Dc,
                            OverlayHold hold)
{
    if (!pHF)
        return Fail("handle to heightfield is NULL");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return Fail("heightfield isn't initialised");
    if (!CheckShape(B, Rr, Rc, Hr, Dc))
        return false;

    // Read before anything is merged, since the body's heights are counted from this level.
    const float t = BaseLevel(*pHF, xpos, ypos, B);
    CMapWrap body;
    float W = 0.0f;
    if (!calc_HF_VolcanoCones(&body, B, Rr, Hr, W))
        return false;
    float h0 = t;
    {
        FloatPixels px(*pHF);
        // An unreadable centre falls back to t, which makes the bump below 0 high. A readable one
        // lies inside the disc BaseLevel searched, so h0 is not below t.
        if (!px.Get(xpos, ypos, h0))
            h0 = t;
    }
    if (!AddToBody(body, B, h0 - t, PEAK_COSINE))
        return false;
    // Has to come before the noise, which would push points across zero and so change which ones
    // are deepened.
    if (!DeepenSkirt(body))
        return Fail("cannot write body map");
    if (!AddNoise(group, body))
        return false;
    if (!calc_HF_ErodeChannel(group, &body, 5, 1, 10, 0.05f, 0.3f, true, false))
        return Fail("call to calc_HF_ErodeChannel failed");
    if (!calc_HF_ApplyOverlayMax2(pHF, &body, xpos, ypos, t, 100.0f, hold))
        return Fail("call to calc_HF_ApplyOverlayMax2 failed");

    // The crater: the first cone levels the body's centre at the rim height,
    // the other two make a floor of depth Dc inside Rc rising to 0 at Rr.
    const int dx = static_cast<int>(myRandSigned() * Rr / 3);
    // Two statements rather than two call arguments, whose order C++ leaves open, so that x gets
    // the first draw and y the second.
    const int dy = static_cast<int>(myRandSigned() * Rr / 3);
    CMapWrap crater;
    if (!crater.InitMap(4 * Rr, 4 * Rr, MAPTYPE_HF, 1.0f, false))
        return Fail("cannot initialise peak map");
    // With Rr = 12, Rc = 6 and Dc = -150, K is -300 and the inner cone is +150. At the centre they
    // sum to -150, at distance 6 the outer cone alone gives -300 x 0.5 = -150, and at 12 it
    // reaches 0.
    const double K = static_cast<double>(Rr) * Dc / (Rr - Rc);
    const int centre = 2 * Rr;
    if (!AddToCrater(crater, centre, Rr, Hr - W) || !AddToCrater(crater, centre, Rr, static_cast<float>(K)) ||
        !AddToCrater(crater, centre, Rc, static_cast<float>(Dc - K)))
        return false;
    if (!calc_HF_ErodeChannel(group, &crater, 5, 1, 5, 0.05f, 0.3f, true, false))
        return Fail("call to calc_HF_ErodeChannel failed");
    if (!calc_HF_ApplyOverlay(pHF, &crater, xpos + dx, ypos + dy, 1.0f, true, hold))
        return Fail("call to calc_HF_ApplyOverlay failed");
    return true;
}

namespace
{
// Fields stand in the order of the overlay's parameters, with the rim height before the core
// radius; the two constants below are filled by position.
struct VolcanoSize
{
    int B;
    int Rr;
    float Hr;
    int Rc;
    float Dc;
};
constexpr VolcanoSize kLarge{120, 12, 400.0f, 6, -150.0f};
constexpr VolcanoSize kSmall{60, 8, 300.0f, 4, -75.0f};

bool PassFail(const std::string& reason)
{
    return ReportFailureHeaded(kPassHeading, reason);
}
} // namespace

bool calc_HF_VolcanoPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM)
{
    return calc_HF_VolcanoPassWith(group, pHF, pDM, calc_HF_VolcanoOverlay);
}

bool calc_HF_VolcanoPassWith(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM, VolcanoBuilder build)
{
    WriteLogStr("Applying volcano pass");
    CMapGroup* pGroup = &group;
    // DM_PassMaps comes first, as it supplies the project's maps for null arguments; the type
    // tests then look at the maps really used.
    if (!DM_PassMaps(pHF, pDM) || !pDM->IsInitialisedAs(MAPTYPE_DM) || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return false;
    // A volcano is placed at height-field pixels per design-map pixel.
    if (pHF->GetWidth() < pDM->GetWidth())
        return PassFail("heightfield narrower than design map");

    const int dmW = pDM->GetWidth();
    const int dmH = pDM->GetHeight();
    CMapWrap* pGrid = pGroup->Calc().ProgMapInit2(dmW, dmH, MAPTYPE_BYTE, false);
    if (!pGrid)
        return PassFail("cannot create prog map");
    // Whole pixels per design-map pixel, used for both directions: 1024 over 100 gives 10. The
    // width test above keeps it from being 0.
    const int R = pHF->GetWidth() / dmW;

    int marks = 0;
    for (int w = 0; w < dmH; ++w)
        for (int u = 0; u < dmW; ++u)
        {
            DMPixel px;
            if (!pDM->GetPixel(u, w, &px))
                return PassFail("cannot read DM pixel");
            if (px.Special != kVolcanoSpecial)
                continue;
            ++marks;
            const uint8_t cell = px.SpecialArg == 1 ? kCellLarge : kCellSmall;
            if (!pGrid->SetPixel(u, w, &cell))
                return PassFail("cannot set prog map pixel");
        }
    // Nothing to build is a success, reached before a busy flag is taken or the height field is
    // changed.
    if (marks == 0)
        return true;

    if (!pDM->SetBusyFlag(true))
        return PassFail("Design map is busy");
    if (!pHF->SetBusyFlag(true))
    {
        pDM->SetBusyFlag(false);
        return PassFail("Heightfield is busy");
    }
    pGroup->Calc().StartProgressGrid("Making volcanos", 1, true, true);

    const uint64_t total = static_cast<uint64_t>(pDM->GetPixelCount());
    uint64_t visited = 0;
    int failed = 0;
    bool ok = true;
    bool aborted = false;
    // No return inside these loops, so the busy flags are released below on every path. The break
    // leaves just the inner loop; ok being false ends the outer one.
    for (int w = 0; w < dmH && ok && !aborted; ++w)
        for (int u = 0; u < dmW && ok && !aborted; ++u)
        {
            (void)pGroup->Calc().SetProgress(visited++, total); // progress only; the abort flag is read next
            // Acted on at the next loop test, so a volcano at the present pixel is still built.
            aborted = pGroup->Calc().IsAborted();
            DMPixel px;
            if (!pDM->GetPixel(u, w, &px))
            {
                ok = PassFail("cannot read DM pixel");
                break;
            }
            if (px.Special != kVolcanoSpecial)
                continue;
            if (!pGrid->SetPixel(u, w, &kCellBusy))
                ok = PassFail("cannot set prog map pixel (2)");
            const double r1 = myRandSigned();
            const double r2 = myRandSigned();
            // Drawn around the middle of the cell: u = 3, R = 10 and r1 = 0.6 give (0.12 + 3.5) x
            // 10 = 36.2, so 36.
            const int x = static_cast<int>((r1 * 0.2 + u + 0.5) * R);
            const int y = static_cast<int>((r2 * 0.2 + w + 0.5) * R);
            const VolcanoSize& s = px.SpecialArg == 1 ? kLarge : kSmall;
            // The height field is already held busy here, and the builder is told so instead of
            // taking the flag again.
            if (!build(*pGroup, pHF, x, y, s.B, s.Rr, s.Hr, s.Rc, s.Dc, OverlayHold::CallerHoldsHF))
                ++failed;
            if (!pGrid->SetPixel(u, w, &kCellDone))
                ok = PassFail("cannot set prog map pixel (2)");
        }

    pHF->SetBusyFlag(false);
    pDM->SetBusyFlag(false);
    // Set after an abort or a failure too, as earlier volcanoes may already be in the map.
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    if (failed > 0)
        ok = PassFail(std::to_string(failed) + " volcano(s) could not be made");
    return ok && !aborted;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_VolcanoPass(CVar* pRval, CVar* pArgs)
{
    return CalcPassWrap<calc_HF_VolcanoPass>("calc.HF.VolcanoPass", pRval, pArgs);
}

bool qelfunc_calc_HF_VolcanoOverlay(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.VolcanoOverlay", pRval, pArgs, [](CalcArgs& a) {
        // Script order differs from the C++ order: the rim height is argument 6 but goes in before
        // the core radius, argument 5. The hold is left at its default, Take.
        return calc_HF_VolcanoOverlay(*a.Group(), a.Map(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Float(6), a.Int(5),
                                      a.Float(7));
    });
}

// Names by position; they must keep matching the indices 0 to 7 read in the wrapper above.
constexpr HostFnArgs kOverlayArgs = {HostFnArg{"hHF"},       HostFnArg{"xpos"},     HostFnArg{"ypos"},
                                     HostFnArg{"BaseRad"},   HostFnArg{"RimRad"},   HostFnArg{"CoreRad"},
                                     HostFnArg{"RimHeight"}, HostFnArg{"CoreDepth"}};

const HostFnRow kRows[] = {
    CalcPassRow("calc.HF.VolcanoPass", qelfunc_calc_HF_VolcanoPass, "qelfunc_calc_HF_VolcanoPass"),
    CalcRow("calc.HF.VolcanoOverlay", qelfunc_calc_HF_VolcanoOverlay, "qelfunc_calc_HF_VolcanoOverlay",
            CalcForm::Ordinary, true, " input", kOverlayArgs),
};
} // namespace

std::span<const HostFnRow> Calc_VolcanoRows()
{
    return kRows;
}
