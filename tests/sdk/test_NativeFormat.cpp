// Our own map format plug-in, loaded through the extension manager: every
// map type a project makes round-trips as a whole map and as the tiles of a
// mosaic, damaged files are refused with one report and leave the target
// as it was, and each map type finds a native default format.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/TestFiles.h"
#include "SdkTestSupport.h"
#include "base/MapTypes.h"
#include "host/CFileConfigTileFormat.h"
#include "host/HostShell.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/FormatLists.h"
#include "vars/CFileConfig.h"

using namespace sdk_test;

namespace
{
using Bytes = std::vector<uint8_t>;
using m4tr::test::ReadBytes;
using m4tr::test::WriteBytes;

fs::path Built(const std::string& name)
{
    return m4tr::test::ExtensionsBuildDir() / (name + "_x64.qel");
}

struct MapType
{
    int code;
    int pixelSize;
};
// Every map type a project makes, with its bytes a pixel.
const MapType kTypes[] = {{1, 1}, {3, 3}, {4, 4}, {10, 10}, {20, 4}, {30, 3}, {40, 2}, {50, 8}, {52, 8}};

// The bytes of pixel i of a map of the type: every byte of the pixel its own,
// floats kept finite (the top byte of each 4 stays below 0x40).
Bytes PixelBytes(const MapType& t, int i)
{
    Bytes pixel(static_cast<size_t>(t.pixelSize));
    for (int k = 0; k < t.pixelSize; ++k)
    {
        const uint8_t b = static_cast<uint8_t>(i * 37 + k * 101 + t.code * 13 + (i >> 3));
        pixel[static_cast<size_t>(k)] = k % 4 == 3 ? static_cast<uint8_t>(b & 0x3F) : b;
    }
    return pixel;
}

void Fill(CMapWrap& map, const MapType& t)
{
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
        {
            const Bytes pixel = PixelBytes(t, y * map.GetWidth() + x);
            ASSERT_TRUE(map.SetPixel(x, y, pixel.data())) << x << "," << y;
        }
}

// The pixels that differ from Fill's, as "x,y" texts (at most a few).
std::string Differences(CMapWrap& map, const MapType& t)
{
    std::string out;
    int shown = 0;
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
        {
            Bytes pixel(static_cast<size_t>(t.pixelSize), 0xEE);
            const bool read = map.GetPixel(x, y, pixel.data());
            if ((!read || pixel != PixelBytes(t, y * map.GetWidth() + x)) && shown++ < 4)
                out += " " + std::to_string(x) + "," + std::to_string(y);
        }
    return out;
}

class NativeFormat : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.Load(Built("M4TRio_Native"), "M4TRio_Native")) << Env.LogText();
        Env.ClearReports();
        Dir = Env.Root() / "maps";
        fs::create_directories(Dir);
    }
    void TearDown() override { InstallHostShell(nullptr); }

    // The plug-in's record of the map type's generic list.
    static CVar* Record(int mapType)
    {
        std::string name;
        EXPECT_TRUE(GetMapTypeShortName(mapType, name));
        return SdkEnv::Var("Formats.Generic maps." + name + ".M4M (M4TR)");
    }
    static CFileConfig* Config(CVar* pFormat) { return static_cast<CFileConfig*>(pFormat->GetDataPtr()); }
    CVar* NewMap() { return SdkEnv::NewVar(VarID_map, "Map" + std::to_string(++m_Maps)); }
    static CMapWrap* MapOf(CVar* pVar) { return static_cast<CMapWrap*>(pVar->GetDataPtr()); }
    static bool Save(CVar* pMap, const fs::path& path, CVar* pFormat)
    {
        return FORMAT_SaveMapFile(*Config(pFormat), pMap, path.string().c_str(), pFormat, false, false);
    }
    static bool Load(CVar* pMap, const fs::path& path, int mapType, CVar* pFormat)
    {
        return FORMAT_LoadMapFile(*Config(pFormat), pMap, path.string().c_str(), mapType, pFormat, false, false);
    }

    SdkEnv Env;
    fs::path Dir;

  private:
    int m_Maps = 0;
};
} // namespace

TEST_F(NativeFormat, EveryMapTypeRoundTripsAsAWholeMapAndAsMosaicTiles)
{
    // One tile in memory at a time: the others are written back through the
    // plug-in while the mosaic is filled and read back when it is compared.
    const int cache = 1;
    ASSERT_TRUE(SetAppValue("Local.MosaicCache.DefaultCacheTileCount", VarID_int, &cache));
    for (const MapType& t : kTypes)
    {
        SCOPED_TRACE("map type " + std::to_string(t.code));
        CVar* pRecord = Record(t.code);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(Config(pRecord)->Flags, FILECFG_NATIVE | FILECFG_MOSAIC | FILECFG_LOAD | FILECFG_SAVE |
                                              FILECFG_LOADTILE | FILECFG_SAVETILE);

        // Whole map: type, size, scale, wrap and every byte of every pixel.
        CVar* pSource = NewMap();
        ASSERT_TRUE(MapOf(pSource)->InitMap(7, 5, t.code, 2.5f, true));
        Fill(*MapOf(pSource), t);
        const fs::path file = Dir / ("map" + std::to_string(t.code) + ".m4m");
        ASSERT_TRUE(Save(pSource, file, pRecord)) << Env.LogText();
        EXPECT_EQ(fs::file_size(file), 40u + 7u * 5u * static_cast<unsigned>(t.pixelSize));
        CVar* pBack = NewMap();
        ASSERT_TRUE(Load(pBack, file, t.code, pRecord)) << Env.LogText();
        CMapWrap& back = *MapOf(pBack);
        EXPECT_EQ(back.GetMapType(), t.code);
        ASSERT_EQ(back.GetWidth(), 7);
        ASSERT_EQ(back.GetHeight(), 5);
        EXPECT_EQ(back.GetHorizScale(), 2.5f);
        EXPECT_TRUE(back.GetWrapFlag());
        EXPECT_EQ(Differences(back, t), "");

        // Tiles: 3 x 2 tiles of 4, the mosaic opened again from its master.
        std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pRecord);
        ASSERT_NE(format, nullptr);
        const fs::path master = Dir / ("mosaic" + std::to_string(t.code)) / "T.mmf";
        {
            CMapWrap mosaic;
            ASSERT_TRUE(mosaic.InitMosaic(12, 8, 4, t.code, "T", master.string(), format.get(), 1.0f, false, true))
                << Env.LogText();
            Fill(mosaic, t);
            ASSERT_TRUE(mosaic.FlushMosaic(true)) << Env.LogText();
            EXPECT_EQ(Differences(mosaic, t), "");
            ASSERT_TRUE(mosaic.FlushMosaic(true));
        }
        const fs::path tile = master.parent_path() / "T_x2y1.m4m";
        ASSERT_TRUE(fs::exists(tile));
        EXPECT_EQ(fs::file_size(tile), 40u + 4u * 4u * static_cast<unsigned>(t.pixelSize));
        CMapWrap reloaded;
        ASSERT_TRUE(reloaded.LoadMosaic(master.string())) << Env.LogText();
        EXPECT_EQ(reloaded.GetMapType(), t.code);
        EXPECT_EQ(Differences(reloaded, t), "");
    }
    EXPECT_EQ(Env.ErrorCount(), 0u) << Env.LogText();
}

TEST_F(NativeFormat, DamagedFilesAreRefusedWithOneReportAndTheTargetMapUnchanged)
{
    const MapType hf = {20, 4};
    CVar* pRecord = Record(20);
    ASSERT_NE(pRecord, nullptr);
    CVar* pSource = NewMap();
    ASSERT_TRUE(MapOf(pSource)->InitMap(3, 2, 20, 1.0f, false));
    Fill(*MapOf(pSource), hf);
    const fs::path good = Dir / "good.m4m";
    ASSERT_TRUE(Save(pSource, good, pRecord));
    const Bytes bytes = ReadBytes(good);
    ASSERT_EQ(bytes.size(), 40u + 24u);

    auto with = [&](size_t offset, std::initializer_list<uint8_t> values)
    {
        Bytes b = bytes;
        std::copy(values.begin(), values.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
        return b;
    };
    Bytes flipped = bytes;
    flipped[50] ^= 0x01;
    Bytes longer = bytes;
    longer.push_back(0);
    struct Case
    {
        const char* label;
        Bytes file;
        int requestedType;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated in the pixels", Bytes(bytes.begin(), bytes.end() - 1), 20, "file is truncated"},
        {"truncated in the header", Bytes(bytes.begin(), bytes.begin() + 20), 20, "file is truncated"},
        {"a pixel altered", flipped, 20, "checksum mismatch, the file is damaged"},
        {"the scale altered", with(32, {0x00, 0x00, 0x00, 0x40}), 20, "checksum mismatch, the file is damaged"},
        {"bytes after the pixels", longer, 20, "file is longer than its map"},
        {"another magic", with(0, {'X'}), 20, "not an M4TR map file"},
        {"another version", with(8, {2}), 20, "unknown file version"},
        {"another header length", with(10, {44}), 20, "invalid header length"},
        {"an unknown map type", with(12, {99}), 20, "unsupported map type 99"},
        {"a pixel size not the type's", with(24, {8}), 20, "pixel size 8 does not match map type 20"},
        {"no width", with(16, {0}), 20, "invalid map size"},
        {"unknown flags", with(28, {2}), 20, "unknown flags"},
        {"a scale of zero", with(32, {0, 0, 0, 0}), 20, "invalid horizontal scale"},
    };
    // The target: a design map with pixels of its own.
    const MapType dm = {10, 10};
    CVar* pTarget = NewMap();
    ASSERT_TRUE(MapOf(pTarget)->InitMap(2, 2, 10, 3.0f, false));
    Fill(*MapOf(pTarget), dm);
    const fs::path file = Dir / "damaged.m4m";
    for (const Case& c : cases)
    {
        WriteBytes(file, c.file);
        Env.ClearReports();
        EXPECT_FALSE(Load(pTarget, file, c.requestedType, pRecord)) << c.label;
        EXPECT_EQ(Env.ErrorCount(), 1u) << c.label << "\n" << Env.LogText();
        EXPECT_TRUE(Env.ErrorContains(std::string("M4TRio_Native::LoadMapFile error:\r\n - file '") + file.string() +
                                      "' refused: " + c.reason))
            << c.label << "\n" << Env.LogText();
        CMapWrap& target = *MapOf(pTarget);
        EXPECT_EQ(target.GetMapType(), 10) << c.label;
        EXPECT_EQ(target.GetWidth(), 2) << c.label;
        EXPECT_EQ(target.GetHorizScale(), 3.0f) << c.label;
        EXPECT_EQ(Differences(target, dm), "") << c.label;
    }

    // A sound file of another map type than the one asked for.
    Env.ClearReports();
    EXPECT_FALSE(Load(pTarget, good, 10, pRecord));
    EXPECT_TRUE(Env.HasError("M4TRio_Native::LoadMapFile error:\r\n - the file holds a map of type 20, not of type 10"))
        << Env.LogText();
    EXPECT_EQ(Differences(*MapOf(pTarget), dm), "");
    // The sound file itself loads.
    ASSERT_TRUE(Load(pTarget, good, 20, pRecord)) << Env.LogText();
    EXPECT_EQ(Differences(*MapOf(pTarget), hf), "");
}

// A map too large to be kept in one block is read into a mosaic, in one
// pass, and takes the place of a map that holds pixels, every byte as it was
// saved; a damaged file read into a map without pixels leaves it without
// any, so nothing of the file is handed out.
TEST_F(NativeFormat, LargeMapsLoadWholeAndDamagedOnesLeaveNoPixels)
{
    constexpr int kSide = 4100; // above the pixel count kept in one block
    const auto value = [](int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x >> 5)); };
    CVar* pRecord = Record(1);
    ASSERT_NE(pRecord, nullptr);
    CVar* pSource = NewMap();
    ASSERT_TRUE(MapOf(pSource)->InitMap2(kSide, kSide, 1, 1.0f, false, MAPALLOC_RAM, 0));
    for (int y = 0; y < kSide; ++y)
    {
        uint8_t* row = MapOf(pSource)->GetLinePtr(y);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < kSide; ++x)
            row[x] = value(x, y);
    }
    const fs::path file = Dir / "large.m4m";
    ASSERT_TRUE(Save(pSource, file, pRecord)) << Env.LogText();

    CVar* pTarget = NewMap();
    ASSERT_TRUE(MapOf(pTarget)->InitMap(5, 5, 1, 1.0f, false));
    ASSERT_TRUE(Load(pTarget, file, 1, pRecord)) << Env.LogText();
    CMapWrap& target = *MapOf(pTarget);
    ASSERT_EQ(target.GetWidth(), kSide);
    ASSERT_EQ(target.GetHeight(), kSide);
    int differ = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            uint8_t v = 0;
            differ += !target.GetPixel(x, y, &v) || v != value(x, y);
        }
    EXPECT_EQ(differ, 0);

    Bytes damaged = ReadBytes(file);
    damaged[damaged.size() - 2] ^= 0x10;
    const fs::path bad = Dir / "large-damaged.m4m";
    WriteBytes(bad, damaged);
    CVar* pFresh = NewMap();
    Env.ClearReports();
    EXPECT_FALSE(Load(pFresh, bad, 1, pRecord));
    EXPECT_TRUE(Env.ErrorContains("refused: checksum mismatch, the file is damaged")) << Env.LogText();
    EXPECT_FALSE(MapOf(pFresh)->IsInitialised());
}

TEST_F(NativeFormat, DamagedTileFilesAreRefusedWithAReport)
{
    const MapType tn = {30, 3};
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(Record(30));
    ASSERT_NE(format, nullptr);
    const fs::path master = Dir / "tiles" / "TN.mmf";
    CMapWrap map;
    ASSERT_TRUE(map.InitMosaic(4, 4, 2, 30, "TN", master.string(), format.get(), 1.0f, false, true));
    Fill(map, tn);
    ASSERT_TRUE(map.FlushMosaic(true));
    const fs::path tile = master.parent_path() / "TN_x1y0.m4m";
    const Bytes good = ReadBytes(tile);
    ASSERT_EQ(good.size(), 40u + 12u);

    Bytes altered = good;
    altered[45] ^= 0x80;
    // A tile of another map type, and one of another size, each sound.
    CVar* pOther = NewMap();
    ASSERT_TRUE(MapOf(pOther)->InitMap(2, 2, 3, 1.0f, false));
    ASSERT_TRUE(Save(pOther, Dir / "rgb.m4m", Record(3)));
    CVar* pLarger = NewMap();
    ASSERT_TRUE(MapOf(pLarger)->InitMap(3, 3, 30, 1.0f, false));
    ASSERT_TRUE(Save(pLarger, Dir / "larger.m4m", Record(30)));
    struct Case
    {
        const char* label;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"altered", altered, "checksum mismatch, the file is damaged"},
        {"truncated", Bytes(good.begin(), good.end() - 2), "file is truncated"},
        {"another map type", ReadBytes(Dir / "rgb.m4m"), "the file holds a tile of type 3, not of type 30"},
        {"another size", ReadBytes(Dir / "larger.m4m"), "file size does not match tile size"},
    };
    for (const Case& c : cases)
    {
        WriteBytes(tile, c.file);
        Env.ClearReports();
        uint8_t pixel[3] = {};
        (void)map.GetPixel(3, 1, pixel); // the read fails; its report is checked
        EXPECT_TRUE(Env.ErrorContains(std::string("M4TRio_Native::LoadTileFile error:\r\n - ")))
            << c.label << "\n" << Env.LogText();
        EXPECT_TRUE(Env.ErrorContains(c.message)) << c.label << "\n" << Env.LogText();
        (void)map.FlushMosaic(true); // the broken tile has nothing to save
    }
}

// Loaded in the order of the delivered extension list: the HFF plug-in,
// which also serves height fields, comes first and stays their default.
TEST(NativeFormatDefaults, EveryProjectMapTypeHasANativeDefaultAndHeightFieldsKeepHff)
{
    SdkEnv env;
    for (const char* name : {"M4TRio_HFF", "M4TRio_Image", "M4TRio_Native"})
        ASSERT_TRUE(env.Load(Built(name), name)) << name << "\n" << env.LogText();
    env.ClearReports();
    struct Case
    {
        const char* mapName;
        int type;
        const char* ext;
    };
    const Case cases[] = {
        // Project maps, by the names the project gives them.
        {"DM", 10, "m4m"},
        {"HF", 20, "hff"},
        {"WM", 50, "m4m"},
        {"WS", 20, "hff"},
        {"AuxWM", 52, "m4m"},
        {"AM", 40, "m4m"},
        {"TN", 30, "m4m"},
        {"SH", 1, "m4m"},
        {"LM", 3, "m4m"},
        {"SpecLM", 3, "m4m"},
        {"TX", 3, "m4m"},
        // Map types without a project map, as temporary maps and mip levels
        // ask for them.
        {"", 4, "m4m"},
        {"", 52, "m4m"},
        {"Mip4", 30, "m4m"},
        {"Mip2", 10, "m4m"},
        {"Mip8", 3, "m4m"},
        {"Mip4", 20, "hff"},
    };
    for (const Case& c : cases)
    {
        const std::string label = std::string(c.mapName) + " (type " + std::to_string(c.type) + ")";
        CVar* pFormat = GetDefaultFormat(c.mapName, c.type);
        ASSERT_NE(pFormat, nullptr) << label << "\n" << env.LogText();
        const CFileConfig* pConfig = static_cast<const CFileConfig*>(pFormat->GetDataPtr());
        EXPECT_EQ(pConfig->FileExt, c.ext) << label;
        EXPECT_TRUE(pConfig->Flags & FILECFG_NATIVE) << label;
        EXPECT_TRUE(pConfig->Flags & FILECFG_MOSAIC) << label;
    }
    EXPECT_EQ(env.ErrorCount(), 0u) << env.LogText();
}

namespace
{
// How a map is stored before the load, or the file's map is laid out.
struct Storage
{
    const char* What;
    int Width, Height;
    int Alloc; // MAPALLOC_RAM, MAPALLOC_VIRTUAL or MAPALLOC_MOSAIC (a file mosaic)
    int Tile;
};

// The bytes of one map at (x, y), for both the target's former pixels
// (seed 1) and the file's (seed 2).
uint8_t SeedByte(int seed, int x, int y, int b)
{
    return static_cast<uint8_t>(seed * 89 + x * 7 + y * 13 + b * 3 + (x >> 5));
}

void FillSeeded(CMapWrap& map, int seed)
{
    std::vector<uint8_t> pixel(static_cast<size_t>(map.GetPixelSize()));
    for (int y = 0; y < map.GetHeight(); ++y)
        for (int x = 0; x < map.GetWidth(); ++x)
        {
            for (size_t b = 0; b < pixel.size(); ++b)
                pixel[b] = SeedByte(seed, x, y, static_cast<int>(b));
            ASSERT_TRUE(map.SetPixel(x, y, pixel.data()));
        }
}

// The rows of one stretch of a map: a tile of a mosaic (locked while it is
// read) or the whole map in memory.
std::vector<uint8_t> Stretch(CMapWrap& map, int tx, int ty)
{
    std::vector<uint8_t> bytes;
    if (!map.IsMosaic())
    {
        for (int y = 0; y < map.GetHeight(); ++y)
        {
            const uint8_t* row = map.GetLinePtr(y);
            EXPECT_NE(row, nullptr);
            if (row)
                bytes.insert(bytes.end(), row, row + static_cast<size_t>(map.GetWidth()) * map.GetPixelSize());
        }
        return bytes;
    }
    EXPECT_TRUE(map.SetMosaicTileLock(tx, ty, true)) << tx << "," << ty;
    if (const CSubMap* pTile = map.GetMosaicSubMap(tx, ty))
        for (int y = 0; y < pTile->GetHeight(); ++y)
        {
            const uint8_t* row = pTile->GetLinePtr(y);
            bytes.insert(bytes.end(), row, row + static_cast<size_t>(pTile->GetWidth()) * map.GetPixelSize());
        }
    map.SetMosaicTileLock(tx, ty, false);
    return bytes;
}
} // namespace

// A load over a map that holds pixels, whatever it holds them in, leaves the
// map as a load into a map without any leaves it: the file's size, storage,
// tile layout and every byte, tile for tile; the map keeps its name and can
// be written and freed as any other.
TEST_F(NativeFormat, ALoadOverAMapHoldingPixelsGivesTheFilesBytesTileForTile)
{
    constexpr int kLarge = 4100; // above the pixel count kept in one block: memory tiles of 512
    const Storage kTargets[] = {
        {"in memory", 64, 48, MAPALLOC_RAM, 0},
        {"memory tiles", 300, 200, MAPALLOC_VIRTUAL, 64},
        {"memory tiles, the file's size", kLarge, kLarge, MAPALLOC_VIRTUAL, 512},
        {"file mosaic", 96, 80, MAPALLOC_MOSAIC, 32},
    };
    const Storage kFiles[] = {
        {"small", 37, 23, MAPALLOC_RAM, 0},
        {"large", kLarge, kLarge, MAPALLOC_VIRTUAL, 512},
    };
    CVar* pRecord = Record(1);
    ASSERT_NE(pRecord, nullptr);
    std::shared_ptr<CFileConfigTileFormat> tiles = CFileConfigTileFormat::FromVar(pRecord);
    ASSERT_NE(tiles, nullptr);
    for (const Storage& f : kFiles)
    {
        const fs::path file = Dir / (std::string(f.What) + ".m4m");
        CVar* pSource = NewMap();
        ASSERT_TRUE(MapOf(pSource)->InitMap2(f.Width, f.Height, 1, 3.0f, false, MAPALLOC_RAM, 0));
        ASSERT_NO_FATAL_FAILURE(FillSeeded(*MapOf(pSource), 2));
        ASSERT_TRUE(Save(pSource, file, pRecord)) << Env.LogText();
        ASSERT_TRUE(MapOf(pSource)->FreeMap(true));
        // What a load into a map without pixels makes of the file.
        CVar* pReference = NewMap();
        ASSERT_TRUE(Load(pReference, file, 1, pRecord)) << Env.LogText();
        CMapWrap& reference = *MapOf(pReference);
        ASSERT_EQ(reference.GetAllocMode(), f.Alloc);
        for (const Storage& t : kTargets)
        {
            SCOPED_TRACE(std::string(t.What) + " <- " + f.What);
            CVar* pTarget = NewMap();
            CMapWrap& target = *MapOf(pTarget);
            target.SetName("Target");
            if (t.Alloc == MAPALLOC_MOSAIC)
                ASSERT_TRUE(target.InitMosaic(t.Width, t.Height, t.Tile, 1, "Target",
                                              (Dir / ("target-" + std::string(f.What)) / "T.mmf").string(),
                                              tiles.get(), 1.0f, true, true))
                    << Env.LogText();
            else
                ASSERT_TRUE(target.InitMap2(t.Width, t.Height, 1, 1.0f, true, t.Alloc, t.Tile));
            ASSERT_EQ(target.GetAllocMode(), t.Alloc);
            ASSERT_NO_FATAL_FAILURE(FillSeeded(target, 1));
            Env.ClearReports();

            ASSERT_TRUE(Load(pTarget, file, 1, pRecord)) << Env.LogText();
            EXPECT_EQ(Env.ErrorCount(), 0u) << Env.LogText();
            EXPECT_EQ(MapOf(pTarget), &target) << "the map itself stays";
            EXPECT_EQ(target.GetName(), "Target");
            ASSERT_EQ(target.GetWidth(), f.Width);
            ASSERT_EQ(target.GetHeight(), f.Height);
            EXPECT_EQ(target.GetHorizScale(), 3.0f);
            EXPECT_FALSE(target.GetWrapFlag());
            ASSERT_EQ(target.GetAllocMode(), reference.GetAllocMode());
            ASSERT_EQ(target.GetMosaicTileSize(), reference.GetMosaicTileSize());
            ASSERT_EQ(target.GetMosaicTilesX(), reference.GetMosaicTilesX());
            ASSERT_EQ(target.GetMosaicTilesY(), reference.GetMosaicTilesY());
            int differ = 0;
            for (int ty = 0; ty < std::max(1, target.GetMosaicTilesY()); ++ty)
                for (int tx = 0; tx < std::max(1, target.GetMosaicTilesX()); ++tx)
                    if (Stretch(target, tx, ty) != Stretch(reference, tx, ty) && differ++ == 0)
                        ADD_FAILURE() << "tile " << tx << "," << ty << " differs";
            EXPECT_EQ(differ, 0);
            // The storage taken over is the map's own now.
            const uint8_t mark = 0xA5;
            uint8_t back = 0;
            ASSERT_TRUE(target.SetPixel(f.Width - 1, f.Height - 1, &mark));
            ASSERT_TRUE(target.GetPixel(f.Width - 1, f.Height - 1, &back));
            EXPECT_EQ(back, mark);
            EXPECT_TRUE(target.FreeMap(true)) << Env.LogText();
        }
    }
}
