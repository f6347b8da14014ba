// The Spring arithmetic without the host: layer sizes, team positions, the
// type-map walk, feature scans, metal discs and stamps, TDF text.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "SpringRules.h"

using namespace spring;

namespace
{
// Pixels are given row by row, so a non-empty list must hold w * h entries, because the helper
// doesn't check the count. An empty list gives a layer of that size filled with zeros.
ByteLayer Layer(int w, int h, std::vector<std::uint8_t> pixels = {})
{
    ByteLayer layer;
    layer.Width = w;
    layer.Height = h;
    layer.Pixels = pixels.empty() ? std::vector<std::uint8_t>(static_cast<size_t>(w) * h, 0) : pixels;
    return layer;
}

// A record as the feature editor saves it with its defaults.
FeatureRecord EditorDefaults(const std::string& name)
{
    FeatureRecord r;
    r.Text["Name"] = name;
    // Walking the writer's own table gives every one of its fields a stored value. A record built
    // this way has no missing keys, which matters because TdfText treats a missing key differently
    // from a stored zero.
    for (const FeatureField& f : TdfFields())
    {
        // Flags have no default of their own kind. They share EditorNumber with the numeric
        // fields, and a non-zero value there means set.
        if (f.Kind == FieldKind::Text)
            r.Text[f.Key] = f.EditorText;
        else if (f.Kind == FieldKind::Number)
            r.Number[f.Key] = f.EditorNumber;
        else
            r.Flag[f.Key] = f.EditorNumber != 0;
    }
    return r;
}
} // namespace

TEST(SpringLayers, SizesDropTheRemainderAndRefuseRatiosBelowOne)
{
    // The division drops the remainder: 1025 / 4 gives 256 and 513 / 4 gives 128. The zero ratio
    // must be refused before any division takes place.
    const struct
    {
        int W, H, Ratio;
        bool Ok;
        int ExpectW, ExpectH;
    } cases[] = {
        {1025, 1025, 4, true, 256, 256}, {1025, 1025, 2, true, 512, 512}, {1024, 513, 4, true, 256, 128},
        {1025, 1025, 0, false, 0, 0},    {1025, 1025, -2, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        EXPECT_EQ(LayerSize(c.W, c.H, c.Ratio, w, h), c.Ok) << c.Ratio;
        // After a refusal only the return value is checked, so these cases promise nothing about w
        // and h.
        if (c.Ok)
        {
            EXPECT_EQ(w, c.ExpectW);
            EXPECT_EQ(h, c.ExpectH);
        }
    }
    // Six layers at a quarter, metal and type at a half, in allocation order.
    std::vector<std::string> order;
    for (const LayerSpec& l : Layers())
    {
        order.push_back(l.Short);
        // order.back() is the name pushed just above. As a std::string it is compared by content.
        EXPECT_EQ(l.Ratio, order.back() == "Metal" || order.back() == "Type" ? 2 : 4) << l.Short;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"StartPoints", "MetalPatches", "Geovents", "Features", "Trees",
                                               "Grass", "Metal", "Type"}));
    // The names are indexed by pixel value: entry 0 stands for an unpainted pixel and entries 1 to
    // 16 for TreeType0 to TreeType15, which makes 17.
    EXPECT_EQ(FindLayer("Trees")->IndexNames.size(), 17u);
    EXPECT_EQ(FindLayer("Trees")->IndexNames.back(), "TreeType15");
}

TEST(SpringTeams, PositionsFollowRowsThenColumnsAndAReadFailureAborts)
{
    // One pixel is 32 units, and rows count from the far edge: X = 3 * 32 = 96, Y = (64 - 1 - 0) *
    // 32 = 2016.
    const TeamPos p = TeamPosition(3, 0, 64);
    EXPECT_EQ(p.X, 96);
    EXPECT_EQ(p.Y, 2016);

    // 4 x 3 map with start points at (2,0), (0,1) and (3,1).
    const ByteLayer map = Layer(4, 3, {0, 0, 1, 0, 9, 0, 0, 1, 0, 0, 0, 0});
    auto reader = [&](int x, int y, std::uint8_t& v)
    {
        v = map.At(x, y);
        return true;
    };
    std::vector<TeamPos> teams;
    ASSERT_TRUE(ScanStartPoints(4, 3, reader, teams));
    ASSERT_EQ(teams.size(), 3u);
    // Team 0 comes from (2, 0): X = 2 * 32 and Y = (3 - 1 - 0) * 32, both 64. The row below it
    // gives Y = 32, and within that row the smaller x comes first.
    EXPECT_EQ(teams[0].X, 64);
    EXPECT_EQ(teams[0].Y, 64);
    EXPECT_EQ(teams[1].X, 0);
    EXPECT_EQ(teams[1].Y, 32);
    EXPECT_EQ(teams[2].X, 96);

    // A pixel that cannot be read ends the scan with nothing kept.
    auto failing = [&](int x, int y, std::uint8_t& v)
    {
        v = map.At(x, y);
        return !(x == 1 && y == 2);
    };
    // The vector still holds the three teams of the first scan, and the unreadable pixel lies in
    // the last row, after all the start points. An empty result therefore shows that both old and
    // newly found entries are dropped.
    EXPECT_FALSE(ScanStartPoints(4, 3, failing, teams));
    EXPECT_TRUE(teams.empty());
}

TEST(SpringTypeMap, TypesAreNumberedByFirstAppearanceInTheBlockWalk)
{
    // 8 x 8 codes in blocks of 4: the left blocks hold 5 (top) and 7
    // (bottom), the right ones 3 (top) and 7. Row by row would meet 3
    // before 7; the walk finishes the left block column first.
    auto code = [](int x, int y) -> std::uint16_t
    {
        if (y >= 4)
            return 7;
        return x < 4 ? 5 : 3;
    };
    // Keyed by target position, so a pixel written twice would count once. The size check below
    // counts distinct positions.
    std::map<std::pair<int, int>, int> written;
    // The arguments after the size are the ratio, 2, and the block edge in source pixels, 4.
    const TypeWalk walk = WalkTypeMap(8, 8, 2, 4, code, [&](int tx, int ty, std::uint8_t i) { written[{tx, ty}] = i; });
    EXPECT_FALSE(walk.TooManyTypes);
    EXPECT_EQ(walk.CodeOfType, (std::vector<std::uint16_t>{5, 7, 3}));
    // Every second pixel of every second row lands on the half-size map.
    EXPECT_EQ(written.size(), 16u);
    // Target (3, 0) reads source (6, 0), code 3, which was met third and so is type 2. Target (3,
    // 3) reads source (6, 6), code 7, type 1.
    EXPECT_EQ(written[std::make_pair(0, 0)], 0);
    EXPECT_EQ(written[std::make_pair(3, 0)], 2);
    EXPECT_EQ(written[std::make_pair(3, 3)], 1);

    // Codes 7 then 3.
    const TypeWalk two = WalkTypeMap(2, 1, 1, 512, [](int x, int) -> std::uint16_t { return x == 0 ? 7 : 3; },
                                     [](int, int, std::uint8_t) {});
    EXPECT_EQ(two.CodeOfType, (std::vector<std::uint16_t>{7, 3}));
}

TEST(SpringTypeMap, AFurtherCodeAfter256TypesIsRefusedInsteadOfWrappingToTypeZero)
{
    // 300 distinct codes in one row.
    std::vector<int> indices;
    // Codes run from 1000 to 1299. The first 256, up to 1255, fill all the numbers a byte can
    // hold, so 1256 is the first code refused.
    const TypeWalk walk = WalkTypeMap(300, 1, 1, 512, [](int x, int) { return static_cast<std::uint16_t>(1000 + x); },
                                      [&](int, int, std::uint8_t i) { indices.push_back(i); });
    EXPECT_TRUE(walk.TooManyTypes);
    EXPECT_EQ(walk.RefusedCode, 1256);
    EXPECT_EQ(walk.CodeOfType.size(), 256u);
    // The walk stops at the refused pixel and writes nothing for it or for the ones after it.
    ASSERT_EQ(indices.size(), 256u);
    // Pixel 0 belongs to the first type only.
    EXPECT_EQ(std::count(indices.begin(), indices.end(), 0), 1);
}

TEST(SpringFeatures, TreesVentsAndCustomFeaturesAreListedInScanOrder)
{
    // Trees: 17 is no tree; 1 and 16 are tree types 0 and 15.
    const ByteLayer trees = Layer(4, 2, {0, 17, 1, 0, 0, 0, 0, 16});
    const ByteLayer vents = Layer(4, 2, {0, 0, 0, 0, 255, 0, 0, 0});
    const ByteLayer custom = Layer(4, 2, {1, 0, 2, 0, 0, 3, 0, 0});
    CqRandom random(5);
    FeatureScan scan;
    const float s = 4.0f;
    ASSERT_TRUE(ScanFeatures(trees, vents, custom, s, {"Rock", "ROCK", "Bush"}, random, scan));
    ASSERT_EQ(scan.Features.size(), 6u);
    const PlacedFeature& t0 = scan.Features[0];
    EXPECT_EQ(t0.Name, "TreeType0");
    EXPECT_EQ(t0.Index, 0);
    // The tree stands at pixel (2, 0) of a layer two rows high, and Z counts from the last row.
    // The tolerance is half the 32-unit pixel step, leaving room for the random offset.
    EXPECT_NEAR(t0.X, 2 * 32.0f, 16.0f);
    EXPECT_NEAR(t0.Z, 1 * 32.0f, 16.0f);
    EXPECT_GE(t0.Rotation, 0.0f);
    EXPECT_LE(t0.Rotation, 360.0f);
    EXPECT_GE(t0.RelSize, 0.8f);
    EXPECT_LE(t0.RelSize, 1.2f);
    EXPECT_EQ(scan.Features[1].Name, "TreeType15");
    EXPECT_EQ(scan.Features[1].Index, 15);
    // Each layer is scanned to its end before the next, so the vent follows both trees although
    // its pixel comes before the second one. Its type number, 16, comes right after the tree types
    // 0 to 15. Unlike trees, it gets no random offset or size.
    const PlacedFeature& vent = scan.Features[2];
    EXPECT_EQ(vent.Name, "GeoVent");
    EXPECT_EQ(vent.Index, 16);
    EXPECT_FLOAT_EQ(vent.X, 0.0f);
    EXPECT_FLOAT_EQ(vent.Z, 0.0f);
    EXPECT_FLOAT_EQ(vent.RelSize, 1.0f);
    // Rock and ROCK share the type entry named as it was met first.
    EXPECT_EQ(scan.Features[3].Name, "Rock");
    EXPECT_EQ(scan.Features[4].Name, "ROCK");
    // A custom pixel value n picks the nth name in the list, counted from 1. Type numbers start at
    // 17 and ignore letter case, so values 1 and 2 both give 17 and Bush gets 18, not 19.
    EXPECT_EQ(scan.Features[3].Index, 17);
    EXPECT_EQ(scan.Features[4].Index, 17);
    EXPECT_EQ(scan.Features[5].Index, 18);
    EXPECT_FLOAT_EQ(scan.Features[5].X, 1 * 32.0f);
    EXPECT_FLOAT_EQ(scan.Features[5].Z, 0.0f);
    // Sixteen tree types, the vent and two distinct custom names make 19.
    ASSERT_EQ(scan.TypeNames.size(), 19u);
    // The type list spells this name differently from the placed feature, which is called
    // "GeoVent" above. Both spellings are fixed by this test.
    EXPECT_EQ(scan.TypeNames[16], "Geovent");
    EXPECT_EQ(scan.TypeNames[17], "Rock");
    EXPECT_EQ(scan.TypeNames[18], "Bush");

    // The same seed gives the same placements.
    CqRandom again(5);
    FeatureScan second;
    // The second scan needs its own result object, because t0 refers into scan.Features and is
    // compared below.
    ASSERT_TRUE(ScanFeatures(trees, vents, custom, s, {"Rock", "ROCK", "Bush"}, again, second));
    EXPECT_EQ(second.Features[0].X, t0.X);
    EXPECT_EQ(second.Features[1].RelSize, scan.Features[1].RelSize);
}

TEST(SpringFeatures, APixelPastTheCustomListStopsTheScanAndNamesItself)
{
    const ByteLayer none = Layer(3, 2);
    const ByteLayer vents = Layer(3, 2, {1, 0, 0, 0, 0, 0});
    // With two names in the list, 4 at (1, 1) is out of range. The valid 1 after it at (2, 1) must
    // not be placed.
    const ByteLayer custom = Layer(3, 2, {1, 0, 0, 0, 4, 1});
    CqRandom random(1);
    FeatureScan scan;
    EXPECT_FALSE(ScanFeatures(none, vents, custom, 1.0f, {"Rock", "Bush"}, random, scan));
    EXPECT_EQ(scan.BadValue, 4);
    EXPECT_EQ(scan.BadX, 1);
    EXPECT_EQ(scan.BadY, 1);
    // What came before stays: the vent and the first rock.
    ASSERT_EQ(scan.Features.size(), 2u);
    EXPECT_EQ(scan.Features[1].Name, "Rock");
}

TEST(SpringMetal, DiscValuesFallFromThePatchMetalToTheBase)
{
    const struct
    {
        float Dist;
        unsigned R;
        int P, M;
        int Expect; // -1: outside the disc
    } cases[] = {
        {0.0f, 5, 255, 20, 255}, {3.0f, 5, 255, 20, 114}, {5.0f, 5, 255, 20, -1},
        {4.9f, 5, 255, 20, 24},  {0.0f, 3, 10, 20, 10},   {1.0f, 1, 255, 0, -1},
    };
    for (const auto& c : cases)
    {
        // The value falls linearly and is truncated: at distance 3 of radius 5, 20 + (255 - 20) *
        // (1 - 3/5) = 114, and at 4.9 the result 24.7 becomes 24. A distance equal to the radius
        // is already outside.
        const auto v = MetalDiscValue(c.Dist, c.R, c.P, c.M);
        if (c.Expect < 0)
            EXPECT_FALSE(v.has_value()) << c.Dist;
        else
        {
            ASSERT_TRUE(v.has_value()) << c.Dist;
            EXPECT_EQ(*v, c.Expect) << c.Dist;
        }
    }

    std::vector<std::uint8_t> pixels(21 * 21, 20);
    DrawMetalDisc(pixels, 21, 21, 10, 10, 5, 255, 20);
    EXPECT_EQ(pixels[10 * 21 + 10], 255);
    EXPECT_EQ(pixels[10 * 21 + 13], 114);
    EXPECT_EQ(pixels[13 * 21 + 10], 114);
    EXPECT_EQ(pixels[10 * 21 + 15], 20);
    EXPECT_EQ(pixels[15 * 21 + 10], 20);

    // A patch below the base lowers nothing.
    std::vector<std::uint8_t> low(21 * 21, 20);
    // MetalDiscValue itself can return less than the base, as the case with patch 10 and base 20
    // shows. It is the drawing that keeps the higher pixel.
    DrawMetalDisc(low, 21, 21, 10, 10, 5, 5, 20);
    EXPECT_EQ(low, std::vector<std::uint8_t>(21 * 21, 20));

    // Two pixels from the right edge the disc reaches the last column;
    // overlapping discs keep the higher value.
    std::vector<std::uint8_t> edge(12 * 12, 0);
    // Column 11 is 2 pixels from the centre, halfway down the slope. The disc's part beyond that
    // column must be clipped, or it would run on into the next row of the array.
    DrawMetalDisc(edge, 12, 12, 9, 5, 4, 200, 0);
    EXPECT_GT(edge[5 * 12 + 11], 0);
    DrawMetalDisc(edge, 12, 12, 9, 5, 4, 100, 0);
    EXPECT_EQ(edge[5 * 12 + 9], 200);
}

TEST(SpringMetal, EveryMaskPixelTakesTwoDrawsSoAFixedSeedRepeats)
{
    // Values 0 and 5 stamp nothing but use their draws; 2 stamps.
    const ByteLayer mask = Layer(4, 2, {0, 5, 2, 255, 0, 0, 0, 4});
    CqRandom random(1234);
    // The 8 is the texture step for each mask pixel: (2, 0) goes to (16, 0) and (3, 1) to (24, 8).
    // Rows are not flipped here, unlike in the team and feature positions.
    const std::vector<PatchStamp> stamps = ScanMetalMask(mask, 8, random);
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0].Value, 2);
    EXPECT_EQ(stamps[0].TexX, 16);
    EXPECT_EQ(stamps[0].TexY, 0);
    EXPECT_EQ(stamps[1].Value, 4);
    EXPECT_EQ(stamps[1].TexX, 24);
    EXPECT_EQ(stamps[1].TexY, 8);

    // One PatchFlags call stands for one mask pixel. The stamps are at scan positions 2 and 7, so
    // their flags match only if the pixels that stamp nothing also advanced the generator.
    CqRandom reference(1234);
    std::vector<unsigned> flags;
    for (int i = 0; i < 8; ++i)
        flags.push_back(PatchFlags(reference));
    EXPECT_EQ(stamps[0].Flags, flags[2]);
    EXPECT_EQ(stamps[1].Flags, flags[7]);
    // Bits 1 and 8 are set in all four values. Only bits 2 and 4 vary.
    for (const unsigned f : flags)
        EXPECT_TRUE(f == 9 || f == 11 || f == 13 || f == 15) << f;
}

TEST(SpringTdf, EditorDefaultsWriteOnlyWorldFootprintAndHitDensity)
{
    // Empty texts, unset flags and the remaining zero numbers leave no line at all. Line ends are
    // CR LF.
    EXPECT_EQ(TdfText("Rock", EditorDefaults("Rock")), "[Rock]\r\n{\r\n"
                                                       "\tworld=All Worlds;\r\n"
                                                       "\tfootprintx=1;\r\n"
                                                       "\tfootprintz=1;\r\n"
                                                       "\thitdensity=100;\r\n"
                                                       "}\r\n");
}

TEST(SpringTdf, MissingKeysTakeTheWritersDefaults)
{
    // A missing key is not the same as a stored editor default: footprints become 4 instead of 1,
    // and damage, reclaimtime and blocking lines appear that the editor's defaults leave out.
    FeatureRecord r;
    r.Text["Name"] = "Stump";
    EXPECT_EQ(TdfText("Stump", r), "[Stump]\r\n{\r\n"
                                   "\tfootprintx=4;\r\n"
                                   "\tfootprintz=4;\r\n"
                                   "\tdamage=100;\r\n"
                                   "\thitdensity=100;\r\n"
                                   "\treclaimtime=1;\r\n"
                                   "\tblocking=1;\r\n"
                                   "}\r\n");

    // Everything set: every line in table order, flags as 1, zero footprints kept.
    FeatureRecord full = EditorDefaults("Wreck");
    full.Text["TexFile"] = "wreck.dds";
    full.Text["ObjFile"] = "wreck.s3o";
    full.Text["Desc"] = "A wreck";
    full.Text["Category"] = "wrecks";
    full.Text["SeqNameShad"] = "shad";
    full.Number["FootX"] = 0;
    full.Number["Metal"] = 30;
    // A stored zero replaces the editor's 100 and removes the hitdensity line, whereas the zero
    // FootX is still written.
    full.Number["HitDensity"] = 0;
    full.Flag["BlockingFlag"] = true;
    full.Flag["ShadTransFlag"] = true;
    EXPECT_EQ(TdfText("Wreck", full), "[Wreck]\r\n{\r\n"
                                      "\tfilename=wreck.dds;\r\n"
                                      "\tobject=wreck.s3o;\r\n"
                                      "\tdescription=A wreck;\r\n"
                                      "\tworld=All Worlds;\r\n"
                                      "\tcategory=wrecks;\r\n"
                                      "\tfootprintx=0;\r\n"
                                      "\tfootprintz=1;\r\n"
                                      "\tmetal=30;\r\n"
                                      "\tseqnameshad=shad;\r\n"
                                      "\tblocking=1;\r\n"
                                      "\tshadtrans=1;\r\n"
                                      "}\r\n");
}

TEST(SpringTdf, SeparatorsAndLineBreaksInNamesOrTextsAreCaught)
{
    const struct
    {
        std::string Name;
        std::string Key;
        std::string Value;
        std::string Expect;
    } cases[] = {
        {"Rock", "Desc", "plain text", ""},         {"Ro;ck", "Desc", "", "Name"},
        {"Rock]\r\n[Evil", "Desc", "", "Name"},     {"Rock", "Desc", "a;b", "Desc"},
        {"Rock", "Category", "x]", "Category"},     {"Rock", "ObjFile", "a\nworld=Evil", "ObjFile"},
        {"Rock", "SeqNameShad", "a\r", "SeqNameShad"},
    };
    for (const auto& c : cases)
    {
        // Each record holds a single text, so a reported key can only come from that text or from
        // the name passed separately. An empty result means nothing was caught. A line break
        // matters because the rest of the text, such as "world=Evil", would become a line of its
        // own.
        FeatureRecord r;
        r.Text[c.Key] = c.Value;
        EXPECT_EQ(UnsafeTdfKey(c.Name, r), c.Expect) << c.Name << " / " << c.Value;
    }
}

TEST(SpringFeatureNumbers, DeletingRenumbersPaintedPixelsToTheirOwnFeatures)
{
    // Features 1 to 4; deleting number 2 clears its pixels and moves 3 and 4 down.
    const auto once = FeatureRemap({2});
    EXPECT_EQ(once[0], 0);
    EXPECT_EQ(once[1], 1);
    EXPECT_EQ(once[2], 0);
    EXPECT_EQ(once[3], 2);
    EXPECT_EQ(once[4], 3);
    EXPECT_EQ(once[255], 254);
    // Then number 2 again (the old third feature).
    const auto twice = FeatureRemap({2, 2});
    EXPECT_EQ(twice[1], 1);
    EXPECT_EQ(twice[2], 0);
    EXPECT_EQ(twice[3], 0);
    EXPECT_EQ(twice[4], 2);
    EXPECT_EQ(FeatureRemap({})[7], 7);
}

TEST(SpringArchiveEntries, OnlyRelativePathsWithoutParentStepsStayInside)
{
    // Two dots count as a parent step only when they make up a whole path component, so "a..b",
    // "..x" and "..." pass. Both kinds of slash separate components.
    for (const char* inside : {"maps/x.smf", "maps\\x.smt", "a..b/c", "..x", "maps/.../y", "./maps/z"})
        EXPECT_TRUE(spring::ArchiveEntryStaysInside(inside)) << inside;
    // A parent step is refused wherever it stands, even in "maps/..", which climbs no higher than
    // the root. "C:x" has no slash after the drive but still names another drive's folder, and an
    // empty name is refused too.
    for (const char* outside : {"", "../x", "maps/../../x", "maps\\..\\x", "..", "maps/..", "/etc/x", "\\x",
                                "C:x", "c:\\x"})
        EXPECT_FALSE(spring::ArchiveEntryStaysInside(outside)) << outside;
}
