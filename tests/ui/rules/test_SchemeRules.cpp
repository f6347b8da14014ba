// The design-map scheme dialog's layer and group rules and the vertical
// scale dialog's histogram and integral maths, without windows.
#include <array>
#include <cmath>
#include <gtest/gtest.h>

#include "ui/view/SchemeDMRules.h"
#include "ui/view/VertScaleRules.h"

namespace
{
// The groups are computed once before a test changes a layer, so each test starts with groups that
// match their children.
CSchemeDM PlainScheme()
{
    CSchemeDM s;
    SchemeDM_ComputeGroups(s);
    return s;
}

VertScaleState FourEqualBins()
{
    VertScaleState s;
    // The range is 200, and sea level 0 falls in the first of four bins, which spans -20 to 30.
    // The edit tests below depend on these numbers.
    s.MinAlt = -20.0f;
    s.MaxAlt = 180.0f;
    EXPECT_TRUE(VertScale_SetHistogram(s, {5.0f, 5.0f, 5.0f, 5.0f}));
    return s;
}
} // namespace

TEST(SchemeDMRules, AltitudeRampsSetTheirColourAndClearTheLogFlag)
{
    const struct
    {
        int Id;
        int R, G, B;
    } ramps[] = {{SCHEMEID_GREYSCALE, 255, 255, 255},
                 {SCHEMEID_THERMAL, 0, 125, 210},
                 {SCHEMEID_ARCTIC, 200, 120, 0},
                 {SCHEMEID_NEBULA, 125, 210, 0}};
    for (const auto& r : ramps)
    {
        CSchemeDM s = PlainScheme();
        // Set beforehand, so the later check proves that choosing the ramp cleared the flag and
        // not just that it was never set.
        s.Layers[SCHEMEDM_ALTITUDE].LogPalette = true;
        SchemeDM_SetLayerScheme(s, SCHEMEDM_ALTITUDE, r.Id);
        const SchemeDMLayer& a = s.Layers[SCHEMEDM_ALTITUDE];
        EXPECT_EQ(a.SchemeID, r.Id);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<int, 3>{a.Red, a.Green, a.Blue}), (std::array<int, 3>{r.R, r.G, r.B})) << r.Id;
        EXPECT_FALSE(a.LogPalette) << r.Id;
        EXPECT_TRUE(SchemeDM_IsColourScheme(SCHEMEDM_ALTITUDE, r.Id));
    }
}

TEST(SchemeDMRules, ASliderColourSwitchesTheLayerToASchemeThatTakesIt)
{
    const struct
    {
        int Layer, Before, After;
    } cases[] = {
        {SCHEMEDM_ALTITUDE, SCHEMEID_GREYSCALE, SCHEMEID_LINEAR},
        {SCHEMEDM_ALTITUDE, SCHEMEID_NONE, SCHEMEID_LINEAR},
        {SCHEMEDM_ALTITUDE, SCHEMEID_THERMAL, SCHEMEID_RAMPED},
        {SCHEMEDM_ALTITUDE, SCHEMEID_RAMPED, SCHEMEID_RAMPED},
        {SCHEMEDM_SEA, SCHEMEID_NONE, SCHEMEID_CONSTANT},
        {SCHEMEDM_LAKES, SCHEMEID_NONE, SCHEMEID_LINEAR},
        {SCHEMEDM_EROSION, SCHEMEID_RAMPED, SCHEMEID_RAMPED},
    };
    for (const auto& c : cases)
    {
        CSchemeDM s = PlainScheme();
        // Written straight into the layer, because SchemeDM_SetLayerScheme would also load a
        // ramp's own colour.
        s.Layers[c.Layer].SchemeID = c.Before;
        ASSERT_TRUE(SchemeDM_ApplyColour(s, c.Layer, 10, 20, 30));
        EXPECT_EQ(s.Layers[c.Layer].SchemeID, c.After) << c.Layer << " from " << c.Before;
        // Thermal's own green is 125, so 20 shows that the change of scheme loaded no ramp colour
        // over the slider's.
        EXPECT_EQ(s.Layers[c.Layer].Green, 20) << "the slider colour is the layer's, not a ramp's";
    }
    // Layers without a colour keep nothing.
    CSchemeDM s = PlainScheme();
    for (int layer : {SCHEMEDM_CLIMATE, SCHEMEDM_SPECIAL, SCHEMEDM_MOUNTAIN})
        EXPECT_FALSE(SchemeDM_ApplyColour(s, layer, 10, 20, 30)) << layer;
    EXPECT_EQ(s.Layers[SCHEMEDM_MOUNTAIN].Red, 0);
}

TEST(SchemeDMRules, RoughnessStandsForPeakAndFractal)
{
    CSchemeDM s = PlainScheme();
    SchemeDM_SetLayerScheme(s, SCHEMEDM_PEAK, SCHEMEID_LINEAR);
    SchemeDM_SetLayerScheme(s, SCHEMEDM_FRACTAL, SCHEMEID_RAMPED);
    s.Layers[SCHEMEDM_PEAK].OverlayMode = 0;
    s.Layers[SCHEMEDM_FRACTAL].OverlayMode = 1;
    s.Layers[SCHEMEDM_PEAK].LogPalette = true;
    // The fields above were written directly, so the group must be recomputed by hand before its
    // scheme and mode are read.
    SchemeDM_UpdateRoughness(s);
    EXPECT_EQ(s.Layers[SCHEMEDM_ROUGHNESS].SchemeID, SCHEMEID_MIXED);
    // While the children differ the list has a fourth entry, 60, which is gone below once both are
    // linear.
    EXPECT_EQ(SchemeDM_OfferedIDs(s, SCHEMEDM_ROUGHNESS), (std::vector<int>{0, 2, 3, 60}));
    EXPECT_EQ(SchemeDM_IDText(SCHEMEID_MIXED, SCHEMEDM_ROUGHNESS), "Mixed (see children)");
    EXPECT_EQ(SchemeDM_ModeText(SchemeDM_Mode(s, SCHEMEDM_ROUGHNESS)), "Mode: See children");

    // A colour on the group goes to both children; the group's scheme follows them.
    ASSERT_TRUE(SchemeDM_ApplyColour(s, SCHEMEDM_ROUGHNESS, 100, 50, 0));
    EXPECT_EQ(s.Layers[SCHEMEDM_PEAK].SchemeID, SCHEMEID_LINEAR);
    // Fractal was ramped before: a colour given through the group also brings both children to one
    // scheme.
    EXPECT_EQ(s.Layers[SCHEMEDM_FRACTAL].SchemeID, SCHEMEID_LINEAR);
    EXPECT_EQ(s.Layers[SCHEMEDM_ROUGHNESS].SchemeID, SCHEMEID_LINEAR);
    EXPECT_EQ(SchemeDM_OfferedIDs(s, SCHEMEDM_ROUGHNESS), (std::vector<int>{0, 2, 3}));
    // The log box shows the children's disagreement, and setting it settles it.
    EXPECT_EQ(SchemeDM_LogCheck(s, SCHEMEDM_ROUGHNESS).Value, CheckTri::Mixed);
    ASSERT_TRUE(SchemeDM_SetLog(s, SCHEMEDM_ROUGHNESS, false));
    EXPECT_EQ(SchemeDM_LogCheck(s, SCHEMEDM_ROUGHNESS).Value, CheckTri::Off);
    // A child's colour makes the group the mean of both.
    ASSERT_TRUE(SchemeDM_ApplyColour(s, SCHEMEDM_FRACTAL, 0, 51, 200));
    // Peak still holds 100, 50, 0 from the group's colour. With 0, 51, 200 on Fractal the means
    // are 50, 50.5 and 100, and the half in green is cut off.
    EXPECT_EQ(s.Layers[SCHEMEDM_ROUGHNESS].Red, 50);
    EXPECT_EQ(s.Layers[SCHEMEDM_ROUGHNESS].Green, 50);
    EXPECT_EQ(s.Layers[SCHEMEDM_ROUGHNESS].Blue, 100);
}

TEST(SchemeDMRules, SpecialTerrainTypesSetAllButFileOverlay)
{
    CSchemeDM s = PlainScheme();
    SchemeDM_SetLayerScheme(s, SCHEMEDM_SPECIAL, SCHEMEID_OVERLAY);
    for (int l : {SCHEMEDM_SEASEED, SCHEMEDM_MOUNTAIN, SCHEMEDM_PLATEAU, SCHEMEDM_VOLCANO, SCHEMEDM_CRATER})
        EXPECT_EQ(s.Layers[l].SchemeID, SCHEMEID_OVERLAY) << l;
    // Setting the group passes this child over, so the group cannot be uniform until the file
    // overlay is set by itself.
    EXPECT_EQ(s.Layers[SCHEMEDM_FILEOVERLAY].SchemeID, SCHEMEID_NONE);
    SchemeDM_UpdateSpecial(s, false);
    EXPECT_EQ(s.Layers[SCHEMEDM_SPECIAL].SchemeID, SCHEMEID_MIXED);
    EXPECT_EQ(SchemeDM_IDText(SCHEMEID_OVERLAY, SCHEMEDM_SPECIAL), "Standard overlays");
    EXPECT_EQ(SchemeDM_IDText(SCHEMEID_OVERLAY, SCHEMEDM_MOUNTAIN), "Standard overlay");
    // The last child in line makes the group whole again.
    SchemeDM_SetLayerScheme(s, SCHEMEDM_FILEOVERLAY, SCHEMEID_OVERLAY);
    // SchemeDM_UpdateSpecial is not called before this check: setting a child's scheme has to
    // refresh its group.
    EXPECT_EQ(s.Layers[SCHEMEDM_SPECIAL].SchemeID, SCHEMEID_OVERLAY);
    EXPECT_EQ(SchemeDM_OfferedIDs(s, SCHEMEDM_SPECIAL), (std::vector<int>{0, 40}));
}

TEST(SchemeDMRules, FlagsAndModesFollowTheLayerKind)
{
    CSchemeDM s = PlainScheme();
    // Log palette on a ramp of Altitude turns it into the plain scheme of its kind.
    SchemeDM_SetLayerScheme(s, SCHEMEDM_ALTITUDE, SCHEMEID_GREYSCALE);
    ASSERT_TRUE(SchemeDM_SetLog(s, SCHEMEDM_ALTITUDE, true));
    EXPECT_EQ(s.Layers[SCHEMEDM_ALTITUDE].SchemeID, SCHEMEID_LINEAR);
    // Choosing a ramp clears the log flag again, so the next call really switches it on.
    SchemeDM_SetLayerScheme(s, SCHEMEDM_ALTITUDE, SCHEMEID_ARCTIC);
    ASSERT_TRUE(SchemeDM_SetLog(s, SCHEMEDM_ALTITUDE, true));
    EXPECT_EQ(s.Layers[SCHEMEDM_ALTITUDE].SchemeID, SCHEMEID_RAMPED);
    // Inactive boxes store nothing.
    EXPECT_FALSE(SchemeDM_SetLog(s, SCHEMEDM_CLIMATE, true));
    EXPECT_FALSE(SchemeDM_SetText(s, SCHEMEDM_ALTITUDE, true));
    EXPECT_FALSE(s.Layers[SCHEMEDM_ALTITUDE].TextFlag);
    // The mode steps through its three values; special types have none.
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(SchemeDM_StepMode(s, SCHEMEDM_LAKES));
        seen.push_back(SchemeDM_ModeText(SchemeDM_Mode(s, SCHEMEDM_LAKES)));
    }
    // The third step returns to addition, so stepping wraps round instead of running past the last
    // mode.
    EXPECT_EQ(seen, (std::vector<std::string>{"Mode: Subtraction", "Mode: Exclusive", "Mode: Addition"}));
    EXPECT_FALSE(SchemeDM_StepMode(s, SCHEMEDM_VOLCANO));
    EXPECT_EQ(SchemeDM_Mode(s, SCHEMEDM_SPECIAL), SCHEMEMODE_NONE);
    // Tree texts are matched with case; Crater has none.
    EXPECT_EQ(SchemeDM_LayerOfText("Cliffs / Terraces"), SCHEMEDM_CLIFFS);
    EXPECT_EQ(SchemeDM_LayerOfText("altitude"), -1);
    EXPECT_EQ(SchemeDM_LayerOfText(""), -1);
}

TEST(VertScaleRules, AverageAndShareAboveSeaComeFromTheIntegral)
{
    VertScaleState s = FourEqualBins();
    EXPECT_EQ(s.Integral, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    // The integral reaches one half at index 1, and -20 + 1 / 4 * 200 = 30. That is the lower edge
    // of the bin, not the middle of the range, which would be 80.
    EXPECT_EQ(VertScale_FormatAlt(s.AvgAlt), "30.00");
    // Sea level lies in the first bin, and that whole bin counts as below it: 1 - 0.25 = 0.75.
    // Interpolating inside the bin would give 90 instead.
    EXPECT_EQ(VertScale_FormatPercent(s.Percent, false), "75.00");
    EXPECT_FLOAT_EQ(s.Range, 200.0f);

    VertScaleState high;
    high.MinAlt = 10.0f;
    high.MaxAlt = 110.0f;
    ASSERT_TRUE(VertScale_SetHistogram(high, {1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(high.Percent, 100.0f);
    EXPECT_FALSE(VertScale_SetHistogram(high, {0.0f, 0.0f})) << "an empty histogram is dropped";
    // The refused histogram also takes the earlier integral with it, so no old figures stay
    // behind.
    EXPECT_FALSE(high.HasIntegral());
}

TEST(VertScaleRules, EditsMoveAndScaleTheRange)
{
    VertScaleState s = FourEqualBins();
    // Starts as true, so the check below proves that the call writes the flag even when nothing is
    // held.
    bool held = true;
    ASSERT_TRUE(VertScale_EditPercent(s, 50.0, held));
    EXPECT_FALSE(held);
    // The altitude where the integral is one half, 30, moves to sea level: both ends shift by -30
    // and the range stays 200.
    EXPECT_FLOAT_EQ(s.MinAlt, -50.0f);
    EXPECT_FLOAT_EQ(s.MaxAlt, 150.0f);

    ASSERT_TRUE(VertScale_EditPercent(s, 150.0, held));
    EXPECT_TRUE(held);
    EXPECT_EQ(VertScale_FormatPercent(s.Percent, held), "100");

    s = FourEqualBins();
    ASSERT_TRUE(VertScale_EditRange(s, 50.0));
    EXPECT_FLOAT_EQ(s.MinAlt, 17.5f); // (-20 - 30) / 200 * 50 + 30
    EXPECT_FLOAT_EQ(s.MaxAlt, 67.5f);
    EXPECT_FLOAT_EQ(s.Range, 50.0f);
    EXPECT_FALSE(VertScale_EditRange(s, -5.0));

    s = FourEqualBins();
    ASSERT_TRUE(VertScale_EditAverage(s, 130.0));
    // Moving the average from 30 to 130 shifts both ends by 100, which leaves nothing below sea
    // level.
    EXPECT_FLOAT_EQ(s.MinAlt, 80.0f);
    EXPECT_FLOAT_EQ(s.MaxAlt, 280.0f);
    EXPECT_FLOAT_EQ(s.Percent, 100.0f);
    EXPECT_FALSE(VertScale_EditMin(s, std::nan("")));

    // A flat field has no shape to scale: its range stays.
    VertScaleState flat;
    // Equal ends make the range zero. Scaling divides by the old range, so the edit has to be
    // refused before that division.
    flat.MinAlt = flat.MaxAlt = 12.0f;
    EXPECT_FALSE(VertScale_EditRange(flat, 100.0));
    EXPECT_FLOAT_EQ(flat.MinAlt, 12.0f);
    EXPECT_FLOAT_EQ(flat.MaxAlt, 12.0f);
    EXPECT_TRUE(std::isfinite(flat.Range));
}

TEST(VertScaleRules, TextsAndHistogramSize)
{
    const struct
    {
        float Alt;
        const char* Text;
    } alts[] = {{1234.7f, "1235"}, {12.346f, "12.35"}, {-1500.2f, "-1500"}, {999.994f, "999.99"}};
    for (const auto& a : alts)
        EXPECT_EQ(VertScale_FormatAlt(a.Alt), a.Text);
    EXPECT_DOUBLE_EQ(VertScale_ReadNumber("12.5m"), 12.5);
    EXPECT_DOUBLE_EQ(VertScale_ReadNumber("abc"), 0.0);
    int bins = 0, step = 0;
    VertScale_HistogramSize(1024LL * 1024, bins, step);
    EXPECT_EQ(bins, 512);
    EXPECT_EQ(step, 2);
    // The LL suffix makes the product 64-bit, as 10000000000 does not fit a 32-bit int. Such a
    // field shows the bin count held at 4096.
    VertScale_HistogramSize(100000LL * 100000, bins, step);
    EXPECT_EQ(bins, 4096);
    VertScale_HistogramSize(16, bins, step);
    EXPECT_EQ(step, 1);
}
