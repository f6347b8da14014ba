// The rules of the view's overlays and tab strip, without a window.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "maps/DMPixel.h"
#include "ui/view/ViewOverlays.h"
#include "vars/DisplaySchemes.h"

namespace
{
// Builds a colour with red in the lowest byte, the layout of a Windows COLORREF. Rgb(255, 0, 50)
// gives 0x3200FF, so the blue 50 lands in the third byte.
constexpr COLORREF Rgb(int r, int g, int b)
{
    return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}

TEST(ScaleBar, LengthLabelIntervalsAndMajorTicksFollowTheOneTwoFiveRule)
{
    const ScrRect32 wide{0, 0, 640, 480};
    // The rows have T = 1200, 250, 4000 and 8000 m and get bars of 1 km, 200 m, 5 km and 10 km.
    // The length may thus lie above T as well as below it.
    const struct
    {
        int VisWidth; // map pixels of 10 m: T = VisWidth * 10 / 3
        const char* Label;
        int Intervals;
        // One entry for each tick, so one more than there are intervals. The 200 m bar has ticks
        // every 50 m, and those at 0, 100 and 200 are major.
        std::vector<bool> Majors;
    } cases[] = {
        {360, "1km", 10, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {75, "200m", 4, {1, 0, 1, 0, 1}},
        {1200, "5km", 5, {1, 0, 0, 0, 0, 1}},
        {2400, "10km", 10, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        // At 10 m per map pixel and zoom 1, a screen pixel stands for 10 m. For "1km" the right
        // end is 640 - 3 * 8 - 15 = 601 and the left end 601 - 100 = 501.
        const ScaleBarPlan bar = PlanScaleBar(wide, c.VisWidth, 10.0f, 1.0f);
        ASSERT_TRUE(bar.Shown) << c.Label;
        EXPECT_EQ(bar.Label, c.Label);
        EXPECT_EQ(bar.Intervals, c.Intervals) << c.Label;
        EXPECT_EQ(bar.TickMajor, c.Majors) << c.Label;
        // The bar ends left of its label and spans its length at the zoom.
        EXPECT_EQ(bar.XRight, 640 - static_cast<int>(bar.Label.size()) * 8 - 15);
        EXPECT_EQ(bar.XLeft, static_cast<int>(bar.XRight - bar.LengthM / 10.0));
        // Checked first because front and back may not be called on an empty vector.
        ASSERT_EQ(bar.TickX.size(), static_cast<size_t>(c.Intervals + 1));
        EXPECT_EQ(bar.TickX.front(), bar.XLeft);
        EXPECT_EQ(bar.TickX.back(), bar.XRight);
        EXPECT_EQ(bar.Y0, 480);
    }
}

TEST(ScaleBar, SmallAreasShowNoBarOrOnlyTheEndTicks)
{
    // A side of 99 pixels is too small for a bar, whether it is the height or the width. With no
    // map pixels in view there is no length to derive either.
    EXPECT_FALSE(PlanScaleBar(ScrRect32{0, 0, 640, 99}, 360, 10.0f, 1.0f).Shown);
    EXPECT_FALSE(PlanScaleBar(ScrRect32{0, 0, 99, 480}, 360, 10.0f, 1.0f).Shown);
    EXPECT_FALSE(PlanScaleBar(ScrRect32{0, 0, 640, 480}, 0, 10.0f, 1.0f).Shown);
    // 150 px / 10 intervals < 20: one interval, both ends major.
    const ScaleBarPlan bar = PlanScaleBar(ScrRect32{0, 0, 150, 480}, 360, 10.0f, 0.1f);
    ASSERT_TRUE(bar.Shown);
    EXPECT_EQ(bar.Intervals, 1);
    EXPECT_EQ(bar.TickMajor, (std::vector<bool>{true, true}));
}

TEST(DesignMapLabels, FontHeightAndLabelColour)
{
    // The height grows more slowly than the zoom: from 20 to 90 the zoom is 4.5 times as large and
    // the font 2.5 times. At zoom 1 the height is still 5.
    const struct
    {
        float Zoom;
        int Height;
    } fonts[] = {{20.0f, 10}, {30.0f, 13}, {90.0f, 25}, {1.0f, 5}};
    for (const auto& f : fonts)
        EXPECT_EQ(LabelFontHeight(f.Zoom), f.Height) << f.Zoom;
    // Here 200 + 60 would pass 255, so the colour is darkened by 60 in each channel, and 50 stops
    // at 0. The next two are lightened by 60 instead, and 195 reaches 255 exactly.
    EXPECT_EQ(LabelColour(Rgb(200, 100, 50)), Rgb(140, 40, 0));
    EXPECT_EQ(LabelColour(Rgb(100, 100, 100)), Rgb(160, 160, 160));
    EXPECT_EQ(LabelColour(Rgb(195, 195, 195)), Rgb(255, 255, 255));
}

TEST(DesignMapLabels, TextByLayerAndSpecialType)
{
    CSchemeDM scheme;
    // Only these layers may write text. The fractal layer is left without the flag, which lets the
    // erosion text through in the row with fractal 200.
    for (int slot : {SCHEMEDM_LAKES, SCHEMEDM_PEAK, SCHEMEDM_EROSION})
        scheme.Layers[slot].TextFlag = true;
    // With SchemeID 40 these special types get their labels. The last check of this test sets 2
    // for the plateau and its label goes away.
    for (int slot : {SCHEMEDM_SEASEED, SCHEMEDM_MOUNTAIN, SCHEMEDM_PLATEAU, SCHEMEDM_VOLCANO, SCHEMEDM_FILEOVERLAY,
                     SCHEMEDM_CRATER})
        scheme.Layers[slot].SchemeID = 40;
    auto pixel = [](uint8_t lakes, uint8_t peak, uint8_t fractal, uint8_t erosion, uint8_t special, uint8_t arg) {
        DMPixel px;
        px.Lakes = lakes;
        px.PeakRough = peak;
        px.FracRough = fractal;
        px.Erosion = erosion;
        px.Special = special;
        px.SpecialArg = arg;
        return px;
    };
    // Lakes and peaks are shown as percent of 255, so 128 gives 50, while erosion 3 gives 30.
    // Special types show their argument as it is, except type 5, where argument 0 reads "Fo 1".
    // For types 2 and 4 the argument also changes the background.
    const struct
    {
        DMPixel Px;
        const char* Text;
        bool Transparent;
        COLORREF Bg, Fg;
    } cases[] = {
        {pixel(128, 0, 0, 0, 0, 0), "L50", true, 0, 0},
        {pixel(128, 255, 0, 0, 0, 0), "L50", true, 0, 0}, // lakes come before peaks
        {pixel(0, 255, 0, 3, 0, 0), "P100", true, 0, 0},
        {pixel(0, 0, 200, 3, 0, 0), "E30", true, 0, 0}, // fractal has no text flag
        {pixel(0, 0, 0, 0, 0, 0), "", true, 0, 0},
        {pixel(0, 0, 0, 0, 1, 0), "Sea", true, 0, 0},
        {pixel(0, 0, 0, 0, 2, 1), "Mt 1", false, Rgb(255, 255, 255), 0},
        {pixel(0, 0, 0, 0, 2, 3), "Mt 3", false, Rgb(200, 200, 255), 0},
        {pixel(0, 0, 0, 0, 3, 7), "Pl 7", false, Rgb(255, 0, 50), 0},
        {pixel(0, 0, 0, 0, 4, 1), "Vo 1", false, Rgb(255, 200, 50), 0},
        {pixel(0, 0, 0, 0, 4, 2), "Vo 2", false, Rgb(255, 100, 50), 0},
        {pixel(0, 0, 0, 0, 5, 0), "Fo 1", false, 0, Rgb(255, 255, 255)},
        {pixel(0, 0, 0, 0, 6, 4), "Cr 4", false, 0, Rgb(255, 255, 255)},
    };
    for (const auto& c : cases)
    {
        const DMLabel label = MakeDMLabel(c.Px, scheme);
        EXPECT_EQ(label.Text, c.Text);
        EXPECT_EQ(label.Transparent, c.Transparent) << c.Text;
        // The zeros in the transparent rows only fill the table. They are not expected colours, so
        // they are not compared.
        if (!c.Transparent)
        {
            EXPECT_EQ(label.Bg, c.Bg) << c.Text;
            EXPECT_EQ(label.Fg, c.Fg) << c.Text;
        }
    }
    // An unmarked special type has no label.
    scheme.Layers[SCHEMEDM_PLATEAU].SchemeID = 2;
    EXPECT_EQ(MakeDMLabel(pixel(0, 0, 0, 0, 3, 7), scheme).Text, "");
}

TEST(BrushAndCrosses, SizesAndCorners)
{
    // Ten map pixels at zoom 2 give 19 and not 20. A brush smaller than a screen pixel still gets
    // radius 1, so it stays visible.
    EXPECT_EQ(BrushScreenRadius(10, 2.0f), 19);
    EXPECT_EQ(BrushScreenRadius(1, 0.5f), 1);
    // Screen rows count downwards, so 200 is the lower edge of the area and 50 the upper one.
    const std::vector<ScrLine> strokes = ZoomCrossStrokes(10, 110, 200, 50);
    ASSERT_EQ(strokes.size(), 8u);
    // Lower right: drawn one pixel inside the right edge.
    EXPECT_EQ(strokes[3].x1, 109);
    // Ten pixels above the lower edge at 200.
    EXPECT_EQ(strokes[3].y1, 190);
    // Upper left: one pixel below the upper edge.
    EXPECT_EQ(strokes[4].y1, 51);
}

// Makes n maps named M0, M1 and so on, each known by the address of its element in storage. The
// caller owns storage and must keep it while the strip is in use. Filling it again may move the
// elements and make earlier addresses invalid.
std::vector<CTabStrip::ReadyMap> ReadyMaps(int n, std::vector<int>& storage)
{
    storage.assign(n, 0);
    std::vector<CTabStrip::ReadyMap> maps;
    for (int i = 0; i < n; ++i)
        maps.push_back({"M" + std::to_string(i), &storage[i]});
    return maps;
}

TEST(TabStrip, TwelveMapsInAnEightHundredPixelWindowScrollToTheShownOne)
{
    std::vector<int> storage;
    const auto maps = ReadyMaps(12, storage);
    CTabStrip strip;
    // Update returns 1 when the strip appears, 0 when its place stays as it was and -1 when it
    // goes, so the caller knows when the map area has to change.
    EXPECT_EQ(strip.Update(false, 0, 800, true, maps, maps[0].Map), 1) << "the strip takes its pixels";
    // Twelve tabs of 102 pixels each, more than the 800 of the window, hence the scrolling to the
    // right.
    EXPECT_EQ(strip.TotalWidth, 1224);
    EXPECT_EQ(strip.Offset, 0);
    EXPECT_TRUE(strip.CanScrollRight);
    EXPECT_FALSE(strip.CanScrollLeft);
    EXPECT_EQ(strip.Height(true), 25);

    // Cleared by hand here and below, so that a true value afterwards can only come from the next
    // Update.
    strip.Redraw = false;
    EXPECT_EQ(strip.Update(false, 0, 800, true, maps, maps[11].Map), 0);
    EXPECT_EQ(strip.Active, 11);
    // The last tab ends 48 pixels before the window's right side, clear of the scroll buttons:
    // 1224 - 800 + 48 = 472.
    EXPECT_EQ(strip.Offset, 472);
    EXPECT_TRUE(strip.Redraw);

    // Unchanged: no work.
    strip.Redraw = false;
    EXPECT_EQ(strip.Update(false, 0, 800, true, maps, maps[11].Map), 0);
    EXPECT_FALSE(strip.Redraw);
}

TEST(TabStrip, AStripThatFitsStaysWholeWhenItsLastTabIsShown)
{
    // Ten maps take 1020 pixels: the last one shown in a 1024-pixel
    // window left the first tab out of sight with no button to scroll.
    std::vector<int> storage;
    const auto maps = ReadyMaps(10, storage);
    CTabStrip strip;
    strip.Update(false, 0, 1024, true, maps, maps[0].Map);
    strip.Update(false, 0, 1024, true, maps, maps[9].Map);
    EXPECT_EQ(strip.Active, 9);
    EXPECT_EQ(strip.Offset, 0);
    EXPECT_FALSE(strip.CanScrollLeft);
    EXPECT_FALSE(strip.CanScrollRight);
    // The point is the middle of tab k, for example 970 for the last one. Finding each tab there
    // shows that the strip is not shifted.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(strip.HitTest(2 + 102 * k + 50, 12), k) << k;
}

TEST(TabStrip, NotRebuiltWhileBusyAndGoneWithoutReadyMaps)
{
    std::vector<int> storage;
    const auto maps = ReadyMaps(3, storage);
    CTabStrip strip;
    strip.Update(false, 0, 800, true, maps, maps[0].Map);
    strip.Redraw = false;
    // During a calculation the empty list and the missing map are ignored, and only the busy state
    // is taken over.
    EXPECT_EQ(strip.Update(true, 0, 800, false, {}, nullptr), 0);
    EXPECT_TRUE(strip.Redraw) << "the busy state changed: the tabs grey";
    EXPECT_EQ(strip.Count, 3) << "nothing rebuilt during a calculation";
    // The same empty list with the calculation over does remove the tabs, and the strip gives its
    // pixels back.
    EXPECT_EQ(strip.Update(false, 0, 800, true, {}, nullptr), -1);
    EXPECT_EQ(strip.Count, 0);
    EXPECT_EQ(strip.Height(true), 0);
}

// A project opened again has maps of the same names: the tabs take the new
// maps, and the highlight follows the shown map or is on no tab at all.
TEST(TabStrip, TabsFollowTheProjectsMapsAndHighlightOnlyTheShownOne)
{
    // Two storages alive at the same time, so the new maps cannot happen to have the addresses of
    // the old ones.
    std::vector<int> before, after;
    const auto old = ReadyMaps(4, before);
    CTabStrip strip;
    strip.Update(false, 0, 800, true, old, old[2].Map);
    ASSERT_EQ(strip.Active, 2);
    strip.Redraw = false;

    const auto reopened = ReadyMaps(4, after);
    strip.Update(false, 0, 800, true, reopened, old[2].Map); // the view still names the old map
    EXPECT_TRUE(strip.Redraw);
    // The names are the same in both projects, so only the addresses can show that the tabs were
    // renewed.
    for (size_t i = 0; i < reopened.size(); ++i)
        EXPECT_EQ(strip.Tabs[i].Map, reopened[i].Map) << i;
    EXPECT_EQ(strip.Active, CTabStrip::HIT_NONE) << "no tab of the new project is the shown map";
    strip.Update(false, 0, 800, true, reopened, reopened[3].Map);
    EXPECT_EQ(strip.Active, 3);
}

TEST(TabStrip, HitTestAndScrollButtons)
{
    std::vector<int> storage;
    CTabStrip strip;
    strip.Update(false, 0, 800, true, ReadyMaps(3, storage), nullptr);
    // Tab k covers the columns 2 + 102k to 102 + 102k, with one empty column before the next. Row
    // 24 is the last of the strip's 25. At 790 there is no button, because three tabs fit.
    const struct
    {
        int X, Y, Hit;
    } few[] = {{2, 10, 0},   {102, 10, 0}, {103, 10, -1}, {104, 10, 1},  {306, 10, 2},
               {307, 10, -1}, {50, 24, 0},  {50, 25, -1}, {50, -1, -1}, {790, 10, -1}};
    for (const auto& c : few)
        EXPECT_EQ(strip.HitTest(c.X, c.Y), c.Hit) << c.X << "," << c.Y;

    CTabStrip many;
    // This refills storage with twelve elements and may move it, so the first strip must not be
    // used from here on.
    many.Update(false, 0, 800, true, ReadyMaps(12, storage), nullptr);
    // The button at the right end answers -2 and the one left of it -3. Between, above and below
    // them the answer is -1, although tab 7 reaches under that area. At 754, just left of the
    // buttons, tab 7 is still hit.
    const struct
    {
        int X, Y, Hit;
    } arrows[] = {{790, 10, -2}, {779, 10, -2}, {770, 10, -3}, {758, 10, -3},
                  {777, 10, -1}, {790, 3, -1},  {790, 22, -1}, {754, 10, 7}};
    for (const auto& c : arrows)
        EXPECT_EQ(many.HitTest(c.X, c.Y), c.Hit) << c.X << "," << c.Y;
    // A press that cannot move the strip returns false.
    EXPECT_FALSE(many.PressScroll(CTabStrip::HIT_SCROLL_LEFT)) << "nothing to the left";
    EXPECT_TRUE(many.PressScroll(CTabStrip::HIT_SCROLL_RIGHT));
    EXPECT_EQ(many.Offset, 20);
    EXPECT_EQ(many.HitTest(10, 10), 0) << "tab 0 ends at 102: 10 + 20 lies on it";
    // The timer scrolls towards the button under the pointer, so Hovered has to be set before the
    // call. One tick takes the offset of 20 back to 0.
    many.Hovered = CTabStrip::HIT_SCROLL_LEFT;
    many.TimerScroll(true);
    EXPECT_EQ(many.Offset, 0);
    many.TimerScroll(true);
    EXPECT_EQ(many.Offset, 0) << "not below 0";
}
} // namespace
