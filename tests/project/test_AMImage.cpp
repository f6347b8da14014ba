// The attributes-map image plug-in, loaded through the extension manager:
// the tiling of a run, the image mosaic it creates, one colour lookup per
// code and area, and the same pixels from one tile worker or many.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "ImportPluginEnv.h"
#include "app/CExtMenuOption.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "AMImageTiles.h"
#include "vars/SettingsTree.h"

using m4tr::test::ImportPluginTest;
namespace fs = std::filesystem;

namespace
{
std::atomic<int> g_AmColourCalls{0};

// The host's colour lookup, standing in for the climates: (low byte, high
// byte, 7) of the code, counted.
bool AmFakePixelColour(CVar* pRval, CVar* pArgs)
{
    uint16_t code = 0;
    if (!pArgs || !pArgs->GetList() || !pArgs->GetList()->GetItemValueI(0, VarID_ushort, &code))
        return false;
    ++g_AmColourCalls;
    if (code == 0xFFFF)
        return false;
    const uint8_t rgb[3] = {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8), 7};
    return pRval && pRval->SetValue2(VarID_colour, rgb);
}

std::vector<uint8_t> AmExpected(uint16_t code)
{
    return {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8), 7};
}

class AMImage : public ImportPluginTest
{
  protected:
    void SetUp() override
    {
        ImportPluginTest::SetUp();
        LoadPlugins({"M4TRio_Image", "kvCalc_AM_Image"});
        CVar proto;
        ASSERT_TRUE(proto.Create(VarID_varlist, "Args"));
        ASSERT_TRUE(proto.GetList()->Create(VarID_ushort, "InputCode"));
        ASSERT_NE(Plugins.Manager()->LoadQelFuncLocal(&AmFakePixelColour, "calc.AM.GetPixelColour",
                                                      VarID_colour, &proto),
                  nullptr);
        g_AmColourCalls = 0;
    }

    // The project's attributes map, its codes given by code(x, y).
    CMapWrap* Attributes(int w, int h, uint16_t (*code)(int, int))
    {
        CMapWrap* pAM = MakeMap("AM", w, h, MAPTYPE_AM);
        EXPECT_NE(pAM, nullptr);
        for (int y = 0; pAM && y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint16_t c = code(x, y);
                EXPECT_TRUE(pAM->SetPixel(x, y, &c));
            }
        return pAM;
    }
    bool Run(const char* name, CVar* pArgs = nullptr, CVar* pRval = nullptr)
    {
        CQelFunc* pFunc = nullptr;
        EXPECT_TRUE(Plugins.Manager()->GetQelFunc(name, &pFunc)) << name;
        CVar empty;
        EXPECT_TRUE(empty.Create(VarID_varlist, "args"));
        return pFunc && pFunc->CallFunction(pArgs ? pArgs : &empty, pRval);
    }
    static CMapWrap* Image()
    {
        CMapWrap* pMap = nullptr;
        return GetMap("AM-image", &pMap) ? pMap : nullptr;
    }
    static std::vector<uint8_t> Pixels(CMapWrap* pMap)
    {
        std::vector<uint8_t> all;
        uint8_t px[3] = {};
        for (int y = 0; y < pMap->GetHeight(); ++y)
            for (int x = 0; x < pMap->GetWidth(); ++x)
            {
                EXPECT_TRUE(pMap->GetPixel(x, y, px));
                all.insert(all.end(), px, px + 3);
            }
        return all;
    }
    void SetWorkers(int n)
    {
        ASSERT_TRUE(SetAppValue("Local.Calc.ThreadManager.MaxThreadCount", VarID_int, &n));
    }
};
} // namespace

TEST(AMImageTiles, TilesClipToTheMapAndMipMapsReduceToAtMost1024)
{
    using am_image::Area;
    EXPECT_EQ(am_image::TileAreas(100, 100, 512), (std::vector<Area>{{0, 0, 99, 99}}));
    const std::vector<Area> tiles = am_image::TileAreas(1000, 600, 512);
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[1], (Area{512, 0, 999, 511}));
    EXPECT_EQ(tiles[3], (Area{512, 512, 999, 599}));
    struct Case
    {
        int w, h, m;
    };
    for (const Case& c : {Case{1024, 1024, 1}, Case{1025, 10, 2}, Case{2048, 2048, 2}, Case{5000, 3000, 8}})
        EXPECT_EQ(am_image::MipReduction(c.w, c.h), c.m) << c.w << "x" << c.h;
}

TEST_F(AMImage, PaintsEachPixelInItsCodesColourIntoATemporaryMosaicOfAnUnsavedProject)
{
    // Three codes across two tiles: one lookup per code and tile.
    Attributes(600, 300, [](int x, int) { return static_cast<uint16_t>(0x0100 + x % 3); });
    ASSERT_TRUE(Run("calc.AM.ConvToImage.GenMap")) << Env.ReadLog();
    EXPECT_EQ(g_AmColourCalls.load(), 6);
    CMapWrap* pImg = Image();
    ASSERT_NE(pImg, nullptr);
    ASSERT_EQ(pImg->GetMapType(), MAPTYPE_RGB);
    EXPECT_TRUE(pImg->GetMosaic() != nullptr);
    EXPECT_TRUE(pImg->GetMapFlag(MAPFLAG_READY));
    EXPECT_FALSE(pImg->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(pImg->GetBusyFlag());
    uint8_t px[3] = {};
    for (const auto& [x, y] : {std::pair{0, 0}, {511, 299}, {512, 0}, {599, 150}})
    {
        ASSERT_TRUE(pImg->GetPixel(x, y, px));
        EXPECT_EQ(std::vector<uint8_t>(px, px + 3), AmExpected(static_cast<uint16_t>(0x0100 + x % 3))) << x;
    }
    // An unsaved project keeps the image in the session's temporary folder.
    const std::string master = pImg->GetMosaic()->GetMasterPath();
    EXPECT_TRUE(master.starts_with((Env.Env.Root() / "temp").string() + "/")) << master;
    EXPECT_NE(master.find("/AM-image/"), std::string::npos) << master;
}

TEST_F(AMImage, OneWorkerAndAllWorkersPaintTheSamePixels)
{
    Attributes(1100, 700, [](int x, int y) { return static_cast<uint16_t>((x * 7 + y * 13) % 50 + 300); });
    SetWorkers(1);
    ASSERT_TRUE(Run("calc.AM.ConvToImage.GenMap")) << Env.ReadLog();
    const std::vector<uint8_t> single = Pixels(Image());
    SetWorkers(8);
    ASSERT_TRUE(Run("calc.AM.ConvToImage.GenMap")) << Env.ReadLog();
    const std::vector<uint8_t> many = Pixels(Image());
    EXPECT_EQ(single, many);
    const uint16_t code = (1099 * 7 + 699 * 13) % 50 + 300;
    const std::vector<uint8_t> last(single.end() - 3, single.end());
    EXPECT_EQ(last, AmExpected(code));
}

TEST_F(AMImage, AnImageOfAnotherSizeIsRecreatedAndAnAreaThatDoesNotFitPaintsNothing)
{
    Attributes(40, 30, [](int, int) { return uint16_t{5}; });
    CMapWrap* pOld = MakeMap("AM-image", 10, 10, MAPTYPE_RGB);
    ASSERT_NE(pOld, nullptr);
    ASSERT_TRUE(Run("calc.AM.ConvToImage.GenMap"));
    ASSERT_EQ(Image()->GetWidth(), 40);
    ASSERT_EQ(Image()->GetHeight(), 30);

    // The area function alone with an image of another size.
    CVar wrong, am, args, rval;
    ASSERT_TRUE(wrong.Create(VarID_map, "Wrong"));
    auto* pWrong = static_cast<CMapWrap*>(wrong.GetDataPtr());
    ASSERT_TRUE(pWrong->InitMap(8, 8, MAPTYPE_RGB, 1.0f, false));
    CMapWrap* pAM = nullptr;
    ASSERT_TRUE(GetMap("AM", &pAM));
    ASSERT_TRUE(args.Create(VarID_varlist, "args"));
    ASSERT_TRUE(rval.Create(VarID_bool, "rval"));
    CVarList* pList = args.GetList();
    CVar* pAMVar = nullptr;
    ASSERT_TRUE(GetMapVar("AM", &pAMVar));
    CVar* pWrongVar = &wrong;
    const int zero = 0, seven = 7;
    void* none = nullptr;
    ASSERT_TRUE(pList->SetItemValueA("hAM", VarID_hvar, &pAMVar));
    ASSERT_TRUE(pList->SetItemValueA("hAMimg", VarID_hvar, &pWrongVar));
    for (const char* corner : {"x1", "y1"})
        ASSERT_TRUE(pList->SetItemValueA(corner, VarID_int, &zero));
    for (const char* corner : {"x2", "y2"})
        ASSERT_TRUE(pList->SetItemValueA(corner, VarID_int, &seven));
    ASSERT_TRUE(pList->SetItemValueA("hProgCount", VarID_voidptr, &none));
    ASSERT_TRUE(pList->SetItemValueA("hProgMax", VarID_voidptr, &none));
    EXPECT_TRUE(Run("calc.AM.ConvToImage.GenArea", &args, &rval));
    bool result = true;
    ASSERT_TRUE(rval.GetValue(&result));
    EXPECT_FALSE(result);
    EXPECT_TRUE(pWrong->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_TRUE(LogContains("kvCalc_AM_Image::GenArea warning:\r\n - map size or type mistmatch"));
}

TEST_F(AMImage, TheMenuEntryWithoutAnAttributesMapSaysSoAndQueuesNothing)
{
    // Operations > Attributes map > Convert to RGB image runs the entry.
    int index = -1;
    ASSERT_TRUE(
        GetAppValue("Qelmite.Menu.Tree.Operations.Attributes map.Convert to RGB image", VarID_int, &index));
    CVar* pIds = nullptr;
    void* pData = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Qelmite.Menu.IDs", &pIds));
    ASSERT_TRUE(pIds->GetList()->GetItemDataI(index, VarID_ExtMenuOption, &pData));
    EXPECT_EQ(static_cast<CExtMenuOption*>(pData)->Script, "UI.kvCalc_AM_Image.GenMapUI");

    // The project's map list holds an "AM" that was never calculated.
    ASSERT_TRUE(Run("UI.kvCalc_AM_Image.GenMapUI"));
    const auto boxes = Env.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "The attributes map is not initialised.");
    CMapWrap* pImg = nullptr;
    EXPECT_FALSE(GetMap("AM-image", &pImg) && pImg);
}

TEST_F(AMImage, ASavedProjectKeepsTheImageBesideItsFile)
{
    ASSERT_TRUE(Group().SetProjectPath((Env.Env.Root() / "island.proj").string().c_str()));
    Attributes(20, 10, [](int, int) { return uint16_t{9}; });
    ASSERT_TRUE(Run("calc.AM.ConvToImage.GenMap")) << Env.ReadLog();
    ASSERT_NE(Image()->GetMosaic(), nullptr);
    EXPECT_EQ(fs::path(Image()->GetMosaic()->GetMasterPath()),
              Env.Env.Root() / "AM-image" / "island_AM-image");
}

TEST_F(AMImage, AFailedTileStopsTheRunAndLeavesTheImageInvalid)
{
    // The lookup refuses code 0xFFFF, found only in the first tile.
    Attributes(1100, 700, [](int x, int y) { return static_cast<uint16_t>(x + y == 0 ? 0xFFFF : 4); });
    SetWorkers(1);
    EXPECT_FALSE(Run("calc.AM.ConvToImage.GenMap"));
    EXPECT_TRUE(HasError("kvCalc_AM_Image::GenArea error:\r\n - GetPixelColour function returned false"));
    EXPECT_TRUE(HasError("kvCalc_AM_Image::ExtGenMap error:\r\n - call to GenMapEx failed"));
    EXPECT_EQ(g_AmColourCalls.load(), 1); // no later tile asked for a colour
    CMapWrap* pImg = Image();
    ASSERT_NE(pImg, nullptr);
    EXPECT_TRUE(pImg->GetMapFlag(MAPFLAG_INVALID));
    EXPECT_FALSE(pImg->GetBusyFlag());
    CMapWrap* pAM = nullptr;
    ASSERT_TRUE(GetMap("AM", &pAM));
    EXPECT_FALSE(pAM->GetBusyFlag());
}
