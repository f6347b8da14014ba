// The number texts and spin steps of the decimation and export dialogs, and
// the plan of a tiled mesh export: tile ranges, copied ranges, texture
// ranges and the file names in the order they are written.
#include <gtest/gtest.h>

#include "MeshDialogRules.h"

using namespace meshdlg;

TEST(MeshDialogRules, NumberTexts)
{
    // 999 is the last count shown in full. From 1000 on it is divided by 1000 and given one
    // decimal: 12345 becomes 12.345 and then "12.3k".
    EXPECT_EQ(FormatTriangleCount(999), "999");
    EXPECT_EQ(FormatTriangleCount(1000), "1.0k");
    EXPECT_EQ(FormatTriangleCount(12345), "12.3k");
    EXPECT_EQ(FormatMaxError(2.5f), "2.5");
    EXPECT_EQ(FormatMaxError(1.23456f), "1.23");
    // Leading blanks are skipped and the longest decimal prefix counts. An exponent without digits
    // is dropped ("3e" is 3), text without a number gives 0, and "0x10" stops at the x, where the
    // C library's strtof would read 16.
    const std::pair<const char*, float> parsed[] = {
        {"2.5", 2.5f}, {"  -1.5e1x", -15.0f}, {"3e", 3.0f}, {".5m", 0.5f}, {"abc", 0.0f}, {"", 0.0f}, {"-", 0.0f},
        {"0x10", 0.0f}};
    for (const auto& [text, value] : parsed)
        EXPECT_FLOAT_EQ(ParseLeadingFloat(text), value) << text;
}

TEST(MeshDialogRules, FormatLimitsAreShownAndCheckedTrianglesFirst)
{
    // A limit of 0 means there is none, so its part is left out of the text, and two zeros give no
    // text at all.
    EXPECT_EQ(LimitText({}), "");
    EXPECT_EQ(LimitText({65536, 65536}), "Limit: 65536 triangles, 65536 vertices");
    EXPECT_EQ(LimitText({100, 0}), "Limit: 100 triangles");
    EXPECT_EQ(LimitText({0, 50}), "Limit: 50 vertices");
    const std::string advice = "\r\n\r\nPlease increase 'max. error' and try again.";
    const MeshLimits b3d{65536, 65536};
    EXPECT_EQ(OverLimitText(b3d, 65536, 65536), ""); // at the limit is allowed
    // Both counts are over the limit here, yet one sentence comes back: triangles are tested
    // before vertices.
    EXPECT_EQ(OverLimitText(b3d, 70000, 70000),
              "The decimated mesh has 70000 triangles; this file format allows at most 65536." + advice);
    // The triangles fit, so the vertex check decides; 65537 is the first count refused.
    EXPECT_EQ(OverLimitText(b3d, 60000, 65537),
              "The decimated mesh has 65537 vertices; this file format allows at most 65536." + advice);
    EXPECT_EQ(OverLimitText({}, 1 << 30, 1 << 30), "");
}

TEST(MeshDialogRules, MaxErrorSteps)
{
    // A step of -1 doubles the error and +1 halves it, so the sign runs against the direction of
    // the value.
    EXPECT_FLOAT_EQ(StepDecimatorMaxError(2.5f, -1), 5.0f);
    EXPECT_FLOAT_EQ(StepDecimatorMaxError(2.5f, 1), 1.25f);
    EXPECT_FLOAT_EQ(StepDecimatorMaxError(0.0f, -1), 0.0f); // 0 stays 0 both ways
    // A negative error is brought to 0 and not halved to -2.
    EXPECT_FLOAT_EQ(StepDecimatorMaxError(-4.0f, 1), 0.0f);
    // Starts as true, so the check after the next call proves that a successful step clears it.
    bool beep = true;
    // Unlike the decimator's step, this one can leave 0: doubling would stay at 0 for good, so it
    // jumps to 1.
    EXPECT_FLOAT_EQ(StepExportMaxError(0.0f, -1, beep), 1.0f);
    EXPECT_FALSE(beep);
    // Nothing lies below 0, so the value stays and the beep flag is raised.
    EXPECT_FLOAT_EQ(StepExportMaxError(0.0f, 1, beep), 0.0f);
    EXPECT_TRUE(beep);
    EXPECT_FLOAT_EQ(StepExportMaxError(3.0f, 1, beep), 1.5f);
    EXPECT_FALSE(beep);
}

TEST(MeshDialogRules, TileSizeSpinStaysOnPowersOfTwoPlusOneWithin65And8193)
{
    // Each step starts from the previous result. Going up, 513 becomes 512 * 2 + 1 = 1025; the
    // repeated 8193 and 65 at the ends show the clamping.
    std::vector<int> up{513}, down{513};
    for (int i = 0; i < 5; ++i)
    {
        up.push_back(StepTileSize(up.back(), -1));
        down.push_back(StepTileSize(down.back(), 1));
    }
    EXPECT_EQ(up, (std::vector<int>{513, 1025, 2049, 4097, 8193, 8193}));
    EXPECT_EQ(down, (std::vector<int>{513, 257, 129, 65, 65, 65}));
    // A size off the grid moves to its neighbour in the step's direction: 1000 lies between 513
    // and 1025.
    EXPECT_EQ(StepTileSize(1000, -1), 1025);
    EXPECT_EQ(StepTileSize(1000, 1), 513);
}

TEST(MeshDialogRules, TileCountTextAndExtensionRules)
{
    // Adjacent tiles share their border column, so a tile of 513 advances by 512, and 1024 / 512
    // gives 2 tiles.
    EXPECT_EQ(TileCountText(true, 513, 1025, 1025), "2 x 2 tiles");
    EXPECT_EQ(TileCountText(true, 1025, 1025, 1025), "One tile?");
    // A step of 499 fits twice into 1024 with a remainder, so a third, narrower tile is counted.
    EXPECT_EQ(TileCountText(true, 500, 1025, 1025), "3 x 3 tiles");
    // A one-pixel tile would advance by 0 and never cross the map, so it is refused just like size
    // 0.
    EXPECT_EQ(TileCountText(true, 1, 1025, 1025), "Invalid tile size");
    EXPECT_EQ(TileCountText(true, 0, 1025, 1025), "Invalid tile size");
    EXPECT_EQ(TileCountText(false, 513, 1025, 1025), "");
    const std::tuple<const char*, bool, bool> rules[] = {
        {"3DS", false, true}, {"b3d", false, false}, {"TIN", false, false}, {"obj", true, true},
        {"x", true, true},    {"dae", true, true},    {"", true, true}};
    for (const auto& [ext, normals, tex] : rules)
    {
        EXPECT_EQ(RuleForExtension(ext).Normals, normals) << ext;
        EXPECT_EQ(RuleForExtension(ext).TexCoords, tex) << ext;
    }
    // Ties go up: 3 lies midway between 2 and 4 and gives 4, and 768 gives 1024. Otherwise the
    // nearer power wins, so 5 gives 4 and 513 gives 512.
    const std::pair<int, int> powers[] = {{3, 4}, {5, 4}, {6, 8}, {512, 512}, {513, 512}, {768, 1024}, {1, 1}};
    for (const auto& [in, out] : powers)
        EXPECT_EQ(NearestPowerOfTwo(in), out) << in;
}

namespace
{
// The common starting input, a square map of 1025 with tiling on. Tests override single fields;
// Base is the file name without its extension, to which tile suffixes are added.
ExportInput Input1025(int tileSize)
{
    ExportInput in;
    in.Width = in.Height = 1025;
    in.Tiles = true;
    in.TileSize = tileSize;
    in.FileName = "/out/terrain.obj";
    in.Base = "/out/terrain";
    in.Ext = "obj";
    return in;
}
} // namespace

TEST(MeshExportPlan, EdgeOptimisedTilesAreOversampledBy64AndNamedInOrder)
{
    // 513 is a power of two plus one, which selects edge optimisation; the next test shows that
    // 500 selects brute force instead.
    const ExportPlan plan = PlanExport(Input1025(513));
    EXPECT_TRUE(plan.EdgeOptimisation);
    EXPECT_FALSE(plan.BruteForceEdges);
    ASSERT_EQ(plan.Tiles.size(), 4u);
    std::vector<std::string> files;
    for (const ExportTile& t : plan.Tiles)
    {
        files.push_back(t.MeshFile);
        EXPECT_EQ(t.Error, "");
    }
    // Tiles run along x first, then y. The first keeps the name the user chose, and the others get
    // their column and row as a suffix.
    EXPECT_EQ(files, (std::vector<std::string>{"/out/terrain.obj", "/out/terrain_x1y0.obj", "/out/terrain_x0y1.obj",
                                               "/out/terrain_x1y1.obj"}));
    const ExportTile& t00 = plan.Tiles[0];
    const ExportTile& t10 = plan.Tiles[1];
    // Ranges include both ends: tile 0 ends at column 512 and tile 1 starts there, so neighbours
    // share a column.
    EXPECT_EQ(t00.Extent.X0, 0);
    EXPECT_EQ(t00.Extent.X1, 512);
    EXPECT_EQ(t00.Copied.X0, 0);
    // 64 extra columns are copied beyond the inner border, 512 + 64 = 576, while the left side
    // stays at the map's edge.
    EXPECT_EQ(t00.Copied.X1, 576);
    EXPECT_EQ(t10.Extent.X0, 512);
    EXPECT_EQ(t10.Extent.X1, 1024);
    // The mirrored case: 512 - 64 = 448 on the left, and no overshoot past 1024 on the right.
    EXPECT_EQ(t10.Copied.X0, 448);
    EXPECT_EQ(t10.Copied.X1, 1024);
    EXPECT_EQ(t10.MeshName, "TerrainMesh_x1y0");
    EXPECT_EQ(t00.MeshName, "TerrainMesh");
}

TEST(MeshExportPlan, OtherTileSizesUseBruteForceEdgesAndStayOnTheMap)
{
    const ExportPlan plan = PlanExport(Input1025(500));
    EXPECT_FALSE(plan.EdgeOptimisation);
    EXPECT_TRUE(plan.BruteForceEdges);
    // ceil(1024 / 499) = 3 tiles along each axis.
    ASSERT_EQ(plan.TilesX, 3);
    ASSERT_EQ(plan.TilesY, 3);
    // The last tile starts at 998 and would reach 1497: its copy ends at
    // the map's last column instead.
    const ExportTile& last = plan.Tiles.back();
    EXPECT_EQ(last.Extent.X0, 998);
    EXPECT_EQ(last.Extent.X1, 1024);
    EXPECT_EQ(last.Copied.X1, 1024);
    EXPECT_EQ(last.Copied.Y1, 1024);
    EXPECT_EQ(last.Error, "");
    for (const ExportTile& t : plan.Tiles)
        EXPECT_EQ(t.Copied.X0, t.Extent.X0); // no oversampling
}

TEST(MeshExportPlan, AreaAndTextureRanges)
{
    ExportInput in = Input1025(513);
    in.Tiles = false;
    in.UseArea = true;
    in.AreaX0 = 100;
    in.AreaY0 = 50;
    in.AreaWidth = 300;
    in.AreaHeight = 200;
    ExportPlan plan = PlanExport(in);
    ASSERT_EQ(plan.Tiles.size(), 1u);
    EXPECT_EQ(plan.Tiles[0].Extent.X0, 100);
    EXPECT_EQ(plan.Tiles[0].Extent.Y0, 50);
    // The end is inclusive: 100 + 300 - 1 = 399, and likewise 50 + 200 - 1 = 249 for the rows.
    EXPECT_EQ(plan.Tiles[0].Extent.X1, 399);
    EXPECT_EQ(plan.Tiles[0].Extent.Y1, 249);
    EXPECT_TRUE(plan.Tiles[0].Copy);
    EXPECT_EQ(plan.Tiles[0].MeshFile, "/out/terrain.obj");

    in = Input1025(513);
    // Two texels per map column, so the tile's columns 512..1024 become texels 1024..2048 without
    // rounding.
    in.TexWidth = in.TexHeight = 2050;
    plan = PlanExport(in);
    ASSERT_EQ(plan.Tiles.size(), 4u);
    EXPECT_TRUE(plan.Tiles[1].CutTexture);
    EXPECT_EQ(plan.Tiles[1].Texture.X0, 1024);
    EXPECT_EQ(plan.Tiles[1].Texture.X1, 2048);
    in.TexWidth = in.TexHeight = 2048; // truncated: 1024 * 2048 / 1025
    in.PowerOfTwo = true;
    plan = PlanExport(in);
    EXPECT_EQ(plan.Tiles[1].Texture.X1, 2046);
    // The output size is rounded from the cut range's own width, not from the whole texture.
    EXPECT_EQ(plan.Tiles[0].TexOutWidth, NearestPowerOfTwo(plan.Tiles[0].Texture.Width()));

    // The whole map untiled is decimated in place and no texture is cut.
    in = Input1025(513);
    in.Tiles = false;
    in.TexWidth = in.TexHeight = 512;
    plan = PlanExport(in);
    ASSERT_EQ(plan.Tiles.size(), 1u);
    EXPECT_FALSE(plan.Tiles[0].Copy);
    EXPECT_FALSE(plan.Tiles[0].CutTexture);
    EXPECT_EQ(ImageFileName("/out/terrain", true, 0, 0, "TX", "png"), "/out/terrain_TX.png");
    EXPECT_EQ(ImageFileName("/out/terrain", false, 1, 2, "Mask", "bmp"), "/out/terrain_x1y2_Mask.bmp");
}

TEST(MeshExportPlan, AnAreaOfOneColumnStopsTheExport)
{
    // One column gives a range that starts and ends at 1000, with no cell to triangulate. The 100
    // rows are valid, so the message names the x axis.
    ExportInput in = Input1025(65);
    in.Tiles = false;
    in.UseArea = true;
    in.AreaX0 = 1000;
    in.AreaY0 = 0;
    in.AreaWidth = 1;
    in.AreaHeight = 100;
    const ExportPlan plan = PlanExport(in);
    // The refusal travels inside the plan as the tile's Error text, so a caller has to look there
    // before exporting.
    ASSERT_FALSE(plan.Tiles.empty());
    EXPECT_EQ(plan.Tiles[0].Error, "invalid output tile size (x axis)");
}

TEST(MeshExportPlan, TrimKeepsTheTileAndRenumbers)
{
    // Four vertices in a row at columns 0..3 (s = 2) with two faces; the
    // tile is columns 1..2 of the copy.
    std::vector<float> xyz{0, 0, 5, 2, 0, 6, 4, 0, 7, 6, 0, 8};
    // Distinct z values, here and in the heights, show which source vertex each kept one came
    // from.
    std::vector<float> normals{0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4};
    // The first two faces touch vertex 0 or 3, outside the tile, and go. The third uses 1 and 2
    // alone and survives, renumbered to 0, 1, 0.
    std::vector<int32_t> faces{0, 1, 2, 1, 2, 3, 1, 2, 1};
    // Returns the number of vertices kept: two remain, but one face. Their x values 2 and 4 are
    // shifted by one column of 2 units to 0 and 2.
    EXPECT_EQ(TrimToTile(xyz, normals, faces, 1, 0, 1, 0, 2.0f), 2);
    EXPECT_EQ(xyz, (std::vector<float>{0, 0, 6, 2, 0, 7}));
    EXPECT_EQ(normals, (std::vector<float>{0, 0, 2, 0, 0, 3}));
    EXPECT_EQ(faces, (std::vector<int32_t>{0, 1, 0}));
}
