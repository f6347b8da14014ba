// Consistency of the project's maps: scales, wrap flags, mosaic scales and
// seams, file formats, the texture codex, and the checks run on opening.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ProjectFilesTestEnv.h"
#include "app/CClimate.h"
#include "app/CLandType.h"
#include "app/CMaterial.h"
#include "app/CTexLayer.h"
#include "app/ResourceLists.h"
#include "maps/FormatLists.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "support/TestFiles.h"
#include "vars/SettingsTree.h"

using m4tr::test::ProjectFilesTest;
namespace fs = std::filesystem;

namespace
{
// These tests drive the map group's repair and export calls and then read back what they changed.
// The helpers build maps and settings in the current group; a test then calls a method such as
// FixMapScales, FixMosaicSeams or ExportTextureCodex and checks map pixels and flags, the log, the
// error list or a written file. Climates, land types and materials sit in application-wide lists,
// so TearDown removes the materials a test added. Tests that need map files on disk call
// StartProject first, which gives the group a project path.
class Consistency : public ProjectFilesTest
{
protected:
    void TearDown() override
    {
        // The pointer refers to the list inside the "Materials" item deleted below, so it is
        // cleared first. A null pointer also tells AddMaterialWithLayers to create the item afresh
        // in the next test.
        theApp().MaterialList = nullptr;
        // Tests that add no material have no such item; the index is then negative and nothing is
        // deleted.
        const int index = SettingsTree().FindItemA("Materials");
        if (index >= 0)
            SettingsTree().DeleteItemI(index);
        ProjectFilesTest::TearDown();
    }
    // Gives null when the lookup fails. The tests dereference the result directly, so they pass
    // names that the group is known to hold.
    CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        return GetMap(name, &pMap) ? pMap : nullptr;
    }
    // Gives -1 when the list cannot be had, so a failed lookup cannot be mistaken for a group
    // without maps. FixMapScales and FixWrapFlags are compared with this count.
    int MapCount()
    {
        CVarList* pMaps = nullptr;
        return GetMapList(&pMaps) && pMaps ? pMaps->nItems() : -1;
    }
    // A RAM map of the project at that scale.
    CMapWrap* ScaledMap(const char* name, int nx, int type, float scale, bool saved)
    {
        // The height is a token 2 pixels, because the scale tests work from widths alone.
        CMapWrap* pMap = MakeMap(name, nx, 2, type);
        EXPECT_TRUE(pMap && pMap->SetHorizScale(scale));
        // The saved flag matters to the scale tests: a changed scale marks a saved map modified,
        // but leaves the flag off on a map that was not saved.
        if (pMap)
            pMap->SetMapFlag(MAPFLAG_SAVED, saved);
        return pMap;
    }
    // A failed ASSERT inside these void helpers leaves the helper, not the test, so the test body
    // goes on after the failure is recorded.
    void SetFloat(const char* key, float value) { ASSERT_TRUE(Group().Settings().Set(key, VarID_float, &value)); }
    void SetInt(const char* key, int value) { ASSERT_TRUE(Group().Settings().Set(key, VarID_int, &value)); }
    void SetString(const char* key, const std::string& value)
    {
        ASSERT_TRUE(Group().Settings().Set(key, VarID_string, &value));
    }
    void SetBool(const char* key, bool value) { ASSERT_TRUE(Group().Settings().Set(key, VarID_bool, &value)); }
    static float Alt(CMapWrap& map, int x, int y)
    {
        // The start value is what a failed read returns; the EXPECT then records the failure, so a
        // 0 from here is not silently accepted.
        float v = 0.0f;
        EXPECT_TRUE(map.GetPixel(x, y, &v));
        return v;
    }
    // Fills a heightfield with one value per e-pixel tile.
    static void FillTiles(CMapWrap& map, int e, float (*value)(int tx, int ty))
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
            {
                // Integer division turns a pixel into its tile: with e = 256, x = 300 gives tile 1
                // and x = 999 gives tile 3. A narrower last tile therefore needs no special case.
                const float v = value(x / e, y / e);
                ASSERT_TRUE(map.SetPixel(x, y, &v));
            }
    }
    // The project's first climate is the application's "Alpine".
    CClimate* Alpine()
    {
        CClimate* pClimate = nullptr;
        EXPECT_TRUE(GetClimate(0, &pClimate));
        // Adding application climate 0 to the project makes climate byte 0 in an attributes map
        // resolve to it. InitGroup comes after this in one test, which then has to add the climate
        // again.
        EXPECT_TRUE(Group().AddClimate(0));
        return pClimate;
    }
    // The order of calls sets the number used in attributes maps: the first type added answers to
    // land type 1 and the second to 2. The material is linked by name only, so it may be added
    // later or not exist at all.
    CLandType* AddLandType(CClimate& climate, const char* name, const char* material)
    {
        CLandType* pType = nullptr;
        EXPECT_TRUE(climate.AddLandType(&pType));
        pType->Name = name;
        pType->MaterialName = material;
        return pType;
    }
    void AddMaterialWithLayers(const char* name, const std::vector<std::string>& textures)
    {
        // The list is created on first use and shared by later calls in the same test. TearDown
        // resets the pointer, which makes this check hold again for the next test.
        if (!theApp().MaterialList)
        {
            CVar* pMaterials = nullptr;
            ASSERT_TRUE(SettingsTree().GetOrCreateEx(VarID_varlist, "Materials", &pMaterials));
            // The application is handed the list that lives inside the settings tree item, so it
            // stays valid only as long as that item does.
            theApp().MaterialList = pMaterials->GetList();
        }
        CMaterial* pMaterial = nullptr;
        ASSERT_TRUE(AddMaterial(&pMaterial));
        pMaterial->Name = name;
        // Layers are added in the order given, which is the order in which the codex prints the
        // texture names.
        for (const std::string& texture : textures)
        {
            CTexLayer* pLayer = nullptr;
            ASSERT_TRUE(pMaterial->AddLayer(&pLayer));
            pLayer->TexFileName = texture;
        }
    }
    static void SetAM(CMapWrap& map, int x, int y, uint8_t climate, uint8_t landType)
    {
        // An attributes pixel is two bytes, climate first and land type second. The codex numbers
        // such a pair as land type * 256 + climate, so {0, 1} is listed as 256 and {0, 2} as 512.
        const uint8_t px[2] = {climate, landType};
        ASSERT_TRUE(map.SetPixel(x, y, px));
    }
    static void FillAM(CMapWrap& map, uint8_t climate, uint8_t landType)
    {
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x)
                SetAM(map, x, y, climate, landType);
    }
    // Sets up an empty group with a project path in a folder of its own. The folder is created
    // before anything is written there, and the returned path lets a test save and reopen the same
    // project.
    std::string StartProject()
    {
        EXPECT_TRUE(Group().InitGroup());
        fs::create_directories(Root() / "P");
        const std::string path = (Root() / "P" / "T.proj").string();
        EXPECT_TRUE(Group().SetProjectPath(path.c_str()));
        return path;
    }
};

// The header ends without a line break. Each data line brings its own leading one, so the expected
// files have no line break at their end.
const char kCodexHeader[] = "M4TR texture list\n\nID#\tLand type\tClimate\tnTextures\tTexNameList";
} // namespace

// --- Map scales ---------------------------------------------------------------------------------

TEST_F(Consistency, MapsTakeTheScaleThatSpansTheHeightfieldAndOnlyRealChangesMarkAndLog)
{
    SetFloat("HF.HorizScale", 10.0f);
    // The heightfield spans 1024 * 10 = 10240 m. Every other map must cover the same distance, so
    // TX at 4096 pixels should get 10240 / 4096 = 2.5 m per pixel.
    CMapWrap* pHF = ScaledMap("HF", 1024, MAPTYPE_HF, 10.0f, true);
    CMapWrap* pTX = ScaledMap("TX", 4096, MAPTYPE_RGB, 1.0f, true);
    CMapWrap* pLM = ScaledMap("LM", 1024, MAPTYPE_RGB, 10.05f, true); // half a percent off

    // The return value counts all maps of the group, not just the ones whose scale changed.
    EXPECT_EQ(Group().FixMapScales(), MapCount());
    EXPECT_FLOAT_EQ(pTX->GetHorizScale(), 2.5f);
    EXPECT_TRUE(pTX->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_TRUE(LogContains("Setting horiz scale of 'TX' to 2.500000m (was 1.000000)"));
    // LM is set to the exact 10240 / 1024 = 10, but a step from 10.05 is too small to count as a
    // change: no modified flag and no log line.
    EXPECT_FLOAT_EQ(pLM->GetHorizScale(), 10.0f);
    EXPECT_FALSE(pLM->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FALSE(LogContains("Setting horiz scale of 'LM'"));
    EXPECT_FALSE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FLOAT_EQ(Group().GetCurHorizScaleHF(), 10.0f);
}

TEST_F(Consistency, HeightfieldScaleFollowsTheSettingOrGivesIt)
{
    // A set scale is the heightfield's; a real change of a saved RAM map
    // marks it modified.
    SetFloat("HF.HorizScale", 5.0f);
    // The heightfield starts at 2 m against a setting of 5 m, so the result shows which one wins.
    // TX then follows the corrected value: 64 * 5 / 128 = 2.5.
    CMapWrap* pHF = ScaledMap("HF", 64, MAPTYPE_HF, 2.0f, true);
    CMapWrap* pTX = ScaledMap("TX", 128, MAPTYPE_RGB, 1.0f, false);
    EXPECT_GT(Group().FixMapScales(), 0);
    EXPECT_FLOAT_EQ(pHF->GetHorizScale(), 5.0f);
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_MODIFIED));
    EXPECT_FLOAT_EQ(pTX->GetHorizScale(), 2.5f);
    EXPECT_FALSE(pTX->GetMapFlag(MAPFLAG_MODIFIED)); // never saved

    // Without the setting the heightfield gives its own scale...
    ASSERT_TRUE(Group().Settings().Delete("HF.HorizScale"));
    // The last pass left the heightfield at 5 m, so a different value is needed to show that the
    // scale now comes from the map itself. TX becomes 64 * 4 / 128 = 2.
    ASSERT_TRUE(pHF->SetHorizScale(4.0f));
    EXPECT_GT(Group().FixMapScales(), 0);
    EXPECT_FLOAT_EQ(Group().GetCurHorizScaleHF(), 4.0f);
    EXPECT_FLOAT_EQ(pTX->GetHorizScale(), 2.0f);

    // ...unless it is invalid: then there is no scale and nothing changes.
    pHF->SetMapFlag(MAPFLAG_INVALID, true);
    // If the invalid map were still used, TX would become 64 * 8 / 128 = 4 and the group's scale
    // 8. Both keep the values of the previous pass, and the call returns 0 instead of the map
    // count.
    ASSERT_TRUE(pHF->SetHorizScale(8.0f));
    EXPECT_EQ(Group().FixMapScales(), 0);
    EXPECT_FLOAT_EQ(pTX->GetHorizScale(), 2.0f);
    EXPECT_FLOAT_EQ(Group().GetCurHorizScaleHF(), 4.0f);
}

TEST_F(Consistency, TileSizeComesFromTheSettingTheAlgorithmOrTheDesignMap)
{
    // The width of 1024 is what the design map case divides: 1024 / 16 = 64 heightfield pixels per
    // design map pixel, which beats the 256 named by the algorithm.
    ScaledMap("HF", 1024, MAPTYPE_HF, 10.0f, false);
    struct Case
    {
        int hfInDm;  // 0: no setting
        const char* algorithm;
        int dmWidth; // 0: no design map
        int expected;
    };
    // The design map case must stay last. Its map is not removed again, so it would decide the
    // tile size of any case placed after it.
    const Case cases[] = {
        {0, "InflateDM256", 0, 256},
        {0, "InflateDM8", 0, 8},
        {64, "InflateDM256", 0, 64},
        {0, "Perlin", 0, 1}, // unchanged
        {0, "InflateDM256", 16, 64}, // the design map's share of the heightfield wins
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.algorithm) + " " + std::to_string(c.hfInDm) + " " + std::to_string(c.dmWidth));
        // Settings outlive a pass of the loop, so the one from an earlier case is removed. The
        // result is ignored because the setting is often absent.
        Group().Settings().Delete("DM.HF_in_DM");
        if (c.hfInDm > 0)
            SetInt("DM.HF_in_DM", c.hfInDm);
        SetString("HF.Algorithm", c.algorithm);
        if (c.dmWidth > 0)
        {
            ASSERT_TRUE(MakeMap("DM", c.dmWidth, 2, MAPTYPE_DM));
        }
        // Each case starts from 1, so a case in which nothing gives a size is seen to keep 1
        // rather than the size of the case before.
        ASSERT_TRUE(Group().SetCurTileSizeDM(1));
        EXPECT_EQ(Group().FixMapScales(), MapCount());
        EXPECT_EQ(Group().GetCurTileSizeDM(), c.expected);
    }
}

// --- Wrap flags ---------------------------------------------------------------------------------

TEST_F(Consistency, WrapFlagsFollowTheProjectSettingOnlyWhenItExists)
{
    CMapWrap* pHF = MakeMap("HF", 8, 8, MAPTYPE_HF);
    CMapWrap* pTX = MakeMap("TX", 16, 16, MAPTYPE_RGB);
    // One map starts wrapped and the other not, so a pass without the setting would show up if it
    // forced the flags either way.
    pHF->SetWrapFlag(true);

    EXPECT_EQ(Group().FixWrapFlags(), 0);
    EXPECT_TRUE(LogContains(" - flag not found, exiting without changes"));
    EXPECT_TRUE(pHF->GetWrapFlag());
    EXPECT_FALSE(pTX->GetWrapFlag());

    SetBool("WrapFlag", true);
    // Both maps count in the result although only TX differed from the setting. The log line for
    // TX and its absence for HF separate maps that were changed from maps that were merely
    // visited.
    EXPECT_EQ(Group().FixWrapFlags(), MapCount());
    EXPECT_TRUE(pHF->GetWrapFlag());
    EXPECT_TRUE(pTX->GetWrapFlag());
    EXPECT_TRUE(LogContains("Setting wrap flag of 'TX' to true"));
    EXPECT_FALSE(LogContains("Setting wrap flag of 'HF'"));

    // A setting that exists with the value false is not the same as a missing one: it clears the
    // flags instead of leaving them alone.
    SetBool("WrapFlag", false);
    EXPECT_EQ(Group().FixWrapFlags(), MapCount());
    EXPECT_FALSE(pHF->GetWrapFlag());
    EXPECT_TRUE(LogContains("Setting wrap flag of 'HF' to false"));
}

// --- Mosaic scales ------------------------------------------------------------------------------

TEST_F(Consistency, WaterMapMosaicSharesTheHeightfieldMosaicsRange)
{
    StartProject();
    CMapWrap* pHF = Map("HF");
    CMapWrap* pWM = Map("WM");
    // Both maps are 64 x 64 mosaics with tiles of 32 pixels, so two tiles by two. StartProject has
    // to come first because the tiles are kept in files of the project.
    ASSERT_TRUE(Group().AutoInitMap(pHF, 64, 64, MAPTYPE_HF, 1.0f, false, true, 32, nullptr));
    ASSERT_TRUE(Group().AutoInitMap(pWM, 64, 64, MAPTYPE_WM, 1.0f, false, true, 32, nullptr));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // x + y runs from 0 to 126, so the whole map spans -10 to 116. No single tile holds
            // both ends: the low one is in the first tile and the high one in the last.
            const float v = static_cast<float>(x + y) - 10.0f;
            ASSERT_TRUE(pHF->SetPixel(x, y, &v));
        }

    EXPECT_TRUE(Group().UnifyMosaicScales());
    float lo = 0.0f, hi = 0.0f;
    ASSERT_TRUE(pHF->GetMosaic()->GetGlobalMinMaxAlt(lo, hi));
    EXPECT_EQ(lo, -10.0f);
    EXPECT_EQ(hi, 116.0f);
    // No pixel of WM was written by this test, so a range of -10 to 116 here can only have come
    // from the heightfield.
    ASSERT_TRUE(pWM->GetMosaic()->GetGlobalMinMaxAlt(lo, hi));
    EXPECT_EQ(lo, -10.0f);
    EXPECT_EQ(hi, 116.0f);
    EXPECT_TRUE(LogContains("Unifying mosaic scales (HF)"));
    EXPECT_TRUE(LogContains("Unifying mosaic scales (WM)"));
    // GoogleTest evaluates the streamed part only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(Consistency, MapsInMemoryNeedNoUnifiedScale)
{
    // MakeMap keeps these maps in memory rather than as mosaics, so there are no tile ranges to
    // unify. The call must still succeed, without an error.
    MakeMap("HF", 8, 8, MAPTYPE_HF);
    MakeMap("WM", 8, 8, MAPTYPE_WM);
    EXPECT_TRUE(Group().UnifyMosaicScales());
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// --- Mosaic seams -------------------------------------------------------------------------------

TEST_F(Consistency, SeamFixStretchesEachTileOntoTheNextTilesFirstRowAndColumn)
{
    // 1000 pixels make three whole tiles of 256 and a last one of 1000 - 768 = 232, so the test
    // covers four tiles each way with partial tiles at the right and bottom edges.
    constexpr int e = 256;
    CMapWrap* pHF = MakeMap("HF", 1000, 1000, MAPTYPE_HF);
    // Every tile gets its own value, from 10 at (0, 0) to 160 at (3, 3), so a sample taken from
    // the wrong neighbour would be noticed.
    const auto value = [](int tx, int ty) { return static_cast<float>(10 * (1 + tx + 4 * ty)); };
    FillTiles(*pHF, e, value);

    ASSERT_TRUE(Group().FixMosaicSeams(pHF, e));
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_SEAMFIX));
    // The map is held busy during the work and must be released at the end, or later calls would
    // refuse it as busy.
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_TRUE(LogContains("CMapGroup::FixMosaicSeams - beginning tile x3y3 of 4x4"));
    EXPECT_TRUE(LogContains("CMapGroup::FixMosaicSeams - done"));

    // The last pixel of a 256-pixel tile samples 255/256 of the way into
    // the next tile's first pixel; the first pixel keeps its own value.
    const double reach = 255.0 / 256.0;
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx)
        {
            SCOPED_TRACE("tile " + std::to_string(tx) + "," + std::to_string(ty));
            const int x0 = tx * e, y0 = ty * e;
            // The last tile ends at pixel 999 instead of at a multiple of 256, so its end is given
            // directly.
            const int lastX = tx < 3 ? x0 + e - 1 : 999; // the last column is 232 wide
            const int lastY = ty < 3 ? y0 + e - 1 : 999;
            const float own = value(tx, ty);
            EXPECT_FLOAT_EQ(Alt(*pHF, x0, y0), own);
            // For tile (0, 0) the value is 10 and its right neighbour's is 20, so the last pixel
            // of the first row becomes 10 + 10 * 255 / 256 = 19.961. Below lies 50, which gives 10
            // + 40 * 255 / 256 = 49.844. Where there is no neighbour, at the right or bottom edge
            // of the map, the tile keeps its own value in that direction.
            const float right = tx < 3 ? static_cast<float>(own + (value(tx + 1, ty) - own) * reach) : own;
            const float below = ty < 3 ? static_cast<float>(own + (value(tx, ty + 1) - own) * reach) : own;
            EXPECT_NEAR(Alt(*pHF, lastX, y0), right, 1e-3);
            EXPECT_NEAR(Alt(*pHF, x0, lastY), below, 1e-3);
        }
    // The bottom-right tile is left as it was.
    EXPECT_EQ(Alt(*pHF, 999, 999), value(3, 3));
    EXPECT_EQ(Alt(*pHF, 998, 999), value(3, 3));
}

TEST_F(Consistency, SeamFixOfAProjectFileMosaicSavesItsTiles)
{
    StartProject();
    CMapWrap* pHF = Map("HF");
    // The mosaic's own tiles are 32 pixels wide while the seam fix below works in tiles of 48. The
    // two grids do not line up, so the fix has to write across the borders of the tile files.
    ASSERT_TRUE(Group().AutoInitMap(pHF, 96, 64, MAPTYPE_HF, 1.0f, false, true, 32, nullptr));
    const auto value = [](int tx, int ty) { return static_cast<float>(100 * tx + 10 * ty); };
    FillTiles(*pHF, 48, value);

    ASSERT_TRUE(Group().FixMosaicSeams(pHF, 48));
    EXPECT_TRUE(pHF->GetMapFlag(MAPFLAG_SEAMFIX));
    EXPECT_TRUE(LogContains("CMapGroup::FixMosaicSeams - Saving mosaic"));
    EXPECT_FALSE(pHF->GetBusyFlag());
    CMosaicMap* pMosaic = pHF->GetMosaic();
    // The modified mark of a tile has to be gone after the call, which shows that the changed
    // pixels were saved and do not wait in memory for a later save.
    for (int k = 0; k < pMosaic->GetnMaps(); ++k)
        EXPECT_FALSE(pMosaic->GetTilePtr(k)->Modified.load()) << "tile " << k;

    // Pixel (47, 0), the seam tile's last column, lies in the file of the
    // mosaic tile (1, 0) at column 15.
    std::string tileFile;
    ASSERT_TRUE(pMosaic->GetTileName(1, 0, tileFile));
    const std::string bytes = m4tr::test::ReadFile(tileFile);
    // A tile file holds nothing but its 32 x 32 floats. With no header in front, column 15 of row
    // 0 starts at byte 15 * 4 = 60.
    ASSERT_EQ(bytes.size(), 32u * 32u * sizeof(float));
    float stored = 0.0f;
    std::memcpy(&stored, bytes.data() + 15 * sizeof(float), sizeof stored);
    // Seam tile (0, 0) holds 0 and its right neighbour 100. Column 47 of a 48-pixel tile lies
    // 47/48 of the way across, so about 97.917 must be in the file.
    EXPECT_NEAR(stored, 100.0 * 47.0 / 48.0, 1e-3);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(Consistency, SeamFixRefusesWhatItCannotWorkOn)
{
    CMapWrap* pHF = MakeMap("HF", 64, 64, MAPTYPE_HF);
    // A map of size 0 x 0 exists as an object but has no pixels, which is the "not initialised"
    // case as opposed to the null handle.
    CMapWrap* pBlank = MakeMap("DM", 0, 0, MAPTYPE_DM);
    struct Case
    {
        CMapWrap* map;
        int tileSize;
        bool busy;
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, 32, false, "invalid map handle"},
        {pBlank, 32, false, "map not initialised"},
        {pHF, 0, false, "invalid tile size"},
        {pHF, 32, true, "map is busy"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // Only the busy case takes the flag, and the test gives it back itself at the end of the
        // pass, since the refused call did not set it.
        if (c.busy)
        {
            ASSERT_TRUE(pHF->SetBusyFlag(true));
        }
        EXPECT_FALSE(Group().FixMosaicSeams(c.map, c.tileSize));
        EXPECT_TRUE(HasError(std::string("CMapGroup::FixMosaicSeams error:\r\n - ") + c.reason));
        // A refusal must not leave the map marked as seam-fixed, because its pixels were not
        // touched.
        EXPECT_FALSE(pHF->GetMapFlag(MAPFLAG_SEAMFIX));
        if (c.busy)
            pHF->SetBusyFlag(false);
    }
}

TEST_F(Consistency, AbortedSeamFixReleasesTheMapWithoutTheFlag)
{
    CMapWrap* pHF = MakeMap("HF", 64, 64, MAPTYPE_HF);
    FillTiles(*pHF, 32, [](int tx, int ty) { return static_cast<float>(tx + 2 * ty); });
    // The abort is requested before the work starts and is still seen by it, so the call ends
    // before the first tile.
    Group().Calc().Abort();
    EXPECT_FALSE(Group().FixMosaicSeams(pHF, 32));
    EXPECT_TRUE(HasError("Calculation aborded by user"));
    EXPECT_FALSE(pHF->GetBusyFlag());
    EXPECT_FALSE(pHF->GetMapFlag(MAPFLAG_SEAMFIX));
    // Had the first tile been stretched, this pixel would be 0 + 1 * 31 / 32 = 0.96875.
    EXPECT_EQ(Alt(*pHF, 31, 0), 0.0f); // no tile was touched
}

// --- Formats ------------------------------------------------------------------------------------

TEST_F(Consistency, MapsInFormatsThatCannotBeSavedAreListedInOneNotice)
{
    // Makes '.tsx' the active format for heightfield-type maps. The entry is changed in place, so
    // the choice holds for all cases below.
    auto* tsx = static_cast<CFileConfig*>(GetFormatByExt("HF", MAPTYPE_HF, "tsx")->GetDataPtr());
    tsx->IsActive = true;
    const std::string head = "This project contains files in formats that are not fully supported by M4TR:\r\n";
    // The closing sentence comes in two forms, one for a single map and one for several. The text
    // is compared whole, so line breaks and spacing count too.
    const std::string one = "\r\n\r\nIf you wish to modify or save this project, please select a 'native' file format from the file "
                            "preferences dialog.";
    const std::string several = "\r\n\r\nIf you wish to modify or save this project, please select 'native' formats for these maps "
                                "in the file preferences dialog.";
    struct Case
    {
        std::vector<const char*> maps; // ready heightfield-type maps
        std::string expected;          // empty: no notice
    };
    const Case cases[] = {
        {{"HF"}, head + "\r\n'.tsx', used for heightfield" + one},
        {{"HF", "WS"}, head + "\r\n'.tsx', used for heightfield\r\n'.tsx', used for salinity map" + several},
        {{}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // The maps live on between cases. Freeing both keeps a map made ready by an earlier case
        // from appearing in the next notice.
        for (const char* name : {"HF", "WS"})
            Map(name)->FreeMap(true);
        for (const char* name : c.maps)
        {
            CMapWrap* pMap = MakeMap(name, 4, 4, MAPTYPE_HF);
            ASSERT_TRUE(pMap);
            // MakeMap alone is not relied on for this flag; it is set here so that the map counts
            // as loaded when the formats are checked.
            pMap->SetMapFlag(MAPFLAG_READY, true);
        }
        Env.Boxes.Clear();
        // The notice is advice and not a failure: the call returns true whether or not it shows a
        // box.
        EXPECT_TRUE(Group().CheckGroupFormats());
        const auto boxes = Env.Boxes.Boxes();
        if (c.expected.empty())
        {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        // Two affected maps must share one box, in the order HF then WS, rather than raise one
        // each.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, c.expected);
    }
    EXPECT_TRUE(LogContains("Checking project formats"));
}

// --- Texture codex ------------------------------------------------------------------------------

TEST_F(Consistency, CodexOfOneLandTypeHasOneDataLine)
{
    CClimate* pAlpine = Alpine();
    AddLandType(*pAlpine, "Meadow", "Grass");
    AddMaterialWithLayers("Grass", {"grass1.bmp", "Textures/grass2.bmp"});
    CMapWrap* pAM = MakeMap("AM", 6, 5, MAPTYPE_AM);
    // All 30 pixels carry the same pair, so the codex must reduce them to a single line.
    FillAM(*pAM, 0, 1);

    const fs::path file = Root() / "codex.txt";
    ASSERT_TRUE(Group().ExportTextureCodex(file.string().c_str()));
    // The line starts with 1 * 256 + 0 = 256, then gives the land type, the climate, the number of
    // textures and their names. A texture name with a folder is written as it was entered.
    EXPECT_EQ(m4tr::test::ReadFile(file),
              std::string(kCodexHeader) + "\n256\t\"Meadow\"\t\"Alpine\"\t2\t\"grass1.bmp\"\t\"Textures/grass2.bmp\"");
    EXPECT_FALSE(pAM->GetBusyFlag());
    EXPECT_TRUE(LogContains("Exporting texture codex"));
}

TEST_F(Consistency, CodexListsValuesOnceInTheOrderTheBlocksMeetThem)
{
    CClimate* pAlpine = Alpine();
    AddLandType(*pAlpine, "Meadow", "Grass");
    // The material name matches nothing. Such a land type is still listed, with a texture count of
    // 0 and no names.
    AddLandType(*pAlpine, "Scree", "NoSuchMaterial");
    AddMaterialWithLayers("Grass", {"grass.bmp"});
    StartProject();
    // StartProject has initialised the group anew after Alpine() added the climate, so it is added
    // again. The land types belong to the climate itself and are still there.
    ASSERT_TRUE(Group().AddClimate(0));
    CMapWrap* pAM = Map("AM");
    // 8 x 4 pixels with tiles of 4 make two tiles side by side. This is what lets the test tell a
    // scan by tiles from a scan by whole rows.
    ASSERT_TRUE(Group().AutoInitMap(pAM, 8, 4, MAPTYPE_AM, 1.0f, false, true, 4, nullptr));
    FillAM(*pAM, 9, 1);   // no climate 9: skipped
    SetAM(*pAM, 5, 0, 0, 1); // row 0 of the second tile
    // A scan over whole rows would meet the 256 at (5, 0) first. Going tile by tile, the first
    // tile gives 512 at (0, 3) and 256 at (1, 3), and the 256 in the second tile is then a repeat
    // and not listed again.
    SetAM(*pAM, 0, 3, 0, 2); // row 3 of the first tile: met first
    SetAM(*pAM, 1, 3, 0, 1);

    const fs::path file = Root() / "codex.txt";
    ASSERT_TRUE(Group().ExportTextureCodex(file.string().c_str()));
    EXPECT_EQ(m4tr::test::ReadFile(file), std::string(kCodexHeader) + "\n512\t\"Scree\"\t\"Alpine\"\t0" +
                                              "\n256\t\"Meadow\"\t\"Alpine\"\t1\t\"grass.bmp\"");
}

TEST_F(Consistency, CodexIsRefusedWithoutAUsableMapOrFile)
{
    const fs::path file = Root() / "codex.txt";
    // No attributes map has been made yet, so this call covers the missing map. The steps below
    // remove one obstacle at a time, until the file is all that is wrong.
    EXPECT_FALSE(Group().ExportTextureCodex(file.string().c_str()));
    EXPECT_TRUE(HasError("CMapGroup::ExportTextureCodex error:\r\n - attributes map not initialised"));

    CMapWrap* pAM = MakeMap("AM", 4, 4, MAPTYPE_AM);
    ASSERT_TRUE(pAM->SetBusyFlag(true));
    EXPECT_FALSE(Group().ExportTextureCodex(file.string().c_str()));
    EXPECT_TRUE(HasError("CMapGroup::ExportTextureCodex error:\r\n - Attributes map is busy"));
    pAM->SetBusyFlag(false);

    // The folder does not exist, so the file cannot be created there. The map is usable by now,
    // and it must not stay busy after this failure.
    EXPECT_FALSE(Group().ExportTextureCodex((Root() / "missing" / "codex.txt").string().c_str()));
    EXPECT_TRUE(HasError("CMapGroup::ExportTextureCodex error:\r\n - Cannot open file"));
    EXPECT_FALSE(pAM->GetBusyFlag());
    EXPECT_FALSE(fs::exists(file));
}

// --- Opening a project --------------------------------------------------------------------------

TEST_F(Consistency, OpeningAProjectRunsTheChecks)
{
    const std::string path = StartProject();
    ASSERT_TRUE(FilledMap("DM", 12, 8, MAPTYPE_DM));
    ASSERT_TRUE(Group().AddClimate(0));
    SetBool("WrapFlag", true);
    ASSERT_TRUE(Group().SaveGroupAs(path.c_str()));
    // Saving stores the setting but leaves the flag of the map alone. That makes the flag found
    // after opening a result of the checks, not something carried over.
    ASSERT_FALSE(Map("DM")->GetWrapFlag());
    // Everything in memory is dropped, so the state checked below has to come from the project
    // file and the checks run on opening.
    ASSERT_TRUE(Group().FreeGroup(true));

    ASSERT_TRUE(Group().OpenGroup(path.c_str()));
    EXPECT_TRUE(Map("DM")->GetWrapFlag());
    EXPECT_TRUE(LogContains("Setting wrap flag of 'DM' to true"));
    EXPECT_TRUE(LogContains("Checking map scales"));
    EXPECT_TRUE(LogContains("Checking project formats"));
    EXPECT_TRUE(LogContains("Fixing Geo-referencing extents")); // on saving
    // Each step of opening must have been found and run; a step passed over as not available would
    // leave this line in the log.
    EXPECT_FALSE(LogContains("is not available; skipped"));
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}
