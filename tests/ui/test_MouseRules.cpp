// The pointer tools' rules as tables: mode texts, the ruler's texts, the
// value texts, the wheel's brush steps, the digit keys and the rectangles
// of zooms, pans and selection drags.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "calc/water/WaterPixels.h"
#include "maps/MapDefs.h"
#include "ui/view/MouseRules.h"

namespace
{
// A 200 x 100 map over a window of w x 200 pixels, shown whole.
CViewGeometry WholeMap(int windowWidth = 400)
{
    // BaseZoom must succeed here, because every test that starts from this helper relies on the
    // zoom it sets. The check is an EXPECT because an ASSERT may only stand in a function that
    // returns void.
    CViewGeometry g;
    g.MapW = 200;
    g.MapH = 100;
    // Both ends of a rectangle belong to it, hence the minus one: 0 to 399 is 400 columns wide.
    g.DrawRect = ScrRect32{0, 0, windowWidth - 1, 199};
    EXPECT_TRUE(g.BaseZoom());
    return g;
}

TEST(MouseRules, ModeTextsCursorsAndBrushModes)
{
    // Modes 6, 9 and 12 have no text yet are still brushes with cursor 178, so an empty text does
    // not mean that a mode is no brush. Numbers outside the range, 13 and -1, give the empty text,
    // cursor 0 and no brush.
    const struct
    {
        int Mode;
        const char* Text;
        int Cursor;
        bool Brush;
    } cases[] = {{0, "Info/drag mode", 0, false},  {1, "Zoom mode", 175, false},   {2, "Ruler mode", 179, false},
                 {3, "Select mode", 181, false},   {4, "Drawing mode", 178, true}, {5, "Drawing mode", 178, true},
                 {6, "", 178, true},               {7, "Drawing mode", 178, true}, {8, "Drawing mode", 178, true},
                 {9, "", 178, true},               {10, "Noah mode", 177, false},  {11, "Delete water mode", 176, false},
                 {12, "", 178, true},              {13, "", 0, false},             {-1, "", 0, false}};
    for (const auto& c : cases)
    {
        // Compares characters, not pointers. A null pointer would not match "" here, so unknown
        // modes have to return an empty string.
        EXPECT_STREQ(MouseModeText(c.Mode), c.Text) << c.Mode;
        EXPECT_EQ(MouseModeCursor(c.Mode), c.Cursor) << c.Mode;
        EXPECT_EQ(IsBrushMode(c.Mode), c.Brush) << c.Mode;
    }
}

TEST(MouseRules, RulerReportGivesDistanceHeightAndSlope)
{
    // The offsets 3 and 4 give sqrt(9 + 16) = 5 pixels, times 1.0 metre per pixel. The heights
    // differ by 3, and atan(3 / 5) is 31.0 degrees.
    EXPECT_EQ(RulerReport(10, 10, 13, 14, 1.0, true, 100.0, 103.0),
              "(10, 10) to (13, 14)\nDistance = 5.00m\nAltitude difference = 3.00m\nAverage slope = 31.0 degrees");
    // With both ends on one pixel the slope would divide by zero; the rule is 90 degrees when the
    // heights still differ.
    EXPECT_EQ(RulerReport(5, 5, 5, 5, 1.0, true, 10.0, 20.0),
              "(5, 5) to (5, 5)\nDistance = 0.00m\nAltitude difference = 10.00m\nAverage slope = 90.0 degrees");
    // Off the height field only the distance is reported.
    EXPECT_EQ(RulerReport(0, 0, 3, 4, 10.0, false, 0.0, 0.0), "(0, 0) to (3, 4)\nDistance = 50.00m");
    // The difference is end minus start, 100 - 600 = -500, so a downhill ruler gives a negative
    // slope: atan(-500 / 1000) = -26.6 degrees.
    EXPECT_EQ(RulerReport(0, 0, 10, 0, 100.0, true, 600.0, 100.0),
              "(0, 0) to (10, 0)\nDistance = 1000m\nAltitude difference = -500.00m\nAverage slope = -26.6 degrees");
}

TEST(MouseRules, RulerUnitsFollowTheThresholds)
{
    // Decimals stop at 100 m and kilometres start at 2000 m for both texts. They part at 10000 m,
    // where the height drops its decimals and the distance keeps them. 9999 m is still below that
    // limit, so it rounds to 10.00km. The sign counts in the comparison: -500 lies below 100 and
    // keeps two decimals.
    const struct
    {
        double Metres;
        const char* Distance;
        const char* Height;
    } cases[] = {{99.99, "99.99m", "Altitude difference = 99.99m"},
                 {100.0, "100m", "Altitude difference = 100m"},
                 {1999.0, "1999m", "Altitude difference = 1999m"},
                 {2000.0, "2.00km", "Altitude difference = 2.00km"},
                 {9999.0, "10.00km", "Altitude difference = 10.00km"},
                 {10000.0, "10.00km", "Altitude difference = 10km"},
                 {100000.0, "100km", "Altitude difference = 100km"},
                 {-500.0, "-500.00m", "Altitude difference = -500.00m"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(RulerDistanceText(c.Metres), c.Distance) << c.Metres;
        EXPECT_EQ(RulerHeightText(c.Metres), c.Height) << c.Metres;
    }
}

TEST(MouseRules, DragTextsMeasureTheDrag)
{
    // The ruler measures the true differences while dragging, as on release.
    EXPECT_EQ(RulerDragText(10, 10, 13, 14, 10.0), "Distance = 50m");
    // Short drags show whole metres, while RulerReport writes 0.00m for the same zero distance.
    EXPECT_EQ(RulerDragText(0, 0, 0, 0, 10.0), "Distance = 0m");
    // sqrt(300² + 400²) = 500 pixels of 10 m make 5000 m, which is past the switch to kilometres.
    EXPECT_EQ(RulerDragText(0, 0, 300, 400, 10.0), "Distance = 5.00km");
    EXPECT_EQ(RulerDragText(0, 0, 3000, 4000, 100.0), "Distance = 500km");
    // Boxes count both ends.
    EXPECT_EQ(DragSizeText(7, 7, 7, 7), "1 x 1 pixels");
    // The corners may come in either order: |9 - 0| + 1 = 10 and |2 - 5| + 1 = 4.
    EXPECT_EQ(DragSizeText(9, 2, 0, 5), "10 x 4 pixels");
}

TEST(MouseRules, ValueTextsByMapType)
{
    PixelTextContext none;
    const uint8_t byte128[] = {128};
    // The percentage is taken of the type's full range: 128 / 255 = 50.2%. A word is measured
    // against 65535 in the same way.
    EXPECT_EQ(PixelValueText(MAPTYPE_BYTE, byte128, none), "Value = 128 (50.2%)");
    const std::string rock = "Rock";
    PixelTextContext named;
    // The context holds only a pointer, so the string must outlive it. A name replaces the
    // percentage.
    named.IndexName = &rock;
    EXPECT_EQ(PixelValueText(MAPTYPE_BYTE, byte128, named), "128: Rock");
    const uint16_t word = 65535;
    EXPECT_EQ(PixelValueText(MAPTYPE_WORD, &word, none), "Value = 65535 (100.0%)");
    const uint8_t rgba[] = {1, 2, 0xAB, 255};
    EXPECT_EQ(PixelValueText(MAPTYPE_RGB, rgba, none), "R:1 G:2 B:171");
    // The bytes are printed in memory order, for MAPTYPE_DWORD too. Reading them as one integer on
    // a little-endian machine would reverse the digits.
    EXPECT_EQ(PixelValueText(MAPTYPE_RGBA, rgba, none), "0x0102ABFF");
    EXPECT_EQ(PixelValueText(MAPTYPE_DWORD, rgba, none), "0x0102ABFF");
    // A DM pixel is passed as five 16-bit values, and the altitude shown is the first.
    const int16_t dm[5] = {-20, 0, 0, 0, 0};
    EXPECT_EQ(PixelValueText(MAPTYPE_DM, dm, none), "Alt = -20m");
    const float hf = 0.25f;
    EXPECT_EQ(PixelValueText(MAPTYPE_HF, &hf, none), "Alt = 0.25m");
    PixelTextContext salinity;
    // This display type makes the same HF value read as a fraction: 0.25 becomes 25.0% instead of
    // 0.25m.
    salinity.DisplayType = 510;
    EXPECT_EQ(PixelValueText(MAPTYPE_HF, &hf, salinity), "Salinity = 25.0%");
    PixelTextContext land;
    land.LandTypeName = "Meadow";
    const uint16_t am = 0x0101;
    EXPECT_EQ(PixelValueText(MAPTYPE_AM, &am, land), "Meadow");
    // The land type name is set here as well, but a TN pixel gives no text.
    EXPECT_EQ(PixelValueText(MAPTYPE_TN, &am, land), "");
}

TEST(MouseRules, WaterTypesNameTheWater)
{
    PixelTextContext hfOn;
    hfOn.ShowHFInWM = true;
    hfOn.HaveHF = true;
    hfOn.HF = 12.5f;
    // Copied from hfOn so that the switch is the only difference between the two contexts.
    PixelTextContext hfOff = hfOn;
    hfOff.ShowHFInWM = false;
    // The altitude stands in only where there is no water; named water keeps its name with the
    // switch on or off, and WATER_SEA2 stays without text in both.
    const struct
    {
        uint8_t Type;
        const char* Off;
        const char* On;
    } cases[] = {{WATER_NONE, "", "Alt = 12.50m"}, {WATER_SEA, "Ocean", "Ocean"},
                 {WATER_SEASHORE, "Ocean", "Ocean"}, {WATER_SEA2, "", ""},
                 {WATER_LAKE, "Lake", "Lake"},    {WATER_LAKESHORE, "Lake", "Lake"},
                 {WATER_TABLE, "Water-table", "Water-table"}};
    for (const auto& c : cases)
    {
        // The pixel's own 5.0 differs from the context's 12.5, so the expected text proves that
        // the altitude comes from the context.
        const WMPixel pixel{1, c.Type, 0, 5.0f};
        // The cast makes a failure print the number; a uint8_t would be streamed as a character.
        EXPECT_EQ(PixelValueText(MAPTYPE_WM, &pixel, hfOff), c.Off) << int(c.Type);
        EXPECT_EQ(PixelValueText(MAPTYPE_WM, &pixel, hfOn), c.On) << int(c.Type);
    }
}

TEST(MouseRules, WheelStepsTheBrushRadius)
{
    // A positive delta shrinks the brush; a negative one grows it, and so does zero. The step
    // follows the radius, 1 at 10, 2 at 25 and 5 at 50, and the result stays within 1 to 200.
    const struct
    {
        int Radius, Delta, Expected;
    } cases[] = {{10, 120, 9}, {1, 120, 1}, {195, -120, 200}, {200, -120, 200}, {50, 0, 55}, {25, -120, 27}};
    for (const auto& c : cases)
        EXPECT_EQ(WheelBrushRadius(c.Radius, c.Delta), c.Expected) << c.Radius << " " << c.Delta;
}

TEST(MouseRules, DigitKeysCountReadyMaps)
{
    // DM ready, HF busy, WM ready, AM ready.
    const std::vector<bool> eligible = {true, false, true, true};
    EXPECT_EQ(DigitKeyMapIndex('1', eligible), 0);
    // The digit counts ready maps only, but the result is an index into the full list: the second
    // ready map sits at index 2, behind the busy one.
    EXPECT_EQ(DigitKeyMapIndex('2', eligible), 2);
    EXPECT_EQ(DigitKeyMapIndex('3', eligible), 3);
    // Only three maps are ready, so a fourth does not exist. Zero and keys that are no digits give
    // -1 as well.
    EXPECT_EQ(DigitKeyMapIndex('4', eligible), -1);
    EXPECT_EQ(DigitKeyMapIndex('0', eligible), -1);
    EXPECT_EQ(DigitKeyMapIndex('A', eligible), -1);
}

TEST(MouseRules, SmallBoxesAreClicks)
{
    EXPECT_TRUE(IsClickZoom(100, 50, 101, 53));  // 2 x 4
    EXPECT_FALSE(IsClickZoom(100, 50, 102, 52)); // 3 x 3
    // Pressing and releasing on one pixel is a 1 x 1 box, since both ends count.
    EXPECT_TRUE(IsClickZoom(5, 5, 5, 5));
}

TEST(MouseRules, ZoomReleaseMakesBoxAndClickRectangles)
{
    CViewGeometry g = WholeMap(); // zoom 2, map x = sx / 2, map y = 100 - sy / 2
    ASSERT_FLOAT_EQ(g.Zoom, 2.0f);
    MapRect32 r;
    // A box over 100 x 10 map pixels grows to 21 x 21 about its centre.
    ASSERT_TRUE(ZoomReleaseRect(g, 200, 219, 117, 20, 100, r));
    // The box spans columns 10 to 109, whose centre is (10 + 109) / 2 = 59 in whole numbers; ten
    // pixels on either side give 49 to 69. Rows go the same way about 45.
    EXPECT_EQ(r, (MapRect32{49, 35, 69, 55}));
    // Over 10 x 100 pixels: 21 across, the height kept.
    ASSERT_TRUE(ZoomReleaseRect(g, 200, 20, 1, 39, 199, r));
    // Row -1 lies off the map: a dragged box is not held to the border as a click is, so the
    // result cannot be used as map indices unchecked.
    EXPECT_EQ(r, (MapRect32{4, -1, 24, 99}));
    // A box larger than 20 on both sides is taken as it is.
    ASSERT_TRUE(ZoomReleaseRect(g, 200, 20, 20, 219, 119, r));
    EXPECT_EQ(r, (MapRect32{10, 40, 109, 90}));
    // A click zooms in by two about the clicked pixel, held to the map.
    ASSERT_TRUE(ZoomReleaseRect(g, 200, 200, 100, 200, 100, r));
    // Half of the 200 x 100 view is 100 x 50, so the clicked pixel (100, 50) gets 50 columns and
    // 25 rows on each side.
    EXPECT_EQ(r, (MapRect32{50, 25, 150, 75}));
    ASSERT_TRUE(ZoomReleaseRect(g, 200, 2, 198, 2, 198, r));
    // The click falls on map pixel (1, 1). The area is cut at the border, not shifted inwards: 1 -
    // 50 becomes 0, while the far ends stay at 1 + 50 and 1 + 25.
    EXPECT_EQ(r, (MapRect32{0, 0, 51, 26}));
    // Limits: 8 still zooms, 8.5 does not, except on the design map.
    g.Zoom = 8.0f;
    EXPECT_TRUE(ZoomReleaseRect(g, 200, 20, 20, 20, 20, r));
    // Only the zoom field is changed, without CalcZoom, so these calls test the limit alone.
    g.Zoom = 8.5f;
    EXPECT_FALSE(ZoomReleaseRect(g, 200, 20, 20, 20, 20, r));
    EXPECT_TRUE(ZoomReleaseRect(g, 100, 20, 20, 20, 20, r));
    g.Zoom = 30.0f;
    // The design map has a limit too, only a higher one.
    EXPECT_FALSE(ZoomReleaseRect(g, 100, 20, 20, 20, 20, r));
}

TEST(MouseRules, ZoomModePreparesAZoomOut)
{
    CViewGeometry g = WholeMap();
    // Starts false so that the first call has to set it; the second call must clear it again.
    bool whole = false;
    EXPECT_EQ(ZoomModeSavedRect(g, whole), (MapRect32{0, 0, 199, 99}));
    EXPECT_TRUE(whole);
    g.ViewRect = {80, 40, 119, 59};
    // VisRect follows from ViewRect only through CalcZoom, so it is read after this call.
    g.CalcZoom();
    const MapRect32 vis = g.VisRect;
    const MapRect32 r = ZoomModeSavedRect(g, whole);
    EXPECT_FALSE(whole);
    // The left side leaves out the usual + 1, so the saved area is one pixel wider than twice the
    // visible one.
    EXPECT_EQ(r.x2 - r.x1, 2 * (vis.x2 - vis.x1 + 1));
    EXPECT_EQ(r.y2 - r.y1, 2 * (vis.y2 - vis.y1 + 1));
}

TEST(MouseRules, PanStopsAtTheMapBorder)
{
    CViewGeometry g = WholeMap();
    MapRect32 r;
    EXPECT_FALSE(PanRect(g, 100, 0, r)) << "the whole map does not pan";
    g.ViewRect = {50, 25, 149, 74};
    g.CalcZoom();
    // 100 x 50 map pixels in a 400 x 200 window give zoom 4, the divisor for the drags below.
    ASSERT_FLOAT_EQ(g.Zoom, 4.0f);
    const MapRect32 vis = g.VisRect;
    // Dragging far to the right shifts the area only up to column 0.
    ASSERT_TRUE(PanRect(g, 4000, 0, r));
    // The width survives the stop: both ends shift by the same amount, so x2 becomes x2 - x1.
    EXPECT_EQ(r, (MapRect32{0, vis.y1, vis.x2 - vis.x1, vis.y2}));
    // The map follows the mouse: eight window pixels to the left at zoom 4 move the area two
    // columns to the right.
    ASSERT_TRUE(PanRect(g, -8, 0, r));
    EXPECT_EQ(r, (MapRect32{vis.x1 + 2, vis.y1, vis.x2 + 2, vis.y2}));
    // Window y grows downwards and map y upwards, so a downward drag raises the rows until the top
    // row, 99.
    ASSERT_TRUE(PanRect(g, 0, 4000, r));
    EXPECT_EQ(r.y2, 99);
    // Less than one map pixel moves nothing.
    EXPECT_FALSE(PanRect(g, 3, -3, r));
}

TEST(MouseRules, SelectionDragsClampToTheMap)
{
    // Map columns 0..199 lie on window columns 100..499.
    const CViewGeometry g = WholeMap(600);
    // The height limits the zoom to 2, which leaves 200 of the 600 columns free, 100 on each side.
    rect32 sel{};
    // Window column 200 is map column (200 - 100) / 2 = 50, and column 40 is held to 0. Window
    // rows 20 and 60 become 90 and 70, so y1 takes the lower window edge.
    ASSERT_TRUE(SelectionFromDrag(g, 40, 20, 200, 60, sel)); // in from the left
    EXPECT_EQ(sel.x1, 0);
    EXPECT_EQ(sel.x2, 50);
    EXPECT_EQ(sel.y1, 70);
    EXPECT_EQ(sel.y2, 90);
    // Window row 0 maps to 100, one past the last row, and is held to 99.
    ASSERT_TRUE(SelectionFromDrag(g, 590, 199, 300, 0, sel)); // out to the right, whole height
    EXPECT_EQ(sel.x1, 100);
    EXPECT_EQ(sel.x2, 199);
    EXPECT_EQ(sel.y1, 0);
    EXPECT_EQ(sel.y2, 99);
    // Clamping both ends would leave a one-column selection at the border, so a drag that misses
    // the map has to be refused.
    EXPECT_FALSE(SelectionFromDrag(g, 520, 20, 560, 60, sel)) << "wholly right of the map";
    EXPECT_FALSE(SelectionFromDrag(g, 10, 20, 60, 60, sel)) << "wholly left of the map";
}

TEST(MouseRules, SelectionCornersAreOrdered)
{
    // Each axis is ordered by itself, so any two opposite corners will do.
    const rect32 r = OrderedSelection(5, 9, 1, 2);
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.x2, 5);
    EXPECT_EQ(r.y1, 2);
    EXPECT_EQ(r.y2, 9);
}
} // namespace

namespace
{
TEST(MapCoordsRules, ExtentsAndRelativeEnds)
{
    EXPECT_EQ(CoordsExtentText(100, 199), "100 px");
    EXPECT_EQ(CoordsExtentText(5, 5), "1 px");
    // Reversed ends give no text rather than a zero or negative count.
    EXPECT_EQ(CoordsExtentText(6, 5), "");
    // A leading plus makes the end relative with both ends counted, 100 + 99 = 199. A minus does
    // not: "-3" is a plain value. Leading blanks and trailing letters are skipped, and text
    // without a number gives 0.
    EXPECT_EQ(CoordsEndValue("+99", 100), 199);
    EXPECT_EQ(CoordsEndValue("  42abc", 100), 42);
    EXPECT_EQ(CoordsEndValue("-3", 100), -3);
    EXPECT_EQ(CoordsEndValue("x", 100), 0);
}

TEST(MapCoordsRules, ChecksCorrectTheFirstFaultOnly)
{
    // Negative values are checked first, then the order of the ends, then the map size, and each
    // call corrects one fault. In the first row y1 stays -1 after x1 is mended, so a caller has to
    // check again. Reversed ends are swapped, values past the size become size - 1 (1024 becomes
    // 1023), and a size of 0 switches the size check off.
    const struct
    {
        int X1, Y1, X2, Y2, W, H;
        const char* Message;
        int EX1, EY1, EX2, EY2;
    } cases[] = {
        {-1, -1, 5, 5, 10, 10, "Input error: x1 is smaller than 0.", 0, -1, 5, 5},
        {0, 0, -2, 5, 10, 10, "Input error: x2 is smaller than 0.", 0, 0, 0, 5},
        {0, -1, 5, 5, 10, 10, "Input error: y1 is smaller than 0.", 0, 0, 5, 5},
        {0, 0, 5, -1, 10, 10, "Input error: y2 is smaller than 0.", 0, 0, 5, 0},
        {300, 0, 200, 5, 0, 0, "Input error: x1 exceeds x2.", 200, 0, 300, 5},
        {0, 9, 5, 2, 10, 10, "Input error: y1 exceeds y2.", 0, 2, 5, 9},
        {10, 0, 12, 5, 10, 10, "Input error: x1 exceeds map size.", 9, 0, 12, 5},
        {0, 0, 1024, 5, 1024, 10, "Input error: x2 exceeds map size.", 0, 0, 1023, 5},
        {0, 10, 5, 11, 10, 10, "Input error: y1 exceeds map size.", 0, 9, 5, 11},
        {0, 0, 5, 10, 10, 10, "Input error: y2 exceeds map size.", 0, 0, 5, 9},
        {0, 0, 5000, 5000, 0, 0, "", 0, 0, 5000, 5000},
        {0, 0, 9, 9, 10, 10, "", 0, 0, 9, 9},
    };
    for (const auto& c : cases)
    {
        // The coordinates are corrected in place, so each case works on copies.
        int x1 = c.X1, y1 = c.Y1, x2 = c.X2, y2 = c.Y2;
        std::string message;
        // The call succeeds exactly when it leaves no message.
        EXPECT_EQ(CheckMapCoords(x1, y1, x2, y2, c.W, c.H, message), *c.Message == '\0') << c.Message;
        EXPECT_EQ(message, c.Message);
        // The extra parentheses keep the macro from splitting the braced lists at their commas.
        EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{c.EX1, c.EY1, c.EX2, c.EY2})) << c.Message;
    }
}
} // namespace
