#include "calc/heightfield/NewMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/M4TRMath.h"
#include "base/PathUtils.h"
#include "base/TextUtils.h"
#include "calc/heightfield/ChannelErosion.h"
#include "calc/heightfield/DiamondSquare.h"
#include "calc/heightfield/OverlayMerge.h"
#include "calc/heightfield/Peaks.h"
#include "calc/heightfield/PerlinHF.h"
#include "calc/heightfield/RangeOps.h"
#include "calc/heightfield/SmoothFilters.h"
#include "calc/heightfield/Terraces.h"
#include "calc/heightfield/ThermalErosion.h"
#include "calc/heightfield/ValueFilters.h"
#include "host/CFileConfigTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/MapBusyHold.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "project/model/CMapGroup.h"

namespace
{
void SeedWithTime()
{
    mySRand(static_cast<unsigned>(std::time(nullptr)));
}

float SecondsSince(uint32_t start)
{
    return static_cast<float>(platform::GetTickCount() - start) / 1000.0f;
}

void StoreTimer(CMapGroup& group, const char* key, uint32_t start)
{
    const float seconds = SecondsSince(start);
    group.Settings().Set(key, VarID_float, &seconds);
}

// One required project setting: its key, type, destination and the name the
// report gives it.
struct Required
{
    const char* Key;
    VarID Id;
    void* Value;
    const char* Name;
};

bool ReadRequired(CMapGroup& group, const char* caller, std::initializer_list<Required> settings)
{
    for (const Required& s : settings)
        if (!group.Settings().Get(s.Key, s.Id, s.Value))
            return ReportFailure(caller, FormatStr("cannot get %s setting", s.Name));
    return true;
}

// The project's "HF", once the user has agreed to give up an existing one
// (OK is the default, so a run without interaction goes on). False without
// a report when the project has none or the user keeps it. The map is not
// freed here: callers first settle whatever else could refuse.
bool TakeHF(const char* caller, CMapWrap*& pHF)
{
    pHF = nullptr;
    if (!GetMap("HF", &pHF) || !pHF)
        return false;
    if (!pHF->IsInitialised())
        return true;
    if (pHF->GetBusyFlag())
        return ReportFailure(caller, "Heightfield is busy");
    return ShowQuery("Overwrite existing heightfield?", platform::MB_OKCANCEL | platform::MB_ICONQUESTION,
                     platform::IDOK) == platform::IDOK;
}

// Frees the project's height field; inside a calculation the former one is
// kept aside until the new one stands.
bool FreeHF(CMapGroup& group, const char* caller, CMapWrap& hf)
{
    if (!hf.IsInitialised() || group.Calc().KeepMap("HF", true))
        return true;
    return ReportFailure(caller, "cannot free heightfield");
}

// A new height field is ready; everything made from the old one is stale.
void MarkNewHF(CMapGroup& group, CMapWrap& hf)
{
    hf.SetMapFlag(MAPFLAG_READY, true);
    hf.SetMapFlag(MAPFLAG_MODIFIED, true);
    MarkMapsInvalid(kMapsFromHF);
    group.Settings().SetOpFlag("GenHF", true);
    group.Settings().DelOpsFollowing("GenHF");
}

// The cone counts of each level (radius 2^(level + 1)) for the feature scale F.
std::vector<int64_t> ConeCounts(int width, int height, float F)
{
    const double f = F;
    const int longest = std::max(width, height);
    const double featureSize = std::trunc((f * f * 0.5 + f * 0.5) * longest);
    int levels = 1;
    // log2 by natural logarithms, as the level count has always been taken;
    // below 2 there is nothing to take it of.
    if (featureSize >= 2.0)
        levels = std::max(1, static_cast<int>((std::log(featureSize) - std::log(2.0)) / std::log(2.0) + 1.0));
    const double exponent = 6.0 - 3.0 * std::pow((100.0 - f) / 100.0, 2.0);
    const float base = static_cast<float>(static_cast<int64_t>(width) * height) * (100.0f / static_cast<float>(levels));
    const auto b = static_cast<int64_t>(base);
    std::vector<int64_t> counts;
    for (int d = 0; d < levels; ++d)
        counts.push_back(std::max<int64_t>(1, static_cast<int64_t>(std::pow(2.0, -d * exponent) * static_cast<double>(b))));
    return counts;
}

// A cone that reaches over the edge of a map without wrapping loses part of
// its volume; it is raised by how far its centre lies inside the margin.
float EdgeBoost(int x, int y, int width, int height, int radius)
{
    const int q = radius / 2;
    auto overshoot = [q](int v, int size) {
        if (v < q)
            return q - v;
        if (size - v - 1 < q)
            return q + v - size + 1;
        return 0;
    };
    const int dx = overshoot(x, width);
    const int dy = overshoot(y, height);
    if (dx == 0 && dy == 0)
        return 1.0f;
    return static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) / radius * 0.5 +
                              1.0);
}

// The rows of one cone of a level: the shape (1 - d / radius, held at 0)
// worked out once per level, each cone's values its height times the shape
// in double, as a cone overlay of that height holds them.
class ConeRows
{
public:
    explicit ConeRows(int radius) : m_N(2 * radius + 1)
    {
        m_Shape.resize(static_cast<size_t>(m_N) * static_cast<size_t>(m_N));
        for (int y = 0; y < m_N; ++y)
            for (int x = 0; x < m_N; ++x)
            {
                const double dx = static_cast<double>(x) - radius;
                const double dy = static_cast<double>(y) - radius;
                m_Shape[static_cast<size_t>(y) * static_cast<size_t>(m_N) + static_cast<size_t>(x)] =
                    std::max(1.0 - std::sqrt(dx * dx + dy * dy) / radius, 0.0);
            }
        m_Row.resize(static_cast<size_t>(m_N));
    }
    int Side() const { return m_N; }
    void SetHeight(float h) { m_H = h; }
    const float* Row(int i)
    {
        const double* t = m_Shape.data() + static_cast<size_t>(i) * static_cast<size_t>(m_N);
        for (int j = 0; j < m_N; ++j)
            m_Row[static_cast<size_t>(j)] = static_cast<float>(m_H * t[j]);
        return m_Row.data();
    }

private:
    int m_N;
    double m_H = 0.0;
    std::vector<double> m_Shape;
    std::vector<float> m_Row;
};
} // namespace

// --- Fractal height field --------------------------------------------------------------

bool MapGroup_HF_NewFractalMap(CMapGroup& group)
{
    static const char* const kCaller = "CMapGroup::HF_NewFractalMap";
    static const char* const kHeading = "CMapGroup::HF_NewFractalMap error";
    WriteLogStr("Creating new fractal heightfield");
    SeedWithTime();
    const uint32_t start = platform::GetTickCount();

    int lmax = 0;
    float minAlt = 0.0f;
    float maxAlt = 0.0f;
    float persistence = 0.0f;
    bool wrap = false;
    float horizScale = 1.0f;
    if (!ReadRequired(group, kCaller,
                      {{"HF.Fractal.lmax", VarID_int, &lmax, "lmax"},
                       {"HF.Fractal.MinAlt", VarID_float, &minAlt, "MinAlt"},
                       {"HF.Fractal.MaxAlt", VarID_float, &maxAlt, "MaxAlt"},
                       {"HF.Fractal.Persistence", VarID_float, &persistence, "Persistence"},
                       {"WrapFlag", VarID_bool, &wrap, "WrapFlag"},
                       {"HF.HorizScale", VarID_float, &horizScale, "HorizScale"}}))
        return false;
    if (!(horizScale > 0.0f))
        return ReportFailure(kCaller, "invalid HorizScale setting");

    CMapWrap* pHF = nullptr;
    if (!TakeHF(kCaller, pHF) || !FreeHF(group, kCaller, *pHF))
        return false;

    group.Calc().AddStage("Diamond-square fractal algorithm");
    group.Calc().AddStage("Rescale vertical range");
    group.Calc().AddStage("Filter height map");
    // Each step moves the stage list on, whether it worked or not.
    auto step = [&](bool ok, const char* what) {
        group.Calc().AdvanceStage();
        if (ok)
            return true;
        ReportFailureHeaded(kHeading, what);
        FreeHF(group, kCaller, *pHF);
        return false;
    };
    if (!step(MapGroup_HF_DiamondSquare(group, pHF, lmax, persistence, 1.0f, wrap, true),
              "HF_DiamondSquare2 returned false"))
        return false;
    pHF->SetHorizScale(horizScale);
    group.SetCurHorizScaleHF(horizScale);
    if (!step(calc_HF_ClampMap(group, pHF, minAlt, maxAlt, false), "HF_ClampMap returned false") ||
        !step(calc_HF_CurvFilter(group, pHF, 1, 5, 0.2f, 1, nullptr, nullptr, nullptr), "CurvFilter returned false"))
        return false;

    MarkNewHF(group, *pHF);
    StoreTimer(group, "CalcTimers.HF.NewFractalMap", start);
    return true;
}

// --- Perlin height field ---------------------------------------------------------------

bool MapGroup_HF_NewPerlinMap(CMapGroup& group)
{
    static const char* const kCaller = "CMapGroup::HF_NewPerlinMap";
    static const char* const kHeading = "CMapGroup::HF_NewPerlinMap error";
    WriteLogStr("Creating new perlin heightfield");
    SeedWithTime();
    const uint32_t start = platform::GetTickCount();

    int nx = 0;
    int ny = 0;
    float featureScale = 0.0f;
    int nOctaves = 0;
    float meanAlt = 0.0f;
    float altRange = 0.0f;
    float persistence = 0.0f;
    bool mosaic = false;
    int tileSize = 0;
    float horizScale = 1.0f;
    if (!ReadRequired(group, kCaller,
                      {{"HF.nx", VarID_int, &nx, "nx"},
                       {"HF.ny", VarID_int, &ny, "ny"},
                       {"HF.Perlin.FeatureScale", VarID_float, &featureScale, "FeatureScale"},
                       {"HF.Perlin.nOctaves", VarID_int, &nOctaves, "nOctaves"},
                       {"HF.Perlin.MeanAlt", VarID_float, &meanAlt, "MeanAlt"},
                       {"HF.Perlin.AltRange", VarID_float, &altRange, "AltRange"},
                       {"HF.Perlin.Persistence", VarID_float, &persistence, "Persistence"},
                       {"HF.MosaicFlag", VarID_bool, &mosaic, "MosaicFlag"},
                       {"HF.MosaicSize", VarID_int, &tileSize, "MosaicSize"},
                       {"HF.HorizScale", VarID_float, &horizScale, "HorizScale"}}))
        return false;
    if (!(horizScale > 0.0f))
        return ReportFailure(kCaller, "invalid HorizScale setting");
    group.SetCurHorizScaleHF(horizScale);

    CMapWrap* pHF = nullptr;
    if (!TakeHF(kCaller, pHF))
        return false;
    // Everything that can refuse is settled before the old map is given up.
    const char* const initFailure = mosaic ? "could not initialise mosaic" : "could not initialise map";
    if (nx < 1 || ny < 1 || (mosaic && tileSize <= 1))
        return ReportFailureHeaded(kHeading, initFailure);
    std::string path;
    std::shared_ptr<CFileConfigTileFormat> format;
    if (mosaic)
    {
        if (!group.HasProjectPath() && !group.DemandSaveGroup())
        {
            ShowNotification("Calculation aborted", platform::MB_ICONINFORMATION);
            return false;
        }
        path = Join(Join(group.GetProjectFolder(), "HF"), group.GetProjectName() + "_HF");
        format = CFileConfigTileFormat::FromVar(GetActiveFormat("HF", MAPTYPE_HF));
        if (!format)
            return ReportFailureHeaded(kHeading, initFailure);
    }
    if (!FreeHF(group, kCaller, *pHF))
        return false;
    const bool initialised =
        mosaic ? pHF->InitMosaic(nx, ny, tileSize, MAPTYPE_HF, "HF", path, format.get(), horizScale, false, true)
               : pHF->InitMap(nx, ny, MAPTYPE_HF, horizScale, false);
    if (!initialised)
        return ReportFailureHeaded(kHeading, initFailure);

    group.Calc().AddStage("Generate perlin map");
    const int noiseKey = myRandInt();
    // A failure leaves the map initialised with what was written, not ready.
    if (!calc_HF_Perlin(group, pHF, featureScale, nOctaves, persistence, meanAlt, altRange, noiseKey, true))
        return group.Calc().IsAborted() ? false : ReportFailureHeaded(kHeading, "HF_Perlin2 returned false");
    group.Calc().AdvanceStage();
    MarkNewHF(group, *pHF);

    bool saved = true;
    if (pHF->GetAllocMode() == MAPALLOC_MOSAIC)
        saved = group.AutoSaveMap("HF") && group.SaveProjectFile();
    StoreTimer(group, "CalcTimers.HF.NewPerlinMap", start);
    return saved;
}

// --- Cone map --------------------------------------------------------------------------

bool MapGroup_HF_NewConeMap(CMapGroup& group, CMapWrap* pHF, float featureScale)
{
    static const char* const kCheckCaller = "CMapGroup::HF_GenConeMap";
    static const char* const kCaller = "CMapGroup::HF_NewConeMap";
    if (!pHF)
        return ReportFailure(kCheckCaller, "invalid heightfield argument");
    if (!pHF->IsInitialisedAs(MAPTYPE_HF))
        return ReportFailure(kCheckCaller, "heightfield is not initialised!");
    if (!pHF->SetBusyFlag(true))
        return ReportFailure(kCaller, "heightfield is busy");

    group.Calc().StartProgress("Generating cone map", false, false);
    const int width = pHF->GetWidth();
    const int height = pHF->GetHeight();
    const bool wrap = pHF->GetWrapFlag();
    const std::vector<int64_t> counts = ConeCounts(width, height, featureScale);
    int64_t total = 0;
    for (int64_t n : counts)
        total += n;

    group.Calc().StartProgress("Generating peak map", true, false);
    bool stopped = false;
    int64_t placed = 0;
    // The cones go straight into the map's rows or tiles; a map with mip
    // levels takes each through the overlay calls.
    std::optional<HFTileSpans> spans(std::in_place, *pHF);
    if (!spans->Usable())
        spans.reset();
    for (size_t level = 0; level < counts.size() && !stopped; ++level)
    {
        const int radius = 1 << (level + 1);
        ConeRows cone(radius);
        for (int64_t i = 0; i < counts[level]; ++i)
        {
            // The cone drawn when the abort came is still placed.
            if (!group.Calc().SetProgress(static_cast<uint64_t>(++placed), static_cast<uint64_t>(total)))
            {
                ReportFailure(kCaller, "calculation aborted by user");
                stopped = true;
            }
            const int x = myRandInt() % width;
            const int y = myRandInt() % height;
            // Negative heights make pits.
            float h = (myRandSigned() * 0.9f + 0.1f) * static_cast<float>(radius) * 100.0f;
            if (!wrap)
                h *= EdgeBoost(x, y, width, height, radius);
            bool added = false;
            if (spans)
            {
                cone.SetHeight(h);
                const OverlayPlace p = calc_PlaceOverlay(*pHF, cone.Side(), cone.Side(), x, y);
                added = calc_MergeOverlayRows(*spans, cone, p, PixelRect{0, width, 0, height}, OverlayAdd{1.0f});
            }
            else
                added = calc_HF_AddPeak(pHF, x, y, radius, h, PEAK_CONE, OverlayHold::CallerHoldsHF);
            if (!added)
            {
                ReportFailure(kCaller, "peak overlay failed");
                stopped = true;
            }
            if (stopped)
                break;
        }
    }
    spans.reset();
    pHF->SetBusyFlag(false);
    if (stopped || !calc_HF_ClampMap(group, pHF, 0.0f, 1.0f, false))
    {
        pHF->SetMapFlag(MAPFLAG_INVALID, true);
        return false;
    }
    pHF->SetMapFlag(MAPFLAG_MODIFIED, true);
    return true;
}

// --- Random design map -----------------------------------------------------------------

namespace
{
// The design-map pixels the random map may have: 2048 x 2048.
constexpr int64_t kMaxDMPixels = 2048LL * 2048LL;

// The project's design map takes the pixels, scale and wrap flag of one
// built aside. A plain map in RAM exchanges its pixels, so nothing is lost
// if it cannot; any other is made a copy.
bool ReplaceDesignMap(CMapWrap& dm, CMapWrap& built)
{
    if (dm.IsInitialised() && dm.SwapRamPixels(built))
    {
        dm.SetWrapFlag(built.GetWrapFlag());
        return dm.SetHorizScale(built.GetHorizScale());
    }
    return dm.CopyMap(&built);
}
} // namespace

bool MapGroup_DM_GenMapRandom(CMapGroup& group)
{
    static const char* const kCaller = "CMapGroup::DM_GenMapRandom";
    static const char* const kHeading = "CMapGroup::DM_GenMapRandom error";
    WriteLogStr("Generating design map (random)");
    SeedWithTime();

    int nx = 0;
    int ny = 0;
    int seaLand = 0;
    int flatSteep = 0;
    int featureScale = 0;
    int erosion = 0;
    bool wrap = false;
    float horizScale = 1.0f;
    if (!ReadRequired(group, kCaller,
                      {{"DM.nx", VarID_int, &nx, "'DM.nx'"},
                       {"DM.ny", VarID_int, &ny, "'DM.ny'"},
                       {"DM.SeaLand", VarID_int, &seaLand, "'DM.SeaLand'"},
                       {"DM.FlatSteep", VarID_int, &flatSteep, "'DM.FlatSteep'"},
                       {"DM.FeatureScale", VarID_int, &featureScale, "'DM.FeatureScale'"},
                       {"DM.Erosion", VarID_int, &erosion, "'DM.Erosion'"},
                       {"WrapFlag", VarID_bool, &wrap, "'WrapFlag'"}}))
        return false;
    int tileSize = 64;
    group.Settings().Get("DM.HF_in_DM", VarID_int, &tileSize);
    if (!ReadRequired(group, kCaller, {{"HF.HorizScale", VarID_float, &horizScale, "'HF.HorizScale'"}}))
        return false;
    if (tileSize < 1)
        return ReportFailure(kCaller, "invalid 'DM.HF_in_DM' setting");
    if (!(horizScale > 0.0f))
        return ReportFailure(kCaller, "invalid 'HF.HorizScale' setting");
    group.SetCurHorizScaleHF(horizScale);
    group.SetCurTileSizeDM(tileSize);
    group.ProjectWrapFlag = wrap;
    // The distance between design-map pixel centres.
    const float spacing = static_cast<float>(tileSize) * horizScale;

    if (nx < 1 || ny < 1)
        return ReportFailureHeaded(kHeading, "one or more side lengths are negative");
    if (static_cast<int64_t>(nx) * ny > kMaxDMPixels)
        return ReportFailureHeaded(kHeading, "area too large (2048 x 2048 DM pxls max)");

    CMapWrap* pDM = nullptr;
    if (!GetMap("DM", &pDM) || !pDM)
        return false;
    // Held while the new map is built, so that nothing else takes the old
    // one meanwhile; it is replaced only once the new altitudes are complete.
    CMapBusyHold dmHold;
    if (!dmHold.Take(*pDM))
        return ReportFailure("DM_GenMapRandom", "Design map is busy");

    for (const char* stage : {"Generate cone map", "Rescale heightfield", "Apply thermal erosion",
                              "Apply channelling erosion", "Copy HF to DM", "Generate other DM layers"})
        group.Calc().AddStage(stage);
    // Eight steps advance six stages: the list runs ahead of the work at the end.
    auto step = [&](bool ok, const char* what) {
        if (!ok)
            return ReportFailureHeaded(kHeading, what);
        group.Calc().AdvanceStage();
        return true;
    };

    CMapWrap hf;
    if (!hf.InitMap(nx, ny, MAPTYPE_HF, spacing, wrap))
        return ReportFailureHeaded(kHeading, "cannot initialise temporary heightfield");
    if (!step(MapGroup_HF_NewConeMap(group, &hf, static_cast<float>(featureScale) / 100.0f),
              "HF_NewConeMap returned false"))
        return false;

    const float fF = static_cast<float>(featureScale) * 0.95f / 100.0f + 0.05f;
    const float fS = static_cast<float>(flatSteep) * 0.95f / 100.0f + 0.05f;
    const auto side = static_cast<int64_t>(std::sqrt(static_cast<double>(nx) * static_cast<double>(ny)));
    const float span = std::clamp(static_cast<float>(side) * 0.5f * spacing * fF * fS, 10.0f, 10000.0f);
    const float half = span * 0.5f;
    const float centre = static_cast<float>(seaLand - 50) * half / 50.0f;
    if (!step(calc_HF_ClampMap(group, &hf, centre - half, centre + half, false), "HF_ClampMap returned false") ||
        !step(calc_HF_TerracePassNoDM(&hf, 0.2f, 10), "HF_TerracePassSmall returned false") ||
        !step(calc_HF_PowerFilterNorm(group, &hf, 1.2f, false), "HF_PowerFilterNorm returned false") ||
        !step(calc_HF_ErodeThermal(group, &hf, 20, 2, 0.2f, 0.48235f, true), "calc_HF_ErodeThermal returned false") ||
        !step(calc_HF_ErodeChannel(group, &hf, 5 * erosion, 2, 8, 0.05f, 0.2f, true, true),
              "calc_HF_ErodeChannel returned false"))
        return false;

    CMapWrap built;
    if (!step(group.DM_GenLayer_AltFromHF(&built, &hf), "DM_GenLayer_AltFromHF returned false"))
        return false;
    dmHold.ReleaseAll();
    if (!ReplaceDesignMap(*pDM, built))
        return ReportFailureHeaded(kHeading, "cannot replace design map");

    group.Calc().StartProgress("Generating other DM layers", false, false);
    if (!step(group.DM_GenAuxLayers(), "DM_GenAuxLayer returned false"))
        return false;

    pDM->SetMapFlag(MAPFLAG_INVALID, false);
    pDM->SetMapFlag(MAPFLAG_READY, true);
    pDM->SetMapFlag(MAPFLAG_MODIFIED, true);
    for (const char* name : {"HF", "WM", "WS", "AM", "TN", "LM", "TX"})
        if (GetMapFlag(name, MAPFLAG_READY))
            SetMapFlag(name, MAPFLAG_INVALID, true);
    group.Settings().SetOpFlag("GenDM", true);
    group.Settings().DelOpsFollowing("GenDM");
    return true;
}
