// Map area operations: zeroing a rectangle, resizing (exact samples at whole
// ratios, the interpolation of every map kind, in place through a working
// mosaic, file mosaics kept), copying and cropping (edges, wrapping, types),
// the registered names, and the project's queued resample and crop and its
// exports at another size running through them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "ProjectFilesTestEnv.h"
#include "calc/heightfield/MapAreas.h"
#include "calc/steps/QueuedOps.h"
#include "host/CFileConfigTileFormat.h"
#include "host/HostFunctionTable.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/MapSettings.h"
#include "maps/ProjectMapList.h"

using namespace m4tr::test;
namespace fs = std::filesystem;

namespace
{
// Values that differ at every pixel and are exact in a float.
float AreaAlt(int x, int y)
{
    // The sum is a whole number well below 2^24 at the sizes used here, and a quarter of it is
    // exact too, so tests can compare with ==. Pixel 2, 3 holds 2003 * 0.25 = 500.75.
    return static_cast<float>(x * 1000 + y) * 0.25f;
}

// Fixture that gives each test a project of its own below Root() and the helpers to fill and read
// maps. The fill helpers derive a pixel from its position alone, so a test can work out which
// source pixel a result came from without keeping a copy of the source.
class MapAreasTest : public ProjectFilesTest
{
protected:
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        ASSERT_TRUE(Group().InitGroup());
        fs::create_directories(Root() / "P");
        // The file name T.proj matters: the test of named copies expects the new mosaic's folder
        // and file to start with "T_" and to lie under P.
        ASSERT_TRUE(Group().SetProjectPath((Root() / "P" / "T.proj").string().c_str()));
    }

    // A map made here has a name but no size or type yet, which is what the copy tests need for a
    // destination that the call has to initialise itself. Null means that the map could not be
    // had.
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetOrCreateMap(name, &pMap) ? pMap : nullptr;
    }
    // SetPixel reads one float through the pointer, so the map must be a height field. A failed
    // ASSERT_TRUE leaves only this helper; the calling test carries on with the failure recorded.
    static void FillHF(CMapWrap& map)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                const float v = AreaAlt(x, y);
                ASSERT_TRUE(map.SetPixel(x, y, &v));
            }
    }
    // Every byte of a pixel from its position, for maps of any type.
    static void FillBytes(CMapWrap& map)
    {
        std::vector<uint8_t> px(static_cast<size_t>(map.GetPixelSize()));
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                // Neighbouring bytes of a pixel differ by 29 modulo 256, so a pixel of two or more
                // bytes is never all zero, on which the zeroing test depends. At x = 3, y = 2 the
                // first bytes are 21 + 26 + 1 = 48 and then 77.
                for (size_t i = 0; i < px.size(); ++i)
                    px[i] = static_cast<uint8_t>(x * 7 + y * 13 + static_cast<int>(i) * 29 + 1);
                ASSERT_TRUE(map.SetPixel(x, y, px.data()));
            }
    }
    // Uses EXPECT_TRUE because the ASSERT macros need a function that returns void. After a failed
    // read the caller still gets a buffer of the right size, with the failure recorded.
    static std::vector<uint8_t> Pixel(CMapWrap& map, int x, int y)
    {
        std::vector<uint8_t> px(static_cast<size_t>(map.GetPixelSize()));
        EXPECT_TRUE(map.GetPixel(x, y, px.data())) << x << ", " << y;
        return px;
    }
    // Only for maps with float pixels, since GetPixel writes straight into v.
    static float HF(CMapWrap& map, int x, int y)
    {
        float v = 0;
        EXPECT_TRUE(map.GetPixel(x, y, &v)) << x << ", " << y;
        return v;
    }
    // A file mosaic height field in the test format, filled with Alt.
    CMapWrap* FileMosaicHF(const char* name, int n, int tileSize)
    {
        // The map lives in the file m/<name>.mmf below Root(). Its pixel scale of 4 is what the
        // later scale checks start from. Null is returned if the map, the format or the mosaic
        // cannot be had, so callers check the pointer before use.
        CMapWrap* pMap = Map(name);
        auto format = CFileConfigTileFormat::FromVar(GetFormatByExt("HF", 0, "tst"));
        const std::string path = (Root() / "m" / name).string() + ".mmf";
        if (!pMap || !format || !pMap->InitMosaic(n, n, tileSize, MAPTYPE_HF, name, path, format.get(), 4.0f, false, true))
            return nullptr;
        FillHF(*pMap);
        return pMap;
    }
    // True when both working folders are missing or empty. An empty folder that stays behind is
    // accepted; a file left in one is not.
    bool NoWorkingFolders()
    {
        for (const char* folder : {"ResampleMap", "calc_map_CopyArea"})
        {
            const fs::path dir = fs::path(maps_GetSessionTempDir()) / folder;
            if (fs::exists(dir) && !fs::is_empty(dir))
                return false;
        }
        return true;
    }
};

// --- Zero ------------------------------------------------------------------------------

TEST_F(MapAreasTest, ZeroingClearsEveryByteOfTheRectangleAndNothingElse)
{
    CMapWrap* pDM = MakeMap("DM", 12, 9, MAPTYPE_DM);
    ASSERT_NE(pDM, nullptr);
    FillBytes(*pDM);
    // Arguments are the first column and row, then the counts, so 3, 2, 5, 4 covers columns 3 to 7
    // and rows 2 to 5.
    ASSERT_TRUE(calc_map_ZeroArea(pDM, 3, 2, 5, 4));
    // Vectors of different length never compare equal, so this also relies on a DM pixel having 10
    // bytes.
    const std::vector<uint8_t> zero(10, 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
        {
            const bool inside = x >= 3 && x <= 7 && y >= 2 && y <= 5;
            // Comparing the equality with inside checks both directions at once: a pixel inside
            // that kept a byte fails, and so does a pixel outside that was cleared.
            EXPECT_EQ(Pixel(*pDM, x, y) == zero, inside) << x << ", " << y;
        }
    EXPECT_TRUE(pDM->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(pDM->GetBusyFlag());
}

TEST_F(MapAreasTest, ZeroingBeyondTheMapFailsWithTheIterationsReasonAndWritesNothing)
{
    CMapWrap* pHF = MakeMap("HF", 8, 8, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    FillHF(*pHF);
    // Cleared after the filling, so that a flag found set at the end could only come from the
    // failing calls.
    pHF->SetMapFlag(MAPFLAG_MODIFIED, false);
    struct Case
    {
        // The last column is X0 + Nx - 1 and must stay below 8: 6 + 4 - 1 = 9 gives "x2>=nx". An
        // empty width falls out of the same sum, as 2 + 0 - 1 = 1 lies before the first column 2
        // and gives "x2<x1".
        int X0, Y0, Nx, Ny;
        const char* Fault;
    } const cases[] = {
        {6, 0, 4, 2, "x2>=nx"}, {-1, 0, 2, 2, "x1<0"}, {0, 5, 2, 4, "y2>=ny"}, {0, -3, 2, 2, "y1<0"}, {2, 2, 0, 2, "x2<x1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(calc_map_ZeroArea(pHF, c.X0, c.Y0, c.Nx, c.Ny)) << c.Fault;
        EXPECT_TRUE(HasError(std::string("CMapWrap::Iterate error:\r\n - invalid mask coordinate (") + c.Fault + ")")) << c.Fault;
    }
    EXPECT_TRUE(HasError("calc_map_ZeroArea error:\r\n - call to CMapWrap::Iterate failed"));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(HF(*pHF, x, y), AreaAlt(x, y));
    EXPECT_FALSE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(pHF->GetBusyFlag());

    // The busy flag acts as a lock that the iteration refuses to share. The test raised it, so the
    // test must lower it again before going on.
    ASSERT_TRUE(pHF->SetBusyFlag(true));
    EXPECT_FALSE(calc_map_ZeroArea(pHF, 0, 0, 1, 1));
    EXPECT_TRUE(HasError("CMapWrap::Iterate error:\r\n - map is busy"));
    ASSERT_TRUE(pHF->SetBusyFlag(false));
    EXPECT_EQ(HF(*pHF, 0, 0), AreaAlt(0, 0));
}

// --- Resize ----------------------------------------------------------------------------

TEST_F(MapAreasTest, HalvingA1025MapInPlaceTakesEverySecondPixelAndWidensThePixels)
{
    // First and last pixels of both sizes coincide, so the step is (1025 - 1) / (513 - 1) = 2
    // exactly. Each sample then falls on a source pixel and no interpolation can blur the
    // comparison.
    CMapWrap* pHF = MakeMap("HF", 1025, 1025, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    FillHF(*pHF);
    ASSERT_TRUE(pHF->SetHorizScale(10.0f));
    // Goes through the registered name instead of the C++ function, so the reading of the
    // arguments and the returned flag are covered too.
    CalcCall call("calc.map.Resize");
    call.SetHandle(0, MapVar("HF"));
    call.Set<CVar*>(1, nullptr); // in place
    call.Set<int32_t>(2, 513);
    call.Set<int32_t>(3, 513);
    ASSERT_TRUE(call.Run());
    ASSERT_TRUE(call.Rval());

    ASSERT_EQ(pHF->GetWidth(), 513);
    ASSERT_EQ(pHF->GetHeight(), 513);
    EXPECT_EQ(pHF->GetAllocMode(), MAPALLOC_RAM);
    int wrong = 0;
    // The count goes up for each wrong pixel, but only the first three are reported, which keeps a
    // broken resize from printing up to 263169 lines.
    for (int y = 0; y < 513; ++y)
        for (int x = 0; x < 513; ++x)
            if (HF(*pHF, x, y) != AreaAlt(2 * x, 2 * y) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y;
    EXPECT_EQ(wrong, 0);
    // The scale grows by the ratio of the pixel counts, not of the steps between pixels, so it
    // becomes 10 * 1025 / 513, about 19.98, and not 20.
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 10.0f * 1025.0f / 513.0f);
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_READY));
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(pHF->GetBusyFlag());
    // The result holds the source's range.
    float lo = 0, hi = 0;
    // Corner pixels survive the resize, so the extremes stay AreaAlt(0, 0) = 0 and AreaAlt(1024,
    // 1024) = 1025024 * 0.25 = 256256.
    ASSERT_TRUE(pHF->GetMinMaxAlt(&lo, &hi));
    EXPECT_EQ(lo, AreaAlt(0, 0));
    EXPECT_EQ(hi, AreaAlt(1024, 1024));
    EXPECT_TRUE(NoWorkingFolders());
}

// The direct reading of height fields in RAM gives the bits of the map's own
// interpolation, across wrapping edges too; other kinds go through it.
TEST_F(MapAreasTest, ResizedPixelsAreTheSourcesBilinearValuesForEveryKindOfMap)
{
    struct Case
    {
        // The sizes mix growing and shrinking, also within one case: 37 x 23 to 50 x 17 gets wider
        // and lower, so both axes need their own ratio.
        int Type, W, H, Nx, Ny;
        bool Wrap;
    } const cases[] = {
        {MAPTYPE_HF, 37, 23, 50, 17, false}, {MAPTYPE_HF, 37, 23, 50, 17, true}, {MAPTYPE_HF, 300, 280, 97, 301, false},
        {MAPTYPE_RGB, 20, 30, 33, 7, false}, {MAPTYPE_DM, 16, 16, 9, 40, true},  {MAPTYPE_WM, 10, 12, 25, 5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << ", " << c.W << " x " << c.H << " to " << c.Nx << " x " << c.Ny
                                        << (c.Wrap ? ", wrapping" : ""));
        CMapWrap src;
        // Left uninitialised on purpose: the resize has to give it the size, the type and the wrap
        // flag of the source.
        CMapWrap dst;
        ASSERT_TRUE(src.InitMap2(c.W, c.H, c.Type, 2.0f, c.Wrap, MAPALLOC_RAM, 0));
        if (c.Type == MAPTYPE_HF)
        {
            // Values with many bits, so that any other order of sums shows.
            for (int y = 0; y < c.H; ++y)
                for (int x = 0; x < c.W; ++x)
                {
                    const float v = std::sin(static_cast<float>(x * 31 + y * 17)) * 1234.567f;
                    ASSERT_TRUE(src.SetPixel(x, y, &v));
                }
        }
        else
            FillBytes(src);
        ASSERT_TRUE(calc_map_Resize(&src, &dst, c.Nx, c.Ny, 0));
        ASSERT_TRUE(dst.IsInitialisedAs(c.Type));
        EXPECT_EQ(dst.GetWrapFlag(), c.Wrap);
        int wrong = 0;
        for (int y = 0; y < c.Ny; ++y)
            for (int x = 0; x < c.Nx; ++x)
            {
                // Maps the last result pixel onto the last source pixel: for 37 to 50 columns, x =
                // 49 gives 49 * 36 / 49 = 36. The pixels are compared byte for byte, so keep the
                // arithmetic in double and in this order; another rounding of sx can change the
                // last bits.
                const double sx = static_cast<double>(x) * (c.W - 1) / (c.Nx - 1);
                const double sy = static_cast<double>(y) * (c.H - 1) / (c.Ny - 1);
                std::vector<uint8_t> expected(static_cast<size_t>(src.GetPixelSize()));
                ASSERT_TRUE(src.LinInterp(sx, sy, expected.data()));
                if (Pixel(dst, x, y) != expected && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(src.GetBusyFlag());
        EXPECT_FALSE(dst.GetBusyFlag());
    }
}

TEST_F(MapAreasTest, AFileMosaicResizedInPlaceStaysAFileMosaicWithItsFileAndFormat)
{
    CMapWrap* pHF = FileMosaicHF("HF", 41, 16);
    ASSERT_NE(pHF, nullptr);
    const std::string file = pHF->GetFilePath();
    // Passing the source as its own destination means in place, just as a null destination does.
    // From 41 to 21 pixels the step is 40 / 20 = 2, so again each result pixel is an exact source
    // pixel.
    ASSERT_TRUE(calc_map_Resize(pHF, pHF, 21, 21, MAPAREA_CALCPROGRESS));

    EXPECT_EQ(pHF->GetAllocMode(), MAPALLOC_MOSAIC);
    EXPECT_EQ(pHF->GetFilePath(), file);
    ASSERT_NE(pHF->GetFormat(), nullptr);
    EXPECT_EQ(pHF->GetFormat()->GetFileExt(), "tst");
    EXPECT_EQ(pHF->GetMosaicTileSize(), 16);
    EXPECT_EQ(pHF->GetName(), "HF");
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 4.0f * 41.0f / 21.0f);
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_TRUE(NoWorkingFolders());
    EXPECT_TRUE(Progress.Saw("SetTitle:Resizing map"));

    // The files were saved: the master opens at the new size.
    CMapWrap reopened;
    // Reads through a second map object, so the values come from what was saved under the old path
    // and not from the tiles that pHF holds.
    ASSERT_TRUE(reopened.LoadMosaic(file));
    ASSERT_EQ(reopened.GetWidth(), 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            ASSERT_EQ(HF(reopened, x, y), AreaAlt(2 * x, 2 * y)) << x << ", " << y;
}

TEST_F(MapAreasTest, ResizeRefusesSizesBelowTwoAndDestinationsOfAnotherType)
{
    CMapWrap* pHF = MakeMap("HF", 16, 16, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    FillHF(*pHF);
    // Its 8 x 8 pixels match the size asked for in the last refused case, which leaves the type as
    // the only difference. With a size that differs, as in the call at the end, the map is made
    // anew instead.
    CMapWrap* pByte = MakeMap("B", 8, 8, MAPTYPE_BYTE);
    ASSERT_NE(pByte, nullptr);
    struct Case
    {
        // Null and pHF both stand for a resize in place, so the size check is seen for either way
        // of asking.
        CMapWrap* Dst;
        int Nx, Ny;
        const char* Report;
    } const cases[] = {
        {nullptr, 1, 8, "calc_map_Resize error:\r\n - invalid size arguments\r\n - 1 x 8 is below the smallest size of 2 x 2"},
        {pHF, 8, 1, "calc_map_Resize error:\r\n - invalid size arguments\r\n - 8 x 1 is below the smallest size of 2 x 2"},
        {nullptr, 0, 8, "calc_map_Resize error:\r\n - invalid size arguments"},
        {pByte, 8, 8, "calc_map_Resize error:\r\n - map type mis-match"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(calc_map_Resize(pHF, c.Dst, c.Nx, c.Ny, 0)) << c.Report;
        EXPECT_TRUE(HasError(c.Report)) << c.Report;
    }
    EXPECT_EQ(pHF->GetWidth(), 16);
    EXPECT_EQ(HF(*pHF, 15, 15), AreaAlt(15, 15));
    EXPECT_TRUE(pByte->IsInitialisedAs(MAPTYPE_BYTE));
    EXPECT_FALSE(pHF->GetBusyFlag());

    // A destination of another size is made anew at the source's type.
    ASSERT_TRUE(calc_map_Resize(pHF, pByte, 4, 4, 0));
    EXPECT_TRUE(pByte->IsInitialisedAs(MAPTYPE_HF));
    // The last of 4 pixels samples 3 * 15 / 3 = 15, the source's last one. The scale below is 16 /
    // 4 = 4 times the source's scale of 1.
    EXPECT_EQ(HF(*pByte, 3, 3), AreaAlt(15, 15));
    EXPECT_FLOAT_EQ(pByte->GetHorizScale(), 4.0f);
}

TEST_F(MapAreasTest, AnAbortedResizeInPlaceLeavesTheSourceAsItWas)
{
    CMapWrap* pHF = MakeMap("HF", 40, 40, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    FillHF(*pHF);
    // Raised before the call, so the resize meets the request as soon as it looks for one and the
    // test needs no second thread or timing.
    Group().Calc().Abort();
    EXPECT_FALSE(calc_map_Resize(pHF, nullptr, 20, 20, MAPAREA_CALCPROGRESS));
    EXPECT_EQ(pHF->GetWidth(), 40);
    EXPECT_EQ(HF(*pHF, 39, 39), AreaAlt(39, 39));
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_TRUE(NoWorkingFolders());
    // Without progress nothing can abort.
    EXPECT_TRUE(calc_map_Resize(pHF, nullptr, 20, 20, 0));
}

// --- Copy ------------------------------------------------------------------------------

TEST_F(MapAreasTest, CopyChecksTheSourceAreaOfAMapThatDoesNotWrap)
{
    CMapWrap* pSrc = MakeMap("S", 100, 100, MAPTYPE_HF);
    CMapWrap* pDst = Map("D");
    ASSERT_NE(pSrc, nullptr);
    struct Case
    {
        int Sx0, Sy0, Snx, Sny;
        const char* Report;
    } const cases[] = {
        {90, 0, 20, 5,
         "calc_map_CopyArea error:\r\n - invalid source extents\r\n - snx=20, sny=5\r\n - sx0=90, sy0=0\r\n - sx2=109, sy2=4\r\n - "
         "source size is 100 x 100"},
        {-1, 4, 5, 5, "calc_map_CopyArea error:\r\n - invalid source coord origin (sx=-1, sy=4)"},
        {0, 0, 0, 5, "calc_map_CopyArea error:\r\n - invalid copy size"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(calc_map_CopyArea(Group(), pSrc, c.Sx0, c.Sy0, c.Snx, c.Sny, pDst, 0, 0, 0)) << c.Report;
        EXPECT_TRUE(HasError(c.Report)) << c.Report;
    }
    // The source area is checked before the destination is initialised, so a refused copy leaves a
    // new map without a size.
    EXPECT_FALSE(pDst->IsInitialised());

    CMapWrap* pByte = MakeMap("B", 100, 100, MAPTYPE_BYTE);
    EXPECT_FALSE(calc_map_CopyArea(Group(), pSrc, 0, 0, 10, 10, pByte, 0, 0, 0));
    EXPECT_TRUE(HasError("calc_map_CopyArea error:\r\n - map type mis-match"));
    EXPECT_FALSE(pSrc->GetBusyFlag());
    EXPECT_FALSE(pByte->GetBusyFlag());
}

TEST_F(MapAreasTest, CopyingAMapOntoItselfCropsIt)
{
    struct Case
    {
        const char* Storage;
        bool FileMosaic;
    } const cases[] = {{"RAM", false}, {"file mosaic", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Storage);
        CMapWrap* pHF = c.FileMosaic ? FileMosaicHF("HF", 50, 16) : MakeMap("HF", 50, 50, MAPTYPE_HF);
        ASSERT_NE(pHF, nullptr);
        // FileMosaicHF already filled its map and set the scale to 4; the RAM map is brought to
        // the same state so that the checks below serve both.
        if (!c.FileMosaic)
        {
            FillHF(*pHF);
            ASSERT_TRUE(pHF->SetHorizScale(4.0f));
        }
        // Set so that its clearing can be seen: a part cut out of a wrapping map no longer meets
        // itself at the edges.
        pHF->SetWrapFlag(true);
        const std::string file = pHF->GetFilePath();
        // Takes columns 10 to 29 and rows 5 to 34. Pixels are neither merged nor split, so the
        // scale must stay 4, unlike in a resize.
        ASSERT_TRUE(calc_map_CopyArea(Group(), pHF, 10, 5, 20, 30, pHF, 0, 0, MAPAREA_OWNPROGRESS));
        ASSERT_EQ(pHF->GetWidth(), 20);
        ASSERT_EQ(pHF->GetHeight(), 30);
        EXPECT_FALSE(pHF->GetWrapFlag());
        EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 4.0f);
        EXPECT_EQ(pHF->GetAllocMode(), c.FileMosaic ? MAPALLOC_MOSAIC : MAPALLOC_RAM);
        if (c.FileMosaic)
        {
            EXPECT_EQ(pHF->GetFilePath(), file);
            EXPECT_EQ(pHF->GetMosaicTileSize(), 16);
        }
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(HF(*pHF, x, y), AreaAlt(x + 10, y + 5)) << x << ", " << y;
        EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
        EXPECT_FALSE(pHF->GetBusyFlag());
        EXPECT_TRUE(NoWorkingFolders());
        // Both rounds use the name "HF", so the map is released before the next round sets it up
        // with other storage.
        ASSERT_TRUE(pHF->FreeMap(true));
    }
}

TEST_F(MapAreasTest, CopiesReadAndWriteAcrossTheEdgesOfWrappingMaps)
{
    CMapWrap* pSrc = MakeMap("S", 8, 8, MAPTYPE_HF);
    ASSERT_NE(pSrc, nullptr);
    FillHF(*pSrc);
    pSrc->SetWrapFlag(true);

    // A new destination gets the area read across the source's left edge.
    CMapWrap* pNew = Map("N");
    ASSERT_TRUE(calc_map_CopyArea(Group(), pSrc, -2, 6, 4, 4, pNew, 0, 0, 0));
    ASSERT_EQ(pNew->GetWidth(), 4);
    EXPECT_FALSE(pNew->GetWrapFlag());
    // Column -2 + i and row 6 + i are taken modulo 8, so both run 6, 7, 0, 1 and the area crosses
    // a vertical and a horizontal edge in one copy.
    const int xs[4] = {6, 7, 0, 1};
    const int ys[4] = {6, 7, 0, 1};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(HF(*pNew, x, y), AreaAlt(xs[x], ys[y])) << x << ", " << y;

    // A wrapping destination is written across its right edge.
    CMapWrap* pWrap = MakeMap("W", 8, 8, MAPTYPE_HF);
    pWrap->SetWrapFlag(true);
    // Columns 6 to 9 of the destination land on 6, 7, 0 and 1.
    ASSERT_TRUE(calc_map_CopyArea(Group(), pSrc, 0, 0, 4, 1, pWrap, 6, 2, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(HF(*pWrap, (6 + i) % 8, 2), AreaAlt(i, 0)) << i;
    // Only the run of pixels may cross the edge. The starting column itself must lie within 0 to
    // 7, even on a map that wraps.
    EXPECT_FALSE(calc_map_CopyArea(Group(), pSrc, 0, 0, 4, 1, pWrap, 8, 0, 0));
    EXPECT_TRUE(HasError("calc_map_CopyArea error:\r\n - invalid destination coordinates / copy width"));

    // One that does not wrap fails at its edge.
    CMapWrap* pFlat = MakeMap("F", 8, 8, MAPTYPE_HF);
    // The same area that the wrapping map took. Here the failure comes from writing a pixel, not
    // from a check up front, so the busy flags of both maps have to be lowered on that path as
    // well.
    EXPECT_FALSE(calc_map_CopyArea(Group(), pSrc, 0, 0, 4, 1, pFlat, 6, 2, 0));
    EXPECT_TRUE(HasError("calc_map_CopyArea error:\r\n - call to SetPixel failed for destination map"));
    EXPECT_FALSE(pFlat->GetBusyFlag());
    EXPECT_FALSE(pSrc->GetBusyFlag());
}

TEST_F(MapAreasTest, ANamedCopyOfAFileMosaicIsAFileMosaicUnderTheProject)
{
    CMapWrap* pHF = FileMosaicHF("HF", 40, 16);
    ASSERT_NE(pHF, nullptr);
    CMapWrap* pCut = Map("Cut");
    ASSERT_TRUE(calc_map_CopyArea(Group(), pHF, 8, 4, 30, 20, pCut, 0, 0, 0));
    EXPECT_EQ(pCut->GetAllocMode(), MAPALLOC_MOSAIC);
    // The path is built from the project's folder, its name T and the map's name. Tile size and
    // format are taken over from the source mosaic.
    EXPECT_EQ(pCut->GetFilePath(), (Root() / "P" / "T_Cut" / "T_Cut.mmf").string());
    EXPECT_EQ(pCut->GetMosaicTileSize(), 16);
    EXPECT_EQ(pCut->GetFormat()->GetFileExt(), "tst");
    EXPECT_TRUE(pCut->GetMapFlag(MAPFLAG_READY));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(HF(*pCut, x, y), AreaAlt(x + 8, y + 4)) << x << ", " << y;
}

// --- Registered names ------------------------------------------------------------------

TEST_F(MapAreasTest, RegisteredNamesNameTheirItemsInTheirOwnWords)
{
    ASSERT_NE(MakeMap("HF", 8, 8, MAPTYPE_HF), nullptr);
    {
        CalcCall call("calc.map.Resize");
        call.Set<int32_t>(2, 4);
        call.Set<int32_t>(3, 4);
        EXPECT_FALSE(call.Run()); // no source; a null destination is accepted
        EXPECT_TRUE(HasError("qelfunc_calc_map_Resize error:\r\n - invalid hMapSrc argument"));
        EXPECT_FALSE(ErrorContains("hMapDest"));
    }
    {
        // Item 3 of the zero is nx in the prototype and snx in the reason.
        CalcCall call("calc.map.ZeroArea");
        call.SetHandle(0, MapVar("HF"));
        // Drops items from the end until only 0 to 2 are left, so the handle and the origin can be
        // read and item 3 is the first one missing.
        while (call.List().nItems() > 3)
            ASSERT_TRUE(call.List().DeleteItemI(call.List().nItems() - 1));
        EXPECT_FALSE(call.Run());
        EXPECT_TRUE(HasError("qelfunc_calc_map_ZeroArea error:\r\n - cannot retrieve snx value"));
    }
    {
        CalcCall call("calc.map.CopyArea");
        call.SetHandle(0, MapVar("HF"));
        EXPECT_FALSE(call.Run()); // no destination
        EXPECT_TRUE(HasError("qelfunc_calc_map_CopyArea error:\r\n - invalid hMapDest argument"));
    }
    {
        // A calculation that fails leaves the result false.
        CalcCall call("calc.map.ZeroArea");
        call.SetHandle(0, MapVar("HF"));
        // Nine columns cannot fit a map eight wide, wherever they start. Run() still returns true
        // because the arguments could be read; the failed calculation shows only in Rval().
        call.Set<int32_t>(3, 9);
        call.Set<int32_t>(4, 1);
        EXPECT_TRUE(call.Run());
        EXPECT_FALSE(call.Rval());
    }
}

// --- The project ----------------------------------------------------------------------

class MapAreasProjectTest : public MapAreasTest
{
protected:
    // Adds the queued steps to the fixture, without which the threaded resample and crop would
    // have no registered step to run.
    void SetUp() override
    {
        MapAreasTest::SetUp();
        ASSERT_TRUE(CALC_RegisterQueuedOpSteps());
    }
    void TearDown() override
    {
        // The order matters: the calculation thread must have ended before its steps are
        // unregistered and before the base class takes down the project it works on.
        Group().Calc().Join();
        CALC_UnregisterQueuedOpSteps();
        MapAreasTest::TearDown();
    }
};

TEST_F(MapAreasProjectTest, QueuedResampleAndCropRunOnTheCalculationThread)
{
    CMapWrap* pHF = nullptr;
    ASSERT_TRUE(GetMap("HF", &pHF));
    ASSERT_TRUE(pHF->InitMap2(33, 17, MAPTYPE_HF, 1.0f, false, MAPALLOC_RAM, 0));
    FillHF(*pHF);
    // Only queues the work, so the map must not be read before Join() returns. From 33 x 17 to 17
    // x 9 the step is 32 / 16 = 16 / 8 = 2 on both axes.
    ASSERT_TRUE(MapGroup_ResampleThreaded(Group(), pHF, pHF, 17, 9, 0.0f, false));
    Group().Calc().Join();
    ASSERT_EQ(pHF->GetWidth(), 17);
    ASSERT_EQ(pHF->GetHeight(), 9);
    EXPECT_EQ(HF(*pHF, 16, 8), AreaAlt(32, 16));
    EXPECT_EQ(HF(*pHF, 5, 3), AreaAlt(10, 6));
    int32_t nx = 0;
    // The project's settings must follow the map's new size, not just the map itself.
    EXPECT_TRUE(Group().Settings().Get("HF.nx", VarID_int, &nx));
    EXPECT_EQ(nx, 17);
    EXPECT_TRUE(Progress.Saw("SetTitle:Resizing map"));
    EXPECT_EQ(View.ShownMaps().back(), "HF");

    CMapWrap* pCrop = Map("Crop");
    // The crop takes first and last columns, then first and last rows, all inclusive: 2 to 5 and 1
    // to 3 make 4 x 3 pixels. calc_map_CopyArea takes an origin and counts instead.
    ASSERT_TRUE(MapGroup_CropThreaded(Group(), pHF, pCrop, 2, 5, 1, 3));
    Group().Calc().Join();
    ASSERT_EQ(pCrop->GetWidth(), 4);
    ASSERT_EQ(pCrop->GetHeight(), 3);
    // The source was already halved, so the offsets add up in two steps: crop pixel 0, 0 is
    // resampled pixel 2, 1, which was original pixel 4, 2. Likewise 3, 2 comes from 5, 3 and so
    // from 10, 6.
    EXPECT_EQ(HF(*pCrop, 0, 0), AreaAlt(4, 2));
    EXPECT_EQ(HF(*pCrop, 3, 2), AreaAlt(10, 6));
    EXPECT_EQ(View.ShownMaps().back(), "Crop");
    EXPECT_FALSE(pHF->GetBusyFlag());
}

TEST_F(MapAreasProjectTest, ExportsAtAnotherSizeResizeThroughTheMapsResample)
{
    CMapWrap* pHF = FilledMap("HF", 65, 65, MAPTYPE_HF);
    ASSERT_NE(pHF, nullptr);
    ASSERT_TRUE(pHF->SetHorizScale(3.0f));
    fs::create_directories(Root() / "e");
    CVar* tst = GetFormatByExt("HF", 0, "tst");
    // The last three numbers are the tile size and the exported size. From 65 to 33 pixels the
    // step is 64 / 32 = 2, so the file must hold every second source pixel exactly.
    ASSERT_TRUE(Group().ExportMosaic(pHF, (Root() / "e" / "m.mmf").string().c_str(), tst, "HF", 16, 33, 33));
    EXPECT_FALSE(ErrorContains("not available"));
    CMapWrap mosaic;
    ASSERT_TRUE(mosaic.LoadMosaic((Root() / "e" / "m.mmf").string()));
    ASSERT_EQ(mosaic.GetWidth(), 33);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            ASSERT_EQ(HF(mosaic, x, y), Fill(2 * x, 2 * y)) << x << ", " << y;
    // An export at another size must not resize the project's own map.
    EXPECT_EQ(pHF->GetWidth(), 65);
}
} // namespace
