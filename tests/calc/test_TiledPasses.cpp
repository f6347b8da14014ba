// The overlays and the design-map feature passes through the rows of maps in
// RAM and of mosaic tiles, and on several workers: the altitudes come out bit
// for bit as a plain pixel-by-pixel merge gives them (the overlays), or as
// the same passes through the pixel accessors (the passes: a map with mip
// levels is still written pixel by pixel).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "base/M4TRMath.h"
#include "calc/heightfield/DesignMapLayers.h"
#include "calc/heightfield/FloatPixels.h"
#include "calc/heightfield/Mountains.h"
#include "calc/heightfield/NewMaps.h"
#include "calc/heightfield/Overlays.h"
#include "calc/heightfield/Peaks.h"
#include "calc/heightfield/Plateaux.h"
#include "calc/heightfield/Terraces.h"
#include "calc/heightfield/Volcanoes.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"

using namespace m4tr::test;

namespace
{
using MergeOp = std::function<float(float h, float v)>;

// The merge by its definition: overlay pixel (j, i) of the overlay centred on
// (xpos, ypos) onto field pixel (x0 + j, y0 + i), wrapped or dropped at the
// edges, one pixel after another.
void MergeByDefinition(std::vector<float>& field, int width, int height, bool wrap, const std::vector<float>& overlay,
                       int n, int xpos, int ypos, const MergeOp& op)
{
    // Left column of the overlay. An odd side is centred: n = 21 at 32 covers 22..42. An even side
    // has its extra pixel before the centre: n = 30 at 3 covers -13..16.
    const int64_t x0 = int64_t{xpos} - n / 2 - (n % 2 == 0 ? 1 : 0);
    const int64_t y0 = int64_t{ypos} - n / 2 - (n % 2 == 0 ? 1 : 0);
    // Maps a coordinate onto the field, or gives -1 for one to drop. The remainder of a negative
    // number is negative in C++, hence the added size: -13 on 96 wraps to 83.
    auto place = [wrap](int64_t v, int size) -> int64_t {
        if (!wrap)
            return v >= 0 && v < size ? v : -1;
        v %= size;
        return v < 0 ? v + size : v;
    };
    // The order counts once the overlay is wider than a wrapping map: a field pixel is then hit
    // more than once, and the later merge works on the result of the earlier.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const int64_t x = place(x0 + j, width);
            const int64_t y = place(y0 + i, height);
            if (x < 0 || y < 0)
                continue;
            // A reference, so op receives the altitude as earlier overlay pixels left it.
            float& h = field[static_cast<size_t>(y * width + x)];
            h = op(h, overlay[static_cast<size_t>(i * n + j)]);
        }
}

// A height field in RAM, or a mosaic of tile-pixel tiles, holding values.
void MakeField(CMapWrap& map, int side, bool wrap, int tile, const std::vector<float>& values)
{
    // A tile of 0 asks for a map in RAM, any larger value for a mosaic with that tile side.
    ASSERT_TRUE(map.InitMap2(side, side, MAPTYPE_HF, 10.0f, wrap, tile > 0 ? MAPALLOC_VIRTUAL : MAPALLOC_RAM, tile));
    // Makes sure the mosaic cases really run on a mosaic, as equal altitudes alone would not show
    // it.
    ASSERT_EQ(map.IsMosaic(), tile > 0);
    SetValues(map, values);
}

// Rises along x and falls along y, so a value taken from a neighbouring row or column shows up.
float Ramp(int x, int y)
{
    return 0.13f * static_cast<float>(x) - 0.11f * static_cast<float>(y) + 3.0f;
}

class TiledOverlaysTest : public CalcTest
{
};

TEST_F(TiledOverlaysTest, EveryMergeGivesThePixelByPixelResultOnMapsInRamAndOnMosaics)
{
    // Tiles of 32 divide 96 evenly; tiles of 40 leave a last row and column of only 16 pixels.
    constexpr int kSide = 96;
    struct Case
    {
        const char* Name;
        bool Wrap;
        int N;    // overlay side
        int X, Y; // centre
    } const cases[] = {
        {"inside, across four tiles", false, 21, 32, 33},
        {"cut at the top left corner", false, 30, 3, 2},
        {"cut at the bottom right corner", false, 30, 94, 90},
        {"round the corner of a wrapping map", true, 30, 1, 95},
        {"even side round the right edge", true, 16, 95, 40},
        {"wider than the wrapping map", true, 131, 10, 70},
    };
    // Large enough for the widest overlay; smaller ones take the first N * N values.
    std::vector<float> overlayValues(131 * 131);
    // Swings between about -20 and 20, while the ramp stays within about -7.5 and 15.4, so max and
    // min both have pixels where the overlay wins and where it loses.
    for (size_t k = 0; k < overlayValues.size(); ++k)
        overlayValues[k] = std::sin(0.37f * static_cast<float>(k)) * 20.0f;
    std::vector<float> start(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            start[static_cast<size_t>(y * kSide + x)] = Ramp(x, y);

    // Op is the formula for one pixel, Call the function under test. Their constants must be
    // changed together: 0.75 for add, 2 and 3 for soft max.
    struct Kind
    {
        const char* Name;
        MergeOp Op;
        std::function<bool(CMapWrap&, CMapWrap&, int, int)> Call;
    } const kinds[] = {
        {"add", [](float h, float v) { return h + v * 0.75f; },
         [](CMapWrap& hf, CMapWrap& o, int x, int y) { return calc_HF_ApplyOverlay(&hf, &o, x, y, 0.75f, false); }},
        {"max", [](float h, float v) { return v > h ? v : h; },
         [](CMapWrap& hf, CMapWrap& o, int x, int y) { return calc_HF_ApplyOverlayMax(&hf, &o, x, y); }},
        {"min", [](float h, float v) { return v < h ? v : h; },
         [](CMapWrap& hf, CMapWrap& o, int x, int y) { return calc_HF_ApplyOverlayMin(&hf, &o, x, y); }},
        {"soft max",
         [](float h, float v) {
             // How far the overlay, raised by 2, stands above the field: h = 5 and v = 4 give r =
             // 1. The ramp decides how much of r is added.
             const float r = v + 2.0f - h;
             return h + myExpRamp(r, 3.0f) * r;
         },
         [](CMapWrap& hf, CMapWrap& o, int x, int y) { return calc_HF_ApplyOverlayMax2(&hf, &o, x, y, 2.0f, 3.0f); }},
    };

    for (const Case& c : cases)
        for (const Kind& k : kinds)
            for (const int tile : {0, 32, 40})
            {
                SCOPED_TRACE(std::string(c.Name) + ", " + k.Name + ", tile " + std::to_string(tile));
                std::vector<float> values(static_cast<size_t>(c.N) * c.N);
                std::copy_n(overlayValues.begin(), values.size(), values.begin());
                // A fresh copy each time, so no merge builds on the one before.
                std::vector<float> expected = start;
                MergeByDefinition(expected, kSide, kSide, c.Wrap, values, c.N, c.X, c.Y, k.Op);

                CMapWrap hf;
                MakeField(hf, kSide, c.Wrap, tile, start);
                CMapWrap overlay;
                ASSERT_TRUE(overlay.InitMap(c.N, c.N, MAPTYPE_HF, 1.0f, false));
                SetValues(overlay, values);
                ASSERT_TRUE(k.Call(hf, overlay, c.X, c.Y));
                EXPECT_EQ(Changed(Pixels(hf), expected), 0);
                // Guards against an empty success, where neither the function nor the definition
                // touched the field.
                EXPECT_NE(Changed(Pixels(hf), start), 0);
                if (tile > 0)
                    hf.FreeMosaic();
            }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TiledOverlaysTest, FloatPixelsOfAMosaicReadAndWriteItsTilesAcrossTheWrap)
{
    CMapWrap hf;
    std::vector<float> start(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            start[static_cast<size_t>(y * 64 + x)] = Ramp(x, y);
    // 64 pixels in tiles of 16 make a 4 x 4 mosaic.
    MakeField(hf, 64, true, 16, start);
    {
        // Visits more tiles than are held at once, so tiles are let go and
        // taken again on the way.
        FloatPixels px(hf);
        // Rows run from -3 to 62 and columns from -2 to 127, so x passes both edges. Steps of 5
        // and 3 share no factor with 64, and within these ranges no pixel is hit twice.
        for (int y = -3; y < 67; y += 5)
            for (int x = -2; x < 130; x += 3)
                ASSERT_TRUE(px.Add(x, y, 1.0f));
        float v = 0.0f;
        // Wraps to (63, 63). Row 63 is not among the rows written above, so the ramp value must
        // still be there unchanged.
        ASSERT_TRUE(px.Get(-1, -1, v));
        EXPECT_EQ(v, Ramp(63, 63));
    }
    // px has gone out of scope here, before the map is read back as a whole.
    std::vector<float> expected = start;
    for (int y = -3; y < 67; y += 5)
        for (int x = -2; x < 130; x += 3)
            expected[static_cast<size_t>(((y + 64) % 64) * 64 + (x + 64) % 64)] += 1.0f;
    EXPECT_EQ(Changed(Pixels(hf), expected), 0);
    hf.FreeMosaic();
}

TEST_F(TiledOverlaysTest, ConeMapGivesThroughRowsAndTilesTheAltitudesOfPixelByPixelWrites)
{
    // The map is 40 x 30, so both tile sizes leave partial tiles at the right and bottom: 8 and 14
    // pixels for 16, 4 and 6 for 12.
    for (const bool wrap : {false, true})
        for (const int tile : {0, 16, 12})
        {
            SCOPED_TRACE(std::string(wrap ? "wrapping" : "plain") + ", tile " + std::to_string(tile));
            // Index 0 holds the pixel-by-pixel reference, index 1 the result through rows and
            // tiles.
            std::vector<float> results[2];
            for (const bool pixelByPixel : {true, false})
            {
                CMapWrap hf;
                ASSERT_TRUE(hf.InitMap2(40, 30, MAPTYPE_HF, 1.0f, wrap, tile > 0 ? MAPALLOC_VIRTUAL : MAPALLOC_RAM,
                                        tile));
                // Levels without an increment: every write goes through the
                // pixel setter, none reaches a level.
                hf.SetMipMapsEnabled(pixelByPixel);
                // Seeded anew for both runs, since the comparison needs the same random cones.
                mySRand(31);
                ASSERT_TRUE(MapGroup_HF_NewConeMap(Group(), &hf, 0.5f));
                results[pixelByPixel ? 0 : 1] = Pixels(hf);
                if (tile > 0)
                    hf.FreeMosaic();
            }
            EXPECT_EQ(Changed(results[1], results[0]), 0);
            // Scaled into 0 .. 1; the lowest pixel reaches 0 on a map in RAM.
            const auto [lo, hi] = std::minmax_element(results[1].begin(), results[1].end());
            // The exact minimum is asked of the map in RAM only; the maximum of 1 holds for
            // mosaics as well.
            if (tile == 0)
            {
                EXPECT_EQ(*lo, 0.0f);
            }
            EXPECT_EQ(*hi, 1.0f);
        }
    EXPECT_TRUE(Errors().empty());
}

// --- The passes ----------------------------------------------------------------------------

constexpr int kTiledDM = 16;
// Field pixels per design-map pixel and direction: design pixel u covers columns 32 * u to 32 * u
// + 31, and the field is 512 x 512.
constexpr int kTiledR = 32;
constexpr int kHF = kTiledDM * kTiledR;

class TiledPassesTest : public CalcWorkersTest
{
protected:
    // Marks of every kind, some of them at the map's edges and on tile and
    // piece borders.
    CMapWrap* Marks()
    {
        CMapWrap* pDM = DesignMap(kTiledDM, kTiledDM);
        // Reads the pixel, changes it and writes it back, so marks of different fields add up:
        // (15, 7) ends with both PeakRough and Cliffs at 255. For the same field the last one
        // wins: (7, 7) ends with PeakRough 200.
        auto mark = [pDM](int u, int w, auto&& set) {
            DMPixel px;
            EXPECT_TRUE(pDM->GetPixel(u, w, &px));
            set(px);
            EXPECT_TRUE(pDM->SetPixel(u, w, &px));
        };
        for (int k = 0; k < kTiledDM; ++k)
        {
            mark(k, 7, [](DMPixel& px) { px.PeakRough = 255; });
            mark(7, k, [](DMPixel& px) { px.PeakRough = 200; });
            mark(k, 0, [](DMPixel& px) { px.PeakRough = 180; });
            mark(kTiledDM - 1, k, [](DMPixel& px) { px.Cliffs = 255; });
        }
        for (const int k : {3, 8, 12})
            mark(k, k, [](DMPixel& px) { px.Cliffs = 255; });
        mark(2, 2, [](DMPixel& px) { px.Special = 2; });
        mark(13, 2, [](DMPixel& px) {
            px.Special = 3;
            px.SpecialArg = 1;
        });
        mark(2, 13, [](DMPixel& px) { px.Special = 4; });
        return pDM;
    }

    // The height field after the passes, from the same seed and ground;
    // through the pixel accessors when pixelByPixel.
    std::vector<float> RunPasses(bool wrap, int tile, bool pixelByPixel, CMapWrap& dm)
    {
        // Built anew for each run, so runs share nothing but the design map and the group's
        // settings.
        CMapWrap hf;
        std::vector<float> ground(static_cast<size_t>(kHF) * kHF);
        for (int y = 0; y < kHF; ++y)
            for (int x = 0; x < kHF; ++x)
                ground[static_cast<size_t>(y) * kHF + static_cast<size_t>(x)] =
                    100.0f + 0.25f * static_cast<float>(x) + 0.15f * static_cast<float>(y);
        MakeField(hf, kHF, wrap, tile, ground);
        // Levels without an increment: none is written, but every write
        // goes through the pixel setter.
        hf.SetMipMapsEnabled(pixelByPixel);
        // Reset per run, so that the passes start from the same random sequence whichever way the
        // pixels are written.
        mySRand(4242);
        // The terrace pass walks a mosaic's tiles the other way each time.
        Group().TerraceTilesReversed = false;
        // The five passes run in a fixed order, as each works on the altitudes left by the one
        // before.
        EXPECT_TRUE(calc_HF_MountainPass(Group(), &hf, &dm));
        EXPECT_TRUE(calc_HF_PlateauPass(Group(), &hf, &dm));
        EXPECT_TRUE(calc_HF_VolcanoPass(Group(), &hf, &dm));
        EXPECT_TRUE(calc_HF_PeakPass(Group(), &hf, &dm));
        EXPECT_TRUE(calc_HF_TerracePass(Group(), &hf, &dm));
        std::vector<float> after = Pixels(hf);
        // More than a twentieth of the field, 13107 pixels, must change, or the comparison between
        // runs would prove little.
        EXPECT_GT(Changed(after, ground), kHF * kHF / 20);
        if (hf.IsMosaic())
            hf.FreeMosaic();
        return after;
    }
};

TEST_F(TiledPassesTest, PassesGiveThroughTilesAndWorkersTheAltitudesOfPixelByPixelWrites)
{
    const float hs = 10.0f;
    // Set before the first run and left alone, so it applies equally to the reference and the
    // compared runs.
    ASSERT_TRUE(Group().Settings().Set("HF.HorizScale", VarID_float, &hs));
    CMapWrap* pDM = Marks();
    // Tiles of 128 hold 4 x 4 design pixels and divide 512 evenly; tiles of 96 hold 3 x 3 and
    // leave a last strip of 32.
    for (const bool wrap : {false, true})
        for (const int tile : {0, 128, 96})
        {
            SCOPED_TRACE(std::string(wrap ? "wrapping" : "plain") + ", tile " + std::to_string(tile));
            Workers(1);
            // The reference comes from one worker and the pixel setter; both the row path on one
            // worker and the same path on four must match it.
            const std::vector<float> byPixels = RunPasses(wrap, tile, true, *pDM);
            EXPECT_EQ(Changed(RunPasses(wrap, tile, false, *pDM), byPixels), 0);
            Workers(4);
            EXPECT_EQ(Changed(RunPasses(wrap, tile, false, *pDM), byPixels), 0);
        }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TiledPassesTest, PeakPassOnWorkersGivesThePeaksMergedOneAfterAnother)
{
    // The pass against its definition: the same draws, each peak merged
    // whole, pixel by pixel, in draw order.
    constexpr int kSide = 1024;
    constexpr int kCells = 64; // R = 16: radii 4 .. 16
    CMapWrap* pDM = DesignMap(kCells, kCells);
    // Lines along the outer edges and on both sides of the middle, in both directions, so peaks
    // overlap at the wrap and across tile borders.
    for (int k = 0; k < kCells; ++k)
        for (const int at : {0, 31, 32, 63})
        {
            DMPixel px;
            px.PeakRough = 255;
            ASSERT_TRUE(pDM->SetPixel(k, at, &px));
            ASSERT_TRUE(pDM->SetPixel(at, k, &px));
        }
    std::vector<float> start(static_cast<size_t>(kSide) * kSide, 10.0f);
    // The ladder is the set of radii the overlays come in: MinR, then up in equal steps.
    const PeakLadder ladder = calc_HF_PeakLadder(16);
    std::vector<std::vector<float>> library;
    // Count is the last index, not the number of radii, so the library holds Count + 1 overlays.
    for (int i = 0; i <= ladder.Count; ++i)
    {
        CMapWrap peak;
        // Made with height 1, so one overlay serves all peaks of its radius and is scaled by z
        // when merged.
        ASSERT_TRUE(calc_HF_GenPeakOverlay(&peak, ladder.MinR + i * ladder.Step, 1.0f, PEAK_EXPCOS));
        library.push_back(Pixels(peak));
    }
    // Comes to about 9.97 and scales the height of the peaks below.
    const double v = (1.0 - std::exp(-0.0105 * 10.0)) * 100.0;
    // Distance from the smallest radius to the top of the ladder.
    const double reach = static_cast<double>(ladder.Step) * ladder.Count;
    Workers(4);
    for (const bool wrap : {false, true})
        for (const int tile : {0, 128})
        {
            SCOPED_TRACE(std::string(wrap ? "wrapping" : "plain") + ", tile " + std::to_string(tile));
            CMapWrap hf;
            MakeField(hf, kSide, wrap, tile, start);
            std::vector<float> expected = start;
            mySRand(99);
            // The reference must visit the design pixels in the pass's own tile order, as both
            // draw from one random sequence and another order would hand the numbers to other
            // peaks.
            for (const DMRect& t : DM_TilesInOrder(hf, kCells, kCells, 16, false))
                for (int w = t.W1; w < t.W2; ++w)
                    for (int u = t.U1; u < t.U2; ++u)
                    {
                        DMPixel px;
                        ASSERT_TRUE(pDM->GetPixel(u, w, &px));
                        const double P = px.PeakRough / 255.0;
                        // PeakRough 255 gives 100 peaks, 0 gives none and uses up no random
                        // numbers.
                        const int n = static_cast<int>(P * 100);
                        int64_t S = 0;
                        for (int j = 0; j < n; ++j)
                        {
                            // The sequence of draws is fixed: x, y, height, radius. Swapping two
                            // of them would change all later peaks.
                            const double r1 = myRand();
                            const double r2 = myRand();
                            // Runs from 0 up to 0.99 for n = 100, so height grows with s and
                            // radius with its square: small, low peaks come first.
                            const double s = static_cast<double>(j) / n;
                            double H = (myRandSigned() * 0.5 + 1.0) * (P * v * s);
                            // S keeps a running sum of radius times height. While it is positive
                            // the next peak has its sign flipped, which pulls the sum back down.
                            if (S > 0)
                                H = -H;
                            const int r = std::clamp(
                                static_cast<int>((myRandSigned() * 0.5 + 1.0) * (reach * s * s) + ladder.MinR),
                                ladder.MinR, ladder.MaxR);
                            // Rounds the radius down to a rung of the ladder, giving the index
                            // into library.
                            const int k = (r - ladder.MinR) / ladder.Step;
                            // The side follows from the rung, not from r, and must equal that of
                            // the library overlay: radius 4 gives 9 pixels.
                            const int side = 2 * (ladder.MinR + k * ladder.Step) + 1;
                            const float z = static_cast<float>(H);
                            MergeByDefinition(expected, kSide, kSide, wrap, library[static_cast<size_t>(k)], side,
                                              static_cast<int>((r1 + u) * 16), static_cast<int>((r2 + w) * 16),
                                              [z](float h, float o) { return h + o * z; });
                            // Uses the radius before rounding to the ladder, and the cast drops
                            // the fraction: 4 * 0.2 adds 0.
                            S += static_cast<int64_t>(r * H);
                        }
                    }
            // The reference has used up the sequence, so the seed is set again before the pass
            // draws the same numbers.
            mySRand(99);
            ASSERT_TRUE(calc_HF_PeakPass(Group(), &hf, pDM));
            EXPECT_EQ(Changed(Pixels(hf), expected), 0);
            if (tile > 0)
                hf.FreeMosaic();
        }
    EXPECT_TRUE(Errors().empty());
}
} // namespace
