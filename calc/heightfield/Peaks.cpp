#include "calc/heightfield/Peaks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ProjectAccess.h"
#include "base/Log.h"
#include "base/M4TRMath.h"
#include "calc/CalcWrapper.h"
#include "calc/CalcThrottle.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/FloatPixels.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/CMapGroup.h"

namespace
{
constexpr const char* kGen = "calc_HF_GenPeakOverlay";
constexpr const char* kPassHeading = "calc_HF_PeakPass error";
constexpr uint8_t kCellBusy = 70;
constexpr int kMaxPeaksPerPixel = 100;
// Larger overlays would overflow the side length.
constexpr int kMaxRadius = (INT_MAX - 2) / 2;

// Writes value(d) at every pixel, d the distance of (x - centre, y - centre)
// from the origin; rows outer.
template <typename Fn>
bool FillRadial(CMapWrap& map, int centre, Fn&& value)
{
    FloatPixels px(map);
    for (int y = 0; y < px.Height(); ++y)
    {
        const double dy = static_cast<double>(y) - centre;
        for (int x = 0; x < px.Width(); ++x)
        {
            const double dx = static_cast<double>(x) - centre;
            if (!px.Set(x, y, static_cast<float>(value(std::sqrt(dx * dx + dy * dy)))))
                return false;
        }
    }
    return true;
}

// Frees a map that is not an n x n height field and creates one where none
// is; a map that already fits is kept as it is.
bool Reshape(CMapWrap& map, int n)
{
    if (map.IsInitialised() &&
        (map.GetWidth() != n || map.GetHeight() != n || !map.IsMapType(MAPTYPE_HF)))
        map.FreeMap(false);
    return map.IsInitialisedAs(MAPTYPE_HF) || map.InitMap(n, n, MAPTYPE_HF, 1.0f, false);
}

// The progress-grid cell of a finished design-map pixel.
uint8_t DoneCell(uint8_t peak)
{
    const int q = peak * 10 / 255;
    return static_cast<uint8_t>(q != 0 ? q + 20 : 0);
}

bool Fail(const char* reason)
{
    return ReportFailureHeaded(kPassHeading, reason);
}

// One run of the peak pass over the design-map pixels.
class PeakPassRun
{
public:
    PeakPassRun(CMapGroup& group, CMapWrap& hf, CMapWrap& dm, CMapWrap& grid)
        : m_Group(group), m_HF(hf), m_DM(dm), m_Grid(grid), m_R(hf.GetWidth() / dm.GetWidth()),
          m_Ladder(calc_HF_PeakLadder(m_R)), m_Total(static_cast<uint64_t>(dm.GetPixelCount())),
          m_Throttle(group, 4)
    {
        m_V = (1.0 - std::exp(-0.0105 * static_cast<double>(hf.GetHorizScale()))) * 100.0;
    }

    // The peaks of the ladder's radii, height 1, reused for every placement.
    bool BuildLibrary()
    {
        for (int i = 0; i <= m_Ladder.Count; ++i)
        {
            auto peak = std::make_unique<CMapWrap>();
            if (!calc_HF_GenPeakOverlay(peak.get(), m_Ladder.MinR + i * m_Ladder.Step, 1.0f, PEAK_EXPCOS))
                return false;
            m_Library.push_back(std::move(peak));
        }
        return true;
    }

    // False when a failure (already reported) or an abort stopped the run.
    bool Run()
    {
        return DM_WalkInTileOrder(m_HF, m_DM.GetWidth(), m_DM.GetHeight(), m_R, false,
                                  [this](int u, int w) { return VisitPixel(u, w); });
    }

private:
    bool VisitPixel(int u, int w)
    {
        if (!m_Group.Calc().SetProgress(m_Visited++, m_Total))
            return Fail("calculation aborted");
        DMPixel px;
        if (!m_DM.GetPixel(u, w, &px))
            return Fail("GetPixel returned false for DM");
        if (!m_Grid.SetPixel(u, w, &kCellBusy))
            return Fail("Cannot set progress pixel");
        m_Throttle.Tick();

        const bool placed = PlacePeaks(u, w, px.PeakRough);
        const uint8_t done = DoneCell(px.PeakRough);
        if (!m_Grid.SetPixel(u, w, &done))
            return Fail("Cannot set progress pixel (2)");
        return placed;
    }

    // Peaks and pits alternate to hold the pixel's summed relief near 0; the
    // first has height 0, later ones grow linearly in height and
    // quadratically in radius.
    bool PlacePeaks(int u, int w, uint8_t peak)
    {
        const double P = peak / 255.0;
        const int n = static_cast<int>(P * kMaxPeaksPerPixel);
        const double reach = static_cast<double>(m_Ladder.Step) * m_Ladder.Count;
        int64_t S = 0;
        bool ok = true;
        for (int j = 0; j < n; ++j)
        {
            const double r1 = myRand();
            const double r2 = myRand();
            const int px = static_cast<int>((r1 + u) * m_R);
            const int py = static_cast<int>((r2 + w) * m_R);
            const double s = static_cast<double>(j) / n;
            double H = (myRandSigned() * 0.5 + 1.0) * (P * m_V * s);
            if (S > 0)
                H = -H;
            const int r = std::clamp(static_cast<int>((myRandSigned() * 0.5 + 1.0) * (reach * s * s) + m_Ladder.MinR),
                                     m_Ladder.MinR, m_Ladder.MaxR);
            const int k = (r - m_Ladder.MinR) / m_Ladder.Step;
            if (k < 0 || k >= static_cast<int>(m_Library.size()))
            {
                Fail("cannot get peak from array");
                ReportError(">> index = " + std::to_string(k) + ", list size = " + std::to_string(m_Library.size()));
                return false;
            }
            if (!calc_HF_ApplyOverlay(&m_HF, m_Library[static_cast<size_t>(k)].get(), px, py, static_cast<float>(H),
                                      false, OverlayHold::CallerHoldsHF) &&
                ok)
            {
                Fail("ApplyOverlay2 failed");
                ok = false;
            }
            S += static_cast<int64_t>(r * H);
        }
        return ok;
    }

    CMapGroup& m_Group;
    CMapWrap& m_HF;
    CMapWrap& m_DM;
    CMapWrap& m_Grid;
    int m_R;
    PeakLadder m_Ladder;
    double m_V = 0.0;
    uint64_t m_Total;
    uint64_t m_Visited = 0;
    CalcThrottle m_Throttle;
    std::vector<std::unique_ptr<CMapWrap>> m_Library;
};
} // namespace

bool calc_HF_GenPeakOverlay(CMapWrap* pMap, int Radius, float Height, int ShapeMode)
{
    if (Radius < 1 || Radius > kMaxRadius)
        return ReportFailure(kGen, "invalid radius");
    if (!pMap)
        return ReportFailure(kGen, "map handle is NULL");
    const int n = 2 * Radius + 1;
    if (!Reshape(*pMap, n))
        return ReportFailure(kGen, "cannot initialise map");
    const double h = Height;
    const double radius = Radius;
    const bool ok = FillRadial(*pMap, Radius, [&](double d) {
        const double t = std::max(1.0 - d / radius, 0.0);
        switch (ShapeMode)
        {
        case PEAK_COSINE:
            return h * myCosRamp(static_cast<float>(t));
        case PEAK_EXPCOS:
            return h * std::exp(t - 1.0) * myCosRamp(static_cast<float>(t));
        default:
            return h * t;
        }
    });
    return ok;
}

bool calc_HF_GenPeakOverlay2(CMapWrap* pMap, int Radius, float Height, float RadFactor)
{
    if (!(RadFactor >= 1.0f))
    {
        ReportError("calc_HF_GenPeakOverlay2 error\n - RadFactor < 1");
        return false;
    }
    if (Radius <= 0 || !pMap)
        return false;
    const double extent = static_cast<double>(Radius) * RadFactor;
    if (2.0 * extent + 1.0 > kMaxRadius)
    {
        ReportError("calc_HF_GenPeakOverlay2 error\n - Radius x RadFactor too large");
        return false;
    }
    const int n = static_cast<int>(2.0 * extent) + 1;
    const int E = static_cast<int>(extent);
    if (pMap->IsInitialised())
        pMap->FreeMap(false);
    if (!pMap->InitMap(n, n, MAPTYPE_HF, 1.0f, false))
        return false;
    const double h = Height;
    const double radius = Radius;
    return FillRadial(*pMap, E, [&](double d) { return (1.0 - d / radius) * h; });
}

bool calc_HF_AddPeak(CMapWrap* pHF, int x, int y, int Radius, float Height, int ShapeMode, OverlayHold hold)
{
    CMapWrap peak;
    if (!calc_HF_GenPeakOverlay(&peak, Radius, Height, ShapeMode))
        return false;
    return calc_HF_ApplyOverlay(pHF, &peak, x, y, 1.0f, true, hold);
}

PeakLadder calc_HF_PeakLadder(int R)
{
    PeakLadder l;
    l.MaxR = std::max(R, 4);
    l.MinR = std::max(static_cast<int>(0.2 * R), 4);
    const int n = l.MaxR - l.MinR + 1;
    if (n > 10)
    {
        l.Step = 2;
        while (n / l.Step > 10)
            ++l.Step;
    }
    l.Count = n / l.Step;
    return l;
}

bool calc_HF_PeakPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM)
{
    WriteLogStr("Applying peak pass");
    CMapGroup* pGroup = &group;
    if (!DM_PassMaps(pHF, pDM) || !pDM->IsInitialisedAs(MAPTYPE_DM) || !pHF->IsInitialisedAs(MAPTYPE_HF))
        return false;
    // Peaks are placed at height-field pixels per design-map pixel.
    if (pHF->GetWidth() < pDM->GetWidth())
        return Fail("heightfield narrower than design map");

    CMapWrap* pGrid = pGroup->Calc().ProgMapInit2(pDM->GetWidth(), pDM->GetHeight(), MAPTYPE_BYTE, false);
    if (!pGrid)
        return Fail("cannot create prog map");
    if (!pDM->SetBusyFlag(true))
        return Fail("Design map is busy");
    if (!pHF->SetBusyFlag(true))
    {
        pDM->SetBusyFlag(false);
        return Fail("Heightfield is busy");
    }

    bool ok;
    {
        PeakPassRun run(*pGroup, *pHF, *pDM, *pGrid);
        ok = run.BuildLibrary();
        if (ok)
        {
            pGroup->Calc().StartProgressGrid("Overlaying peaks", 1, true, true);
            ok = run.Run();
        }
    }
    pDM->SetBusyFlag(false);
    pHF->SetBusyFlag(false);
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    return ok;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_GenPeakOverlay(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.GenPeakOverlay", pRval, pArgs, [](CalcArgs& a) {
        return calc_HF_GenPeakOverlay(a.Map(0), a.Int(1), a.Float(2), a.Int(3));
    });
}

bool qelfunc_calc_HF_PeakPass(CVar* pRval, CVar* pArgs)
{
    return CalcWrap("calc.HF.PeakPass", pRval, pArgs,
                    [](CalcArgs& a) { return calc_HF_PeakPass(*a.Group(), a.Map(0), a.Map(1)); });
}

constexpr HostFnArgs kGenArgs = {HostFnArg{"hHF"}, HostFnArg{"Radius"}, HostFnArg{"Height"},
                                 HostFnArg{"ShapeMode"}};
constexpr HostFnArgs kPassArgs = {HostFnArg{"hHF"}, HostFnArg{"hDM"}};

const HostFnRow kRows[] = {
    CalcRow("calc.HF.GenPeakOverlay", qelfunc_calc_HF_GenPeakOverlay, "qelfunc_calc_HF_GenPeakOverlay",
            CalcForm::Ordinary, false, " input", kGenArgs),
    CalcRow("calc.HF.PeakPass", qelfunc_calc_HF_PeakPass, "qelfunc_calc_HF_PeakPass", CalcForm::Ordinary,
            true, " input", kPassArgs),
};
} // namespace

std::span<const HostFnRow> Calc_PeakRows()
{
    return kRows;
}
