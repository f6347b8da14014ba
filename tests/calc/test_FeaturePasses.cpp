// The design-map feature passes together: one mark of each kind, every pass
// run in turn, and the height field changed only around the marks.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/Mountains.h"
#include "calc/heightfield/Peaks.h"
#include "calc/heightfield/Plateaux.h"
#include "calc/heightfield/Terraces.h"
#include "calc/heightfield/Volcanoes.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
constexpr int kPassDM = 16;       // design-map pixels each way
constexpr int kR = 64;        // height-field pixels per design-map pixel
constexpr int kPassHF = kPassDM * kR; // 1024

// One mark: where it is, what it writes into its design-map pixel, and how
// far beyond its cell the feature may reach.
struct Mark
{
    const char* Kind;
    int U;
    int W;
    void (*Set)(DMPixel&);
    int Reach;
};

const Mark kMarks[] = {
    // A mountain of parameter 0 is a 2^7 fractal centred in its cell.
    {"mountain", 2, 2, [](DMPixel& px) { px.Special = 2; }, 65 + 2},
    // A plateau's 256-pixel shape lies centred near its cell.
    {"plateau", 13, 2, [](DMPixel& px) { px.Special = 3; px.SpecialArg = 1; }, 2 * kR + 2},
    // A small volcano's body reaches 3/2 of its base radius 60.
    {"volcano", 2, 13, [](DMPixel& px) { px.Special = 4; }, 60 * 3 / 2 + 2},
    // Peaks reach at most R from their cell.
    {"peaks", 13, 13, [](DMPixel& px) { px.PeakRough = 255; }, kR + 2},
    // Terrace discs of cliffs 255 have radius 1.5 R.
    {"terraces", 8, 8, [](DMPixel& px) { px.Cliffs = 255; }, kR * 3 / 2 + 2},
};

// How far (x, y) lies outside the mark's cell, in pixels each way.
int Beyond(const Mark& m, int x, int y)
{
    const int dx = std::max({m.U * kR - x, 0, x - ((m.U + 1) * kR - 1)});
    const int dy = std::max({m.W * kR - y, 0, y - ((m.W + 1) * kR - 1)});
    return std::max(dx, dy);
}

class FeaturePassesTest : public CalcTest
{
};

TEST_F(FeaturePassesTest, EveryPassChangesTheHeightFieldOnlyAroundItsMark)
{
    const float hs = 10.0f;
    ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_float, &hs));
    CMapWrap* pHF = MakeMap("HF", kPassHF, kPassHF, MAPTYPE_HF);
    ASSERT_TRUE(pHF->SetHorizScale(hs));
    // A gentle slope gives the terraces and plateaux relief to work on.
    Fill(*pHF, [](int x, int y) { return 100.0f + 0.25f * static_cast<float>(x) + 0.15f * static_cast<float>(y); });
    CMapWrap* pDM = MakeMap("DM", kPassDM, kPassDM, MAPTYPE_DM);
    for (int w = 0; w < kPassDM; ++w)
        for (int u = 0; u < kPassDM; ++u)
        {
            DMPixel px;
            for (const Mark& m : kMarks)
                if (m.U == u && m.W == w)
                    m.Set(px);
            ASSERT_TRUE(pDM->SetPixel(u, w, &px));
        }
    const std::vector<float> before = Pixels(*pHF);

    mySRand(77);
    EXPECT_TRUE(calc_HF_MountainPass(Group(), pHF, pDM));
    EXPECT_TRUE(calc_HF_PlateauPass(Group(), pHF, pDM));
    EXPECT_TRUE(calc_HF_VolcanoPass(Group(), pHF, pDM));
    EXPECT_TRUE(calc_HF_PeakPass(Group(), pHF, pDM));
    EXPECT_TRUE(calc_HF_TerracePass(Group(), pHF, pDM));
    EXPECT_TRUE(Errors().empty());

    const std::vector<float> after = Pixels(*pHF);
    int strays = 0;
    std::vector<int> near(std::size(kMarks), 0);
    for (int y = 0; y < kPassHF; ++y)
        for (int x = 0; x < kPassHF; ++x)
        {
            const size_t i = static_cast<size_t>(y) * kPassHF + static_cast<size_t>(x);
            if (after[i] == before[i])
                continue;
            bool claimed = false;
            for (size_t k = 0; k < std::size(kMarks); ++k)
                if (Beyond(kMarks[k], x, y) <= kMarks[k].Reach)
                {
                    ++near[k];
                    claimed = true;
                }
            if (!claimed && ++strays <= 5)
                ADD_FAILURE() << "changed far from every mark: " << x << ", " << y;
        }
    EXPECT_EQ(strays, 0);
    // Every kind but the plateau, whose blobs may come out empty by chance,
    // has built something.
    for (size_t k = 0; k < std::size(kMarks); ++k)
    {
        if (std::string_view(kMarks[k].Kind) != "plateau")
        {
            EXPECT_GT(near[k], 0) << kMarks[k].Kind;
        }
    }
}
} // namespace
