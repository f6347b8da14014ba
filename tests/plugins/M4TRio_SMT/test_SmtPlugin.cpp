// The SMT plug-in in a project: tile files of the texture with their tile
// map, refused headers, a save and load round trip, files that leave the
// texture alone, saves that never leave half a file, a texture loaded as a
// mosaic, and the minimap chain in the shared buffer and back.
#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <thread>

#include "ImportPluginEnv.h"
#include "SmtRules.h"
#include "base/ProgramState.h"
#include "host/CProgressBox.h"
#include "host/CQelFunc.h"
#include "host/HostShell.h"
#include "support/RawTileFormat.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/MapDefs.h"
#include "maps/ProjectMapList.h"
#include "support/PluginHostServices.h"
#include "vars/CBufferWrap.h"
#include "vars/SettingsTree.h"

namespace fs = std::filesystem;
using namespace m4tr::test;

namespace
{
// The plug-in as the program loads it, with the host's one-line scripts
// answered.
class SmtPlugin : public ImportPluginTest
{
  protected:
    void SetUp() override
    {
        ImportPluginTest::SetUp();
        LoadPlugins({"M4TRio_SMT"});
        ASSERT_TRUE(RegisterPluginHostServices());
    }
    void TearDown() override
    {
        ImportPluginTest::TearDown();
        SettingsTree().DeleteItemA("Qelmite");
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

    static std::vector<std::uint8_t> ReadBytes(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Every pixel of an RGB map, row by row.
    static std::vector<std::uint8_t> Pixels(CMapWrap* pMap)
    {
        std::vector<std::uint8_t> out;
        for (int y = 0; pMap && y < pMap->GetHeight(); ++y)
            for (int x = 0; x < pMap->GetWidth(); ++x)
            {
                std::uint8_t rgb[3] = {};
                EXPECT_TRUE(pMap->GetPixel(x, y, rgb));
                out.insert(out.end(), rgb, rgb + 3);
            }
        return out;
    }
};

// Progress windows that, from the given step on, cancel as the user would or
// kill the process. Each step waits out the box's refresh interval, so that
// every step of the save reaches the window.
class StepProgressShell final : public CProjectHostShell
{
  public:
    StepProgressShell(int64_t from, bool kill) : m_From(from), m_Kill(kill) {}
    std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox& box) override
    {
        return std::make_unique<Window>(box, *this);
    }

  private:
    struct Window final : IProgressBoxWindow
    {
        Window(CProgressBox& box, StepProgressShell& shell) : Box(box), Shell(shell) {}
        void Show(unsigned) override {}
        void Hide() override {}
        void SetText(const std::string&) override {}
        void SetProgress(int64_t pos, int64_t) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(210));
            if (pos < Shell.m_From)
                return;
            if (Shell.m_Kill)
                std::raise(SIGKILL);
            Box.Cancel();
        }
        CProgressBox& Box;
        StepProgressShell& Shell;
    };
    int64_t m_From;
    bool m_Kill;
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
        EXPECT_TRUE(ReportedSince(from, "M4TRio_SMT::ExtLoadTextureSmt error:\r\n - " + c.Message))
            << c.Message;
    }

    // A whole record, but the tile map points at the second one.
    std::vector<std::uint8_t> one = header(good, 1, 1, 32, 1);
    one.resize(32 + 680, 0);
    const std::uint32_t beyond = 1;
    ASSERT_TRUE(pTiles->SetPixel(0, 0, &beyond));
    const size_t from = Errors().size();
    EXPECT_FALSE(Call("Spring.M4TRio_SMT.LoadTextureSMT", WriteFile("short.smt", one).string()));
    EXPECT_TRUE(ReportedSince(from, "M4TRio_SMT::ExtLoadTextureSmt error:\r\n - File is incomplete"));
    // The file is refused before the texture is made.
    EXPECT_EQ(Map("TX")->GetWidth(), 0);
}

TEST_F(SmtPlugin, AMissingBrokenOrShortFileLeavesTheTextureAsItWas)
{
    // The texture's size differs from the one the tile map gives, so a load
    // that went ahead would make it anew.
    CMapWrap* pTX = MakeTexture(64, 32);
    ASSERT_NE(pTX, nullptr);
    const std::vector<std::uint8_t> before = Pixels(pTX);
    ASSERT_NE(MakeMap("Spring-TileMap", 4, 4, MAPTYPE_DWORD), nullptr);
    // One whole record, which the tile map's index 0 names sixteen times.
    const auto header = smt::HeaderBytes(smt::MakeHeader(1));
    std::vector<std::uint8_t> one(header.begin(), header.end());
    one.resize(32 + 680, 0);
    std::vector<std::uint8_t> cut = one;
    cut.resize(32 + 400);
    const struct
    {
        fs::path File;
        std::string Message;
    } cases[] = {
        {Env.Env.Root() / "missing.smt", "cannot open file '" + (Env.Env.Root() / "missing.smt").string() + "'"},
        {M4TR_SMT_HUGE_TILE_COUNT, "File is incomplete"},
        {WriteFile("cut.smt", cut), "File is incomplete"},
        {WriteFile("magic.smt", std::vector<std::uint8_t>(712, 'x')), "incorrect magic block"},
    };
    for (const auto& c : cases)
    {
        const size_t from = Errors().size();
        EXPECT_FALSE(Call("Spring.M4TRio_SMT.LoadTextureSMT", c.File.string())) << c.File;
        EXPECT_TRUE(ReportedSince(from, "M4TRio_SMT::ExtLoadTextureSmt error:\r\n - " + c.Message)) << c.File;
        pTX = Map("TX");
        ASSERT_NE(pTX, nullptr);
        EXPECT_EQ(pTX->GetWidth(), 64) << c.File;
        EXPECT_EQ(pTX->GetHeight(), 32) << c.File;
        EXPECT_EQ(Pixels(pTX), before) << c.File;
        EXPECT_FALSE(pTX->GetBusyFlag());
    }

    // A whole file whose records the tile map overruns, named by the last tile.
    const std::uint32_t beyond = 1;
    ASSERT_TRUE(Map("Spring-TileMap")->SetPixel(3, 0, &beyond));
    const size_t from = Errors().size();
    EXPECT_FALSE(Call("Spring.M4TRio_SMT.LoadTextureSMT", WriteFile("one.smt", one).string()));
    EXPECT_TRUE(ReportedSince(from, "File is incomplete"));
    EXPECT_EQ(Pixels(Map("TX")), before);
}

TEST_F(SmtPlugin, ASaveThatFailsOrIsKilledHalfWayLeavesTheOldFileWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NE(MakeTexture(64, 64), nullptr);
    const fs::path folder = Env.Env.Root() / "saves";
    fs::create_directories(folder);
    const fs::path file = folder / "map.smt";
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.SaveTextureSMT", file.string())) << Env.ReadLog();
    const std::vector<std::uint8_t> old = ReadBytes(file);
    ASSERT_EQ(old.size(), 2752u);
    // A larger texture of nine tiles; its save stops after two records.
    ASSERT_TRUE(Map("TX")->FreeMap(false));
    ASSERT_NE(MakeTexture(96, 96), nullptr);

    EXPECT_EXIT(
        {
            StepProgressShell killer(2, true);
            InstallHostShell(&killer);
            (void)Call("Spring.M4TRio_SMT.SaveTextureSMT", file.string());
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(ReadBytes(file), old);

    StepProgressShell canceller(2, false);
    InstallHostShell(&canceller);
    const bool saved = Call("Spring.M4TRio_SMT.SaveTextureSMT", file.string());
    InstallHostShell(&ShellForHost);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(ErrorContains("M4TRio_SMT::ExtSaveTextureSmt error:\r\n - export aborted by user"));
    EXPECT_EQ(ReadBytes(file), old);
    // Nothing else was left beside it, by the killed save or the cancelled one.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"map.smt"});

    // The next whole save replaces it.
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.SaveTextureSMT", file.string()));
    EXPECT_EQ(fs::file_size(file), 32u + 9 * 680u);
}

TEST_F(SmtPlugin, ATileMapOf65By64LoadsAsAMosaicWithItsMasterFileInTheTemporaryFolder)
{
    // The texture's tiles go into the default format of RGB maps: raw bytes.
    ASSERT_TRUE(UseRawTilesByDefault("RGB"));
    CMapWrap* pTX = MakeMap("TX", 64, 32, MAPTYPE_RGB);
    const std::uint8_t colours[2][3] = {{200, 40, 40}, {40, 40, 200}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_TRUE(pTX->SetPixel(x, y, colours[x / 32]));
    const fs::path file = Env.Env.Root() / "two.smt";
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.SaveTextureSMT", file.string()));
    // Red record 0 everywhere but the last tile column, which is blue record 1.
    CMapWrap* pTiles = Map("Spring-TileMap");
    ASSERT_TRUE(pTiles->FreeMap(false));
    ASSERT_TRUE(pTiles->InitMap(65, 64, MAPTYPE_DWORD));
    for (int y = 0; y < 64; ++y)
    {
        const std::uint32_t blue = 1;
        ASSERT_TRUE(pTiles->SetPixel(64, y, &blue));
    }
    ASSERT_TRUE(Call("Spring.M4TRio_SMT.LoadTextureSMT", file.string())) << Env.ReadLog();
    pTX = Map("TX");
    ASSERT_NE(pTX, nullptr);
    EXPECT_EQ(pTX->GetWidth(), 2080);
    EXPECT_EQ(pTX->GetHeight(), 2048);
    EXPECT_TRUE(pTX->IsMosaic());
    EXPECT_FALSE(pTX->GetBusyFlag());
    ASSERT_NE(pTX->GetMosaic(), nullptr);
    // The project has no file: the master file is in the session's temporary folder.
    const fs::path master = pTX->GetMosaic()->GetMasterPath();
    EXPECT_EQ(master.string().rfind(ProgramState().TempDir, 0), 0u) << master;
    EXPECT_EQ(master.parent_path().filename(), "SpringTxImport") << master;
    EXPECT_EQ(master.stem(), "SpringTxImport") << master;
    std::uint8_t rgb[3] = {};
    for (const auto& [x, y, expectRed] : {std::tuple{0, 0, true}, std::tuple{2047, 2047, true},
                                          std::tuple{2048, 0, false}, std::tuple{2079, 1500, false}})
    {
        ASSERT_TRUE(pTX->GetPixel(x, y, rgb)) << x << "," << y;
        EXPECT_NEAR(rgb[0], expectRed ? 200 : 40, 8) << x << "," << y;
        EXPECT_NEAR(rgb[2], expectRed ? 40 : 200, 8) << x << "," << y;
    }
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
