// The mask editor's checks and conversions as plain functions: the range
// panes' corrections, the gradient shown in degrees, the land-type list's
// texts and the name a mask is saved under.
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "app/CMaskRange.h"
#include "ui/resources/MaskEditRules.h"

using namespace maskedit;

TEST(MaskEditRules, RangeChecksCorrectOneProblemAtATime)
{
    const RangeKind plain = RangeKind::Plain, grad = RangeKind::Gradient, salin = RangeKind::Salinity;
    const struct
    {
        RangeKind Kind;
        RangeFields In;
        const char* Message; // "" when valid
        RangeFields Out;
    } cases[] = {
        // Limits the wrong way round: values and ramps swapped.
        {plain, {true, true, 100, 50, 5, 10, 100}, "Invalid parameter: Maximum must be greater than minimum!",
         {true, true, 50, 100, 10, 5, 100}},
        // Ramps that overlap are scaled until they just meet.
        {plain, {true, true, 0, 100, 80, 40, 100}, "Invalid parameter: Minimum and maximum ramps overlap!",
         {true, true, 0, 100, 200.0f / 3, 100.0f / 3, 100}},
        {plain, {true, true, 10, 10, 5, 5, 100}, "Invalid parameter: Minimum and maximum ramps overlap!",
         {true, true, 10, 10, 0, 0, 100}},
        {plain, {true, true, 10, 10, 0, 0, 100}, "", {true, true, 10, 10, 0, 0, 100}},
        {plain, {true, true, 0, 100, 60, 40, 100}, "", {true, true, 0, 100, 60, 40, 100}},
        // The weighting first, whatever else is wrong.
        {plain, {true, true, 100, 50, 0, 0, 150}, "Invalid parameter: Weighting must be 100 or lower!",
         {true, true, 100, 50, 0, 0, 100}},
        {salin, {false, false, 0, 0, 0, 0, -5}, "Invalid parameter: Weighting must be 0 or greater!",
         {false, false, 0, 0, 0, 0, 0}},
        {plain, {true, false, 0, 0, -1, 0, 50}, "Invalid parameter: MinRamp must be 0 or greater!",
         {true, false, 0, 0, 0, 0, 50}},
        {plain, {false, true, 0, 0, 0, -1, 50}, "Invalid parameter: MaxRamp must be 0 or greater!",
         {false, true, 0, 0, 0, 0, 50}},
        // A limit whose box is clear is not checked, nor the order.
        {plain, {false, true, 100, 50, -3, 0, 100}, "", {false, true, 100, 50, -3, 0, 100}},
        {grad, {false, true, -20, 120, 0, 0, 100}, "Invalid parameter: Maximum must be 90 or smaller!",
         {false, true, -20, 90, 0, 0, 100}},
        // Gradient and salinity limits: the minimum's checks come first.
        {grad, {true, true, -1, 120, 0, 0, 100}, "Invalid parameter: Minimum must be 0 or greater!",
         {true, true, 0, 120, 0, 0, 100}},
        {grad, {true, true, 95, 30, 0, 0, 100}, "Invalid parameter: Minimum must be 90 or smaller!",
         {true, true, 90, 30, 0, 0, 100}},
        {salin, {true, true, 10, 130, 0, 0, 100}, "Invalid parameter: Maximum must be 100 or smaller!",
         {true, true, 10, 100, 0, 0, 100}},
        {salin, {true, true, 10, -2, 0, 0, 100}, "Invalid parameter: Maximum must be 0 or greater!",
         {true, true, 10, 0, 0, 0, 100}},
        {salin, {true, true, 60, 40, 0, 0, 100}, "Invalid parameter: Maximum must be greater than minimum!",
         {true, true, 40, 60, 0, 0, 100}},
    };
    for (const auto& c : cases)
    {
        RangeFields f = c.In;
        EXPECT_EQ(CheckRangeFields(c.Kind, f), c.Message) << c.Message;
        EXPECT_NEAR(f.Min, c.Out.Min, 1e-4) << c.Message;
        EXPECT_NEAR(f.Max, c.Out.Max, 1e-4) << c.Message;
        EXPECT_NEAR(f.MinRamp, c.Out.MinRamp, 1e-4) << c.Message;
        EXPECT_NEAR(f.MaxRamp, c.Out.MaxRamp, 1e-4) << c.Message;
        EXPECT_EQ(f.WeightingPercent, c.Out.WeightingPercent) << c.Message;
        // A corrected value passes the same check the next time, or meets
        // the next problem; it never repeats the message.
        if (*c.Message)
        {
            EXPECT_NE(CheckRangeFields(c.Kind, f), c.Message);
        }
    }
}

TEST(MaskEditRules, GradientIsShownInDegreesAndStoredAsSlopes)
{
    CMaskRange range;
    range.MinFlag = range.MaxFlag = true;
    range.Min = 0.0f;
    range.MinBevel = 0.2f;
    range.Max = 1.0f;
    range.MaxBevel = 1.0f - std::tan(30.0 / 180 * 3.14159);
    range.Weighting = 0.25f;
    RangeFields f;
    RangeToFields(RangeKind::Gradient, range, f);
    EXPECT_NEAR(f.Max, 45.0f, 1e-3);
    EXPECT_NEAR(f.MaxRamp, 15.0f, 1e-3);
    EXPECT_NEAR(f.Min, 0.0f, 1e-5);
    EXPECT_NEAR(f.MinRamp, std::atan(0.2) / 3.14159 * 180, 1e-3);
    EXPECT_FLOAT_EQ(f.WeightingPercent, 25.0f);

    // Back again gives the slopes it came from.
    CMaskRange back;
    FieldsToRange(RangeKind::Gradient, f, back);
    EXPECT_NEAR(back.Max, range.Max, 1e-5);
    EXPECT_NEAR(back.MaxBevel, range.MaxBevel, 1e-5);
    EXPECT_NEAR(back.MinBevel, range.MinBevel, 1e-5);
    EXPECT_FLOAT_EQ(back.Weighting, 0.25f);

    // 90 degrees has no slope: it is stored as 89.9; the ramp below it too.
    f.Max = 90.0f;
    f.MaxRamp = 0.0f;
    f.Min = -5.0f;
    FieldsToRange(RangeKind::Gradient, f, back);
    EXPECT_NEAR(back.Max, std::tan(89.9 / 180 * 3.14159), 1e-2);
    EXPECT_NEAR(back.MaxBevel, 0.0f, 1e-3);
    EXPECT_EQ(back.Min, 0.0f);

    // The other panes keep the values as they are.
    RangeToFields(RangeKind::Plain, range, f);
    EXPECT_EQ(f.Max, 1.0f);
    EXPECT_EQ(f.MinRamp, 0.2f);
}

TEST(MaskEditRules, LandTypeRowsShowMatchingModeAndPercent)
{
    const struct
    {
        const char *Climate, *Type;
        float Param;
        std::uint32_t Flags;
        LandTypeRow Row;
    } cases[] = {
        {"Temp", "Grass", 0.25f, 0, {"Temp*", "Grass*", "25%", "Replace"}},
        {"", "", 1.0f, 0, {"*", "*", "100%", "Replace"}},
        {"Temperate", "Grass", 0.5f, LTFLAG_EXACTCLIMATE | LTFLAG_EXACTTYPE | LTFLAG_MULTIPLY,
         {"Temperate", "Grass", "50%", "Multply"}},
        {"Temp", "", 0.0f, LTFLAG_EXACTTYPE, {"Temp*", "", "0%", "Replace"}},
    };
    for (const auto& c : cases)
    {
        const LandTypeRow row = LandTypeRowTexts(c.Climate, c.Type, c.Param, c.Flags);
        EXPECT_EQ(row.Climate, c.Row.Climate);
        EXPECT_EQ(row.LandType, c.Row.LandType);
        EXPECT_EQ(row.Value, c.Row.Value);
        EXPECT_EQ(row.Mode, c.Row.Mode);
    }
    EXPECT_EQ(LandTypeFlags(true, false, 1), 5u);
    EXPECT_EQ(LandTypeFlags(false, true, 0), 2u);
    // An empty name that matches all is edited as "*" and stored empty again.
    EXPECT_EQ(NameForSelector("", false), "*");
    EXPECT_EQ(NameForSelector("", true), "");
    EXPECT_EQ(NameFromSelector("*", false), "");
    EXPECT_EQ(NameFromSelector("*", true), "*");
}

TEST(MaskEditRules, UpAndDownFollowTheSelectedRow)
{
    const struct
    {
        int Selected, Count;
        bool Edit, Up, Down;
    } cases[] = {
        {-1, 3, false, false, false}, {0, 3, true, false, true}, {1, 3, true, true, true},
        {2, 3, true, true, false},    {0, 1, true, false, false}, {3, 3, false, false, false},
    };
    for (const auto& c : cases)
    {
        const ListButtons b = ListButtonsFor(c.Selected, c.Count);
        EXPECT_EQ(b.Edit, c.Edit) << c.Selected;
        EXPECT_EQ(b.Delete, c.Edit) << c.Selected;
        EXPECT_EQ(b.Up, c.Up) << c.Selected;
        EXPECT_EQ(b.Down, c.Down) << c.Selected;
    }
}

TEST(MaskEditRules, MaskFileNamesKeepTheirDots)
{
    const struct
    {
        const char *Name, *Saved;
    } cases[] = {
        {"a.mask.xml", "a.mask.xml"},
        {"a.b.mask.xml", "a.b.mask.xml"},
        {"sub/A.MASK.XML", "sub/A.MASK.XML"},
        {"rock.txt", "rock.mask.xml"},
        {"a.b.txt", "a.b.mask.xml"},
        {"rock", "rock.mask.xml"},
        {"dir.x/rock", "dir.x/rock.mask.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskFileNameForSave(c.Name), c.Saved) << c.Name;
}
