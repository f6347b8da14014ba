// Our provider of the design inflation, the plug-in M4TRcalc_DesignInflate,
// loaded through the extension manager and called by its registered name the
// way the host's design-inflate commands call it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AbortingProgressWindow.h"
#include "CalcTestSupport.h"
#include "PluginTestEnv.h"
#include "base/Log.h"
#include "support/HoldingLogView.h"
#include "base/M4TRMath.h"
#include "base/ValueTypes.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "host/CExtManager.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "project/thread/CCalcThread.h"
#include "project/thread/DesignInflate.h"
#include "project/calllist/HostFn_Common.h"
#include "project/thread/OrchestrationSteps.h"
#include "vars/CFileConfig.h"
#include "vars/SettingsTree.h"
#include "vars/VarFactory.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
constexpr int kDM = 128;
constexpr int kRatio = 16;
constexpr float kHS = 10.0f;   // "HF.HorizScale"
constexpr int kRough = 40;     // fractal roughness everywhere
constexpr int kMountainU = 120; // a mountain mark on flat ground
constexpr int kMountainW = 8;


// The ground of the fixture: flat land at 100 m, a round hill of 800 m, a
// lake basin down to 50 m and, in the lower right corner, a shore sloping
// into a sea 300 m deep. Slopes are gentle enough for the interpolation to
// stay between neighbouring altitudes.
DMPixel Ground(int u, int w)
{
    DMPixel px;
    px.FracRough = kRough;
    const float d2 = static_cast<float>((u - 40) * (u - 40) + (w - 40) * (w - 40));
    px.Alt = static_cast<int16_t>(100.0f + 800.0f * std::max(0.0f, 1.0f - d2 / 900.0f));
    if (u >= 10 && u <= 20 && w >= 100 && w <= 110)
    {
        const int ring = std::min({u - 10, 20 - u, w - 100, 110 - w}) + 1;
        px.Alt = static_cast<int16_t>(100 - 10 * ring);
        px.Lakes = 1;
    }
    const int shore = std::min(u, w) - 86;
    if (shore > 0)
        px.Alt = static_cast<int16_t>(std::max(-300, 100 - 40 * shore));
    if (px.Alt < 0)
        px.Special = 1; // sea seed
    if (u == kMountainU && w == kMountainW)
        px.Special = 2;
    return px;
}

// How far the inflation may move a pixel from the interpolation of its design
// map: the displacement amplitudes of the levels at this roughness, doubled
// for the extrapolation each estimate takes in, and a metre for the 16-bit
// samples of a mosaic in HFF.
float Tolerance(int ratio)
{
    float sum = 0.0f;
    for (float hs = kHS * static_cast<float>(ratio) / 2.0f; hs >= kHS; hs /= 2.0f)
        sum += (1.0f - std::exp(-0.00512f * hs)) * 50.0f;
    return 2.0f * sum * static_cast<float>(kRough) / 255.0f + 1.0f;
}

class DesignInflateProvider : public CalcTest
{
protected:
    void SetUp() override
    {
        CalcTest::SetUp();
        if (const std::string missing = LoadedPlugins::Missing({"M4TRcalc_DesignInflate", "M4TRio_HFF"});
            !missing.empty())
            GTEST_SKIP() << "the plug-in is not built: " << missing;
        // The provider reaches the project and the calculations by name.
        ASSERT_TRUE(RegisterHostFunctionsOnce());
        ASSERT_TRUE(Plugins.Load(Env.Env.Root(), {"M4TRcalc_DesignInflate", "M4TRio_HFF"}));
        // The project's own calls by name reach the plug-ins.
        SetFunctionRegistry(Plugins.Manager());
        (void)MakeResources(); // the file-overlay pass looks there
        ASSERT_TRUE(Group().InitMapList());
        ASSERT_TRUE(Group().InitGroup());
        const float hs = kHS;
        ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_float, &hs));
    }
    void TearDown() override
    {
        Plugins.Unload(&Registry);
        CalcTest::TearDown();
    }

    // The design map "DM", ready, of the fixture's ground cut to nx x ny.
    CMapWrap* ReadyDesignMap(int nx = kDM, int ny = kDM)
    {
        CMapWrap* pDM = MakeMap("DM", nx, ny, MAPTYPE_DM);
        EXPECT_NE(pDM, nullptr);
        if (!pDM)
            return nullptr;
        for (int w = 0; w < ny; ++w)
            for (int u = 0; u < nx; ++u)
            {
                const DMPixel px = Ground(u, w);
                EXPECT_TRUE(pDM->SetPixel(u, w, &px));
            }
        pDM->SetMapFlag(MAPFLAG_READY, true);
        m_DMSize = nx;
        return pDM;
    }

    // Calls the provider with the prototype's items set as the host sets
    // them; fills the options list when asked. The provider's result.
    bool Inflate(int ratio, uint32_t flags, const std::function<void(CVarList&)>& options = {})
    {
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc("calc.HF.DesignInflateEx");
        EXPECT_NE(pFunc, nullptr);
        if (!pFunc)
            return false;
        CVar args, opts, rval;
        EXPECT_TRUE(args.Create(VarID_varlist, "args"));
        EXPECT_TRUE(opts.Create(VarID_varlist, "opts"));
        EXPECT_TRUE(rval.Create(VarID_bool, "rval"));
        EXPECT_TRUE(args.GetList()->CopyList(pFunc->GetArgPrototype()));
        if (options)
            options(*opts.GetList());
        CVar* pOpts = &opts;
        EXPECT_TRUE(args.GetList()->SetItemValueA("HF_in_DM", VarID_int, &ratio));
        EXPECT_TRUE(args.GetList()->SetItemValueA("Flags", VarID_uint, &flags));
        EXPECT_TRUE(args.GetList()->SetItemValueA("pOptions", VarID_hvar, &pOpts));
        EXPECT_TRUE(pFunc->CallFunction(&args, &rval));
        uint8_t result = 0;
        EXPECT_TRUE(rval.GetValue(&result));
        return result != 0;
    }

    std::string AllErrors()
    {
        std::string text;
        for (const std::string& e : Errors())
            text += e + "\n";
        return text;
    }

    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }

    // Each design-map pixel's centre in the height field lies within the
    // altitudes of its design-map neighbourhood widened by the tolerance,
    // away from the mountain mark; sea pixels lie below 0.
    void ExpectFollowsDesign(CMapWrap& hf, int ratio, int u0, int w0, int u1, int w1)
    {
        const float tol = Tolerance(ratio);
        int bad = 0;
        for (int w = w0; w <= w1; ++w)
            for (int u = u0; u <= u1; ++u)
            {
                if (std::abs(u - kMountainU) <= 6 && std::abs(w - kMountainW) <= 6)
                    continue;
                float lo = 1e9f, hi = -1e9f;
                for (int dw = -1; dw <= 1; ++dw)
                    for (int du = -1; du <= 1; ++du)
                    {
                        const int uu = std::clamp(u + du, 0, m_DMSize - 1), ww = std::clamp(w + dw, 0, m_DMSize - 1);
                        lo = std::min(lo, static_cast<float>(Ground(uu, ww).Alt));
                        hi = std::max(hi, static_cast<float>(Ground(uu, ww).Alt));
                    }
                const float v = Alt(hf, u * ratio + ratio / 2, w * ratio + ratio / 2);
                // Open sea, all of whose neighbours are sea, stays below 0.
                const bool sea = hi < 0.0f;
                if ((v < lo - tol || v > hi + tol || (sea && v >= 0.0f)) && ++bad <= 5)
                    ADD_FAILURE() << "DM pixel " << u << ", " << w << ": " << v << " outside " << lo - tol << ".."
                                  << hi + tol;
            }
        EXPECT_EQ(bad, 0);
    }

    LoadedPlugins Plugins;
    int m_DMSize = kDM;
};

TEST_F(DesignInflateProvider, ADesignMapBecomesAHeightFieldThatFollowsItsAltitudes)
{
    ASSERT_NE(ReadyDesignMap(), nullptr);
    CMapWrap* pWM = MakeMap("WM", 8, 8, MAPTYPE_WM);
    ASSERT_NE(pWM, nullptr);
    Group().Settings().SetOpFlag("GenTN", true);
    mySRand(5);

    ASSERT_TRUE(Inflate(kRatio, 0)) << AllErrors();
    EXPECT_TRUE(Errors().empty()) << AllErrors();
    CMapWrap* pHF = Map("HF");
    ASSERT_NE(pHF, nullptr);
    ASSERT_EQ(pHF->GetWidth(), kDM * kRatio);
    ASSERT_EQ(pHF->GetHeight(), kDM * kRatio);
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), kHS);
    EXPECT_FALSE(pHF->IsMosaic());
    ExpectFollowsDesign(*pHF, kRatio, 0, 0, kDM - 1, kDM - 1);
    // The mountain pass has raised a mountain at its mark.
    float top = -1e9f;
    for (int y = (kMountainW - 4) * kRatio; y < (kMountainW + 5) * kRatio; ++y)
        for (int x = (kMountainU - 4) * kRatio; x < (kMountainU + 5) * kRatio; ++x)
            top = std::max(top, Alt(*pHF, x, y));
    EXPECT_GT(top, 100.0f + 100.0f);

    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_TRUE(pWM->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_TRUE(Group().Settings().GetOpFlag("GenHF"));
    EXPECT_FALSE(Group().Settings().GetOpFlag("GenTN"));
}

TEST_F(DesignInflateProvider, WithTheMosaicFlagTheHeightFieldIsAFileMosaicOfTheProjectTileSize)
{
    ASSERT_NE(ReadyDesignMap(32, 32), nullptr);
    const int tile = 128;
    ASSERT_TRUE(Group().Settings().Set("HF.MosaicSize", VarID_int, &tile));
    const fs::path folder = Env.Env.Root() / "P";
    fs::create_directories(folder);
    // Without a project file there is nowhere to keep the mosaic.
    EXPECT_FALSE(Inflate(kRatio, 2));
    EXPECT_TRUE(ErrorContains("save the project first"));

    ASSERT_TRUE(Group().SetProjectPath((folder / "T.proj").string().c_str()));
    ASSERT_TRUE(Inflate(kRatio, 2)) << AllErrors();
    CMapWrap* pHF = Map("HF");
    ASSERT_NE(pHF, nullptr);
    ASSERT_EQ(pHF->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(pHF->GetMosaicTileSize(), tile);
    EXPECT_EQ(pHF->GetWidth(), 32 * kRatio);
    EXPECT_EQ(pHF->GetFormat()->GetFileExt(), "hff");
    EXPECT_TRUE(fs::exists(folder / "HF" / "T_HF.mmf"));
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
    ExpectFollowsDesign(*pHF, kRatio, 0, 0, 31, 31);
}

TEST_F(DesignInflateProvider, WithASelectedAreaOnlyThePixelsUnderItChange)
{
    CMapWrap* pDM = ReadyDesignMap();
    ASSERT_NE(pDM, nullptr);
    CMapWrap* pHF = MakeMap("HF", kDM * kRatio, kDM * kRatio, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    ASSERT_TRUE(pHF->SetHorizScale(kHS));
    Fill(*pHF, -7777.0f);
    // The selection of a view, corners given the wrong way round.
    rect32 sel{};
    sel.x1 = 44;
    sel.x2 = 30;
    sel.y1 = 35;
    sel.y2 = 50;

    ASSERT_TRUE(Inflate(kRatio, 1, [&](CVarList& options) { ASSERT_TRUE(options.AddValue(VarID_rect32, "SelArea", &sel)); }))
        << AllErrors();
    EXPECT_TRUE(Errors().empty()) << AllErrors();
    int outsideChanged = 0;
    for (int y = 0; y < kDM * kRatio; y += 3)
        for (int x = 0; x < kDM * kRatio; x += 3)
        {
            const bool inside = x >= 30 * kRatio && x < 45 * kRatio && y >= 35 * kRatio && y < 51 * kRatio;
            const float v = Alt(*pHF, x, y);
            if (!inside)
                outsideChanged += v != -7777.0f ? 1 : 0;
            else if (v == -7777.0f)
                ADD_FAILURE() << "not written: " << x << ", " << y;
        }
    EXPECT_EQ(outsideChanged, 0);
    ExpectFollowsDesign(*pHF, kRatio, 30, 35, 44, 50);
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
}

TEST_F(DesignInflateProvider, BadRequestsAreRefusedAndLeaveTheHeightFieldAlone)
{
    CMapWrap* pDM = ReadyDesignMap(16, 16);
    ASSERT_NE(pDM, nullptr);
    CMapWrap* pHF = MakeMap("HF", 16 * kRatio, 16 * kRatio, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    Fill(*pHF, 3.0f);
    struct Case
    {
        const char* What;
        int Ratio;
        uint32_t Flags;
        std::function<void(CVarList&)> Options;
        const char* Error;
    };
    const int wrongInt = 3;
    rect32 outside{};
    outside.x1 = 20;
    outside.x2 = 30;
    outside.y1 = 0;
    outside.y2 = 4;
    const Case cases[] = {
        {"ratio 24", 24, 0, {}, "HF_in_DM must be 16, 32, 64 or 128 (24 was given)"},
        {"ratio 0", 0, 0, {}, "HF_in_DM must be 16, 32, 64 or 128 (0 was given)"},
        {"selection without SelArea", kRatio, 1, {}, "needs the rectangle SelArea"},
        {"selection off the map", kRatio, 1,
         [&](CVarList& o) { ASSERT_TRUE(o.AddValue(VarID_rect32, "SelArea", &outside)); },
         "the selected area lies outside the design map"},
        {"option of the wrong type", kRatio, 0,
         [&](CVarList& o) { ASSERT_TRUE(o.AddValue(VarID_int, "FractalFactor", &wrongInt)); },
         "option 'FractalFactor' must be a float"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        EXPECT_FALSE(Inflate(c.Ratio, c.Flags, c.Options));
        EXPECT_TRUE(ErrorContains("calc.HF.DesignInflateEx error:\r\n - "));
        EXPECT_TRUE(ErrorContains(c.Error));
    }
    rect32 sel{};
    sel.x2 = 3;
    sel.y2 = 3;
    EXPECT_FALSE(Inflate(32, 1, [&](CVarList& o) { ASSERT_TRUE(o.AddValue(VarID_rect32, "SelArea", &sel)); }));
    EXPECT_TRUE(ErrorContains("needs an existing height field of 512 x 512 pixels"));
    pDM->SetMapFlag(MAPFLAG_READY, false);
    EXPECT_FALSE(Inflate(kRatio, 0));
    EXPECT_TRUE(ErrorContains("the design map is not ready"));

    ASSERT_EQ(pHF->GetWidth(), 16 * kRatio);
    for (int y = 0; y < pHF->GetHeight(); y += 7)
        for (int x = 0; x < pHF->GetWidth(); x += 7)
            ASSERT_EQ(Alt(*pHF, x, y), 3.0f) << x << ", " << y;
    EXPECT_FALSE(Group().Settings().GetOpFlag("GenHF"));
}

// Generate map, then Cancel and "Really?" during the erosion passes: the
// calculation logs that it was cancelled and reports nothing, so no box and
// no event log window; the height field it replaced is given back.
TEST_F(DesignInflateProvider, ACancelDuringTheErosionLogsTheCancelAndShowsNothing)
{
    CMapWrap* pDM = ReadyDesignMap(32, 32);
    ASSERT_NE(pDM, nullptr);
    for (int w = 0; w < 32; ++w)
        for (int u = 0; u < 32; ++u)
        {
            DMPixel px;
            ASSERT_TRUE(pDM->GetPixel(u, w, &px));
            px.Erosion = 3; // the thermal pass has levels to erode
            ASSERT_TRUE(pDM->SetPixel(u, w, &px));
        }
    ASSERT_TRUE(CCalcThread::RegisterStep(CALC_HF_GENMAP, [](CMapGroup&, CVarList*) { return calc_HF_DesignInflate32(); }));
    // The user confirms Cancel as soon as the thermal erosion pass begins.
    AbortingProgressWindow window(Group(), "Thermal erosion");
    Shell.Progress = &window;
    HoldingLogView view;
    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_GENMAP));
    Group().Calc().Join();
    Shell.Progress = &Progress;
    CCalcThread::UnregisterStep(CALC_HF_GENMAP);

    EXPECT_TRUE(window.Cancelled);
    EXPECT_EQ(view.Texts(), std::vector<std::string>{});
    EXPECT_EQ(view.PopUps(), 0);
    EXPECT_FALSE(Group().Calc().ShowFailure());
    EXPECT_EQ(Env.Boxes.Count(), 0u) << ::testing::PrintToString(Env.Boxes.Texts());
    EXPECT_TRUE(LogContains("Calculation cancelled (code = 2)"));
    EXPECT_FALSE(LogContains("terminated following errors"));
}

TEST_F(DesignInflateProvider, TheCalculationThreadInflatesThroughTheProviderAndShowsTheHeightField)
{
    ASSERT_TRUE(PROJECT_RegisterOrchestrationSteps());
    ASSERT_NE(ReadyDesignMap(32, 32), nullptr);
    auto pRequest = std::make_unique<CVarList>();
    const int32_t ratio = 32;
    const uint32_t flags = 0;
    ASSERT_TRUE(pRequest->AddValue(VarID_int, "HF_in_DM", &ratio));
    ASSERT_TRUE(pRequest->AddValue(VarID_uint, "Flags", &flags));

    ASSERT_TRUE(Group().Calc().Begin(CALC_HF_DESIGNINFLATE, std::move(pRequest)));
    Group().Calc().Join();
    PROJECT_UnregisterOrchestrationSteps();
    EXPECT_TRUE(Errors().empty()) << AllErrors();
    EXPECT_EQ(View.ShownMaps(), (std::vector<std::string>{"HF"}));
    CMapWrap* pHF = Map("HF");
    ASSERT_NE(pHF, nullptr);
    EXPECT_EQ(pHF->GetWidth(), 32 * ratio);
    EXPECT_TRUE(Group().Settings().Exists("CalcTimers.HF.DesignInflateEx"));
    ExpectFollowsDesign(*pHF, ratio, 0, 0, 31, 31);
}
} // namespace
