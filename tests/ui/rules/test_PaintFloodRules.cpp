// The brush and water tools' rules as plain functions: undo records and
// boxes, the outside brushes' answers, the flood level and area limit and
// the delete-water texts.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "ui/view/MouseRules.h"
#include "ui/view/PaintFloodRules.h"
#include "ui/view/ViewRequests.h"

namespace
{
// Writes the x range first and then the y range. Both ends belong to the box, so one pixel reads
// "4..4 x 6..6".
std::string Box(const MapRect32& r)
{
    return std::to_string(r.x1) + ".." + std::to_string(r.x2) + " x " + std::to_string(r.y1) + ".." +
           std::to_string(r.y2);
}

TEST(PaintFloodRules, UndoRecordNamesTheMapsEachBrushChanges)
{
    // Maps are joined with "|". The image is added to an AM stroke only if it fits, and a texture
    // stroke names TX and AM although "Texture2" is shown. The byte, RGB, RGBA and index brushes
    // name the shown map itself.
    const struct
    {
        int Mode;
        const char* Shown;
        bool AMImageFits;
        const char* Record;
        const char* Maps;
    } cases[] = {
        {MOUSE_BRUSH_DM, "DM", true, "DM brush stroke", "DM"},
        {MOUSE_BRUSH_AM, "AM", true, "AM brush stroke", "AM|AM-image"},
        {MOUSE_BRUSH_AM, "AM", false, "AM brush stroke", "AM"},
        {MOUSE_BRUSH_TX, "Texture2", false, "TX brush stroke", "TX|AM"},
        {MOUSE_BRUSH_BYTE, "Mask", true, "BYTE brush stroke", "Mask"},
        {MOUSE_BRUSH_RGB, "LM", false, "RGB brush stroke", "LM"},
        {MOUSE_BRUSH_RGBA, "Img", false, "RGBA brush stroke", "Img"},
        {MOUSE_BRUSH_INDEX, "Zones", false, "Indexed brush stroke", "Zones"},
    };
    for (const auto& c : cases)
    {
        BrushUndoRecord r;
        ASSERT_TRUE(BrushUndoRecordOf(c.Mode, c.Shown, c.AMImageFits, r)) << c.Mode;
        EXPECT_EQ(r.RecordName, c.Record);
        EXPECT_EQ(r.MapNames, c.Maps) << c.Mode;
    }
    BrushUndoRecord r;
    // Flooding is no brush stroke, so there is no record to name.
    EXPECT_FALSE(BrushUndoRecordOf(MOUSE_FLOOD, "WM", false, r));
}

TEST(PaintFloodRules, UndoBoxIsClampedAndOffMapStepsAddNone)
{
    // The box runs from centre minus radius to centre plus radius, cut to 0..31 and 0..19. At (30,
    // 20) with radius 3 that is 27..33 by 17..23, which becomes 27..31 by 17..19: the centre may
    // lie off the map as long as the box reaches it.
    const struct
    {
        int x, y, r;
        bool Added;
        const char* Box;
    } cases[] = {
        {2, 2, 5, true, "0..7 x 0..7"},        // clamped at the low corner
        {30, 20, 3, true, "27..31 x 17..19"},  // and at the high one (32 x 20)
        {10, 10, 1, true, "9..11 x 9..11"},
        {-6, 5, 5, false, ""},                 // x + r < 0
        {36, 5, 4, false, ""},                 // x - r >= width
        {5, 20, 0, false, ""},                 // y - r >= height
        {-4, -4, 5, true, "0..1 x 0..1"},      // partly on the map
    };
    for (const auto& c : cases)
    {
        MapRect32 box;
        EXPECT_EQ(BrushUndoBox(c.x, c.y, c.r, 32, 20, box), c.Added) << c.x << "," << c.y;
        // The box is compared only when one was added; for a refused step its content is left
        // open.
        if (c.Added)
        {
            EXPECT_EQ(Box(box), c.Box);
        }
    }
}

// A move's dabs lie on the line at most half the radius apart, so the discs
// of a quick drag overlap, and end at the mouse.
TEST(PaintFloodRules, StrokeDabsFollowTheLineHalfARadiusApart)
{
    using Dabs = std::vector<std::pair<int, int>>;
    // A last position of -1, -1 means there is no earlier dab, so no line is drawn from it.
    EXPECT_EQ(StrokeDabs(-1, -1, 7, 8, 10), (Dabs{{7, 8}})) << "the stroke's first dab";
    // Half of radius 10 is a spacing of 5, so 20 pixels give four dabs. The starting point is not
    // repeated, since the previous move ended there.
    EXPECT_EQ(StrokeDabs(0, 0, 20, 0, 10), (Dabs{{5, 0}, {10, 0}, {15, 0}, {20, 0}}));
    EXPECT_EQ(StrokeDabs(10, 10, 7, 10, 1), (Dabs{{9, 10}, {8, 10}, {7, 10}})) << "radius 1: every pixel";
    EXPECT_EQ(StrokeDabs(0, 0, 3, 2, 10), (Dabs{{3, 2}})) << "within the spacing: the end alone";
    // A 190 x 110 mouse step with radius 10: 38 dabs, none more than 5
    // pixels from the last on either axis.
    const Dabs dabs = StrokeDabs(100, 200, 290, 310, 10);
    // The longer axis decides the count: 190 / 5 = 38 steps, with y moving about 2.9 pixels in
    // each.
    ASSERT_EQ(dabs.size(), 38u);
    EXPECT_EQ(dabs.back(), (std::pair<int, int>{290, 310}));
    // Starting from the old mouse position puts the gap before the first dab under the same check.
    std::pair<int, int> last{100, 200};
    for (const auto& d : dabs)
    {
        EXPECT_LE(std::abs(d.first - last.first), 5);
        EXPECT_LE(std::abs(d.second - last.second), 5);
        last = d;
    }
}

TEST(PaintFloodRules, ApplyAnswersGoOnStopOrRedraw)
{
    MapRect32 rect;
    // The answer is read as bits: 1 means go on and 4 asks for a redraw, which counts only
    // together with 1, as 5.
    EXPECT_EQ(BrushApplyAnswer(1, 10, 10, 3, rect), BrushApplyAction::Nothing);
    EXPECT_EQ(BrushApplyAnswer(0, 10, 10, 3, rect), BrushApplyAction::EndStroke);
    EXPECT_EQ(BrushApplyAnswer(4, 10, 10, 3, rect), BrushApplyAction::EndStroke) << "4 alone does not go on";
    ASSERT_EQ(BrushApplyAnswer(5, 10, 10, 3, rect), BrushApplyAction::RedrawRect);
    // Radius 3 reaches two pixels to each side of the centre, 10 - 2 to 10 + 2. By the same rule
    // radius 1 is a single pixel, which has an action of its own below.
    EXPECT_EQ(Box(rect), "8..12 x 8..12") << "the 5 x 5 square";
    ASSERT_EQ(BrushApplyAnswer(5, 4, 6, 1, rect), BrushApplyAction::RedrawPixel);
    EXPECT_EQ(Box(rect), "4..4 x 6..6");
}

TEST(PaintFloodRules, BrushModesFitTheirDisplayTypes)
{
    EXPECT_TRUE(BrushDisplayFits(MOUSE_BRUSH_BYTE, DISPLAY_BYTE));
    EXPECT_FALSE(BrushDisplayFits(MOUSE_BRUSH_BYTE, DISPLAY_HF));
    // The RGB brush serves three display types, but not the one with an alpha channel.
    for (int t : {DISPLAY_LM, DISPLAY_TX, DISPLAY_RGB})
        EXPECT_TRUE(BrushDisplayFits(MOUSE_BRUSH_RGB, t)) << t;
    EXPECT_FALSE(BrushDisplayFits(MOUSE_BRUSH_RGB, DISPLAY_RGBA));
    for (int t : {DISPLAY_BYTE, DISPLAY_WORD, DISPLAY_RGBA})
        EXPECT_TRUE(BrushDisplayFits(MOUSE_BRUSH_INDEX, t)) << t;
    // A mode that is not a brush is refused, even on the water map's display.
    EXPECT_FALSE(BrushDisplayFits(MOUSE_FLOOD, DISPLAY_WM));
}

TEST(PaintFloodRules, FloodLevelAndAreaLimit)
{
    // With false the value is a depth on top of the ground, 120 + 5 = 125. With true it is the
    // level itself and the ground does not count, so it may be negative.
    EXPECT_FLOAT_EQ(FloodWaterLevel(false, 5.0f, 120.0f), 125.0f);
    EXPECT_FLOAT_EQ(FloodWaterLevel(true, 30.0f, 120.0f), 30.0f);
    EXPECT_FLOAT_EQ(FloodWaterLevel(true, -2.0f, 120.0f), -2.0f);
    // A negative number is refused only as a depth; a depth of zero passes.
    EXPECT_TRUE(FloodValueRefused(false, -2.0f));
    EXPECT_FALSE(FloodValueRefused(true, -2.0f));
    EXPECT_FALSE(FloodValueRefused(false, 0.0f));

    // The limit is in square kilometres and the pixel size in metres: 10 km2 is 10,000,000 m2, and
    // at 100 m2 a pixel that makes 100000. An answer of -1 means no limit, which is what a limit
    // switched off or below zero gives.
    EXPECT_EQ(FloodMaxPixels(true, 10.0f, 10.0f), 100000);
    EXPECT_EQ(FloodMaxPixels(false, 10.0f, 10.0f), -1);
    EXPECT_EQ(FloodMaxPixels(true, 0.0f, 10.0f), 0) << "0 km2 is a limit, not none";
    EXPECT_EQ(FloodMaxPixels(true, -1.0f, 10.0f), -1);
    // 1,000,000 m2 / 900 m2 = 1111.1, and the fraction is dropped.
    EXPECT_EQ(FloodMaxPixels(true, 1.0f, 30.0f), 1111) << "truncated";
    // 1.0e15 m2 / 0.25 m2 is 4.0e15 pixels, far more than an int can hold, so the range has to be
    // checked before the conversion.
    EXPECT_EQ(FloodMaxPixels(true, 1.0e9f, 0.5f), -1) << "beyond an int is no limit";
}

TEST(PaintFloodRules, DeleteWaterTypesAndTexts)
{
    for (int t : {10, 11, 30, 31})
        EXPECT_TRUE(DeletableWaterType(t)) << t;
    for (int t : {0, 20, 21, 90})
        EXPECT_FALSE(DeletableWaterType(t)) << t;
    EXPECT_EQ(DeleteWaterQuestion("North", 3), "Delete water body 'North'?");
    // Without a name the question falls back on the water body's number.
    EXPECT_EQ(DeleteWaterQuestion("", 3), "Delete water body #3?");
    const std::string missing = DeleteWaterMissingText(4, 9);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the text and leaves the rest open.
    EXPECT_EQ(missing.rfind("This water body cannot be deleted at pixel 4, 9 because it is not found in the water body "
                            "list.\r\n\r\n",
                            0),
              0u);
}
} // namespace
