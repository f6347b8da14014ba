#include "calc/heightfield/Plateaux.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/TextUtils.h"
#include "calc/CalcWrapper.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/DiamondSquare.h"
#include "calc/heightfield/FloatPixels.h"
#include "calc/heightfield/Overlays.h"
#include "calc/heightfield/RangeOps.h"
#include "calc/heightfield/SmoothFilters.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/model/CMapGroup.h"

namespace
{
constexpr const char* kBlob = "calc_HF_CalcPlateauOverlay";
constexpr const char* kShape = "calc_HF_ShapePlateauBlob";
constexpr const char* kApply = "calc_HF_ApplyPlateauOverlay";
constexpr const char* kPassHeading = "calc_HF_PlateauPass error";
constexpr uint8_t kSpecialPlateau = 3;
constexpr uint8_t kCellBusy = 70;
constexpr uint8_t kCellDone = 240;
constexpr float kTopFrom = 0.9f; // shape values above it are the top, 0..it the slope

// Blobs of one size merged into the shape: Count of them, each a blob of
// 2^P with thresholds Lo, Hi, scaled by ScaleBase + ScaleSpan x myRand() and
// moved by up to M pixels each way.
struct BlobSteps
{
    int Count;
    int P;
    float Lo;
    float Hi;
    float ScaleBase;
    float ScaleSpan;
    int M;
};

struct PlateauKind
{
    uint8_t Waiting; // progress-grid cell before the visit
    std::vector<BlobSteps> Steps;
    float C;
    float D;
    int Mode;
};

const PlateauKind& KindOf(uint8_t arg)
{
    // Between 20 % and 80 % of the local relief.
    static const PlateauKind kKind1{37, {{10, 7, 0.3f, 0.5f, 0.7f, 0.3f, 16}}, 0.2f, 0.8f, 0};
    // From the local low to the local high.
    static const PlateauKind kKind2{33, {{4, 7, 0.5f, 0.7f, 0.7f, 0.3f, 16}}, 0.0f, 1.0f, 0};
    // A top 100 m above the highest ground under it.
    static const PlateauKind kOther{
        40, {{2, 8, 0.3f, 0.5f, 0.7f, 0.3f, 32}, {5, 7, 0.3f, 0.5f, 0.7f, 0.2f, 24}}, 0.0f, 100.0f, 1};
    return arg == 1 ? kKind1 : arg == 2 ? kKind2 : kOther;
}

void ApplyError(const char* reason)
{
    ReportError(std::string(kApply) + " error:\n - " + reason);
}

// A design-map pixel that asks for a plateau.
struct PlateauMark
{
    int U;
    int W;
    uint8_t Cell; // the grid's waiting value of its kind
};

// One run of the pass over the design map.
class PlateauPassRun
{
public:
    PlateauPassRun(CMapGroup& group, CMapWrap& hf, CMapWrap& dm, CMapWrap& grid)
        : m_Group(group), m_HF(hf), m_DM(dm), m_Grid(grid), m_R(hf.GetWidth() / dm.GetWidth()),
          m_HS(hf.GetHorizScale())
    {
    }

    // Rows outer, columns inner; the abort flag is read at each pixel and
    // ends the run after it. False when a step failed (reported) or on abort.
    bool Run(uint64_t marks)
    {
        uint64_t done = 0;
        for (int w = 0; w < m_DM.GetHeight(); ++w)
            for (int u = 0; u < m_DM.GetWidth(); ++u)
            {
                const bool aborted = m_Group.Calc().IsAborted();
                DMPixel px;
                if (m_DM.GetPixel(u, w, &px) && px.Special == kSpecialPlateau)
                {
                    const bool ok = Visit(u, w, KindOf(px.SpecialArg));
                    (void)m_Group.Calc().SetProgress(++done, marks); // Visit reads the abort flag
                    if (!ok)
                        return false;
                }
                if (aborted)
                    return false;
            }
        return !m_Group.Calc().IsAborted();
    }

private:
    bool Visit(int u, int w, const PlateauKind& kind)
    {
        bool ok = SetCell(u, w, kCellBusy);
        const double r1 = myRandSigned();
        const double r2 = myRandSigned();
        const int x = static_cast<int>((r1 * 0.2 + u + 0.5) * m_R);
        const int y = static_cast<int>((r2 * 0.2 + w + 0.5) * m_R);
        if (const char* failed = BuildShape(kind))
            return Failed(u, w, failed);
        if (!calc_HF_ApplyPlateauOverlay(&m_HF, &m_Shape, x, y, kind.C, kind.D, kind.Mode))
            return Failed(u, w, "cannot raise the heightfield");
        return SetCell(u, w, kCellDone) && ok;
    }

    // The shape of one plateau; the step that failed, or null.
    const char* BuildShape(const PlateauKind& kind)
    {
        m_Shape.FreeMap(true);
        if (!m_Shape.InitMap(kPlateauShapeSize, kPlateauShapeSize, MAPTYPE_HF, m_HS, false))
            return "cannot create the plateau shape";
        if (!calc_HF_ShiftMap(m_Group, &m_Shape, kPlateauOutside, false))
            return "cannot clear the plateau shape";
        for (const BlobSteps& steps : kind.Steps)
            for (int i = 0; i < steps.Count; ++i)
            {
                if (!calc_HF_CalcPlateauOverlay(&m_Blob, steps.P, steps.Lo, steps.Hi))
                    return "cannot make a blob";
                if (!calc_HF_ScaleMap(m_Group, &m_Blob, steps.ScaleBase + steps.ScaleSpan * myRand(), false))
                    return "cannot scale a blob";
                const int yMid = static_cast<int>(myRandSigned() * static_cast<float>(steps.M));
                const int xMid = static_cast<int>(myRandSigned() * static_cast<float>(steps.M));
                if (!calc_HF_CombineMaps(&m_Shape, &m_Blob, MIX_MAX, xMid, yMid))
                    return "cannot merge a blob";
            }
        m_Blob.FreeMap(true);
        if (!calc_HF_CurvFilter(m_Group, &m_Shape, 5, 1, 0.0f, 0, nullptr, nullptr, nullptr))
            return "cannot smooth the plateau shape";
        return nullptr;
    }

    bool SetCell(int u, int w, uint8_t value)
    {
        if (m_Grid.SetPixel(u, w, &value))
            return true;
        return ReportFailureHeaded(kPassHeading, "cannot set progress pixel");
    }

    // A step stopped by the user's abort has said so itself.
    bool Failed(int u, int w, const char* step)
    {
        if (m_Group.Calc().IsAborted())
            return false;
        return ReportFailureHeaded(kPassHeading, FormatStr("plateau at %d, %d: %s", u, w, step));
    }

    CMapGroup& m_Group;
    CMapWrap& m_HF;
    CMapWrap& m_DM;
    CMapWrap& m_Grid;
    int m_R;
    float m_HS;
    CMapWrap m_Shape;
    CMapWrap m_Blob;
};
} // namespace

bool calc_HF_ShapePlateauBlob(CMapWrap* pMap, float lo, float hi)
{
    if (!pMap || !pMap->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kShape, "map not initialised as heightfield");
    if (!(lo < hi))
        return ReportFailure(kShape, "lo must be below hi");
    FloatPixels px(*pMap);
    const int W = px.Width();
    const int H = px.Height();
    float mn = 0.0f;
    float mx = 0.0f;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            float v = 0.0f;
            if (!px.Get(x, y, v))
                return ReportFailure(kShape, "cannot get pixel");
            mn = (x == 0 && y == 0) ? v : std::min(mn, v);
            mx = (x == 0 && y == 0) ? v : std::max(mx, v);
        }
    // A flat fractal has no range to normalise by, and no plateau in it.
    const float range = mx - mn;
    const bool flat = !(range > 0.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            float m = kPlateauOutside;
            if (!flat)
            {
                float v = 0.0f;
                if (!px.Get(x, y, v))
                    return ReportFailure(kShape, "cannot get pixel");
                const float g = (v - mn) / range;
                if (g > hi)
                    m = 1.0f;
                else if (!(g < lo))
                {
                    const float t = (g - lo) / (hi - lo);
                    m = t * t;
                }
            }
            if (!px.Set(x, y, m))
                return ReportFailure(kShape, "cannot set pixel");
        }
    if (flat)
        ReportWarningFailure(kShape, "flat fractal, no plateau");
    return true;
}

bool calc_HF_CalcPlateauOverlay(CMapWrap* pMap, int p, float lo, float hi)
{
    if (!pMap)
        return ReportFailure(kBlob, "invalid map handle");
    if (pMap->GetBusyFlag())
        return ReportFailure(kBlob, "map is busy");
    if (pMap->IsInitialised())
        pMap->FreeMap(true);
    if (p > 9)
        return ReportFailure(kBlob, "size too large");
    if (!(lo < hi))
        return ReportFailure(kBlob, "lo must be below hi");
    if (!calc_HF_DiamondSquareR2(pMap, p, 0.5f, 1.0f, 2, 0))
        return false;
    return calc_HF_ShapePlateauBlob(pMap, lo, hi);
}

bool calc_HF_ApplyPlateauOverlay(CMapWrap* pHF, CMapWrap* pShape, int x, int y, float c, float d, int mode)
{
    if (!pHF || !pHF->IsInitialisedAs(MAPTYPE_HF))
    {
        ApplyError("heightfield not initialised");
        return false;
    }
    if (!pShape || !pShape->IsInitialisedAs(MAPTYPE_HF))
    {
        ApplyError("overlay not initialised");
        return false;
    }
    FloatPixels hf(*pHF);
    FloatPixels shape(*pShape);
    const int W = shape.Width();
    const int H = shape.Height();
    const int64_t x0 = int64_t{x} - W / 2;
    const int64_t y0 = int64_t{y} - H / 2;
    const auto place = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };

    bool anyLow = false;
    bool anyHigh = false;
    float low = 0.0f;
    float high = 0.0f;
    for (int r = 0; r < H; ++r)
        for (int c2 = 0; c2 < W; ++c2)
        {
            float m = 0.0f;
            if (!shape.Get(c2, r, m))
            {
                ApplyError("could not get overlay pixel");
                return false;
            }
            const bool slope = m > 0.0f && m < kTopFrom;
            const bool top = m > kTopFrom;
            float h = 0.0f;
            if ((!slope && !top) || !hf.Get(place(x0 + c2), place(y0 + r), h))
                continue;
            if (slope)
            {
                low = anyLow ? std::min(low, h) : h;
                anyLow = true;
            }
            else
            {
                high = anyHigh ? std::max(high, h) : h;
                anyHigh = true;
            }
        }
    if (!anyLow || !anyHigh)
        return true;

    const float base = mode == 1 ? low + c : low + (high - low) * c;
    const float top = mode == 1 ? high + d : low + (high - low) * d;
    const int64_t hfW = hf.Width();
    const int64_t hfH = hf.Height();
    for (int r = 0; r < H; ++r)
    {
        const int64_t hy = y0 + r;
        if (hy < 0 || hy >= hfH)
            continue;
        for (int c2 = 0; c2 < W; ++c2)
        {
            const int64_t hx = x0 + c2;
            if (hx < 0 || hx >= hfW)
                continue;
            float m = 0.0f;
            if (!shape.Get(c2, r, m))
            {
                ApplyError("could not get overlay pixel");
                return false;
            }
            if (!(m >= 0.0f))
                continue;
            float h = 0.0f;
            if (!hf.Get(static_cast<int>(hx), static_cast<int>(hy), h))
            {
                ApplyError("could not get heightfield pixel");
                return false;
            }
            const float level = base + (top - base) * m;
            if (h < level && !hf.Set(static_cast<int>(hx), static_cast<int>(hy), level))
            {
                ApplyError("could not set heightfield pixel");
                return false;
            }
        }
    }
    return true;
}

bool calc_HF_PlateauPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM)
{
    WriteLogStr("Applying plateau pass");
    CMapGroup* pGroup = &group;
    // Plateaux are placed at height-field pixels per design-map pixel.
    CMapWrap* pGrid = DM_OpenFeaturePass(*pGroup, pHF, pDM, kPassHeading, "cannot create prog map");
    if (!pGrid)
        return false;
    std::vector<PlateauMark> marks;
    for (int w = 0; w < pDM->GetHeight(); ++w)
        for (int u = 0; u < pDM->GetWidth(); ++u)
        {
            DMPixel px;
            if (pDM->GetPixel(u, w, &px) && px.Special == kSpecialPlateau)
                marks.push_back({u, w, KindOf(px.SpecialArg).Waiting});
        }
    if (marks.empty())
        return true;

    if (!pDM->SetBusyFlag(true))
        return ReportFailureHeaded(kPassHeading, "Design map is busy");
    if (!pHF->SetBusyFlag(true))
    {
        pDM->SetBusyFlag(false);
        return ReportFailureHeaded(kPassHeading, "Heightfield is busy");
    }
    // Opening the window clears the grid, so the waiting marks follow it.
    pGroup->Calc().StartProgressGrid("Overlaying plateaux", 1, true, true);
    bool ok = true;
    for (const PlateauMark& mark : marks)
        if (!pGrid->SetPixel(mark.U, mark.W, &mark.Cell))
        {
            ok = ReportFailureHeaded(kPassHeading, "cannot set progress pixel");
            break;
        }
    if (ok)
    {
        PlateauPassRun run(*pGroup, *pHF, *pDM, *pGrid);
        ok = run.Run(marks.size());
    }

    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    pHF->SetBusyFlag(false);
    pDM->SetBusyFlag(false);
    if (!ok)
        return ReportFailureHeaded(kPassHeading, "calculation terminated following errors");
    return true;
}

// --- Registered names ----------------------------------------------------------------

namespace
{
bool qelfunc_calc_HF_PlateauPass(CVar* pRval, CVar* pArgs)
{
    return CalcPassWrap<calc_HF_PlateauPass>("calc.HF.PlateauPass", pRval, pArgs);
}

const HostFnRow kRows[] = {
    CalcPassRow("calc.HF.PlateauPass", qelfunc_calc_HF_PlateauPass, "qelfunc_calc_HF_PlateauPass"),
};
} // namespace

std::span<const HostFnRow> Calc_PlateauRows()
{
    return kRows;
}
