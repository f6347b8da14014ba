// The SMT plug-in in a project: tile files of the texture with their tile
// map, refused headers, a save and load round trip, and the minimap chain in
// the shared buffer and back.
#include <fstream>
#include <set>

#include "PluginTestEnv.h"
#include "ProjectTestEnv.h"
#include "SmtRules.h"
#include "base/ProgramState.h"
#include "host/CQelFunc.h"
#include "maps/CMapWrap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "support/PluginHostServices.h"
#include "vars/CBufferWrap.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;
using namespace m4tr::test;

namespace
{
class SmtPlugin : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        if (const std::string missing = LoadedPlugins::Missing({"M4TRio_SMT"}); !missing.empty())
            GTEST_SKIP() << "the plug-in is not built: " << missing;
        ASSERT_TRUE(RegisterPluginHostServices());
        ProgramState().TempDir = MakePrivateTempDir(Env.Env.Root()).string();
        ASSERT_TRUE(Plugins.Load(Env.Env.Root() / "plugins", {"M4TRio_SMT"}));
    }
    void TearDown() override
    {
        Plugins.Unload();
        SettingsTree().DeleteItemA("Qelmite");
        ProjectTest::TearDown();
    }
    bool Call(const std::string& name, const std::string& file = "")
    {
        IQelFunc* pFunc = Plugins.Manager()->GetQelFunc(name.c_str());
        EXPECT_NE(pFunc, nullptr) << name;
        CVar args, rval;
        EXPECT_TRUE(args.Create(VarID_varlist, "args"));
        EXPECT_TRUE(rval.Create(VarID_void, "rval"));
        if (!file.empty())
        {
            CVar* pItem = nullptr;
            EXPECT_TRUE(args.GetList()->Create(VarID_string, "FileName", &pItem) && pItem->SetValue(&file));
        }
        return pFunc && pFunc->CallFunction(&args, &rval);
    }
    // A texture whose colour follows the position.
    CMapWrap* MakeTexture(int w, int h)
    {
        CMapWrap* pTX = MakeMap("TX", w, h, MAPTYPE_RGB);
        for (int y = 0; pTX && y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 2),
                                             static_cast<std::uint8_t>(x < w / 2 ? 30 : 220)};
                EXPECT_TRUE(pTX->SetPixel(x, y, rgb));
            }
        return pTX;
    }
    static CMapWrap* Map(const char* name)
    {
        CMapWrap* pMap = nullptr;
        CVar* pVar = nullptr;
        return GetMapVar(name, &pVar) && GetOrCreateMap(name, &pMap) ? pMap : nullptr;
    }
    static std::uint32_t Index(CMapWrap* pTiles, int x, int y)
    {
        std::uint32_t v = 0;
        EXPECT_TRUE(pTiles->GetPixel(x, y, &v));
        return v;
    }
    fs::path WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const fs::path path = Env.Env.Root() / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Whether an error report since the first `from` ones contains the text.
    bool ReportedSince(size_t from, const std::string& part)
    {
        const std::vector<std::string> errors = Errors();
        for (size_t i = from; i < errors.size(); ++i)
            if (errors[i].find(part) != std::string::npos)
                return true;
        return false;
    }

    LoadedPlugins Plugins;
};
} // namespace

TEST_F(SmtPlugin, SavingWritesOneRecordPerTileAndTheTileMapCountsFromTheFirstImageRow)
{
    ASSERT_NE(MakeTexture(64, 64), nullptr);
    const fs::path file = Env.Env.Root() / "out" / "map.smt";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.SaveTextureSMT", file.string())) << Env.ReadLog();
    EXPECT_EQ(fs::file_size(file), 2752u);
    CMapWrap* pTiles = Map("Spring-TileMap");
    ASSERT_NE(pTiles, nullptr);
    EXPECT_EQ(pTiles->GetMapType(), MAPTYPE_DWORD);
    EXPECT_EQ(pTiles->GetWidth(), 2);
    EXPECT_EQ(pTiles->GetHeight(), 2);
    EXPECT_EQ(Index(pTiles, 0, 1), 0u);
    EXPECT_EQ(Index(pTiles, 1, 1), 1u);
    EXPECT_EQ(Index(pTiles, 0, 0), 2u);
    EXPECT_EQ(Index(pTiles, 1, 0), 3u);

    // Tile 0 holds the top of the picture: its first block is map rows
    // 63..60, columns 0..3.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint8_t rgba[64];
    smt::DecompressBlock(bytes.data() + 32, rgba);
    EXPECT_NEAR(rgba[1], 126, 10); // green = 2 * 63
    EXPECT_NEAR(rgba[2], 30, 10);

    // A texture 33 pixels wide: two tile columns, the second padded white.
    ASSERT_TRUE(Map("TX")->FreeMap(false));
    ASSERT_NE(MakeTexture(33, 20), nullptr);
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.SaveTextureSMT", file.string()));
    EXPECT_EQ(fs::file_size(file), 32u + 2 * 680u);
    EXPECT_EQ(Map("Spring-TileMap")->GetWidth(), 2);
    std::ifstream again(file, std::ios::binary);
    std::vector<std::uint8_t> narrow((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    // Second tile, level 0, block (0, 1): no texture pixel, all white.
    smt::DecompressBlock(narrow.data() + 32 + 680 + 8, rgba);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(rgba[4 * k], 255);
}

TEST_F(SmtPlugin, SaveThenLoadGivesTheColoursBackWithinDxt1Precision)
{
    CMapWrap* pTX = MakeTexture(64, 32);
    ASSERT_NE(pTX, nullptr);
    std::vector<std::uint8_t> before(64 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_TRUE(pTX->GetPixel(x, y, &before[3 * (y * 64 + x)]));
    const fs::path file = Env.Env.Root() / "round.smt";
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.SaveTextureSMT", file.string()));
    ASSERT_TRUE(pTX->FreeMap(false));
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.LoadTextureSMT", file.string())) << Env.ReadLog();
    pTX = Map("TX");
    ASSERT_EQ(pTX->GetWidth(), 64);
    ASSERT_EQ(pTX->GetHeight(), 32);
    int worst = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            std::uint8_t rgb[3] = {};
            ASSERT_TRUE(pTX->GetPixel(x, y, rgb));
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(rgb[c] - before[3 * (y * 64 + x) + c]));
        }
    EXPECT_LE(worst, 16);
    EXPECT_TRUE(LogContains("SMT report:\r\n - nTiles = 2\r\n - TileSize = 32"));
    EXPECT_FALSE(pTX->GetBusyFlag());
}

TEST_F(SmtPlugin, BrokenHeadersAndIndicesPastTheFileAreRefusedWithTheirMessages)
{
    CMapWrap* pTiles = MakeMap("Spring-TileMap", 1, 1, MAPTYPE_DWORD);
    ASSERT_NE(pTiles, nullptr);
    auto header = [](const char* magic, std::int32_t version, std::int32_t n, std::int32_t size, std::int32_t comp)
    {
        smt::Header h = smt::MakeHeader(n);
        std::memcpy(h.Magic, magic, 16);
        h.Version = version;
        h.TileSize = size;
        h.Compression = comp;
        const auto b = smt::HeaderBytes(h);
        return std::vector<std::uint8_t>(b.begin(), b.end());
    };
    const char good[17] = "spring tilefile";
    const struct
    {
        std::vector<std::uint8_t> Bytes;
        std::string Message;
    } cases[] = {
        {header("not a tile file!", 1, 1, 32, 1), "incorrect magic block ('not a tile file!')"},
        {header(good, 2, 1, 32, 1), "unsupported file version ('2')"},
        {header(good, 1, 1, 32, 3), "unsupported compression ('3')"},
        {header(good, 1, 1, 64, 1), "unsupported tile size ('64')"},
        {header(good, 1, 1, 32, 1), "File is incomplete"},
        {std::vector<std::uint8_t>(10, 'x'), "cannot read magic number"},
    };
    for (const auto& c : cases)
    {
        const size_t from = Errors().size();
        const fs::path file = WriteFile("bad.smt", c.Bytes);
        EXPECT_FALSE(Call("Spring.M4TRio_SMT.LoadTextureSMT", file.string()));
        EXPECT_TRUE(ReportedSince(from, "M4TRio_SMT::ExtLoadTextureSmt error\r\n - " + c.Message)) << c.Message;
    }

    // A whole record, but the tile map points at the second one.
    std::vector<std::uint8_t> one = header(good, 1, 1, 32, 1);
    one.resize(32 + 680, 0);
    const std::uint32_t beyond = 1;
    ASSERT_TRUE(pTiles->SetPixel(0, 0, &beyond));
    const size_t from = Errors().size();
    EXPECT_FALSE(Call("Spring.M4TRio_SMT.LoadTextureSMT", WriteFile("short.smt", one).string()));
    EXPECT_TRUE(ReportedSince(from, "M4TRio_SMT::ExtLoadTextureSmt error\r\n - File is incomplete"));
    EXPECT_FALSE(Map("TX")->GetBusyFlag());
}

TEST_F(SmtPlugin, AFullTileMapLoadsAs2048SquareInMemory)
{
    CMapWrap* pTiles = MakeMap("Spring-TileMap", 64, 64, MAPTYPE_DWORD);
    ASSERT_NE(pTiles, nullptr);
    // Every tile uses record 0, a plain grey tile.
    CMapWrap* pTX = MakeMap("TX", 32, 32, MAPTYPE_RGB);
    const std::uint8_t grey[3] = {90, 90, 90};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_TRUE(pTX->SetPixel(x, y, grey));
    const fs::path file = Env.Env.Root() / "grey.smt";
    // Saving makes a 1 x 1 tile map; the 64 x 64 one is made again after.
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.SaveTextureSMT", file.string()));
    pTiles = Map("Spring-TileMap");
    ASSERT_TRUE(pTiles->FreeMap(false));
    ASSERT_TRUE(pTiles->InitMap(64, 64, MAPTYPE_DWORD));
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.LoadTextureSMT", file.string())) << Env.ReadLog();
    pTX = Map("TX");
    EXPECT_EQ(pTX->GetWidth(), 2048);
    EXPECT_EQ(pTX->GetHeight(), 2048);
    EXPECT_FALSE(pTX->IsMosaic());
    std::uint8_t rgb[3] = {};
    ASSERT_TRUE(pTX->GetPixel(2047, 1000, rgb));
    EXPECT_NEAR(rgb[0], 90, 6);
}

TEST_F(SmtPlugin, MinimapChainRoundTripsAndAWrongSizeOrMissingBufferChangesNothing)
{
    // Without a buffer the decoding leaves the minimap alone.
    CMapWrap* pMini = MakeMap("Spring-MiniMap", 1024, 1024, MAPTYPE_RGB);
    ASSERT_NE(pMini, nullptr);
    const std::uint8_t mark[3] = {1, 2, 3};
    ASSERT_TRUE(pMini->SetPixel(5, 5, mark));
    EXPECT_FALSE(Call("Spring.M4TRio_SMT.CalcMinimapBufferInv"));
    std::uint8_t rgb[3] = {};
    ASSERT_TRUE(pMini->GetPixel(5, 5, rgb));
    EXPECT_EQ(rgb[2], 3);

    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
        {
            const std::uint8_t c[3] = {static_cast<std::uint8_t>(x / 4), static_cast<std::uint8_t>(y / 4),
                                       static_cast<std::uint8_t>((x ^ y) & 0x80 ? 200 : 20)};
            ASSERT_TRUE(pMini->SetPixel(x, y, c));
        }
    // The 16 pixels the last level samples are red on the picture (image
    // row y is map row 1023 - y); the level's one block is all red.
    const std::uint8_t red[3] = {255, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(pMini->SetPixel(256 * c, 1023 - 256 * r, red));
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.CalcMinimapBuffer")) << Env.ReadLog();
    CVar* pBuffer = nullptr;
    ASSERT_TRUE(SettingsTree().GetItemA("Qelmite.mem.shared.Spring.MiniMapBuffer", &pBuffer));
    auto* pData = static_cast<CBufferWrap*>(pBuffer->GetDataPtr());
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->nItems(), 87381);
    EXPECT_EQ(pData->ItemSize(), 8);
    const std::vector<std::uint8_t> saved(static_cast<const std::uint8_t*>(pData->GetPtr()),
                                          static_cast<const std::uint8_t*>(pData->GetPtr()) + 87381 * 8);
    std::uint8_t top[64];
    smt::DecompressBlock(saved.data() + 8 * 87380, top);
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_GE(top[4 * k], 247) << k;
        EXPECT_LE(top[4 * k + 1], 8) << k;
    }

    // A minimap of another size fails and leaves the buffer as it was.
    ASSERT_TRUE(pMini->FreeMap(false));
    ASSERT_TRUE(pMini->InitMap(512, 512, MAPTYPE_RGB));
    EXPECT_FALSE(Call("Spring.M4TRio_SMT.CalcMinimapBuffer"));
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), static_cast<const std::uint8_t*>(pData->GetPtr())));

    ASSERT_TRUE(Call("Spring.M4TRio_SMT.CalcMinimapBufferInv")) << Env.ReadLog();
    pMini = Map("Spring-MiniMap");
    ASSERT_EQ(pMini->GetWidth(), 1024);
    int worst = 0;
    for (int by = 0; by < 1024; by += 4 * 37)
        for (int bx = 0; bx < 1024; bx += 4 * 41)
        {
            std::set<std::tuple<int, int, int>> colours;
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x)
                {
                    ASSERT_TRUE(pMini->GetPixel(x, y, rgb));
                    colours.insert({rgb[0], rgb[1], rgb[2]});
                    worst = std::max(worst, std::abs(rgb[0] - x / 4));
                }
            EXPECT_LE(colours.size(), 4u);
        }
    EXPECT_LE(worst, 12);
}
