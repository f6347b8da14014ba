// The HFF plug-in, loaded through the extension manager: its format records,
// files compared byte for byte with hand-written fixtures in both
// directions, its refusals, and mosaics whose tiles are HFF files.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "support/TestFiles.h"
#include "SdkTestSupport.h"
#include "base/ProgramState.h"
#include "host/CFileConfigTileFormat.h"
#include "host/CProgressBox.h"
#include "host/HostShell.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/CSubMap.h"
#include "support/KilledSaves.h"
#include "vars/CFileConfig.h"

using namespace sdk_test;

namespace
{
using Bytes = std::vector<uint8_t>;
using m4tr::test::ReadBytes;
using m4tr::test::WriteBytes;

// Joins the parts in the order given. The fixture files below are built with it while the program
// starts, and constants in one source file are initialised from top to bottom, so kHead has to
// stay above the fixtures that use it.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Zeros(size_t n)
{
    // Round brackets matter here: in braces, n and 0 would be taken as two elements.
    return Bytes(n, 0);
}

// The fixed start of every header: magic, version 300, tag.
const Bytes kHead = {'M', '4', 'T', 'R', 0x2C, 0x01, 'H', 'F', 'F', '_', 'v', '1', '.', '0'};

// 3 x 2, one byte per sample, scale 1, offset 100, horizontal scale 2,
// plain rows, wrapping.
const Bytes kByte3x2 = Cat({kHead,
                            {0x40, 0x00, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0},
                            {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xC8, 0x42, 0x00, 0x00, 0x00, 0x40},
                            {0x00, 0x00, 0x01},
                            Zeros(23),
                            {0, 10, 255, 100, 200, 55}});
// Each value is offset + sample * scale, row by row: sample 10 gives 100 + 10 * 1 = 110, and 255
// gives 355.
const float kByte3x2Values[] = {100, 110, 355, 200, 300, 155};

// The same with tile size 1: only the tile size field differs.
const Bytes kByte3x2Tile1 = Cat({kHead,
                                 {0x40, 0x00, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0},
                                 {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xC8, 0x42, 0x00, 0x00, 0x00, 0x40},
                                 {0x01, 0x00, 0x01},
                                 Zeros(23),
                                 {0, 10, 255, 100, 200, 55}});

// 3 x 2, two bytes per sample, scale 1, offset -1000, not wrapping.
const Bytes kWord3x2 = Cat({kHead,
                            {0x40, 0x00, 3, 0, 0, 0, 2, 0, 0, 0, 2, 0},
                            {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x7A, 0xC4, 0x00, 0x00, 0x00, 0x40},
                            {0x00, 0x00, 0x00},
                            Zeros(23),
                            {0x00, 0x00, 0xE8, 0x03, 0xFF, 0xFF, 0xD0, 0x07, 0xFF, 0x7F, 0x01, 0x00}});
// Samples are unsigned and stored low byte first: E8 03 is 1000 and gives 1000 - 1000 = 0, while
// FF FF is 65535 and gives 64535.
const float kWord3x2Values[] = {-1000, 0, 64535, 1000, 31767, -999};

// 3 x 2, 32-bit floats, scale 1, offset 0.
const Bytes kFloat3x2 = Cat({kHead,
                             {0x40, 0x00, 3, 0, 0, 0, 2, 0, 0, 0, 4, 1},
                             {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40},
                             {0x00, 0x00, 0x00},
                             Zeros(23),
                             {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x10, 0xC0, 0x00, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0x7A, 0x44, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0xE0, 0xC0}});
// All six values are exact in binary, so they can be compared without a tolerance.
const float kFloat3x2Values[] = {1.5f, -2.25f, 0.0f, 1000.0f, 0.125f, -7.0f};

// 4 x 2 in blocks of 2 x 2 (2 does not divide 3): the left block's four
// samples, then the right block's.
const Bytes kByte4x2Tile2 = Cat({kHead,
                                 {0x40, 0x00, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0},
                                 {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xC8, 0x42, 0x00, 0x00, 0x00, 0x40},
                                 {0x02, 0x00, 0x00},
                                 Zeros(23),
                                 {0, 1, 4, 5, 2, 3, 6, 255}});
// Listed by rows, unlike the file: the first row is 0, 1 from the left block and then 2, 3 from
// the right one, each plus 100.
const float kByte4x2Values[] = {100, 101, 102, 103, 104, 105, 106, 355};

// kByte3x2 with a header of 80 bytes: the 16 extra bytes are skipped.
const Bytes kByte3x2Header80 = Cat({kHead,
                                    {0x50, 0x00, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0},
                                    {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xC8, 0x42, 0x00, 0x00, 0x00, 0x40},
                                    {0x00, 0x00, 0x01},
                                    Zeros(23),
                                    Bytes(16, 0xEE),
                                    {0, 10, 255, 100, 200, 55}});

// One map seen from both sides, as the bytes of its file and as its pixels by rows, so that saving
// and loading are checked against the same data. The data size, tile size and float flag belong to
// the format record; the other properties belong to the map.
struct Fixture
{
    const char* label;
    const Bytes* bytes;
    int width;
    int height;
    const float* values;
    int dataSize;
    int tileSize;
    bool isFloat;
    bool wrap;
};

// Tile sizes 0 and 1 both store plain rows but are separate entries, because the field itself must
// survive a save and a load. The file with the 80-byte header is not listed: a save writes 64
// bytes of header, so that file can only be loaded.
const Fixture kFixtures[] = {
    {"byte", &kByte3x2, 3, 2, kByte3x2Values, 1, 0, false, true},
    {"byte, tile size 1", &kByte3x2Tile1, 3, 2, kByte3x2Values, 1, 1, false, true},
    {"word", &kWord3x2, 3, 2, kWord3x2Values, 2, 0, false, false},
    {"float", &kFloat3x2, 3, 2, kFloat3x2Values, 4, 0, true, false},
    {"byte, tile size 2", &kByte4x2Tile2, 4, 2, kByte4x2Values, 1, 2, false, false},
};

// Records what a progress box shows.
struct ProgressLog
{
    std::vector<std::string> Texts;
    std::vector<unsigned> Shows;
    int Hides = 0;
    std::vector<std::pair<int64_t, int64_t>> Positions;
};
// Kept outside the window because the progress box owns the window, which may be gone when a test
// looks at the record. Each part of a test resets it first.
ProgressLog g_Progress;

class RecordingProgressWindow final : public IProgressBoxWindow
{
  public:
    void Show(unsigned flags) override { g_Progress.Shows.push_back(flags); }
    void Hide() override { ++g_Progress.Hides; }
    void SetText(const std::string& text) override { g_Progress.Texts.push_back(text); }
    void SetProgress(int64_t pos, int64_t max) override { g_Progress.Positions.emplace_back(pos, max); }
};

// Loads the real plug-in into a fresh host for each test and keeps its height field record in HF,
// the format that Save and Load use by default. Options set on that record steer the next save,
// and a load overwrites them with the layout of the file. Files go into a folder under the
// environment's root.
class Hff : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Env.Load(SdkEnv::HffPlugin(), "M4TRio_HFF")) << Env.LogText();
        // Binding reports the host functions that are not built yet.
        Env.ClearReports();
        HF = SdkEnv::Var("Formats.Project maps.Heightfield.HFF (M4TR)");
        ASSERT_NE(HF, nullptr);
        Dir = Env.Root() / "maps";
        fs::create_directories(Dir);
    }
    // The shell is taken out even when a test stops half-way, so the next test does not start with
    // it.
    void TearDown() override { InstallHostShell(nullptr); }

    // The cast is unchecked: the variable must be a format record.
    static CFileConfig* Config(CVar* pFormat) { return static_cast<CFileConfig*>(pFormat->GetDataPtr()); }
    // The plug-in takes the layout of a file from these three options, so they have to be set
    // before the save they are meant for.
    static void SetOptions(CVar* pFormat, int dataSize, int tileSize, bool isFloat)
    {
        ASSERT_TRUE(Config(pFormat)->SetOptionValue("DataSize", VarID_int, &dataSize));
        ASSERT_TRUE(Config(pFormat)->SetOptionValue("TileSize", VarID_int, &tileSize));
        ASSERT_TRUE(Config(pFormat)->SetOptionValue("FloatFlag", VarID_bool, &isFloat));
    }
    static void ExpectOptions(CVar* pFormat, int dataSize, int tileSize, bool isFloat, const char* label)
    {
        // Each local starts with a value that differs from the expected one, so an option that
        // could not be read cannot pass by accident.
        int ds = 0;
        int ts = -1;
        bool fl = !isFloat;
        EXPECT_TRUE(Config(pFormat)->GetOptionValue("DataSize", VarID_int, &ds));
        EXPECT_TRUE(Config(pFormat)->GetOptionValue("TileSize", VarID_int, &ts));
        EXPECT_TRUE(Config(pFormat)->GetOptionValue("FloatFlag", VarID_bool, &fl));
        EXPECT_EQ(ds, dataSize) << label;
        EXPECT_EQ(ts, tileSize) << label;
        EXPECT_EQ(fl, isFloat) << label;
    }
    // A new map variable of the settings tree, initialised with the values
    // (row by row) when they are given.
    CVar* NewMap(int width, int height, const float* values, float horizScale = 2.0f, bool wrap = false,
                 int type = 20)
    {
        // The counter gives each map a name of its own in the settings tree, so one test can hold
        // several at once.
        CVar* pVar = SdkEnv::NewVar(VarID_map, "Map" + std::to_string(++m_Maps));
        EXPECT_NE(pVar, nullptr);
        // Without values the map stays uninitialised and the sizes are ignored; such a map is the
        // target of a load or of a later InitMap.
        if (values)
        {
            CMapWrap* pMap = MapOf(pVar);
            EXPECT_TRUE(pMap->InitMap(width, height, type, horizScale, wrap));
            // The index runs along the rows: in a map of width 3, index 4 is x = 4 % 3 = 1 and y =
            // 4 / 3 = 1.
            for (int i = 0; i < width * height; ++i)
                EXPECT_TRUE(pMap->SetPixel(i % width, i / width, &values[i]));
        }
        return pVar;
    }
    static CMapWrap* MapOf(CVar* pVar) { return static_cast<CMapWrap*>(pVar->GetDataPtr()); }
    bool Save(CVar* pMap, const fs::path& path, CVar* pFormat = nullptr, bool progress = false)
    {
        CVar* f = pFormat ? pFormat : HF;
        // The same record is passed twice, as the configuration and as the variable that holds it;
        // both have to name one format.
        return FORMAT_SaveMapFile(*Config(f), pMap, path.string().c_str(), f, false, progress);
    }
    bool Load(CVar* pMap, const fs::path& path, CVar* pFormat = nullptr, bool progress = false)
    {
        CVar* f = pFormat ? pFormat : HF;
        // The map type asked for is fixed at 20, the type that NewMap uses by default.
        return FORMAT_LoadMapFile(*Config(f), pMap, path.string().c_str(), 20, f, false, progress);
    }
    static float Pixel(CVar* pMap, int x, int y)
    {
        // NaN equals nothing, so a failed read also fails the comparison that follows. There is
        // room for one float only: maps with larger pixels must not be read through this helper.
        float v = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE(MapOf(pMap)->GetPixel(x, y, &v));
        return v;
    }

    SdkEnv Env;
    CVar* HF = nullptr;
    fs::path Dir;

  private:
    // Counts the maps made by NewMap, for their names.
    int m_Maps = 0;
};
} // namespace

TEST_F(Hff, RegistersFourFormatRecords)
{
    struct Record
    {
        const char* path;
        int flags;
        int dataSize;
    };
    // The four records share one plug-in and one extension but not their abilities: the water map
    // record can only save, and the salinity record starts with one byte per sample instead of
    // two.
    const Record records[] = {
        {"Formats.Project maps.Heightfield.HFF (M4TR)", 63, 2},
        {"Formats.Generic maps.HF.HFF (M4TR)", 63, 2},
        {"Formats.Project maps.Water map.HFF (M4TR)", FILECFG_SAVE, 2},
        {"Formats.Project maps.Salinity map.HFF (M4TR)", 63, 1},
    };
    for (const Record& r : records)
    {
        CVar* pVar = SdkEnv::Var(r.path);
        ASSERT_NE(pVar, nullptr) << r.path;
        const CFileConfig* pConfig = Config(pVar);
        EXPECT_EQ(pConfig->Flags, r.flags) << r.path;
        EXPECT_EQ(pConfig->FileExt, "hff") << r.path;
        EXPECT_EQ(pConfig->FullName, "M4TR Heightfield File") << r.path;
        EXPECT_EQ(pConfig->PluginName, "M4TRio_HFF") << r.path;
        // All four start with plain rows of integer samples.
        ExpectOptions(pVar, r.dataSize, 0, false, r.path);
    }
    EXPECT_NE(Env.LogText().find("Plugin file version: "), std::string::npos);
}

// The plug-in declares its own interface version; one that declares none
// keeps the library's.
TEST_F(Hff, DeclaresTheInterfaceVersionOfItsRecord)
{
    // Both plug-ins are loaded side by side, so this also shows that one plug-in's declared
    // version does not leak into the other's.
    ASSERT_TRUE(Env.Load(SdkEnv::ProbePlugin(), "SdkProbe")) << Env.LogText();
    const std::pair<const char*, const char*> plugins[] = {{"M4TRio_HFF", "2.9.6"}, {"SdkProbe", "16.01.0"}};
    for (const auto& [name, version] : plugins)
    {
        CExtDLL* pDll = nullptr;
        ASSERT_TRUE(Env.Manager.GetDllHandle(name, &pDll)) << name;
        EXPECT_EQ(pDll->GetApiVersion(), version) << name;
    }
}

TEST_F(Hff, SavesTheFixturesByteForByte)
{
    for (const Fixture& f : kFixtures)
    {
        // The scale is computed from the map's range, and the integer fixtures are chosen so that
        // it comes out as exactly 1: (355 - 100) / 255 for bytes and (64535 + 1000) / 65535 for
        // words. The offset is the lowest value.
        SetOptions(HF, f.dataSize, f.tileSize, f.isFloat);
        CVar* pMap = NewMap(f.width, f.height, f.values, 2.0f, f.wrap);
        // Each round overwrites the same file, so exactly one entry may be in the folder at the
        // end.
        const fs::path file = Dir / "saved.hff";
        ASSERT_TRUE(Save(pMap, file)) << f.label;
        EXPECT_EQ(ReadBytes(file), *f.bytes) << f.label;
    }
    // Nothing but the files themselves is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(Hff, LoadsTheFixturesAndRemembersTheirLayout)
{
    std::vector<Fixture> all(std::begin(kFixtures), std::end(kFixtures));
    // Added for loading only. The samples start where the header length field says, at byte 80,
    // not at a fixed 64.
    all.push_back({"header of 80 bytes", &kByte3x2Header80, 3, 2, kByte3x2Values, 1, 0, false, true});
    for (const Fixture& f : all)
    {
        // The record starts from another layout; a load puts the file's in.
        SetOptions(HF, f.dataSize == 2 ? 1 : 2, 7, !f.isFloat);
        const fs::path file = Dir / "fixture.hff";
        WriteBytes(file, *f.bytes);
        // The target has no size, type or scale yet; all that is checked below must come from the
        // load.
        CVar* pMap = NewMap(0, 0, nullptr);
        ASSERT_TRUE(Load(pMap, file)) << f.label << "\n" << Env.LogText();
        CMapWrap* pWrap = MapOf(pMap);
        EXPECT_EQ(pWrap->GetMapType(), 20) << f.label;
        ASSERT_EQ(pWrap->GetWidth(), f.width) << f.label;
        ASSERT_EQ(pWrap->GetHeight(), f.height) << f.label;
        EXPECT_EQ(pWrap->GetHorizScale(), 2.0f) << f.label;
        EXPECT_EQ(pWrap->GetWrapFlag(), f.wrap) << f.label;
        for (int i = 0; i < f.width * f.height; ++i)
            EXPECT_EQ(Pixel(pMap, i % f.width, i / f.width), f.values[i]) << f.label << " pixel " << i;
        // The record now describes the file just read, so saving the map again would keep its
        // layout.
        ExpectOptions(HF, f.dataSize, f.tileSize, f.isFloat, f.label);
    }
}

TEST_F(Hff, SamplesAreRoundedAndAFlatMapKeepsItsHeight)
{
    // 0 .. 10 in one byte: 10 / (10 / 255) lands a hair below 255.
    const float ramp[] = {0.0f, 5.0f, 10.0f, 2.5f};
    // With one byte per sample the range 0 to 10 is cut into 255 steps of 10 / 255.
    SetOptions(HF, 1, 0, false);
    CVar* pRamp = NewMap(2, 2, ramp);
    ASSERT_TRUE(Save(pRamp, Dir / "ramp.hff"));
    const Bytes rampBytes = ReadBytes(Dir / "ramp.hff");
    // A header of 64 bytes and four samples of one byte.
    ASSERT_EQ(rampBytes.size(), 64u + 4u);
    EXPECT_EQ(rampBytes[64 + 2], 255);
    EXPECT_EQ(rampBytes[64 + 3], 64); // 63.75 rounds up
    CVar* pBack = NewMap(0, 0, nullptr);
    ASSERT_TRUE(Load(pBack, Dir / "ramp.hff"));
    // The third value, at x = 0 and y = 1, is the top of the range. It is recomputed as 255 steps,
    // so a few units in the last place are allowed for.
    EXPECT_FLOAT_EQ(Pixel(pBack, 0, 1), 10.0f);
    // A reopened field saved again writes the same bytes: truncation would
    // lose a step wherever the division lands a hair below a whole number.
    ASSERT_TRUE(Save(pBack, Dir / "ramp2.hff"));
    EXPECT_EQ(ReadBytes(Dir / "ramp2.hff"), rampBytes);

    for (int dataSize : {1, 2})
    {
        // With equal lowest and highest values the range is zero and would give a scale of zero,
        // which the loader refuses. The file has scale 1, the height as offset and only zero
        // samples instead, so each pixel reads back as 7.25 + 0 * 1.
        const float flat[] = {7.25f, 7.25f, 7.25f, 7.25f, 7.25f, 7.25f};
        SetOptions(HF, dataSize, 0, false);
        CVar* pFlat = NewMap(3, 2, flat);
        const fs::path file = Dir / "flat.hff";
        ASSERT_TRUE(Save(pFlat, file)) << dataSize;
        const Bytes bytes = ReadBytes(file);
        ASSERT_EQ(bytes.size(), 64u + 6u * dataSize) << dataSize;
        float scale = 0.0f;
        float offset = 0.0f;
        // The vertical scale lies at byte 26 and the offset at byte 30. Neither is a multiple of
        // four, hence the copies instead of a float pointer.
        std::memcpy(&scale, &bytes[26], 4);
        std::memcpy(&offset, &bytes[30], 4);
        EXPECT_EQ(scale, 1.0f) << dataSize;
        EXPECT_EQ(offset, 7.25f) << dataSize;
        EXPECT_TRUE(std::all_of(bytes.begin() + 64, bytes.end(), [](uint8_t b) { return b == 0; }))
            << dataSize;
        CVar* pLoaded = NewMap(0, 0, nullptr);
        ASSERT_TRUE(Load(pLoaded, file)) << dataSize;
        EXPECT_EQ(Pixel(pLoaded, 2, 1), 7.25f) << dataSize;
    }
}

TEST_F(Hff, RefusedSavesLeaveTheOldFileAlone)
{
    const fs::path file = Dir / "keep.hff";
    // A valid older file is in place first; after all the refused saves it must still have these
    // bytes.
    WriteBytes(file, kByte3x2);

    // Tile size 64 does not divide a 100 x 128 map.
    std::vector<float> values(100 * 128, 1.0f);
    values[5] = 3.0f;
    SetOptions(HF, 2, 64, false);
    // One side is enough for a refusal: 128 / 64 is whole, but 100 / 64 is not.
    CVar* pMap = NewMap(100, 128, values.data());
    EXPECT_FALSE(Save(pMap, file));
    EXPECT_TRUE(
        Env.HasError("M4TRio_HFF::SaveMapFile error:\r\n - tile size is incompatible with map size in "
                     "HFFv1.0"));

    struct Case
    {
        int dataSize;
        bool isFloat;
        const char* message;
    };
    // Integer samples take one or two bytes and floats take four, so each size is wrong only
    // together with its flag.
    const Case cases[] = {
        {4, false, "M4TRio_HFF::SaveMapFile error:\r\n - unacceptable data size in HFFv1.0 (int)"},
        {2, true, "M4TRio_HFF::SaveMapFile error:\r\n - unacceptable data size in HFFv1.0 (float)"},
    };
    for (const Case& c : cases)
    {
        SetOptions(HF, c.dataSize, 0, c.isFloat);
        EXPECT_FALSE(Save(pMap, file)) << c.message;
        EXPECT_TRUE(Env.HasError(c.message));
    }
    // Only height fields and water maps have HFF files.
    CVar* pByteMap = SdkEnv::NewVar(VarID_map, "ByteMap");
    // The map itself is valid; it is its type that the plug-in turns down.
    ASSERT_TRUE(MapOf(pByteMap)->InitMap(2, 1, 1, 1.0f, false));
    SetOptions(HF, 2, 0, false);
    EXPECT_FALSE(Save(pByteMap, file));
    EXPECT_TRUE(Env.HasError("M4TRio_HFF::SaveMapFile error:\r\n - unsupported map type"));

    EXPECT_EQ(ReadBytes(file), kByte3x2);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);

    // A save that succeeds replaces the file as a whole.
    const float small[] = {1, 2};
    ASSERT_TRUE(Save(NewMap(2, 1, small), file));
    // The new file has 68 bytes and the old one had 70, so a save that wrote over the old file
    // without shortening it would be noticed.
    EXPECT_EQ(ReadBytes(file).size(), 64u + 2u * 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(Hff, ASaveThatFailsHalfwayLeavesTheOldFileAndNoRemains)
{
    // A mosaic whose second tile cannot be read back: its pixels fail in
    // the middle of the save.
    SetOptions(HF, 2, 0, false);
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(HF);
    CVar* pMapVar = SdkEnv::NewVar(VarID_map, "Broken");
    CMapWrap* pMap = MapOf(pMapVar);
    const fs::path master = Dir / "broken" / "HF.mmf";
    // Eight columns in tiles of four make two tiles side by side, stored as HF_x0y0 and HF_x1y0.
    ASSERT_TRUE(pMap->InitMosaic(8, 4, 4, 20, "HF", master.string(), format.get(), 1.0f, false, true));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const float v = static_cast<float>(x + y);
            ASSERT_TRUE(pMap->SetPixel(x, y, &v));
        }
    // After the flush the tiles are read from their files again, so damage done to a file reaches
    // the next reader.
    ASSERT_TRUE(pMap->FlushMosaic(true));
    const float lo = 0.0f;
    const float hi = 10.0f;
    // A save scales its samples by the map's range, so the range is set while both tiles are still
    // good.
    ASSERT_TRUE(pMap->SetMinMaxAlt(&lo, &hi));
    // Columns 4 to 7 are now unreadable, while columns 0 to 3 of each row still work.
    WriteBytes(master.parent_path() / "HF_x1y0.hff", Bytes{'j', 'u', 'n', 'k'});

    // A folder of its own keeps the mosaic's tile files out of the count of what the save leaves
    // behind.
    const fs::path out = Dir / "out";
    fs::create_directories(out);
    const fs::path file = out / "target.hff";
    WriteBytes(file, kByte3x2);
    Env.ClearReports();
    EXPECT_FALSE(Save(pMapVar, file));
    EXPECT_TRUE(Env.HasError("M4TRio_HFF::SaveMapFile error:\r\n - GetPixel returned false from HF"));
    EXPECT_TRUE(Env.HasError("M4TRio_HFF::SaveMapFile error:\r\n - Save terminated following errors"));
    // Some pixels had already been read when the save failed, yet the target still has its first
    // content.
    EXPECT_EQ(ReadBytes(file), kByte3x2);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

TEST_F(Hff, AKilledSaveLeavesTheOldOrTheNewFileAndNothingAfterTheNextSave)
{
    // Two maps of a megabyte each as 32-bit samples.
    constexpr int kSide = 512;
    // Float samples keep the values exactly, which the comparison in ReadBack needs. The samples
    // take 512 * 512 * 4 = 1048576 bytes.
    SetOptions(HF, 4, 0, true);
    CVar* maps[2] = {};
    for (int v = 0; v < 2; ++v)
    {
        std::vector<float> values(kSide * kSide);
        // The two maps differ by 1 in each pixel, so any pixel tells which of them a file came
        // from. The last one, index 262143, is 143.25 in the first map and 144.25 in the second.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(i % 1000) + 0.25f + static_cast<float>(v);
        maps[v] = NewMap(kSide, kSide, values.data());
    }
    const fs::path dir = Dir / "killed";
    fs::create_directories(dir);
    const fs::path file = dir / "map.hff";
    m4tr::test::KilledSaves how;
    how.Save = [&](int v) { return Save(maps[v], file); };
    CVar* pBack = NewMap(0, 0, nullptr);
    // Whichever save was interrupted, the file must load completely. The last pixel is looked at
    // because its sample stands at the end of the file, and it must belong to one of the two maps.
    how.ReadBack = [&](const fs::path& saved) {
        ASSERT_TRUE(Load(pBack, saved)) << Env.LogText();
        const float last = Pixel(pBack, kSide - 1, kSide - 1);
        EXPECT_TRUE(last == Pixel(maps[0], kSide - 1, kSide - 1) || last == Pixel(maps[1], kSide - 1, kSide - 1));
    };
    m4tr::test::RunKilledSaves(file, how);
}

TEST_F(Hff, DamagedFilesAreRefusedBeforeAnythingIsAllocated)
{
    // The bytes are taken by value, so the shared fixture stays intact. Nothing checks the bounds:
    // offset and field must lie within the file.
    auto withField = [](Bytes bytes, size_t offset, std::initializer_list<uint8_t> field)
    {
        std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return bytes;
    };
    struct Case
    {
        const char* label;
        Bytes bytes;
        const char* message;
    };
    // Each case changes one thing in a good file, so its message can only come from that check.
    // The huge size claims 65536 x 65536 samples in a file that holds six, and has to be found by
    // comparing sizes before any memory is asked for. Setting the float flag while one byte per
    // sample remains gives the float size error, and block size 2 fails because it does not divide
    // the width of 3.
    const Case cases[] = {
        {"truncated samples", Bytes(kByte3x2.begin(), kByte3x2.end() - 1),
         "M4TRio_HFF::LoadMapFile error:\r\n - file is truncated"},
        {"truncated header", Bytes(kByte3x2.begin(), kByte3x2.begin() + 30),
         "M4TRio_HFF::LoadMapFile error:\r\n - file is truncated"},
        {"huge size, small file", withField(kByte3x2, 16, {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}),
         "M4TRio_HFF::LoadMapFile error:\r\n - file is truncated"},
        {"size beyond any map", withField(kByte3x2, 16, {0xFF, 0xFF, 0xFF, 0xFF}),
         "M4TRio_HFF::LoadMapFile error:\r\n - invalid map size"},
        {"zero width", withField(kByte3x2, 16, {0, 0, 0, 0}),
         "M4TRio_HFF::LoadMapFile error:\r\n - invalid map size"},
        {"magic", withField(kByte3x2, 0, {'X'}), "M4TRio_HFF::LoadMapFile error:\r\n - invalid file type"},
        {"version", withField(kByte3x2, 4, {0x2D}),
         "M4TRio_HFF::LoadMapFile error:\r\n - unknown file version"},
        {"tag", withField(kByte3x2, 13, {'9'}),
         "M4TRio_HFF::LoadMapFile error:\r\n - unknown file version 'HFF_v1.9' in HF300"},
        {"header length", withField(kByte3x2, 14, {63}),
         "M4TRio_HFF::LoadMapFile error:\r\n - Invalid file header length"},
        {"block size", withField(kByte3x2, 38, {2}),
         "M4TRio_HFF::LoadMapFile error:\r\n - tile size is incompatible with map size in HF300"},
        {"vertical scale", withField(kByte3x2, 26, {0, 0, 0, 0}),
         "M4TRio_HFF::LoadMapFile error:\r\n - vertical scale is equal to or smaller than zero"},
        {"float size", withField(kByte3x2, 25, {1}),
         "M4TRio_HFF::LoadMapFile error:\r\n - unacceptable data size (float)"},
        {"int size", withField(kByte3x2, 24, {3}),
         "M4TRio_HFF::LoadMapFile error:\r\n - unacceptable data size (int)"},
    };
    const float old[] = {9, 9, 9, 9};
    for (const Case& c : cases)
    {
        const fs::path file = Dir / "bad.hff";
        WriteBytes(file, c.bytes);
        // The target already holds a small map of nines, so a loader that resized or cleared it
        // before checking the file would be caught.
        CVar* pMap = NewMap(2, 2, old);
        Env.ClearReports();
        EXPECT_FALSE(Load(pMap, file)) << c.label;
        EXPECT_TRUE(Env.HasError(c.message)) << c.label << "\n" << Env.LogText();
        // The map keeps what it had.
        EXPECT_EQ(MapOf(pMap)->GetWidth(), 2) << c.label;
        EXPECT_EQ(Pixel(pMap, 1, 1), 9.0f) << c.label;
    }
    CVar* pMap = NewMap(0, 0, nullptr);
    EXPECT_FALSE(Load(pMap, Dir / "missing.hff"));
    EXPECT_TRUE(Env.HasError("File '" + (Dir / "missing.hff").string() + "' not found"));

    // A horizontal scale of 0 is taken as 1.
    const fs::path file = Dir / "scale0.hff";
    // Unlike the vertical scale, a horizontal scale of zero does not make a map file unusable.
    // Tile files are treated more strictly, as the tile test further down shows.
    WriteBytes(file, withField(kByte3x2, 34, {0, 0, 0, 0}));
    ASSERT_TRUE(Load(pMap, file));
    EXPECT_EQ(MapOf(pMap)->GetHorizScale(), 1.0f);
}

TEST_F(Hff, WaterMapsSaveTheirLevelsAndAreNeverLoadedAsHeightFields)
{
    CVar* pWater = SdkEnv::Var("Formats.Project maps.Water map.HFF (M4TR)");
    ASSERT_NE(pWater, nullptr);
    // Four-byte float samples let the levels be compared exactly.
    SetOptions(pWater, 4, 0, true);
    CVar* pMap = NewMap(0, 0, nullptr);
    ASSERT_TRUE(MapOf(pMap)->InitMap(2, 1, 50, 1.0f, false));
    for (int x = 0; x < 2; ++x)
    {
        // A water pixel has eight bytes, with the level as a float in the last four. The first
        // four are filled with other bytes, which must not turn up in the file.
        uint8_t pixel[8] = {0xAB, 0xCD, 0xEF, 0x01};
        const float level = x == 0 ? 12.5f : -3.0f;
        std::memcpy(pixel + 4, &level, 4);
        ASSERT_TRUE(MapOf(pMap)->SetPixel(x, 0, pixel));
    }
    const fs::path file = Dir / "water.hff";
    ASSERT_TRUE(Save(pMap, file, pWater));
    const Bytes bytes = ReadBytes(file);
    // Two pixels give two floats, so only the level of each is stored.
    ASSERT_EQ(bytes.size(), 64u + 8u);
    float levels[2] = {};
    std::memcpy(levels, &bytes[64], 8);
    EXPECT_EQ(levels[0], 12.5f);
    EXPECT_EQ(levels[1], -3.0f);

    // The record does not load: the water map stays a water map.
    EXPECT_FALSE(Load(pMap, file, pWater));
    // The refusal comes from the record's flags, which allow saving only; the map is not touched.
    EXPECT_TRUE(Env.ErrorContains("does not support 'load' operation"));
    EXPECT_EQ(MapOf(pMap)->GetMapType(), 50);
}

TEST_F(Hff, ProgressIsShownAndHiddenWithoutTouchingTheCaller)
{
    struct Shell : CHostShellDefaults
    {
        std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox&) override
        {
            return std::make_unique<RecordingProgressWindow>();
        }
    };
    // Static because the host keeps the pointer until TearDown, which runs after the locals of
    // this test are gone.
    static Shell shell;
    InstallHostShell(&shell);
    g_Progress = {};
    std::vector<float> values(99, 1.0f);
    // One pixel differs from the rest, so the map has a real range from 0 to 1.
    values[0] = 0.0f;
    SetOptions(HF, 2, 0, false);
    CVar* pMap = NewMap(11, 9, values.data());
    ASSERT_TRUE(Save(pMap, Dir / "progress.hff", nullptr, true));
    EXPECT_NE(std::find(g_Progress.Texts.begin(), g_Progress.Texts.end(), "Saving HFF"),
              g_Progress.Texts.end());
    EXPECT_NE(std::find(g_Progress.Shows.begin(), g_Progress.Shows.end(), 5u), g_Progress.Shows.end());
    EXPECT_GE(g_Progress.Hides, 1);
    // A position may reach the maximum but not pass it.
    for (const auto& [pos, max] : g_Progress.Positions)
        EXPECT_LE(pos, max);

    // Without this reset the hides counted during the save would satisfy the check for the load.
    g_Progress = {};
    CVar* pBack = NewMap(0, 0, nullptr);
    ASSERT_TRUE(Load(pBack, Dir / "progress.hff", nullptr, true));
    EXPECT_NE(std::find(g_Progress.Texts.begin(), g_Progress.Texts.end(), "Loading HFF"),
              g_Progress.Texts.end());
    EXPECT_GE(g_Progress.Hides, 1);
    // The last of the 99 pixels arrives intact with the progress box in use.
    EXPECT_EQ(Pixel(pBack, 10, 8), 1.0f);
}

TEST_F(Hff, MosaicOfHffTilesSavesFreesAndReloadsIdenticalPixels)
{
    // Tiles are written and read several times while the map is filled. Only float samples come
    // through that unchanged, and the comparisons below are exact.
    SetOptions(HF, 4, 0, true);
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(HF);
    ASSERT_NE(format, nullptr);
    // Two tiles in memory at a time: the others are written back through
    // the plug-in while the map is being filled.
    const int cache = 2;
    // The map has 3 x 2 = 6 tiles, and each row of pixels crosses three of them, one more than
    // fits in memory. Filling by rows therefore forces tiles out and in again all the time.
    ASSERT_TRUE(SetAppValue("Local.MosaicCache.DefaultCacheTileCount", VarID_int, &cache));
    const int nx = 48;
    const int ny = 32;
    const int edge = 16;
    CMapWrap map;
    const fs::path master = Dir / "mosaic" / "HF.mmf";
    ASSERT_TRUE(map.InitMosaic(nx, ny, edge, 20, "HF", master.string(), format.get(), 1.0f, false, true))
        << Env.LogText();
    auto value = [](int x, int y) { return std::sin(x * 0.37f) * 1000.0f + y * 0.001f - 250.0f; };
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            const float v = value(x, y);
            ASSERT_TRUE(map.SetPixel(x, y, &v));
        }
    ASSERT_TRUE(map.FlushMosaic(true)) << Env.LogText();

    // Every tile is an HFF file of the tile's size.
    for (int ty = 0; ty < ny / edge; ++ty)
        for (int tx = 0; tx < nx / edge; ++tx)
        {
            const fs::path tile =
                master.parent_path() / ("HF_x" + std::to_string(tx) + "y" + std::to_string(ty) + ".hff");
            const Bytes bytes = ReadBytes(tile);
            // 64 bytes of header and 16 * 16 floats make 1088 bytes.
            ASSERT_EQ(bytes.size(), 64u + edge * edge * 4u) << tile;
            EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'M', '4', 'T', 'R'})) << tile;
        }
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            // These reads follow a flush, so the pixels come back from the tile files.
            float v = 0.0f;
            ASSERT_TRUE(map.GetPixel(x, y, &v)) << x << "," << y;
            ASSERT_EQ(v, value(x, y)) << x << "," << y;
        }
    // The first map writes out what it holds before a second one opens the same files.
    ASSERT_TRUE(map.FlushMosaic(true));

    // Another map opened from the master file reads the same tiles.
    CMapWrap reloaded;
    ASSERT_TRUE(reloaded.LoadMosaic(master.string())) << Env.LogText();
    ASSERT_EQ(reloaded.GetWidth(), nx);
    ASSERT_EQ(reloaded.GetHeight(), ny);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
            float v = 0.0f;
            ASSERT_TRUE(reloaded.GetPixel(x, y, &v)) << x << "," << y;
            ASSERT_EQ(v, value(x, y)) << x << "," << y;
        }
    EXPECT_EQ(Env.ErrorCount(), 0u) << Env.LogText();
}

TEST_F(Hff, TemporaryMosaicsOfHeightFieldsUseHffTiles)
{
    CMapWrap map;
    // No format is passed in; the host has to find one for this map type by itself, and the checks
    // below show that it picks the plug-in's.
    ASSERT_TRUE(map.InitMap2(64, 64, 20, 1.0f, false, 4, 32)) << Env.LogText();
    ASSERT_NE(map.GetFormat(), nullptr);
    EXPECT_EQ(map.GetFormat()->GetFileExt(), "hff");
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const float v = static_cast<float>(x - y);
            ASSERT_TRUE(map.SetPixel(x, y, &v));
        }
    ASSERT_TRUE(map.FlushMosaic(true)) << Env.LogText();
    // The tiles lie somewhere below the temporary folder, so the search goes through all levels.
    // 64 / 32 = 2 tiles each way make 4 files.
    size_t tiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(ProgramState().TempDir))
        if (entry.path().extension() == ".hff")
            ++tiles;
    EXPECT_EQ(tiles, 4u);
    // Two bytes per sample over a range of 126: exact to a step of 126/65535.
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 5)
        {
            float v = 0.0f;
            ASSERT_TRUE(map.GetPixel(x, y, &v));
            EXPECT_NEAR(v, static_cast<float>(x - y), 126.0f / 65535.0f);
        }
}

TEST_F(Hff, TileFilesAreReadBackAndRefusedWhenTheyDoNotFit)
{
    SetOptions(HF, 1, 0, false);
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(HF);
    CMapWrap map;
    const fs::path master = Dir / "tiles" / "HF.mmf";
    ASSERT_TRUE(map.InitMosaic(4, 4, 2, 20, "HF", master.string(), format.get(), 1.0f, false, true));
    const float zero = 0.0f;
    // Every pixel is set, so the flush leaves a file for each of the four tiles.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_TRUE(map.SetPixel(x, y, &zero));
    ASSERT_TRUE(map.FlushMosaic(true));

    // A map file of the tile's size is a tile file.
    const fs::path tile = master.parent_path() / "HF_x1y0.hff";
    const float values[] = {1, 2, 3, 4};
    // The map's save writes straight over the tile's file. Tile x1y0 covers columns 2 and 3 of
    // rows 0 and 1, so pixel (3, 1) of the mosaic is the tile's last sample, 4.
    ASSERT_TRUE(Save(NewMap(2, 2, values), tile));
    float v = 0.0f;
    ASSERT_TRUE(map.GetPixel(3, 1, &v));
    EXPECT_FLOAT_EQ(v, 4.0f);
    // The tile has to leave memory here; otherwise the damaged files below would never be read.
    ASSERT_TRUE(map.FlushMosaic(true));

    struct Case
    {
        const char* label;
        Bytes bytes;
        const char* message;
    };
    const float nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(Save(NewMap(3, 3, nine), Dir / "nine.hff"));
    ASSERT_TRUE(Save(NewMap(2, 2, values), Dir / "four.hff"));
    Bytes four = ReadBytes(Dir / "four.hff");
    Bytes noScale = four;
    // Bytes 34 to 37 are the horizontal scale.
    std::fill(noScale.begin() + 34, noScale.begin() + 38, 0);
    // A tile file has to be square and of exactly the mosaic's tile size: 3 x 2 fails the first
    // rule and 3 x 3 the second. The horizontal scale of 0 that a map file may have is refused
    // here.
    const Case cases[] = {
        {"3 x 3 for 2 x 2", ReadBytes(Dir / "nine.hff"),
         "M4TRio_HFF::LoadTileFile error:\r\n - file size does not match tile size"},
        {"not square", kByte3x2, "M4TRio_HFF::LoadTileFile error:\r\n - invalid map size"},
        {"truncated", Bytes(four.begin(), four.end() - 1),
         "M4TRio_HFF::LoadTileFile error:\r\n - file is truncated"},
        {"horizontal scale 0", noScale,
         "M4TRio_HFF::LoadTileFile error:\r\n - horizontal scale is equal to or smaller than zero"},
    };
    for (const Case& c : cases)
    {
        // Each round puts a new file in the tile's place and then reads a pixel of that tile,
        // which makes the mosaic load it.
        WriteBytes(tile, c.bytes);
        Env.ClearReports();
        (void)map.GetPixel(3, 1, &v); // the read fails; its report is checked
        EXPECT_TRUE(Env.HasError(c.message)) << c.label << "\n" << Env.LogText();
        (void)map.FlushMosaic(true); // the broken tile has nothing to save
    }
}

// The plug-in moves whole rows through the host's row pointers. A map kept
// as one block per row saves the same files as any other, and keeps its
// storage (a data pointer asked of it would join its rows).
TEST_F(Hff, AMapStoredByRowsSavesTheFixturesAndKeepsItsRows)
{
    for (const Fixture& f : kFixtures)
    {
        SetOptions(HF, f.dataSize, f.tileSize, f.isFloat);
        CVar* pMap = NewMap(0, 0, nullptr);
        CMapWrap* pWrap = MapOf(pMap);
        // The wrapper is initialised first, for its type, scale and wrap flag. Only then is the
        // storage below it replaced, by one of the same size with four bytes per pixel.
        ASSERT_TRUE(pWrap->InitMap(f.width, f.height, 20, 2.0f, f.wrap));
        CSubMap* pRows = pWrap->GetSubMap();
        ASSERT_NE(pRows, nullptr);
        ASSERT_TRUE(pRows->FreeMap());
        ASSERT_TRUE(pRows->InitMap(f.width, f.height, 4, false));
        for (int i = 0; i < f.width * f.height; ++i)
            ASSERT_TRUE(pWrap->SetPixel(i % f.width, i / f.width, &f.values[i]));
        // If the storage were one block already, the check after the save would prove nothing.
        ASSERT_FALSE(pWrap->IsContiguous());

        const fs::path file = Dir / "rows.hff";
        ASSERT_TRUE(Save(pMap, file)) << f.label << "\n" << Env.LogText();
        EXPECT_EQ(ReadBytes(file), *f.bytes) << f.label;
        // Saving may only borrow the rows; it must not rearrange the caller's map.
        EXPECT_FALSE(pWrap->IsContiguous()) << f.label;
    }
    EXPECT_EQ(Env.ErrorCount(), 0u) << Env.LogText();
}

// A mosaic's rows run across its tiles, the last ones only partly inside the
// map: its file is the one that a map in memory with the same pixels gives,
// in plain rows and in blocks.
TEST_F(Hff, AMosaicMapSavesTheFileOfTheSameMapInMemory)
{
    // With tiles of 4, the map needs 3 x 2 of them. The last column of tiles covers x = 8 to 11,
    // of which only 8 and 9 belong to the map, and the last row covers y = 4 to 7, of which 4 and
    // 5 do.
    const int nx = 10;
    const int ny = 6;
    std::vector<float> values;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            values.push_back(static_cast<float>(x * 3 - y * 7) + 0.5f);
    CVar* pRam = NewMap(nx, ny, values.data());

    // Tiles in floats of their own record, so that the tiles written back
    // while the mosaic is filled keep their values exactly.
    CVar* pTiles = SdkEnv::Var("Formats.Generic maps.HF.HFF (M4TR)");
    ASSERT_NE(pTiles, nullptr);
    // The tiles use the generic record, so the layouts set on HF below change the saved files but
    // not the way the mosaic stores its tiles.
    SetOptions(pTiles, 4, 0, true);
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(pTiles);
    CVar* pMosaic = SdkEnv::NewVar(VarID_map, "Mosaic");
    CMapWrap* pWrap = MapOf(pMosaic);
    // Horizontal scale 2 and no wrapping repeat the defaults of NewMap; otherwise the two headers
    // would differ.
    ASSERT_TRUE(pWrap->InitMosaic(nx, ny, 4, 20, "HF", (Dir / "mosaic" / "HF.mmf").string(), format.get(),
                                  2.0f, false, true));
    for (int i = 0; i < nx * ny; ++i)
        ASSERT_TRUE(pWrap->SetPixel(i % nx, i / nx, &values[i]));

    struct Layout
    {
        int dataSize;
        int tileSize;
        bool isFloat;
    };
    // Plain rows and blocks of 2 are both tried; 2 divides both 10 and 6, as a block size must.
    for (const Layout& l : {Layout{2, 0, false}, Layout{1, 2, false}, Layout{4, 2, true}})
    {
        SetOptions(HF, l.dataSize, l.tileSize, l.isFloat);
        ASSERT_TRUE(Save(pRam, Dir / "ram.hff"));
        ASSERT_TRUE(Save(pMosaic, Dir / "mosaic.hff")) << Env.LogText();
        EXPECT_EQ(ReadBytes(Dir / "mosaic.hff"), ReadBytes(Dir / "ram.hff"))
            << l.dataSize << " bytes, blocks of " << l.tileSize;
    }
    EXPECT_EQ(Env.ErrorCount(), 0u) << Env.LogText();
}

// A file too large for a map in memory loads into a mosaic, band by band
// across its tiles, and saves back byte for byte.
TEST_F(Hff, AFileTooLargeForMemoryLoadsIntoAMosaicAndSavesBackUnchanged)
{
    // 4100 x 4100: above the host's largest map in memory, and neither side
    // a multiple of the mosaic's tiles.
    const uint32_t side = 4100;
    // The 64 header bytes of the small fixture are reused: scale 1, offset 100, one byte per
    // sample, plain rows. Only the two sizes are replaced.
    Bytes file(kByte3x2.begin(), kByte3x2.begin() + 64);
    for (int i = 0; i < 4; ++i)
    {
        // The size is written low byte first: 4100 is 0x1004 and becomes 04 10 00 00.
        file[16 + i] = static_cast<uint8_t>(side >> (8 * i));
        file[20 + i] = static_cast<uint8_t>(side >> (8 * i));
    }
    file.reserve(64 + size_t{side} * side);
    // The sample is cut to one byte, so it runs through all values from 0 to 255 again and again.
    // At x = y = 4099 the sum is 16396, and 16396 - 64 * 256 = 12 is stored, which reads as 112.
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            file.push_back(static_cast<uint8_t>(x + 3 * y));
    WriteBytes(Dir / "large.hff", file);

    CVar* pMap = NewMap(0, 0, nullptr);
    ASSERT_TRUE(Load(pMap, Dir / "large.hff")) << Env.LogText();
    CMapWrap* pWrap = MapOf(pMap);
    // The rest of the test is about mosaics, so a load that ended in ordinary memory must stop it
    // here.
    ASSERT_TRUE(pWrap->IsMosaic());
    ASSERT_EQ(pWrap->GetWidth(), static_cast<int>(side));
    for (uint32_t y : {0u, 511u, 512u, 4099u})
        for (uint32_t x : {0u, 1u, 512u, 4099u})
            EXPECT_EQ(Pixel(pMap, static_cast<int>(x), static_cast<int>(y)),
                      100.0f + static_cast<float>(static_cast<uint8_t>(x + 3 * y)))
                << x << "," << y;

    // The mosaic's own range counts the pixels of its edge tiles beyond the
    // map; with the file's range the header comes out the same.
    const float lo = 100.0f;
    const float hi = 355.0f;
    // The range 100 to 355 gives (355 - 100) / 255 = 1 as scale and 100 as offset, the two header
    // values that the file began with.
    ASSERT_TRUE(pWrap->SetMinMaxAlt(&lo, &hi));
    SetOptions(HF, 1, 0, false);
    ASSERT_TRUE(Save(pMap, Dir / "again.hff")) << Env.LogText();
    EXPECT_TRUE(ReadBytes(Dir / "again.hff") == file);
    EXPECT_EQ(Env.ErrorCount(), 0u) << Env.LogText();
}

// Each tile file is scaled to its own tile's range, NaN left out (and
// stored as the lowest sample).
TEST_F(Hff, TileFilesAreScaledToTheirOwnTilesRange)
{
    // Two-byte samples, so the files carry a scale and an offset that depend on the range.
    SetOptions(HF, 2, 0, false);
    std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(HF);
    CMapWrap map;
    const fs::path master = Dir / "range" / "HF.mmf";
    ASSERT_TRUE(map.InitMosaic(8, 4, 4, 20, "HF", master.string(), format.get(), 1.0f, false, true));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto value = [&](int x, int y)
    {
        // The right tile is flat, the left one sloped with a NaN in its corner. A range shared by
        // both tiles would show up in either header.
        if (x >= 4)
            return 7.25f;
        if (x == 0 && y == 0)
            return nan;
        return static_cast<float>(x + y) * 1.25f - 3.0f; // -1.75 .. 4.5; -3 at (0, 0) is NaN
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const float v = value(x, y);
            ASSERT_TRUE(map.SetPixel(x, y, &v));
        }
    ASSERT_TRUE(map.FlushMosaic(true)) << Env.LogText();

    auto header = [](const Bytes& bytes, size_t offset)
    {
        float f = 0.0f;
        std::memcpy(&f, &bytes[offset], 4);
        return f;
    };
    const Bytes left = ReadBytes(master.parent_path() / "HF_x0y0.hff");
    ASSERT_EQ(left.size(), 64u + 16u * 2u);
    // Of the pixels that count, the lowest is x + y = 1, so 1.25 - 3 = -1.75, and the highest x +
    // y = 6, so 7.5 - 3 = 4.5. The 6.25 between them is spread over 65535 steps.
    EXPECT_EQ(header(left, 30), -1.75f);
    EXPECT_EQ(header(left, 26), (4.5f - -1.75f) / 65535.0f);
    // The first sample is that of the NaN pixel; both of its bytes are zero.
    EXPECT_EQ(left[64], 0);
    EXPECT_EQ(left[65], 0);
    const Bytes right = ReadBytes(master.parent_path() / "HF_x1y0.hff");
    ASSERT_EQ(right.size(), 64u + 16u * 2u);
    EXPECT_EQ(header(right, 30), 7.25f);
    // A flat tile gets scale 1 and its height as offset, the same as a flat map saved as a whole.
    EXPECT_EQ(header(right, 26), 1.0f);

    CMapWrap reloaded;
    ASSERT_TRUE(reloaded.LoadMosaic(master.string())) << Env.LogText();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            float v = 0.0f;
            ASSERT_TRUE(reloaded.GetPixel(x, y, &v));
            // The NaN is not restored: sample 0 reads back as the tile's lowest value, -1.75.
            const float expected = x == 0 && y == 0 ? -1.75f : value(x, y);
            // The tolerance is one step of the left tile's scale, about 0.0001.
            EXPECT_NEAR(v, expected, 6.25f / 65535.0f) << x << "," << y;
        }
}
