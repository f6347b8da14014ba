// Mip-maps: level layout, generation, their files, and how base writes and
// bulk changes reach the levels.
#include <filesystem>

#include "MapsTestSupport.h"
#include "maps/MapDefs.h"
#include "maps/MipMaps.h"

using namespace maps_test;
namespace fs = std::filesystem;

namespace
{
// Gives the shell a project folder and a default tile format, which generated levels need for
// their files. A test can set Project to false to see the refusal.
class MipMapTest : public MapsTest
{
protected:
    void SetUp() override
    {
        MapsTest::SetUp();
        m_Shell.Project = true;
        m_Shell.Folder = (m_Env->Root() / "P").string();
        // The lambda holds its own share of the counters instead of the fixture's this pointer, so
        // formats it creates can use them for as long as they live.
        auto stats = m_Stats;
        m_Shell.Default = [stats](const std::string&, int) { return std::make_shared<TestTileFormat>(stats); };
    }
    // Returns the names in level order. A name is the step of its level in decimal digits, so the
    // list shows which steps exist.
    std::vector<std::string> LevelNames(CMapWrap& map)
    {
        std::vector<std::string> names;
        for (int i = 0; i < mxMip_nMipMaps(&map); ++i)
        {
            std::string name;
            map.GetMipMapList().GetItemNameI(i, name);
            names.push_back(name);
        }
        return names;
    }

    std::shared_ptr<TestTileFormat::Shared> m_Stats = std::make_shared<TestTileFormat::Shared>();
};
} // namespace

TEST_F(MipMapTest, AllocationFollowsIncrementAndMaximum)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap(64, 64, MAPTYPE_HF));
    // Zeros ask for the defaults: an increment of 2 and a largest step of 64, the width of this
    // map.
    ASSERT_TRUE(mxMip_Alloc(&map, 0, 0));
    EXPECT_EQ(LevelNames(map), (std::vector<std::string>{"2", "4", "8", "16", "32", "64"}));
    EXPECT_EQ(map.GetMipIncrement(), 2);
    EXPECT_EQ(map.GetMipMaxStep(), 64);
    EXPECT_TRUE(map.GetMipMapsEnabled());

    // Replaces the six levels from before. The next step after 64 would be 256, beyond the maximum
    // of 100, so three levels remain.
    ASSERT_TRUE(mxMip_Alloc(&map, 4, 100));
    EXPECT_EQ(LevelNames(map), (std::vector<std::string>{"4", "16", "64"}));
    EXPECT_EQ(mxMip_GetResStep(&map, 1), 16);
    // Level -1 stands for the base map, whose step is 1. In the other direction, -1 is the answer
    // for a step without a level, such as 8 here.
    EXPECT_EQ(mxMip_GetResStep(&map, -1), 1);
    EXPECT_EQ(mxMip_GetLevelFromStep(&map, 16), 1);
    EXPECT_EQ(mxMip_GetLevelFromStep(&map, 8), -1);

    ASSERT_TRUE(mxMip_ClearMipMaps(&map));
    EXPECT_EQ(mxMip_nMipMaps(&map), 0);
    EXPECT_EQ(mxMip_GetResStep(&map, 0), -1);
    EXPECT_FALSE(map.GetMipMapsEnabled());
}

TEST_F(MipMapTest, GenerationSamplesTheBaseIntoFileMosaicsBesideTheProject)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap2(1000, 1000, MAPTYPE_HF, 2.0f, false, MAPALLOC_RAM, 0));
    map.SetName("HF");
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
        {
            const float v = Expected(x, y);
            ASSERT_TRUE(map.SetPixel(x, y, &v));
        }
    // The steps are 4, 16 and 64, so the levels are 250, 62 and 15 pixels wide; a remainder such
    // as the one in 1000 / 64 is dropped.
    ASSERT_TRUE(mxMip_GenMipMaps(&map, 4, 64, true));
    // The whole list of shell calls is compared, so an extra stage or another order fails the
    // test.
    EXPECT_EQ(m_Shell.Calls(), (std::vector<std::string>{"Calculating mip-maps|Calculate mip-maps", "Saving mip-maps"}));
    float lo = 0, hi = 0;
    ASSERT_TRUE(map.GetMinMaxAlt(&lo, &hi));
    CMapWrap* level0 = nullptr;
    ASSERT_TRUE(mxMip_GetMipMap(&map, 4, &level0));
    EXPECT_EQ(level0->GetWidth(), 250);
    EXPECT_EQ(level0->GetHeight(), 250);
    EXPECT_EQ(level0->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(level0->GetName(), "Mip4");
    // A level pixel covers four base pixels, so the scale of 2 becomes 8.
    EXPECT_EQ(level0->GetHorizScale(), 8.0f);
    EXPECT_TRUE(fs::exists(m_Env->Root() / "P" / "MipMaps" / "HF" / "Mip4" / "HF_Mip4.mmf"));
    float v = 0;
    ASSERT_TRUE(level0->GetPixel(3, 5, &v));
    // Levels take single base pixels and do not average: (3, 5) at step 4 is base pixel (12, 20).
    EXPECT_EQ(v, Expected(12, 20));
    for (int i = 0; i < mxMip_nMipMaps(&map); ++i)
    {
        CMapWrap* level = nullptr;
        ASSERT_TRUE(mxMip_GetMipMap2(&map, i, &level));
        EXPECT_TRUE(level->GetMapFlag(MAPFLAG_READY)) << i;
        float llo = 0, lhi = 0;
        ASSERT_TRUE(level->GetMinMaxAlt(&llo, &lhi));
        // Levels carry the range of the base map. Their own samples could miss the highest or
        // lowest pixel.
        EXPECT_EQ(llo, lo);
        EXPECT_EQ(lhi, hi);
    }
    CMapWrap* level2 = nullptr;
    ASSERT_TRUE(mxMip_GetMipMap(&map, 64, &level2));
    EXPECT_EQ(level2->GetWidth(), 15);
    ASSERT_TRUE(level2->GetPixel(14, 14, &v));
    // The last pixel of the 15 x 15 level is 14 * 64 = 896 in the base.
    EXPECT_EQ(v, Expected(896, 896));
}

TEST_F(MipMapTest, SetPixelReachesTheLevelsWhoseStepDividesThePosition)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap2(64, 64, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    map.SetName("HF");
    // Here the levels come from mxMip_Alloc, without generation, so whatever they hold was put
    // there by the writes below.
    ASSERT_TRUE(mxMip_Alloc(&map, 4, 16));
    CMapWrap* level0 = nullptr;
    CMapWrap* level1 = nullptr;
    ASSERT_TRUE(mxMip_GetMipMap2(&map, 0, &level0));
    ASSERT_TRUE(mxMip_GetMipMap2(&map, 1, &level1));
    const float a = 1.0f, b = 2.0f, c = 3.0f;
    // Divides by both steps: (4, 8) in level 0 and (1, 2) in level 1.
    ASSERT_TRUE(map.SetPixel(16, 32, &a));
    ASSERT_TRUE(map.SetPixel(4, 2, &b));
    ASSERT_TRUE(map.SetPixel(8, 4, &c));
    float v = 0;
    ASSERT_TRUE(level0->GetPixel(4, 8, &v));
    EXPECT_EQ(v, 1.0f);
    ASSERT_TRUE(level1->GetPixel(1, 2, &v));
    EXPECT_EQ(v, 1.0f);
    ASSERT_TRUE(level0->GetPixel(1, 0, &v));
    EXPECT_EQ(v, 0.0f); // (4, 2) is no multiple of 4 in y
    ASSERT_TRUE(level0->GetPixel(2, 1, &v));
    EXPECT_EQ(v, 3.0f);
    ASSERT_TRUE(level1->GetPixel(0, 0, &v));
    EXPECT_EQ(v, 0.0f); // (8, 4) is no multiple of 16
}

TEST_F(MipMapTest, GenerationOnABusyMapLeavesFreshEmptyLevelsAndZeroMapRemovesThem)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap2(64, 64, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    ASSERT_TRUE(mxMip_GenMipMaps(&map, 4, 64, false));
    ASSERT_TRUE(map.SetBusyFlag(true));
    EXPECT_FALSE(mxMip_GenMipMaps(&map, 2, 8, false));
    EXPECT_TRUE(m_Reports->Has("mxMip_GenMipMaps error:\r\n - map is busy"));
    // The levels are laid out before the busy test, so the failed call has already replaced 4, 16
    // and 64 with 2, 4 and 8. A caller cannot count on the old levels after a failure.
    EXPECT_EQ(LevelNames(map), (std::vector<std::string>{"2", "4", "8"}));
    for (int i = 0; i < mxMip_nMipMaps(&map); ++i)
    {
        CVar* var = nullptr;
        ASSERT_TRUE(mxMip_GetMipMapVar2(&map, i, &var));
        // The new levels exist by name only and have no pixels yet.
        EXPECT_FALSE(static_cast<CMapWrap*>(var->GetDataPtr())->IsInitialised());
    }
    map.SetBusyFlag(false);
    ASSERT_TRUE(map.ZeroMap());
    EXPECT_EQ(mxMip_nMipMaps(&map), 0);

    m_Shell.Project = false;
    EXPECT_FALSE(mxMip_GenMipMaps(&map, 4, 64, false)); // no project: nothing done
    // This refusal comes before the levels are laid out, so none are left behind, unlike after the
    // busy refusal.
    EXPECT_EQ(mxMip_nMipMaps(&map), 0);
}
