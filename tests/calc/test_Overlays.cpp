// Overlays merged into a height field, and the combination of two height
// fields by mix mode, offset mode and mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/Overlays.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "vars/CVarList.h"

using namespace m4tr::test;

namespace
{
// Gives the ground one known value, so that OverlayChanged, called with that same value, lists the
// pixels an operation altered.
void FillConst(CMapWrap& map, float value)
{
    Fill(map, [value](int, int) { return value; });
}

// The pixels that differ from value, as "x,y" texts.
std::vector<std::string> OverlayChanged(CMapWrap& map, float value)
{
    std::vector<std::string> out;
    // Rows are the outer loop, as in Square, because the two lists are compared as vectors and so
    // must agree in order as well as in content. The comparison is exact: a covered pixel whose
    // merged result equals value is not listed.
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
            if (Alt(map, x, y) != value)
                out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
}

// The pixels of a rectangle with inclusive bounds, in the same order and text form as
// OverlayChanged. An upper bound below the lower one gives an empty list, which the offset cases
// use (0 to -1) to say that nothing is covered.
std::vector<std::string> Square(int x1, int x2, int y1, int y2)
{
    std::vector<std::string> out;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
}

// The maps are held under project names, so a second call of HF or Overlay in one test frees the
// pixels of the map made before under that name. A pointer from an earlier case must not be read
// for its old content after that.
class OverlaysTest : public CalcWorkersTest
{
protected:
    // A project map made afresh (cases of one test reuse the names).
    CMapWrap* Fresh(const char* name, int nx, int ny, int type)
    {
        // The first call reaches the map that may already exist under this name. If it holds
        // pixels from an earlier case they are freed here, so that the call below sets up size and
        // type from nothing.
        CMapWrap* p = MakeMap(name, 0, 0);
        if (p && p->IsInitialised())
            p->FreeMap(true);
        return MakeMap(name, nx, ny, type);
    }
    CMapWrap* HF(int nx, int ny, float value, bool wrap = false)
    {
        CMapWrap* p = Fresh("HF", nx, ny, MAPTYPE_HF);
        // Set in both directions, so a case without wrapping does not depend on the flag an
        // earlier case left on the map.
        p->SetWrapFlag(wrap);
        FillConst(*p, value);
        return p;
    }
    // Fills the overlay from f(x, y) before returning, so f may refer to locals of the calling
    // test.
    CMapWrap* Overlay(int nx, int ny, const std::function<float(int, int)>& f, const char* name = "Overlay")
    {
        CMapWrap* p = Fresh(name, nx, ny, MAPTYPE_HF);
        Fill(*p, f);
        return p;
    }
};

TEST_F(OverlaysTest, ApplyOverlayCentresOddSizesExactlyAndEvenOnesUpAndLeft)
{
    // Size is the side of a square overlay centred on (10, 10); From and To are the first and last
    // covered pixel, the same on both axes. Size 5 has two pixels on each side of 10 and covers 8
    // to 12. Size 4 cannot be centred exactly and covers 7 to 10, so pixel 10 is its last one.
    struct Case
    {
        int Size;
        int From, To;
    } const cases[] = {{5, 8, 12}, {4, 7, 10}, {1, 10, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Size);
        CMapWrap* pHF = HF(20, 20, 1.0f);
        // No overlay pixel is 0, so each covered pixel must differ from the ground afterwards.
        // Columns count in ones and rows in tens, so a shifted or transposed overlay gives other
        // values.
        CMapWrap* pOv = Overlay(c.Size, c.Size, [](int x, int y) { return static_cast<float>(1 + x + 10 * y); });
        ASSERT_TRUE(calc_HF_ApplyOverlay(pHF, pOv, 10, 10, 2.0f, false));
        EXPECT_EQ(OverlayChanged(*pHF, 1.0f), Square(c.From, c.To, c.From, c.To));
        // The overlay's corner pixel lands on the first covered pixel.
        EXPECT_EQ(Alt(*pHF, c.From, c.From), 1.0f + 2.0f * 1.0f);
        // The last column of the overlay's first row holds Size, so for size 5 the pixel becomes 1
        // + 2 * 5 = 11. With x and y exchanged it would read the overlay's 41 and become 83.
        EXPECT_EQ(Alt(*pHF, c.To, c.From), 1.0f + 2.0f * static_cast<float>(c.Size));
        // The corner helper must agree with the merge about the first covered pixel, for odd and
        // even sizes.
        EXPECT_EQ(calc_OverlayCorner(10, c.Size), c.From);
        // The last argument of the merge was false, so the overlay keeps its pixels. Both maps
        // must also be free again for the next operation.
        EXPECT_TRUE(pOv->IsInitialised());
        EXPECT_FALSE(pHF->GetBusyFlag());
        EXPECT_FALSE(pOv->GetBusyFlag());
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, ZeroStretchAddsNothingButStillFreesTheOverlay)
{
    for (bool freeMap : {false, true})
    {
        SCOPED_TRACE(freeMap);
        CMapWrap* pHF = HF(10, 10, 3.0f);
        // An overlay of 100 would show up at once if any share of it were added.
        CMapWrap* pOv = Overlay(3, 3, [](int, int) { return 100.0f; });
        ASSERT_TRUE(calc_HF_ApplyOverlay(pHF, pOv, 5, 5, 0.0f, freeMap));
        EXPECT_TRUE(OverlayChanged(*pHF, 3.0f).empty());
        // Freeing depends on freeMap alone: with nothing to add, the overlay is still released
        // when the caller asked for it.
        EXPECT_EQ(pOv->IsInitialised(), !freeMap);
    }
}

TEST_F(OverlaysTest, AnOverlayAtTheEdgeWrapsOnAWrappingMapAndIsCutOnAPlainOne)
{
    // Each storage path: rows in place, and pixel by pixel (a mosaic).
    for (bool wrap : {true, false})
        for (bool mosaic : {false, true})
        {
            SCOPED_TRACE(std::string(wrap ? "wrap" : "plain") + (mosaic ? " mosaic" : " RAM"));
            CMapWrap mosaicMap;
            CMapWrap* pHF = nullptr;
            if (mosaic)
            {
                // Tiles of 4 do not divide the width of 10, so the last tile of a row is partial.
                // The overlay, centred on the corner pixel, reaches over tile borders and, when
                // wrapping, from the last tile into the first.
                ASSERT_TRUE(mosaicMap.InitMap2(10, 10, MAPTYPE_HF, 1.0f, wrap, MAPALLOC_VIRTUAL, 4));
                ASSERT_TRUE(mosaicMap.IsMosaic());
                FillConst(mosaicMap, 0.0f);
                pHF = &mosaicMap;
            }
            else
                pHF = HF(10, 10, 0.0f, wrap);
            // Each overlay pixel has its own value, so a value read from the height field tells
            // which overlay pixel landed there.
            CMapWrap* pOv = Overlay(5, 5, [](int x, int y) { return static_cast<float>(1 + x + 10 * y); });
            ASSERT_TRUE(calc_HF_ApplyOverlay(pHF, pOv, 0, 0, 1.0f, true));
            EXPECT_FALSE(pOv->IsInitialised());
            // Overlay pixel (j, i) on (j - 2, i - 2).
            EXPECT_EQ(Alt(*pHF, 0, 0), 23.0f);
            // Overlay pixel (4, 4) lands here: 1 + 4 + 40 = 45.
            EXPECT_EQ(Alt(*pHF, 2, 2), 45.0f);
            if (wrap)
            {
                // The 5 x 5 overlay is smaller than the map, so its wrapped parts do not overlap
                // and all 25 pixels are found.
                EXPECT_EQ(OverlayChanged(*pHF, 0.0f).size(), 25u);
                // Overlay pixel (0, 0) belongs at (-2, -2), which wraps to (8, 8).
                EXPECT_EQ(Alt(*pHF, 8, 8), 1.0f);
                // Column -1 wraps to 9, and this is overlay pixel (1, 2): 1 + 1 + 20 = 22. Only x
                // wraps here, so the two axes are checked apart.
                EXPECT_EQ(Alt(*pHF, 9, 0), 22.0f);
            }
            else
                EXPECT_EQ(OverlayChanged(*pHF, 0.0f), Square(0, 2, 0, 2));
        }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, MaxAndMinKeepTheHigherOrLowerValueAndFreeTheOverlay)
{
    // Overlay 0..8 over a ground of 4.
    const auto ramp = [](int x, int y) { return static_cast<float>(x + 3 * y); };
    // Run gives both operations one signature, and Expected computes the result from the overlay's
    // value over the ground of 4. The ramp has four values below 4, one equal and four above, so
    // each operation has pixels to change and pixels to keep.
    struct Case
    {
        const char* Name;
        std::function<bool(CMapWrap*, CMapWrap*)> Run;
        std::function<float(float)> Expected;
    } const cases[] = {
        {"max", [](CMapWrap* h, CMapWrap* o) { return calc_HF_ApplyOverlayMax(h, o, 1, 1); },
         [](float v) { return std::max(v, 4.0f); }},
        {"min", [](CMapWrap* h, CMapWrap* o) { return calc_HF_ApplyOverlayMin(h, o, 1, 1); },
         [](float v) { return std::min(v, 4.0f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        CMapWrap* pHF = HF(5, 5, 4.0f);
        CMapWrap* pOv = Overlay(3, 3, ramp);
        ASSERT_TRUE(c.Run(pHF, pOv));
        // A 3 x 3 overlay centred on (1, 1) starts at (0, 0), so overlay and height field share
        // their coordinates here.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(Alt(*pHF, j, i), c.Expected(ramp(j, i))) << j << ", " << i;
        // Outside the overlay the ground stays. An operation that treated the missing pixels as 0
        // would lower this one in the minimum case.
        EXPECT_EQ(Alt(*pHF, 4, 4), 4.0f);
        EXPECT_FALSE(pOv->IsInitialised());

        // A map that is not initialised: false, no report, nothing freed.
        CMapWrap empty;
        // The run above freed the map named Overlay, so it is filled again to show that a refused
        // call leaves the overlay alone.
        CMapWrap* pOv2 = Overlay(3, 3, ramp);
        EXPECT_FALSE(c.Run(&empty, pOv2));
        EXPECT_FALSE(c.Run(pHF, &empty));
        EXPECT_TRUE(pOv2->IsInitialised());
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, SoftMaximumLiftsFarAboveKeepsFarBelowAndBlendsBetween)
{
    CMapWrap* pHF = HF(3, 1, 0.0f);
    // One value far above the ground, one far below and one level with it. The overlay is 3 x 1
    // and centred on (1, 0), so its columns match those of the height field.
    const float values[] = {10000.0f, -10000.0f, 0.0f};
    CMapWrap* pOv = Overlay(3, 1, [&](int x, int) { return values[x]; });
    ASSERT_TRUE(calc_HF_ApplyOverlayMax2(pHF, pOv, 1, 0, 5.0f, 100.0f));
    // With r = overlay + lift - ground, the result is the ground plus r times a ramp of r. Here r
    // is 10005 against a softness of 100, so the ramp is practically 1 and the lifted overlay is
    // taken whole.
    EXPECT_NEAR(Alt(*pHF, 0, 0), 10005.0f, 0.01f);
    // r is -9995 and the ramp is practically 0, so the ground of 0 remains.
    EXPECT_NEAR(Alt(*pHF, 1, 0), 0.0f, 0.01f);
    // r = Lift, the ramp a little above half.
    EXPECT_FLOAT_EQ(Alt(*pHF, 2, 0), myExpRamp(5.0f, 100.0f) * 5.0f);
    EXPECT_FALSE(pOv->IsInitialised());

    CMapWrap* pOv2 = Overlay(3, 1, [](int, int) { return 1.0f; });
    // A softness of 0 is refused with a report. The overlay survives, although a successful call
    // frees it.
    EXPECT_FALSE(calc_HF_ApplyOverlayMax2(pHF, pOv2, 1, 0, 5.0f, 0.0f));
    EXPECT_TRUE(HasError("calc_HF_ApplyOverlayMax2 error:\r\n - invalid Softness (must be greater than 0)"));
    EXPECT_TRUE(pOv2->IsInitialised());
}

TEST_F(OverlaysTest, CombineMapsOfEqualSizesMixesPixelForPixelByEachMode)
{
    // The ground runs from 2 to 7 and the overlay from -2 to 9, so each is the higher one
    // somewhere: at (3, 0) it is 5 against 9, at (0, 2) it is 4 against -2. Maximum and minimum
    // must therefore really choose.
    const auto ground = [](int x, int y) { return static_cast<float>(2 + x + y); };
    const auto over = [](int x, int y) { return static_cast<float>(3 * x - y); };
    // Mix takes the ground first and the overlay second, which matters for subtraction. The modes
    // 6 and -1 are no known mix: the call still succeeds and the ground stays as it was.
    struct Case
    {
        int Mode;
        std::function<float(float, float)> Mix;
    } const cases[] = {
        {MIX_REPLACE, [](float, float v) { return v; }},
        {MIX_ADD, [](float h, float v) { return h + v; }},
        {MIX_SUBTRACT, [](float h, float v) { return h - v; }},
        {MIX_MAX, [](float h, float v) { return std::max(h, v); }},
        {MIX_MIN, [](float h, float v) { return std::min(h, v); }},
        {MIX_MULTIPLY, [](float h, float v) { return h * v; }},
        {6, [](float h, float) { return h; }},
        {-1, [](float h, float) { return h; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Mode);
        CMapWrap* pHF = Fresh("HF", 4, 3, MAPTYPE_HF);
        Fill(*pHF, ground);
        CMapWrap* pOv = Overlay(4, 3, over);
        ASSERT_TRUE(calc_HF_CombineMaps(pHF, pOv, c.Mode, 0, 0));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(Alt(*pHF, x, y), c.Mix(ground(x, y), over(x, y))) << x << ", " << y;
        // Combining leaves the overlay to its caller, unlike the maximum and minimum overlays,
        // which free it on success.
        EXPECT_TRUE(pOv->IsInitialised());
    }
    CMapWrap empty;
    // A target that is not initialised gives false without a report, as the empty error list below
    // confirms. CombineMaps2 does report this case.
    EXPECT_FALSE(calc_HF_CombineMaps(&empty, Fresh("Overlay", 2, 2, MAPTYPE_HF), MIX_ADD, 0, 0));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, OffsetModesPlaceTheOverlayOnTheHeightField)
{
    // A 3 x 2 overlay of 1 on an 8 x 6 height field of 0; the covered
    // columns and rows (inclusive), or none.
    struct Case
    {
        // Modes 0, 1 and 2 measure from the top left, from the centre and from the bottom right.
        // An offset moves right and down in modes 0 and 1 but left and up in mode 2: with mode 2
        // and offset 1 in x, the first column is 8 - 3 - 1 = 4.
        int XMode, XOff, YMode, YOff;
        int X1, X2, Y1, Y2;
        bool Combine2; // through calc_HF_CombineMaps2 (other modes differ)
    } const cases[] = {
        {0, 2, 0, 1, 2, 4, 1, 2, false},  // origin at (2, 1)
        {0, -1, 0, 5, 0, 1, 5, 5, false}, // cut at the left and the bottom
        {1, 0, 1, 0, 2, 4, 2, 3, false},  // centred: (3 - 8) / 2 = -2 truncates
        {1, 1, 1, -1, 3, 5, 1, 2, false}, // centred, moved right and up
        {2, 0, 2, 0, 5, 7, 4, 5, false},  // bottom right
        {2, 1, 2, 2, 4, 6, 2, 3, false},  // moved left and up from there
        {3, 0, 0, 0, 0, -1, 0, -1, true}, // misses in x
        {0, 0, 7, 0, 0, -1, 0, -1, true}, // overlay's width on both axes: misses
        {0, 0, 3, 0, 0, -1, 0, -1, false}, // the height field's height: misses
        {3, 0, 3, 0, 0, -1, 0, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.XMode << "/" << c.XOff << " " << c.YMode << "/" << c.YOff
                                          << (c.Combine2 ? " CombineMaps2" : ""));
        CMapWrap* pHF = HF(8, 6, 0.0f);
        CMapWrap* pOv = Overlay(3, 2, [](int, int) { return 1.0f; });
        // The calls take both offsets first and then both modes, whereas a case lists mode and
        // offset together for each axis.
        if (c.Combine2)
            ASSERT_TRUE(
                calc_HF_CombineMaps2(Group(), pHF, pOv, nullptr, MIX_ADD, c.XOff, c.YOff, c.XMode, c.YMode, 0));
        else
            ASSERT_TRUE(calc_HF_CombineMapsEx(pHF, pOv, MIX_ADD, c.XOff, c.YOff, c.XMode, c.YMode));
        // Adding 1 to 0 changes exactly the covered pixels. An overlay that misses the height
        // field altogether is a success that changes nothing, not an error.
        EXPECT_EQ(OverlayChanged(*pHF, 0.0f), Square(c.X1, c.X2, c.Y1, c.Y2));
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, CombineMaps2WeighsTheOverlayByTheMask)
{
    // The mask value becomes a weight: a byte is divided by 255, a word by 65535, and a float is
    // used as it is. Byte 51 gives 0.2, so replacing yields 0.8 * 10 + 0.2 * 30 = 14. Float 0.5
    // with subtraction gives 10 - 0.5 * 30 = -5.
    struct Case
    {
        const char* Name;
        int MaskType;
        double Raw; // the mask value as stored
        int Mode;
        // Maximum and multiplication use the mask as a switch, not as a weight: byte 1 already
        // gives the full maximum of 30, and float 0.1 the full product 10 * 30 = 300. A mask of 0
        // keeps the ground.
        float Expected; // ground 10, overlay 30
    } const cases[] = {
        {"byte 255 replace copies", MAPTYPE_BYTE, 255, MIX_REPLACE, 30.0f},
        {"byte 0 replace keeps", MAPTYPE_BYTE, 0, MIX_REPLACE, 10.0f},
        {"byte 51 replace blends", MAPTYPE_BYTE, 51, MIX_REPLACE, 0.8f * 10.0f + 0.2f * 30.0f},
        {"word 65535 add", MAPTYPE_WORD, 65535, MIX_ADD, 40.0f},
        {"float 0.5 subtract", MAPTYPE_HF, 0.5, MIX_SUBTRACT, -5.0f},
        {"byte 1 max", MAPTYPE_BYTE, 1, MIX_MAX, 30.0f},
        {"byte 0 max", MAPTYPE_BYTE, 0, MIX_MAX, 10.0f},
        {"word 0 multiply", MAPTYPE_WORD, 0, MIX_MULTIPLY, 10.0f},
        {"float 0.1 multiply", MAPTYPE_HF, 0.1, MIX_MULTIPLY, 300.0f},
        {"byte 1 min", MAPTYPE_BYTE, 1, MIX_MIN, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        CMapWrap* pHF = HF(6, 5, 10.0f);
        CMapWrap* pOv = Overlay(3, 3, [](int, int) { return 30.0f; });
        CMapWrap* pMask = Fresh("Mask", 3, 3, c.MaskType);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const uint8_t b = static_cast<uint8_t>(c.Raw);
                const uint16_t w = static_cast<uint16_t>(c.Raw);
                const float f = static_cast<float>(c.Raw);
                // SetPixel reads raw storage through an untyped pointer, so the source must have
                // the type of the mask's pixels.
                const void* src = c.MaskType == MAPTYPE_BYTE ? static_cast<const void*>(&b)
                                  : c.MaskType == MAPTYPE_WORD ? static_cast<const void*>(&w)
                                                               : static_cast<const void*>(&f);
                ASSERT_TRUE(pMask->SetPixel(x, y, src));
            }
        ASSERT_TRUE(calc_HF_CombineMaps2(Group(), pHF, pOv, pMask, c.Mode, 1, 1, 0, 0, 0));
        // The overlay starts at (1, 1) and is 3 pixels wide, so (1, 1) and (3, 3) are its outer
        // corners, while (0, 0) and (4, 4) lie just outside.
        EXPECT_FLOAT_EQ(Alt(*pHF, 1, 1), c.Expected);
        EXPECT_FLOAT_EQ(Alt(*pHF, 3, 3), c.Expected);
        EXPECT_EQ(Alt(*pHF, 0, 0), 10.0f);
        EXPECT_EQ(Alt(*pHF, 4, 4), 10.0f);
        EXPECT_FALSE(pMask->GetBusyFlag());
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, CombineMaps2WithoutAMaskMixesFully)
{
    // Mode 3 takes the maximum everywhere; an uninitialised mask is no mask.
    CMapWrap* pHF = HF(4, 4, 0.0f);
    // The ground rises with x and the overlay with y, so the maximum differs from either map and a
    // copy of one of them would fail.
    Fill(*pHF, [](int x, int) { return static_cast<float>(x); });
    CMapWrap* pOv = Overlay(4, 4, [](int, int y) { return static_cast<float>(y); });
    // This mask is given but holds no pixels, which is a different input from a null pointer.
    CMapWrap unset;
    ASSERT_TRUE(calc_HF_CombineMaps2(Group(), pHF, pOv, &unset, MIX_MAX, 0, 0, 0, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Alt(*pHF, x, y), static_cast<float>(std::max(x, y))) << x << ", " << y;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, CombineMaps2OnWorkersMatchesThePixelByPixelResultOnEveryStorage)
{
    Workers(4);
    // Neither side is a multiple of the tile size 256 used below, so the mosaic ends in partial
    // tiles on both axes.
    const int nx = 1100;
    const int ny = 700;
    const auto ground = [](int x, int y) { return static_cast<float>((x * 7 + y * 3) % 101); };
    const auto over = [](int x, int y) { return static_cast<float>((x * 5 + y * 11) % 97); };
    CMapWrap* pOv = Overlay(900, 650, over);
    // The mask has the overlay's size, as the operation demands, and its bytes run through 0 to
    // 255, so weights of none, part and all occur.
    CMapWrap* pMask = MakeMap("Mask", 900, 650, MAPTYPE_BYTE);
    for (int y = 0; y < 650; ++y)
    {
        uint8_t* row = pMask->GetLinePtr(y);
        for (int x = 0; x < 900; ++x)
            row[x] = static_cast<uint8_t>((x + 2 * y) % 256);
    }
    CMapWrap ram;
    CMapWrap mosaic;
    ASSERT_TRUE(ram.InitMap2(nx, ny, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    ASSERT_TRUE(mosaic.InitMap2(nx, ny, MAPTYPE_HF, 1.0f, false, MAPALLOC_VIRTUAL, 256));
    // Both storages go through the same checks. The ground is filled anew for each, while overlay
    // and mask are shared and must come through the first run unchanged.
    for (CMapWrap* pHF : {&ram, &mosaic})
    {
        SCOPED_TRACE(pHF->IsMosaic() ? "mosaic" : "RAM");
        Fill(*pHF, ground);
        ASSERT_TRUE(calc_HF_CombineMaps2(Group(), pHF, pOv, pMask, MIX_REPLACE, 30, -20, 1, 0, 0));
        // Centred in x and moved 30 right: ax = (900 - 1100) / 2 - 30; ay = 20.
        int wrong = 0;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                // The overlay is centred and moved: (1100 - 900) / 2 + 30 = 130 is its first
                // column, and 1029 its last. In y it starts at -20, so its first 20 rows are cut
                // off.
                const int ox = x - 130;
                const int oy = y + 20;
                float expected = ground(x, y);
                // oy needs no lower test, because it is at least 20 for every row of the height
                // field.
                if (ox >= 0 && ox < 900 && oy < 650)
                {
                    const float u = static_cast<float>((ox + 2 * oy) % 256) / 255.0f;
                    // The result is compared exactly, so this must round as the operation does.
                    // Writing the blend in another form, such as h + u * (v - h), could differ in
                    // the last bit and count as wrong.
                    expected = (1.0f - u) * expected + u * over(ox, oy);
                }
                // Counted instead of checked one by one, so that a fault does not print up to
                // 770000 failures.
                wrong += Alt(*pHF, x, y) != expected;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(pHF->GetBusyFlag());
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, CombineMaps2RefusesMapsItCannotCombine)
{
    CMapWrap empty;
    CMapWrap* pHF = HF(6, 6, 1.0f);
    CMapWrap* pOv = Overlay(3, 3, [](int, int) { return 2.0f; });
    CMapWrap* pByte = MakeMap("Byte", 3, 3, MAPTYPE_BYTE);
    // One column narrower than the overlay, with a type that is allowed, so the size is the one
    // thing to object to.
    CMapWrap* pSmallMask = MakeMap("SmallMask", 2, 3, MAPTYPE_BYTE);
    // This mask has the overlay's size, so it passes the size check and is refused for its type.
    CMapWrap* pRGB = MakeMap("RGB", 3, 3, MAPTYPE_RGB);
    struct Case
    {
        CMapWrap* HF;
        CMapWrap* Overlay;
        CMapWrap* Mask;
        const char* Reason;
    } const cases[] = {
        {&empty, pOv, nullptr, "map not initialised as heightfield"},
        {pByte, pOv, nullptr, "map not initialised as heightfield"},
        {pHF, &empty, nullptr, "overlay not initialised as heightfield"},
        {pHF, pByte, nullptr, "overlay not initialised as heightfield"},
        {pHF, pOv, pSmallMask, "mask map size does not match overlay size"},
        {pHF, pOv, pRGB, "invalid mask map type (byte, word, or heightfield supported)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Reason);
        EXPECT_FALSE(calc_HF_CombineMaps2(Group(), c.HF, c.Overlay, c.Mask, MIX_ADD, 0, 0, 0, 0, 0));
        // The errors of earlier cases stay in the list, so the newest one is compared.
        EXPECT_EQ(Errors().back(), std::string("calc_HF_CombineMaps2 error:\r\n - ") + c.Reason);
    }
    // None of the refusals may have touched the height field, including those decided by the mask.
    EXPECT_TRUE(OverlayChanged(*pHF, 1.0f).empty());
}

TEST_F(OverlaysTest, CombineMaps2ShowsProgressInTheCalculationWindowAndStopsWhenRefused)
{
    CMapWrap* pHF = HF(64, 64, 1.0f);
    CMapWrap* pOv = Overlay(64, 64, [](int, int) { return 2.0f; });
    // The stage must exist before the call, since the first run is expected to mark it as done.
    Group().Calc().AddStage("Combine");
    ASSERT_TRUE(calc_HF_CombineMaps2(Group(), pHF, pOv, nullptr, MIX_ADD, 0, 0, 0, 0, COMBINE_CALCPROGRESS));
    EXPECT_TRUE(Progress.Saw("SetTitle:Combining heightfields"));
    CVarList stages;
    ASSERT_TRUE(Group().Calc().CopyStages(stages));
    bool done = false;
    ASSERT_TRUE(stages.GetItemValueI(0, VarID_bool, &done));
    EXPECT_TRUE(done);
    // The first run adds 2 to 1 everywhere, so no pixel may differ from 3. This is also the ground
    // for the second run.
    EXPECT_TRUE(OverlayChanged(*pHF, 3.0f).empty());
    EXPECT_TRUE(Errors().empty());

    Group().Calc().Abort();
    EXPECT_FALSE(calc_HF_CombineMaps2(Group(), pHF, pOv, nullptr, MIX_ADD, 0, 0, 0, 0, COMBINE_CALCPROGRESS));
    // The whole list is compared, so the stop is reported once and not again at each later step.
    EXPECT_EQ(Errors(), std::vector<std::string>{"calc_HF_CombineMaps2 error:\r\n - calculation aborted by user"});
    // Refused at the first report, after 1024 pixels (16 rows).
    EXPECT_EQ(OverlayChanged(*pHF, 3.0f).size(), 1024u);
    // The rows merged before the stop stay in the height field, but its flag must be given back so
    // that the next call can run.
    EXPECT_FALSE(pHF->GetBusyFlag());
    // Without progress shown nothing asks, so the abort does not stop it.
    EXPECT_TRUE(calc_HF_CombineMaps2(Group(), pHF, pOv, nullptr, MIX_ADD, 0, 0, 0, 0, 0));
}

TEST_F(OverlaysTest, EveryOperationRefusesABusyMapAndGivesTheFlagsBack)
{
    // Caller is both the trace name and the start of the operation's reports. Run brings the
    // operations to one signature; the mask is used by CombineMaps2 alone and ignored by the
    // others.
    struct Op
    {
        const char* Caller;
        std::function<bool(CMapWrap*, CMapWrap*, CMapWrap*, OverlayHold)> Run;
    } const ops[] = {
        {"calc_HF_ApplyOverlay",
         [](CMapWrap* h, CMapWrap* o, CMapWrap*, OverlayHold k) { return calc_HF_ApplyOverlay(h, o, 2, 2, 1.0f, false, k); }},
        {"calc_HF_ApplyOverlayMax",
         [](CMapWrap* h, CMapWrap* o, CMapWrap*, OverlayHold k) { return calc_HF_ApplyOverlayMax(h, o, 2, 2, k); }},
        {"calc_HF_ApplyOverlayMin",
         [](CMapWrap* h, CMapWrap* o, CMapWrap*, OverlayHold k) { return calc_HF_ApplyOverlayMin(h, o, 2, 2, k); }},
        {"calc_HF_ApplyOverlayMax2",
         [](CMapWrap* h, CMapWrap* o, CMapWrap*, OverlayHold k) {
             // With a lift of 50 even the overlay's -9 stands at 41 above the ground, so the soft
             // maximum changes pixels too.
             return calc_HF_ApplyOverlayMax2(h, o, 2, 2, 50.0f, 1.0f, k);
         }},
        {"calc_HF_CombineMapsEx",
         [](CMapWrap* h, CMapWrap* o, CMapWrap*, OverlayHold k) {
             return calc_HF_CombineMapsEx(h, o, MIX_MAX, 0, 0, 0, 0, k);
         }},
        {"calc_HF_CombineMaps",
         [](CMapWrap* h, CMapWrap* o, CMapWrap*, OverlayHold k) { return calc_HF_CombineMaps(h, o, MIX_MAX, 0, 0, k); }},
        {"calc_HF_CombineMaps2",
         [this](CMapWrap* h, CMapWrap* o, CMapWrap* m, OverlayHold k) {
             return calc_HF_CombineMaps2(Group(), h, o, m, MIX_MAX, 0, 0, 0, 0, 0, k);
         }},
    };
    for (const Op& op : ops)
    {
        SCOPED_TRACE(op.Caller);
        CMapWrap* pHF = HF(5, 5, 0.0f);
        // Above and below the ground, so that each mode changes something.
        CMapWrap* pOv = Overlay(5, 5, [](int x, int y) { return (x + y) % 2 ? 9.0f : -9.0f; });
        CMapWrap* pMask = Fresh("Mask", 5, 5, MAPTYPE_BYTE);
        const bool usesMask = std::string(op.Caller) == "calc_HF_CombineMaps2";
        // A full weight, so the masked operation changes the ground just as the others do.
        const uint8_t full = 255;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_TRUE(pMask->SetPixel(x, y, &full));

        // A map busy with another calculation: refused, unchanged, still busy.
        std::vector<std::pair<CMapWrap*, const char*>> busy = {{pHF, "map is busy"}, {pOv, "overlay is busy"}};
        // An operation that ignores the mask must not be tried with a busy one, since it would
        // have no reason to refuse.
        if (usesMask)
            busy.emplace_back(pMask, "mask is busy");
        for (const auto& [pMap, reason] : busy)
        {
            ASSERT_TRUE(pMap->SetBusyFlag(true));
            // With Take the operation claims the flags itself, so a map that is already busy makes
            // it refuse.
            EXPECT_FALSE(op.Run(pHF, pOv, pMask, OverlayHold::Take));
            EXPECT_EQ(Errors().back(), std::string(op.Caller) + " error:\r\n - " + reason);
            // The flag belongs to the other calculation, so the refused operation must not clear
            // it.
            EXPECT_TRUE(pMap->GetBusyFlag());
            pMap->SetBusyFlag(false);
            // Catches a flag left behind by a partial claim: if the height field was taken before
            // the overlay proved busy, it has to be given back.
            EXPECT_FALSE(pHF->GetBusyFlag() || pOv->GetBusyFlag() || pMask->GetBusyFlag());
        }
        EXPECT_TRUE(OverlayChanged(*pHF, 0.0f).empty());

        // A pass that holds the height field itself merges into it and keeps it.
        ASSERT_TRUE(pHF->SetBusyFlag(true));
        EXPECT_TRUE(op.Run(pHF, pOv, pMask, OverlayHold::CallerHoldsHF));
        EXPECT_TRUE(pHF->GetBusyFlag());
        // The caller's hold covers the height field alone. Overlay and mask must still be free
        // after the call.
        EXPECT_FALSE(pOv->GetBusyFlag());
        EXPECT_FALSE(pMask->GetBusyFlag());
        EXPECT_FALSE(OverlayChanged(*pHF, 0.0f).empty());
        // The test set this flag itself and clears it, so the next operation starts with a height
        // field that is not busy.
        pHF->SetBusyFlag(false);
    }
}

TEST_F(OverlaysTest, AMapCombinedWithItselfIsHeldOnceAndSeesItsOwnEarlierPixels)
{
    CMapWrap* pHF = HF(4, 1, 0.0f);
    Fill(*pHF, [](int x, int) { return static_cast<float>(x + 1); });
    // Pixel j takes pixel j - 1 after it was added to: a running sum.
    ASSERT_TRUE(calc_HF_CombineMaps2(Group(), pHF, pHF, nullptr, MIX_ADD, 1, 0, 0, 0, 0));
    // The first pixel has no overlay pixel above it, since the overlay starts at column 1. From 1,
    // 2, 3, 4 the others become 2 + 1 = 3, 3 + 3 = 6 and 4 + 6 = 10; reading the unchanged values
    // would give 3, 5, 7.
    EXPECT_EQ(Alt(*pHF, 0, 0), 1.0f);
    EXPECT_EQ(Alt(*pHF, 1, 0), 3.0f);
    EXPECT_EQ(Alt(*pHF, 2, 0), 6.0f);
    EXPECT_EQ(Alt(*pHF, 3, 0), 10.0f);
    // The map is target and overlay at once. Claiming its flag for both roles would make the call
    // refuse itself as busy.
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, RegisteredNamesCombineThroughTheirArgumentLists)
{
    CVar* pHFVar = MapVar("HF");
    CVar* pOvVar = MapVar("Overlay");
    CVar* pMaskVar = MapVar("Mask");
    CMapWrap* pHF = HF(6, 6, 1.0f);
    CMapWrap* pOv = Overlay(3, 3, [](int, int) { return 4.0f; });
    CMapWrap* pMask = MakeMap("Mask", 3, 3, MAPTYPE_BYTE);
    const uint8_t full = 255;
    // Only this mask pixel is set to full weight. The masked case below therefore expects one
    // replaced pixel and counts on the others being 0.
    ASSERT_TRUE(pMask->SetPixel(0, 0, &full));

    CalcCall apply("calc.HF.ApplyOverlay");
    apply.SetHandle(0, pHFVar);
    apply.SetHandle(1, pOvVar);
    apply.Set(2, int32_t{1});
    apply.Set(3, int32_t{1});
    apply.Set(4, 0.5f);
    // The free flag is 0, so the overlay must survive and can be used again by the combinations
    // below.
    apply.Set(5, uint8_t{0});
    ASSERT_TRUE(apply.Run());
    EXPECT_TRUE(apply.Rval());
    EXPECT_EQ(OverlayChanged(*pHF, 1.0f), Square(0, 2, 0, 2));
    // Centre (1, 1) puts the overlay on 0 to 2, and a stretch of 0.5 gives 1 + 0.5 * 4 = 3.
    EXPECT_EQ(Alt(*pHF, 0, 0), 3.0f);
    EXPECT_TRUE(pOv->IsInitialised());

    // A null mask handle is no mask; a given one weighs.
    for (bool masked : {false, true})
    {
        SCOPED_TRACE(masked);
        FillConst(*pHF, 1.0f);
        CalcCall combine("calc.HF.CombineMaps2");
        combine.SetHandle(0, pHFVar);
        combine.SetHandle(1, pOvVar);
        combine.SetHandle(2, masked ? pMaskVar : nullptr);
        // The arguments after the mode are not set. The expected square at the origin relies on
        // their starting values placing the overlay there.
        combine.Set(3, int32_t{MIX_REPLACE});
        ASSERT_TRUE(combine.Run());
        EXPECT_TRUE(combine.Rval());
        EXPECT_EQ(OverlayChanged(*pHF, 1.0f), masked ? Square(0, 0, 0, 0) : Square(0, 2, 0, 2));
    }

    // The calculation's refusal travels in the return variable.
    CalcCall max("calc.HF.ApplyOverlayMax");
    max.SetHandle(0, pHFVar);
    max.SetHandle(1, MapVar("Unset"));
    // Run tells whether the arguments could be read, Rval what the calculation returned. An unset
    // overlay is a valid argument, so Run succeeds while Rval is false.
    ASSERT_TRUE(max.Run());
    EXPECT_FALSE(max.Rval());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OverlaysTest, RegisteredNamesReportTheirOwnArgumentWords)
{
    // A variable of the wrong kind: its handle is valid, but it holds no map.
    CVar buffer;
    ASSERT_TRUE(buffer.Create(VarID_buffer, "buf"));
    CVar* pHFVar = MapVar("HF");
    struct Case
    {
        const char* Name;
        // Breaks the argument list in one place. Arguments are read in order, so the earlier ones
        // must be filled in for the report to name the intended one.
        std::function<void(CalcCall&)> Prepare;
        const char* Report;
    } const cases[] = {
        {"calc.HF.ApplyOverlay", [](CalcCall&) {}, "qelfunc_calc_HF_ApplyOverlay error:\r\n - invalid hHF argument"},
        {"calc.HF.ApplyOverlayMin", [&](CalcCall& c) { c.SetHandle(0, pHFVar); },
         "qelfunc_calc_HF_ApplyOverlayMin error:\r\n - invalid hOverlay argument"},
        {"calc.HF.CombineMapsEx",
         [&](CalcCall& c) {
             c.SetHandle(0, pHFVar);
             c.SetHandle(1, pHFVar);
             // Deleting moves the later items down, so index 6 is deleted until six items remain.
             // The seventh argument, the y offset mode, is then the first one missing.
             while (c.List().nItems() > 6)
                 ASSERT_TRUE(c.List().DeleteItemI(6));
         },
         "qelfunc_calc_HF_CombineMapsEx error:\r\n - cannot retrieve yoffsetmode input"},
        {"calc.HF.CombineMaps",
         [&](CalcCall& c) {
             c.SetHandle(0, pHFVar);
             c.SetHandle(1, pHFVar);
             // Cuts the list after the mix mode, so the x offset is the first argument that cannot
             // be read.
             while (c.List().nItems() > 3)
                 ASSERT_TRUE(c.List().DeleteItemI(3));
         },
         "qelfunc_calc_HF_CombineMaps error:\r\n - cannot retrieve offset_xmid input"},
        {"calc.HF.CombineMaps2",
         [&](CalcCall& c) {
             c.SetHandle(0, pHFVar);
             c.SetHandle(1, pHFVar);
             c.SetHandle(2, &buffer);
         },
         "qelfunc_calc_HF_CombineMaps2 error:\r\n - cannot retrieve hMask data"},
        {"calc.HF.CombineMaps2",
         [&](CalcCall& c) {
             c.SetHandle(0, pHFVar);
             c.SetHandle(1, pHFVar);
             // Item 8 is the last argument, the flags, so everything before it is still read.
             ASSERT_TRUE(c.List().DeleteItemI(8));
         },
         "qelfunc_calc_HF_CombineMaps2 error:\r\n - cannot retrieve Flags input"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Report);
        CalcCall call(c.Name);
        c.Prepare(call);
        // An argument that cannot be read fails the call itself, unlike a refusal by the
        // calculation, where Run still succeeds.
        EXPECT_FALSE(call.Run());
        EXPECT_FALSE(call.Rval());
        EXPECT_EQ(Errors().back(), c.Report);
    }
}
} // namespace
