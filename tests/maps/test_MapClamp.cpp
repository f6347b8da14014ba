// The height-field clamp of the map layer: its rows go out as pieces through
// the maps shell, bands of a map in RAM and tiles of a mosaic, and a run the
// shell refuses fails in the clamp's words with the range left to be found
// again.
#include <functional>

#include "MapsTestSupport.h"
#include "maps/MapClamp.h"
#include "maps/MapDefs.h"

using namespace maps_test;

namespace
{
// Counts the pieces it is handed and runs them as the defaults do, unless it
// refuses the run.
class PieceShell : public m4tr::test::TestMapsShell<>
{
public:
    bool RunPieces(int count, const std::function<bool(int piece)>& piece) override
    {
        ++Runs;
        Pieces += count;
        return !Refuse && TestMapsShell<>::RunPieces(count, piece);
    }
    int Runs = 0;
    int Pieces = 0;
    bool Refuse = false;
};

class MapClampTest : public MapsTest
{
protected:
    void SetUp() override
    {
        MapsTest::SetUp();
        InstallMapsShell(&m_Pieces);
    }
    void TearDown() override
    {
        InstallMapsShell(&m_Shell);
        MapsTest::TearDown();
    }
    static void Fill(CMapWrap& map)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                const float h = static_cast<float>(x + y);
                ASSERT_TRUE(map.SetPixel(x, y, &h));
            }
    }
    static float Alt(CMapWrap& map, int x, int y)
    {
        float h = 0.0f;
        EXPECT_TRUE(map.GetPixel(x, y, &h));
        return h;
    }
    PieceShell m_Pieces;
};

TEST_F(MapClampTest, EveryBandAndEveryTileIsRescaledThroughTheShellsPieces)
{
    struct Case
    {
        const char* Name;
        std::function<std::unique_ptr<CMapWrap>()> Make;
        int Pieces;
    };
    const Case cases[] = {
        // 256 Ki pixels a band: 436 rows of 600, so three bands of 1000 rows.
        {"ram",
         [] {
             auto map = std::make_unique<CMapWrap>();
             EXPECT_TRUE(map->InitMap2(600, 1000, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
             return map;
         },
         3},
        {"mosaic", [this] { return MakeFileMosaic(m_Env->Root(), 64, 48, 16, 16, false, std::make_shared<TestTileFormat::Shared>()); }, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        m_Pieces.Pieces = 0;
        std::unique_ptr<CMapWrap> map = c.Make();
        ASSERT_NE(map, nullptr);
        Fill(*map);
        const int w = map->GetWidth();
        const int h = map->GetHeight();
        const float top = static_cast<float>(w + h - 2);
        ASSERT_TRUE(maps_ClampMap(map.get(), -1.0f, 1.0f, false));
        EXPECT_EQ(m_Pieces.Pieces, c.Pieces);
        EXPECT_FLOAT_EQ(Alt(*map, 0, 0), -1.0f);
        EXPECT_FLOAT_EQ(Alt(*map, w - 1, h - 1), 1.0f);
        EXPECT_FLOAT_EQ(Alt(*map, w - 1, 0), -1.0f + 2.0f * static_cast<float>(w - 1) / top);
        float lo = 0.0f, hi = 0.0f;
        ASSERT_TRUE(map->GetMinMaxAlt(&lo, &hi));
        EXPECT_EQ(lo, -1.0f);
        EXPECT_EQ(hi, 1.0f);
        EXPECT_TRUE(map->GetMapFlag(MAPFLAG_MODIFIED));
        EXPECT_FALSE(map->GetBusyFlag());
    }
    EXPECT_TRUE(m_Reports->Texts().empty());
}

TEST_F(MapClampTest, ARunTheShellRefusesFailsAndLeavesTheRangeToBeFoundAgain)
{
    CMapWrap map;
    ASSERT_TRUE(map.InitMap2(16, 8, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    Fill(map);
    m_Pieces.Refuse = true;
    EXPECT_FALSE(maps_ClampMap(&map, 0.0f, 1.0f, false));
    EXPECT_EQ(m_Pieces.Runs, 1);
    EXPECT_TRUE(m_Reports->Has("CMapWrap::Iterate error:\r\n - calculation failed"));
    EXPECT_TRUE(m_Reports->Has("calc_HF_ClampMap error:\r\n - call to CMapWrap::Iterator failed"));
    EXPECT_FALSE(map.GetBusyFlag());
    float lo = 0.0f, hi = 0.0f;
    ASSERT_TRUE(map.GetMinMaxAlt(&lo, &hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 22.0f);
}
} // namespace
