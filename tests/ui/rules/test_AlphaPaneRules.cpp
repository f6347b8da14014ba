// The alpha panes' rules as plain functions: materials moved between layers
// with the lists kept in step, the rows, the copies and their return, the
// coverage preview, and the option pane's read-outs and checks.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "../AlphaLayerFixture.h"
#include "ProjectTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/ResourceLists.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "ui/wizard/panes/AlphaPaneRules.h"

using namespace m4tr::test;

namespace
{
// The last numbers add up to 100, so each reads as a percentage. Meadow and Forest share Grass,
// which gives that material 50 + 20 = 70 and lets the tests see two types follow one material.
const std::vector<FixtureType> kTypes = {
    {256, "Meadow", "Grass", 50}, {257, "Forest", "Grass", 20}, {512, "Cliff", "Rock", 15},
    {768, "Dune", "Sand", 10},    {1024, "Peak", "Snow", 5},
};
// Each material starts on a layer of its own in this order: Grass 0, Rock 1, Sand 2, Snow 3.
const std::vector<std::string> kMaterials = {"Grass", "Rock", "Sand", "Snow"};

// The text has three parts: the layers with their materials in brackets, each material with its
// zero-based layer, and each type key with the row of its material. In "[Grass Snow] [Rock]
// [Sand]" Rock is on layer 1 but in row 2, so its type reads 512=2.
std::string Text(const AlphaLayerLists& l)
{
    return AlphaListsText(l.Types, l.Mtls, l.Alphas);
}

// Row i shows material entry i with its layer.
void ExpectRowsFollowMaterials(const AlphaLayerLists& l)
{
    std::vector<AlphaRow> rows;
    std::string error;
    ASSERT_TRUE(AlphaRows(l, rows, error)) << error;
    ASSERT_EQ(static_cast<int>(rows.size()), l.Mtls.nItems());
    for (int i = 0; i < l.Mtls.nItems(); ++i)
    {
        CVar* pEntry = nullptr;
        int32_t id = -1;
        ASSERT_TRUE(l.Mtls.GetItemI(i, &pEntry));
        ASSERT_TRUE(pEntry->GetList()->GetItemValueA("AlphaID", VarID_int, &id));
        EXPECT_EQ(rows[static_cast<size_t>(i)].Material, pEntry->GetName()) << "row " << i;
        // The list stores layers from 0 and the rows show them from 1, so a stored 2 must appear
        // as "3".
        EXPECT_EQ(rows[static_cast<size_t>(i)].AlphaId, std::to_string(id + 1)) << "row " << i;
    }
}
} // namespace

TEST(AlphaPaneRules, MovingMaterialsKeepsLayersMaterialsAndTypesInStep)
{
    AlphaLayerLists l;
    ASSERT_TRUE(BuildAlphaLists(l.Types, l.Mtls, l.Alphas, kTypes, kMaterials));
    std::vector<std::string> entries;
    int current = -1;
    std::string error;
    ASSERT_TRUE(AlphaComboEntries(l, 3, entries, current, error));
    EXPECT_EQ(entries, (std::vector<std::string>{"1", "2", "3", "4"}))
        << "as many layers as materials: no new/end";
    EXPECT_EQ(current, 3);

    const struct
    {
        // Row and Choice refer to the lists before the move, NewRow to those after it. The moves
        // build on each other: each starts from the state the previous one left, so their order
        // matters.
        int Row, Choice, NewRow;
        const char* After;
    } moves[] = {
        // Snow joins Grass: its layer empties, goes, and Sand's moves down.
        {3, 0, 1,
         "[Grass Snow] [Rock] [Sand] | Grass=0 Snow=0 Rock=1 Sand=2 | 256=0 257=0 512=2 768=3 1024=1"},
        // Grass joins Rock; Snow keeps layer 0.
        {0, 1, 2,
         "[Snow] [Rock Grass] [Sand] | Snow=0 Rock=1 Grass=1 Sand=2 | 256=2 257=2 512=1 768=3 1024=0"},
        // Rock to "new/end" (choice = layer count): a new last layer.
        {1, 3, 3,
         "[Snow] [Grass] [Sand] [Rock] | Snow=0 Grass=1 Sand=2 Rock=3 | 256=1 257=1 512=3 768=2 1024=0"},
        // Its own layer again: nothing changes.
        {3, 3, 3,
         "[Snow] [Grass] [Sand] [Rock] | Snow=0 Grass=1 Sand=2 Rock=3 | 256=1 257=1 512=3 768=2 1024=0"},
    };
    // Trace of the first move: Snow leaves row 3 for layer 0 and lands behind Grass in row 1. Rock
    // and Sand slip to rows 2 and 3 but keep layers 1 and 2, so type 512 changes from 1 to 2 and
    // 768 from 2 to 3.
    for (const auto& m : moves)
    {
        int newRow = -1;
        ASSERT_TRUE(AlphaMoveMaterial(l, m.Row, m.Choice, newRow, error)) << error;
        EXPECT_EQ(newRow, m.NewRow) << m.After;
        EXPECT_EQ(Text(l), m.After);
        ExpectRowsFollowMaterials(l);
    }
    // Fewer layers than materials once two share one.
    int newRow = -1;
    // Snow, alone on layer 0, joins Grass on layer 1. The emptied layer goes and Grass's moves
    // down to 0, so the chosen layer 1 is reported as current entry 0. Three layers for four
    // materials bring back the "new/end" entry.
    ASSERT_TRUE(AlphaMoveMaterial(l, 0, 1, newRow, error)) << error;
    ASSERT_TRUE(AlphaComboEntries(l, newRow, entries, current, error));
    EXPECT_EQ(entries, (std::vector<std::string>{"1", "2", "3", "new/end"}));
    EXPECT_EQ(current, 0);
}

TEST(AlphaPaneRules, RowsShowCoverageAndStopAtABrokenList)
{
    // The number of decimals grows as the share shrinks: none at 10%, one at 5.7% and 1.0%, two at
    // 0.12%. Small layers thus stay distinguishable from empty ones.
    const struct
    {
        double Coverage;
        const char* Text;
    } coverages[] = {{0.5, "50%"},   {0.1, "10%"},        {0.0567, "5.7%"},
                     {0.01, "1.0%"}, {0.001234, "0.12%"}, {0.0, "0.00%"}};
    for (const auto& c : coverages)
        EXPECT_EQ(AlphaCoverageText(c.Coverage), c.Text) << c.Coverage;

    AlphaLayerLists l;
    ASSERT_TRUE(BuildAlphaLists(l.Types, l.Mtls, l.Alphas, kTypes, kMaterials));
    std::vector<AlphaRow> rows;
    std::string error;
    ASSERT_TRUE(AlphaRows(l, rows, error));
    ASSERT_EQ(rows.size(), 4u);
    // Grass sums its two types, 50 + 20 of 100. Snow's single 5 falls in the range with one
    // decimal.
    EXPECT_EQ(rows[0].Coverage, "70%");
    EXPECT_EQ(rows[3].Coverage, "5.0%");
    // A layer naming a material that is not listed.
    CVar* pAlpha = nullptr;
    // Layer 1 is Rock's. The extra name goes into the layer alone, so the layers and the material
    // list disagree.
    ASSERT_TRUE(l.Alphas.GetItemI(1, &pAlpha));
    ASSERT_TRUE(pAlpha->GetList()->Create(VarID_void, "Lava"));
    EXPECT_FALSE(AlphaRows(l, rows, error));
    EXPECT_EQ(error, "cannot get MtlEntry var for AlphaEntry");
    int newRow = -1;
    // Sand's entry goes while its layer still names it. A move reports such a gap with its own
    // message, from the sort that puts the materials into layer order.
    ASSERT_TRUE(l.Mtls.DeleteItemI(l.Mtls.FindItemA("Sand")));
    EXPECT_FALSE(AlphaMoveMaterial(l, 0, 1, newRow, error));
    EXPECT_EQ(error, "cannot get TexEntry in final sort");
}

// A separate name is needed because GoogleTest does not allow TEST and TEST_F to share one suite
// name.
class AlphaPaneProjectRules : public ProjectTest
{
};

TEST_F(AlphaPaneProjectRules, CopiesLeaveTheProjectAloneUntilApplied)
{
    CVarList *pTypes = nullptr, *pMtls = nullptr, *pAlphas = nullptr;
    ASSERT_TRUE(Group().WorkList().GetOrCreateList("Alpha.TypeList", &pTypes));
    ASSERT_TRUE(Group().WorkList().GetOrCreateList("Alpha.MtlList", &pMtls));
    AlphaLayerLists copy;
    // Types and materials exist at this point and the layers do not, which shows that two of the
    // three lists are not enough.
    EXPECT_FALSE(AlphaLists_Ready(Group())) << "no layer list yet";
    EXPECT_FALSE(AlphaLists_Copy(Group(), copy));
    ASSERT_TRUE(Group().WorkList().GetOrCreateList("Alpha.AlphaList", &pAlphas));
    ASSERT_TRUE(BuildAlphaLists(*pTypes, *pMtls, *pAlphas, kTypes, kMaterials));
    const std::string original = AlphaListsText(*pTypes, *pMtls, *pAlphas);

    // Set takes the address of the value, so the flags need variables; a bool setting is passed
    // here as one byte.
    const uint8_t dirty = 1, clean = 0;
    ASSERT_TRUE(Group().Settings().Set("Alpha.TypeListIsDirty", VarID_bool, &dirty));
    EXPECT_FALSE(AlphaLists_Ready(Group())) << "dirty lists";
    ASSERT_TRUE(Group().Settings().Set("Alpha.TypeListIsDirty", VarID_bool, &clean));
    EXPECT_TRUE(AlphaLists_Ready(Group()));
    EXPECT_EQ(AlphaLists_LayerCount(Group()), 4);

    ASSERT_TRUE(AlphaLists_Copy(Group(), copy));
    int newRow = -1;
    std::string error;
    // Snow joins Grass in the copy, which leaves three layers there while the project still has
    // four.
    ASSERT_TRUE(AlphaMoveMaterial(copy, 3, 0, newRow, error)) << error;
    EXPECT_EQ(AlphaListsText(*pTypes, *pMtls, *pAlphas), original) << "edits stay in the copy";
    ASSERT_TRUE(AlphaLists_Apply(Group(), copy));
    // The pointers were fetched before Apply, so this also requires Apply to fill the project's
    // own lists in place instead of swapping them for new ones.
    EXPECT_EQ(AlphaListsText(*pTypes, *pMtls, *pAlphas), Text(copy));
    EXPECT_EQ(AlphaLists_LayerCount(Group()), 3);
}

TEST_F(AlphaPaneProjectRules, CoveragePreviewMarksTheRowsMaterialInItsLayersChannel)
{
    // Climate 0 of the project; its last three land types green, grey and blue-grey.
    AddAppClimate("Temperate");
    CClimate* pClimate = nullptr;
    ASSERT_TRUE(GetClimate(GetClimateCount() - 1, &pClimate));
    for (const colour& c :
         {colour{0, 0, 0}, colour{30, 210, 60}, colour{100, 100, 100}, colour{90, 120, 150}})
    {
        CLandType* pType = nullptr;
        ASSERT_TRUE(pClimate->AddLandType(&pType));
        pType->DisplayCol = c;
    }
    ASSERT_TRUE(Group().AddClimate(GetClimateCount() - 1));
    const int n = pClimate->nLandTypes();
    // A map code carries the land type's index in its high byte. Counting back from n finds the
    // last three types whatever entries the climate has before them; with n = 5, green is 2 << 8 =
    // 512.
    const uint16_t green = static_cast<uint16_t>((n - 3) << 8), grey = static_cast<uint16_t>((n - 2) << 8),
                   blue = static_cast<uint16_t>((n - 1) << 8);

    // Grass (green), Rock (grey) and Moss (blue-grey); Moss shares Grass's layer.
    AlphaLayerLists l;
    ASSERT_TRUE(BuildAlphaLists(l.Types, l.Mtls, l.Alphas,
                                {{AlphaTypeKey(green), "Meadow", "Grass", 4},
                                 {AlphaTypeKey(grey), "Cliff", "Rock", 2},
                                 {AlphaTypeKey(blue), "Bog", "Moss", 2}},
                                {"Grass", "Rock", "Moss"}));
    int newRow = -1;
    std::string error;
    // Moss moves up behind Grass, so the rows become Grass 0, Moss 1, Rock 2. The cases below use
    // these row numbers, not the order in which the materials were passed in.
    ASSERT_TRUE(AlphaMoveMaterial(l, 2, 0, newRow, error)) << error; // [Grass Moss] [Rock]
    // The first 20 characters are exactly the layer part with its trailing space; what follows
    // contains type keys that depend on n.
    ASSERT_EQ(Text(l).substr(0, 20), "[Grass Moss] [Rock] ");

    CMapWrap mini;
    ASSERT_TRUE(mini.InitMap(4, 2, MAPTYPE_AM));
    // Filled row by row, k % 4 being x and k / 4 being y. The first row already holds all three
    // colours at pixels 0, 2 and 3, which is why only those are compared.
    const uint16_t codes[8] = {green, green, grey, blue, green, grey, grey, blue};
    for (int k = 0; k < 8; ++k)
        ASSERT_TRUE(mini.SetPixel(k % 4, k / 4, &codes[k]));
    // Pixels of other layers turn grey at 0.7 of their mean: (30 + 210 + 60) / 3 = 100 gives 70,
    // and (90 + 120 + 150) / 3 = 120 gives 84.
    const uint8_t g = 70; // 0.7 x the mean of green's channels (100)
    const uint8_t r = 70; // and of grey's
    const uint8_t b = 84; // and of blue-grey's (120)

    const struct
    {
        // The expected channel is the layer counted round the display channels: layer 1 shows in
        // green with three, and with one it falls back to red. The row's own material gets 255,
        // others on the same layer 180.
        int Row, Channels;
        std::vector<uint8_t> Green, Grey, Blue; // pixels 0, 2 and 3
    } cases[] = {
        // Grass (row 0, layer 0): its pixels red, Moss of its layer dim red, Rock grey.
        {0, 3, {255, 0, 0}, {r, r, r}, {180, 0, 0}},
        // Rock (row 2, layer 1): green with three display channels, red with one.
        {2, 3, {g, g, g}, {0, 255, 0}, {b, b, b}},
        {2, 1, {g, g, g}, {255, 0, 0}, {b, b, b}},
        // Moss (row 1, layer 0): Grass of its layer dim red.
        {1, 3, {180, 0, 0}, {r, r, r}, {255, 0, 0}},
    };
    for (const auto& c : cases)
    {
        AlphaPreview p;
        ASSERT_TRUE(AlphaPreview_Coverage(Group(), mini, l, c.Row, c.Channels, p, error)) << error;
        ASSERT_EQ(p.Width, 4);
        ASSERT_EQ(p.Height, 2);
        // Three bytes per pixel without padding, so pixel 3 is bytes 9 to 11.
        auto px = [&](int i)
        { return std::vector<uint8_t>(p.Rgb.begin() + i * 3, p.Rgb.begin() + i * 3 + 3); };
        EXPECT_EQ(px(0), c.Green) << "row " << c.Row << " channels " << c.Channels;
        EXPECT_EQ(px(2), c.Grey) << "row " << c.Row << " channels " << c.Channels;
        EXPECT_EQ(px(3), c.Blue) << "row " << c.Row << " channels " << c.Channels;
    }
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors().front());
}

TEST(AlphaPaneRules, PreviewFactorKeepsBothSidesWithin192)
{
    const struct
    {
        // The factor is the smallest whose integer quotient fits, not the rounded-up ratio: 385 /
        // 2 gives 192 and passes with 2, while 386 / 2 gives 193 and needs 3. For 4096, 21 gives
        // 195 and 22 gives 186.
        int W, H, Factor;
    } cases[] = {{1024, 4096, 22}, {192, 192, 1}, {193, 10, 2}, {4096, 1024, 22},
                 {1, 1, 1},        {385, 100, 2}, {386, 100, 3}};
    for (const auto& c : cases)
    {
        const int a = AlphaPreviewFactor(c.W, c.H);
        EXPECT_EQ(a, c.Factor) << c.W << "x" << c.H;
        EXPECT_LE(c.W / a, 192);
        EXPECT_LE(c.H / a, 192);
    }
}

TEST(AlphaPaneRules, OptionReadOutsAndSteps)
{
    const struct
    {
        // Position 0 is off; from 1 on the radius is 2 to the power of position - 1, so position 4
        // means 8. The functions are checked in both directions.
        int Position, Radius;
        const char* Text;
    } aa[] = {{0, 0, "off"}, {1, 1, "1x"}, {2, 2, "2x"}, {4, 8, "8x"}, {6, 32, "32x"}};
    for (const auto& c : aa)
    {
        EXPECT_EQ(AlphaAAFromPosition(c.Position), c.Radius);
        EXPECT_EQ(AlphaAAPosition(c.Radius), c.Position);
        EXPECT_EQ(AlphaAAText(c.Radius), c.Text);
    }
    EXPECT_EQ(AlphaAAPosition(5), 3) << "floor(log2 5) + 1";
    // floor(log2 1000) + 1 would be 10, so the result is held at the last position, 6.
    EXPECT_EQ(AlphaAAPosition(1000), 6) << "beyond the slider";

    // A negative delta raises the value. Tile sizes double or halve between 64 and 8192, ratios go
    // by one between 1 and 32, and a step past either end leaves the value as it is.
    const int up = -1, down = 1;
    EXPECT_EQ(AlphaTileStep(512, up), 1024);
    EXPECT_EQ(AlphaTileStep(512, down), 256);
    EXPECT_EQ(AlphaTileStep(64, down), 64);
    EXPECT_EQ(AlphaTileStep(8192, up), 8192);
    EXPECT_EQ(AlphaRatioStep(3, up), 4);
    EXPECT_EQ(AlphaRatioStep(3, down), 2);
    EXPECT_EQ(AlphaRatioStep(32, up), 32);
    EXPECT_EQ(AlphaRatioStep(1, down), 1);

    // Rounds up, so a partly filled image counts: 7 layers at 3 per image need 3. No layers need
    // no image.
    EXPECT_EQ(AlphaImageCount(7, 3), 3);
    EXPECT_EQ(AlphaImageCount(5, 4), 2);
    EXPECT_EQ(AlphaImageCount(0, 4), 0);
    EXPECT_EQ(AlphaLayersPerImage(2), 3);

    AlphaOptions o;
    o.HFnx = 1000;
    o.HFny = 600;
    o.HiResRatio = 2;
    // The mosaic is counted on the enlarged map, 2000 x 1200, and part tiles count as whole ones.
    // With tiles of 512, for example, 2000 / 512 = 3.9 gives 4 and 1200 / 512 = 2.3 gives 3.
    EXPECT_EQ(AlphaMosaicText(o), "4 x 3 mosaic");
    EXPECT_EQ(AlphaHiResText(o), "2000 x 1200 pixels");
    o.TileSize = 0;
    EXPECT_EQ(AlphaMosaicText(o), "Invalid tile size!");
    o.MosaicFlag = false;
    o.HiResRatio = 1;
    // The tile size is still 0 here, so the mosaic flag must be looked at before the size. The
    // resolution text is empty because a ratio of 1 enlarges nothing.
    EXPECT_EQ(AlphaMosaicText(o), "");
    EXPECT_EQ(AlphaHiResText(o), "");
}

TEST(AlphaPaneRules, NextIsRefusedForEachBadValueAndForLargeWholeMaps)
{
    // Each case changes a set of options that passes when left alone, as the first check proves,
    // so a refusal can come only from that change.
    auto with = [](auto change)
    {
        AlphaOptions o;
        o.HFnx = 1024;
        o.HFny = 1024;
        change(o);
        return AlphaOptionsRefusal(o);
    };
    const std::string tooLarge = "Maps larger than 2048 x 2048 pixels in size must be saved as mosaics.";
    EXPECT_EQ(with([](AlphaOptions&) {}), "");
    EXPECT_EQ(with([](AlphaOptions& o) { o.ExportFlag = true; }), "Please enter a filename.");
    EXPECT_EQ(with([](AlphaOptions& o) { o.ExportFlag = true, o.FileName = "/x/a.xml"; }), "");
    EXPECT_EQ(with([](AlphaOptions& o) { o.TileSize = 0; }), "Invalid mosaic tile size");
    EXPECT_EQ(with([](AlphaOptions& o) { o.HiResRatio = 0; }), "The minimum res ratio is 1");
    EXPECT_EQ(with([](AlphaOptions& o) { o.HiResRatio = 33; }), "The maximum res ratio is 32");
    // Whole maps: 2048 x 2048 pixels pass, one row more does not; tiles take any size.
    EXPECT_EQ(with([](AlphaOptions& o) { o.MosaicFlag = false, o.HiResRatio = 2; }), "");
    EXPECT_EQ(with([](AlphaOptions& o) { o.MosaicFlag = false, o.HFnx = 2048, o.HFny = 2049; }), tooLarge);
    // The enlarged size is what counts: 1024 x 32 = 32768 pixels a side is refused as a whole map,
    // while the next check passes the same ratio because the mosaic flag stays on.
    EXPECT_EQ(with([](AlphaOptions& o) { o.MosaicFlag = false, o.HiResRatio = 32; }), tooLarge);
    EXPECT_EQ(with([](AlphaOptions& o) { o.HiResRatio = 32; }), "");
}
