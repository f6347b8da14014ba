// The image-file plug-in, loaded through the extension manager: its format
// records, round trips of byte, RGB and RGBA maps through PNG, BMP and JPEG,
// the map type a load gives, and damaged files.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "JpegFile.h"
#include "PngFile.h"
#include "SdkTestSupport.h"
#include "imagecodec/BmpCodec.h"
#include "host/CFileConfigTileFormat.h"
#include "host/MapFormatPlugins.h"
#include "maps/CMapWrap.h"
#include "maps/CMosaicMap.h"
#include "maps/CMosaicTileFormat.h"
#include "maps/CSubMap.h"
#include "support/BuildDirs.h"
#include "support/TestFiles.h"
#include "maps/FormatLists.h"
#include "vars/CFileConfig.h"
#include "vars/M4TRxml.h"
#include "vars/SettingsTree.h"

using namespace sdk_test;
using m4tr::test::ReadFile;
using m4tr::test::WriteFile;

namespace
{
// The plug-in is taken from the build tree, so it has to be built before these tests run;
// otherwise SetUp stops each of them with the log.
fs::path ImagePlugin()
{
    return m4tr::test::ExtensionsBuildDir() / "M4TRio_Image_x64.qel";
}

// Any number other than 1 and 3 gives RGBA, so callers pass only 1, 3 or 4. The text is part of
// the settings path that Format builds, not just a label for traces.
const char* TypeName(int mapType)
{
    return mapType == 1 ? "BYTE" : mapType == 3 ? "RGB" : "RGBA";
}

// The CRC of a PNG chunk's type and data, for chunks a test rewrites.
uint32_t PngCrc(const std::string& bytes)
{
    // This is the CRC-32 that PNG uses: the register starts with every bit set and is inverted at
    // the end. Both steps are part of the checksum, and a reader that verifies it rejects a chunk
    // computed without them.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
    {
        // Without the cast, a char above 127 could be sign-extended and disturb the upper 24 bits
        // of the register.
        crc ^= static_cast<uint8_t>(ch);
        // Works off one bit at a time, lowest first. 0 - (crc & 1) is all ones when the low bit is
        // set and zero otherwise, so the polynomial is mixed in only for a set bit, without a
        // branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// PNG stores its numbers with the highest byte first: 100000 is 0x000186A0 and becomes 00 01 86
// A0. The braces build the string from a list of four chars, so zero bytes are kept and the length
// is always four.
std::string Be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Mosaic tiles as raw bytes, so that a mosaic can be exported whole.
class RawTiles : public CMosaicTileFormat
{
  public:
    // The class has no fields, so a new object is as good as a copy.
    std::shared_ptr<CMosaicTileFormat> Clone() const override { return std::make_shared<RawTiles>(); }
    std::string GetName() const override { return "Raw tiles"; }
    std::string GetFileExt() const override { return "raw"; }
    int GetFlags() const override { return 0x3F; }
    // Reads straight into the tile's memory. It fails when the map is no mosaic, when the tile has
    // no sub map, or when the file holds fewer bytes than the tile, since a short read sets the
    // stream's fail state.
    bool LoadTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) override
    {
        CSubMap* pixels = map.GetMosaic() ? map.GetMosaic()->GetTileSubMap(tile) : nullptr;
        std::ifstream in(fileName, std::ios::binary);
        return pixels && in.read(static_cast<char*>(pixels->GetDataPtr()), pixels->GetMemSize());
    }
    // Writes the tile's memory with no header, so loading relies on the tile having the same size
    // and map type as when it was saved.
    bool SaveTileFile(CMapWrap& map, MosaicTile& tile, const std::string& fileName) override
    {
        CSubMap* pixels = map.GetMosaic() ? map.GetMosaic()->GetTileSubMap(tile) : nullptr;
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        return pixels && out.write(static_cast<const char*>(pixels->GetDataPtr()), pixels->GetMemSize());
    }
};

class ImageFormats : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests may count on the
        // plug-in being loaded.
        ASSERT_TRUE(Env.Load(ImagePlugin(), "M4TRio_Image")) << Env.LogText();
        // Drops whatever was reported while loading, so that a test's error count covers its own
        // actions alone.
        Env.ClearReports();
        Dir = Env.Root() / "images";
        fs::create_directories(Dir);
    }

    // Looks a format record up by its settings path: Format(3, "PNG") asks for "Formats.Generic
    // maps.RGB.PNG (M4TR)".
    static CVar* Format(int mapType, const std::string& key)
    {
        return SdkEnv::Var(std::string("Formats.Generic maps.") + TypeName(mapType) + "." + key + " (M4TR)");
    }
    // Neither this cast nor the one in MapOf is checked: the variable must exist and hold the type
    // named here. Tests that look up a record assert it is not null where that is in question.
    static CFileConfig* Config(CVar* pFormat) { return static_cast<CFileConfig*>(pFormat->GetDataPtr()); }
    static CMapWrap* MapOf(CVar* pVar) { return static_cast<CMapWrap*>(pVar->GetDataPtr()); }

    // A map of smooth gradients, so that JPEG stays close to it: every
    // channel of every pixel its own value.
    CVar* NewImageMap(int width, int height, int mapType)
    {
        // The counter gives each map of a test a name of its own, so that several can exist side
        // by side.
        CVar* pVar = SdkEnv::NewVar(VarID_map, "Map" + std::to_string(++m_Maps));
        EXPECT_NE(pVar, nullptr);
        CMapWrap* pMap = MapOf(pVar);
        EXPECT_TRUE(pMap->InitMap(width, height, mapType, 1.0f, false));
        // For the three image types the type number is also the number of channels. This holds for
        // 1, 3 and 4 only; a type such as 20 would run past the four bytes of pixel, which is why
        // the height map further down is made by hand.
        const int channels = mapType;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t pixel[4];
                // In the 19 x 13 map of the round trip the highest colour is 20 + 18 * 6 + 12 * 4
                // + 2 * 30 = 236, so no colour wraps and the gradient has no jump that JPEG would
                // blur. Alpha can reach 266 and wrap to 10, which PNG and BMP keep exactly and
                // JPEG does not store. Larger maps do wrap, so keep them out of lossy comparisons.
                for (int c = 0; c < channels; ++c)
                    pixel[c] = static_cast<uint8_t>(20 + x * 6 + y * 4 + c * 30);
                EXPECT_TRUE(pMap->SetPixel(x, y, pixel));
            }
        return pVar;
    }
    CVar* EmptyMap() { return SdkEnv::NewVar(VarID_map, "Map" + std::to_string(++m_Maps)); }

    // The record is passed twice, once as the config it holds and once as the variable around it;
    // both have to be the same record.
    bool Save(CVar* pMap, const fs::path& path, CVar* pFormat)
    {
        return FORMAT_SaveMapFile(*Config(pFormat), pMap, path.string().c_str(), pFormat, false, false);
    }
    // mapType is the type asked for and need not agree with the record: a test below loads with
    // the RGB record while asking for 0, 1, 4 and 20.
    bool Load(CVar* pMap, const fs::path& path, CVar* pFormat, int mapType)
    {
        return FORMAT_LoadMapFile(*Config(pFormat), pMap, path.string().c_str(), mapType, pFormat, false, false);
    }
    // The vector is as long as the map's pixel, so two pixels compare equal only if their channel
    // counts agree too. A failed read is recorded as a test failure and yields zeros.
    static std::vector<uint8_t> Pixel(CVar* pMap, int x, int y)
    {
        CMapWrap* pWrap = MapOf(pMap);
        std::vector<uint8_t> pixel(static_cast<size_t>(pWrap->GetPixelSize()));
        EXPECT_TRUE(pWrap->GetPixel(x, y, pixel.data()));
        return pixel;
    }

    SdkEnv Env;
    fs::path Dir;

  private:
    int m_Maps = 0;
};
} // namespace

TEST_F(ImageFormats, RegistersLoadAndSaveFormatsForByteRgbAndRgbaMaps)
{
    struct Key
    {
        const char* key;
        const char* ext;
        const char* name;
    };
    const Key keys[] = {{"PNG", "png", "PNG image"},
                        {"BMP", "bmp", "Bitmap image"},
                        {"JPG", "jpg", "JPEG image"},
                        {"JPEG", "jpeg", "JPEG image"}};
    for (const int mapType : {1, 3, 4})
        for (const Key& k : keys)
        {
            SCOPED_TRACE(std::string(TypeName(mapType)) + " " + k.key);
            CVar* pVar = Format(mapType, k.key);
            // Fatal, because the lines below read through the pointer.
            ASSERT_NE(pVar, nullptr);
            const CFileConfig* pConfig = Config(pVar);
            // Never a map's native format here; PNG alone holds mosaic tiles.
            const int tiles = k.ext[0] == 'p' ? FILECFG_MOSAIC | FILECFG_LOADTILE | FILECFG_SAVETILE : 0;
            // Compares the whole flag word instead of masking it, so an extra flag such as
            // FILECFG_NATIVE fails as well as a missing one.
            EXPECT_EQ(pConfig->Flags, FILECFG_LOAD | FILECFG_SAVE | tiles);
            EXPECT_EQ(pConfig->FileExt, k.ext);
            EXPECT_EQ(pConfig->FullName, k.name);
            EXPECT_EQ(pConfig->PluginName, "M4TRio_Image");
            int quality = 0;
            // The lookup's own answer is what is tested: it must succeed for the two JPEG records
            // and fail for PNG and BMP, which have no such option.
            EXPECT_EQ(pConfig->GetOptionValue("Quality", VarID_int, &quality), k.ext[0] == 'j');
        }
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(ImageFormats, MapsRoundTripThroughEachFormat)
{
    struct Case
    {
        const char* key;
        int tolerance; // 0: lossless
    };
    for (const Case& c : {Case{"PNG", 0}, Case{"BMP", 0}, Case{"JPG", 6}})
        for (const int mapType : {1, 3, 4})
        {
            SCOPED_TRACE(std::string(c.key) + " " + TypeName(mapType));
            CVar* pFormat = Format(mapType, c.key);
            ASSERT_NE(pFormat, nullptr);
            CVar* pMap = NewImageMap(19, 13, mapType);
            // The name depends on the format alone, so the three map types save over the same
            // file. Nine saves therefore leave three files, the number checked at the end.
            const fs::path file = Dir / ("out." + std::string(c.key));
            ASSERT_TRUE(Save(pMap, file, pFormat)) << Env.LogText();
            CVar* pBack = EmptyMap();
            ASSERT_TRUE(Load(pBack, file, pFormat, mapType)) << Env.LogText();
            // Type and size are fatal checks because the loop below indexes the loaded pixels by
            // them.
            ASSERT_EQ(MapOf(pBack)->GetMapType(), mapType);
            ASSERT_EQ(MapOf(pBack)->GetWidth(), 19);
            ASSERT_EQ(MapOf(pBack)->GetHeight(), 13);
            // Keeps the largest error of any channel, so a bad round trip prints one number
            // instead of a failure for each pixel.
            int worst = 0;
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 19; ++x)
                {
                    const std::vector<uint8_t> a = Pixel(pMap, x, y);
                    const std::vector<uint8_t> b = Pixel(pBack, x, y);
                    for (int ch = 0; ch < mapType; ++ch)
                    {
                        // JPEG keeps no alpha: it comes back opaque.
                        const int want = (c.tolerance && ch == 3) ? 255 : a[static_cast<size_t>(ch)];
                        worst = std::max(worst, std::abs(want - b[static_cast<size_t>(ch)]));
                    }
                }
            EXPECT_LE(worst, c.tolerance);
        }
    EXPECT_EQ(Env.ErrorCount(), 0u);
    // Each save replaced its file whole: nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 3);
}

// A load gives the map type the host asks for when it is an image type, and
// otherwise the one the file holds.
TEST_F(ImageFormats, LoadsTheRequestedImageTypeOrTheFilesOwn)
{
    // By NewImageMap's formula the pixel at (2, 1) is 20 + 12 + 4 = 36 in the grey map and 36, 66,
    // 96, 126 in the RGBA map.
    CVar* pGrey = NewImageMap(4, 3, 1);
    ASSERT_TRUE(Save(pGrey, Dir / "grey.png", Format(1, "PNG")));
    CVar* pRgba = NewImageMap(4, 3, 4);
    ASSERT_TRUE(Save(pRgba, Dir / "rgba.png", Format(4, "PNG")));
    const std::vector<uint8_t> grey = Pixel(pGrey, 2, 1);
    const std::vector<uint8_t> rgba = Pixel(pRgba, 2, 1);
    // The weights add up to 1000 and the 500 rounds to the nearest value. For 36, 66, 96 the sum
    // is 60450, and 60950 / 1000 gives 60.
    const auto luminance = [](const std::vector<uint8_t>& p)
    { return static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000); };

    struct Case
    {
        const char* file;
        int requested;
        int type;
        std::vector<uint8_t> pixel;
    };
    // Going up, grey is repeated in each colour and alpha becomes 255. Going down to RGB, alpha is
    // dropped without being blended in: the colours stay 36, 66, 96 although alpha is 126. The
    // requests 0 and 20 are not image types, so there the file decides.
    const Case cases[] = {
        {"grey.png", 3, 3, {grey[0], grey[0], grey[0]}},
        {"grey.png", 4, 4, {grey[0], grey[0], grey[0], 255}},
        {"grey.png", 0, 1, grey},
        {"rgba.png", 20, 4, rgba},
        {"rgba.png", 3, 3, {rgba[0], rgba[1], rgba[2]}},
        {"rgba.png", 1, 1, {luminance(rgba)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(c.requested));
        CVar* pMap = EmptyMap();
        // The RGB record is used for every case, so the differing results can only come from the
        // requested type and the file.
        ASSERT_TRUE(Load(pMap, Dir / c.file, Format(3, "PNG"), c.requested));
        EXPECT_EQ(MapOf(pMap)->GetMapType(), c.type);
        EXPECT_EQ(Pixel(pMap, 2, 1), c.pixel);
    }
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

TEST_F(ImageFormats, DamagedFilesFailWithOneReport)
{
    for (const char* key : {"PNG", "BMP", "JPG"})
        ASSERT_TRUE(Save(NewImageMap(40, 30, 3), Dir / ("good." + std::string(key)), Format(3, key)));
    const std::string png = ReadFile(Dir / "good.PNG");
    const std::string bmp = ReadFile(Dir / "good.BMP");
    const std::string jpg = ReadFile(Dir / "good.JPG");

    // 100000 x 100000 in the header, with its checksum made right.
    std::string hugePng = png;
    // A PNG starts with 8 signature bytes and a 4-byte chunk length, so the chunk type is at 12,
    // width at 16 and height at 20. The 5 bytes from 24 are kept as they were. Together these 17
    // bytes are what the checksum at 29 covers, so it is computed from this very string.
    const std::string ihdr = "IHDR" + Be32(100000) + Be32(100000) + png.substr(24, 5);
    hugePng.replace(12, 17, ihdr);
    // With the old checksum the file could be rejected as corrupt, and the size limit would never
    // be reached.
    hugePng.replace(29, 4, Be32(PngCrc(ihdr)));
    std::string hugeBmp = bmp;
    // The width of a BMP is a little-endian number at byte 18, so these bytes make it 0x7FFFFFFF,
    // or 2147483647, the largest positive 32-bit value.
    hugeBmp.replace(18, 4, std::string("\xff\xff\xff\x7f", 4));
    // The start-of-frame's height and width: 60000 x 60000.
    std::string hugeJpg = jpg;
    // FF C0 is the marker of a baseline frame. After its 2 bytes come a 2-byte length and 1 byte
    // of precision, so the height starts at sof + 5 and the width follows it. 60000 is EA60 in
    // hex, high byte first.
    const size_t sof = hugeJpg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    hugeJpg.replace(sof + 5, 4, std::string("\xea\x60\xea\x60", 4));

    struct Case
    {
        const char* what;
        const char* key;
        std::string bytes;
        const char* reason;
    };
    // Each reason is only a part of the report, enough to show which check refused the file. The
    // two shortened JPEGs differ: one simply stops, while the other gets the end marker FF D9 and
    // so looks finished, leaving the gap to be noticed inside the compressed data. The last two
    // cases hand intact files to the reader of another format.
    const Case cases[] = {
        {"truncated PNG", "PNG", png.substr(0, png.size() / 2), "invalid PNG data"},
        {"truncated BMP", "BMP", bmp.substr(0, bmp.size() / 2), "truncated"},
        {"truncated JPEG", "JPG", jpg.substr(0, jpg.size() / 2), "Premature end of JPEG file"},
        {"JPEG cut short with an end marker", "JPG", jpg.substr(0, jpg.size() / 2) + "\xff\xd9",
         "premature end of data segment"},
        {"huge PNG", "PNG", hugePng, "image size 100000 x 100000 is too large"},
        {"huge BMP", "BMP", hugeBmp, "invalid image size"},
        {"huge JPEG", "JPG", hugeJpg, "image size 60000 x 60000 is too large"},
        {"not a PNG", "PNG", jpg, "not a PNG file"},
        {"not a JPEG", "JPG", png, "invalid JPEG data"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The extension tells nothing about the contents, so which reader runs depends on the
        // record passed to Load.
        const fs::path file = Dir / "bad.img";
        WriteFile(file, c.bytes);
        // Needed in each pass, because the check below wants exactly one report from this case.
        Env.ClearReports();
        CVar* pMap = EmptyMap();
        EXPECT_FALSE(Load(pMap, file, Format(3, c.key), 3));
        ASSERT_EQ(Env.ErrorCount(), 1u) << Env.LogText();
        const std::string report = Env.Errors().back();
        // Searching backwards from position 0 can match only at 0, so this tests that the report
        // starts with the text.
        EXPECT_EQ(report.rfind("M4TRio_Image::LoadMapFile error:\r\n - ", 0), 0u) << report;
        EXPECT_NE(report.find(c.reason), std::string::npos) << report;
        // A load that fails part of the way must not leave a half-filled map behind.
        EXPECT_FALSE(MapOf(pMap)->IsInitialised());
    }
}

// A mosaic is exported across its tiles, the last column and row of tiles
// only partly inside the map.
TEST_F(ImageFormats, AMosaicSavesAsOneImage)
{
    CVar* pVar = SdkEnv::NewVar(VarID_map, "Mosaic");
    CMapWrap* pMosaic = MapOf(pVar);
    RawTiles tiles;
    // With tiles of edge 4, the 10 x 7 map takes three columns and two rows of tiles. The last
    // column spans x 8 to 11, of which 8 and 9 are in the map; the last row spans y 4 to 7, of
    // which 4 to 6 are.
    ASSERT_TRUE(pMosaic->InitMosaic(10, 7, 4, 3, "TX", (Env.Root() / "mosaic" / "TX.mmf").string(), &tiles, 1.0f,
                                    false, true));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
        {
            // Red holds x and green holds y, so a pixel that lands in the wrong place gives itself
            // away. The largest product, 9 * 6 = 54, fits a byte.
            const uint8_t rgb[3] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x * y)};
            ASSERT_TRUE(pMosaic->SetPixel(x, y, rgb));
        }
    const fs::path file = Dir / "mosaic.png";
    ASSERT_TRUE(Save(pVar, file, Format(3, "PNG"))) << Env.LogText();
    CVar* pBack = EmptyMap();
    ASSERT_TRUE(Load(pBack, file, Format(3, "PNG"), 3));
    ASSERT_EQ(MapOf(pBack)->GetWidth(), 10);
    ASSERT_EQ(MapOf(pBack)->GetHeight(), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(pBack, x, y), Pixel(pVar, x, y)) << x << ", " << y;
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

// The map runs bottom up and the image top down, as the view draws it. The
// picture is red above and blue below; JPEG's blocks are whole halves of it,
// so its colours come back close.
TEST_F(ImageFormats, TheImagesTopRowIsTheMapsLastRow)
{
    // The colours meet at row 16. That is a multiple of 8, and of the 16 rows a block covers when
    // JPEG halves its colour resolution, so no block mixes red and blue. Another side length has
    // to keep this.
    constexpr int kSide = 32;
    const std::vector<uint8_t> red{255, 0, 0}, blue{0, 0, 255};
    Raster picture;
    std::string reason;
    ASSERT_TRUE(RASTER_Allocate(picture, kSide, kSide, 3, reason)) << reason;
    // Raster rows run from the top and are packed without gaps: pixel x of row y starts at byte (y
    // * 32 + x) * 3, so row 1 begins at byte 96.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            std::copy(y < kSide / 2 ? red.begin() : blue.begin(), y < kSide / 2 ? red.end() : blue.end(),
                      picture.Pixels.begin() + (static_cast<ptrdiff_t>(y) * kSide + x) * 3);
    // Compares as many channels as a has, so b must point to at least that many bytes.
    const auto near = [](const std::vector<uint8_t>& a, const uint8_t* b, int tolerance)
    {
        for (size_t c = 0; c < a.size(); ++c)
            if (std::abs(int(a[c]) - int(b[c])) > tolerance)
                return false;
        return true;
    };

    using Writer = bool (*)(const std::string&, const Raster&, std::string&);
    using Reader = bool (*)(const std::string&, Raster&, std::string&);
    struct Case
    {
        const char* key;
        Writer write;
        Reader read;
        int tolerance;
    };
    // The JPEG writer also takes a quality, so a lambda fixes it at 90. It captures nothing, which
    // is what lets it convert to the plain function pointer in Case.
    const Case cases[] = {
        {"PNG", PNG_WriteImage, PNG_ReadImage, 0},
        {"BMP", BMP_WriteImage, BMP_ReadImage, 0},
        {"JPG", [](const std::string& path, const Raster& image, std::string& why)
         { return JPEG_WriteImage(path, image, 90, why); },
         JPEG_ReadImage, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const fs::path in = Dir / ("in." + std::string(c.key));
        // The picture is written by the codec directly, not through Save. If loading and saving
        // both left out the flip, a round trip would still match; only a file whose top is known
        // shows the mistake.
        ASSERT_TRUE(c.write(in.string(), picture, reason)) << reason;
        CVar* pMap = EmptyMap();
        ASSERT_TRUE(Load(pMap, in, Format(3, c.key), 3)) << Env.LogText();
        for (int x = 0; x < kSide; ++x)
        {
            EXPECT_TRUE(near(red, Pixel(pMap, x, kSide - 1).data(), c.tolerance)) << x;
            EXPECT_TRUE(near(blue, Pixel(pMap, x, 0).data(), c.tolerance)) << x;
        }

        // Saved again, from the map in memory and from a mosaic of it.
        CVar* pMosaic = SdkEnv::NewVar(VarID_map, "Mosaic" + std::string(c.key));
        RawTiles tiles;
        // Edge 8 splits the map into 4 x 4 tiles, so each exported row is put together from
        // several of them. Each format gets a folder of its own, so no tiles are shared between
        // passes.
        ASSERT_TRUE(MapOf(pMosaic)->InitMosaic(kSide, kSide, 8, 3,
                                               "TX", (Env.Root() / "mosaic" / c.key / "TX.mmf").string(), &tiles,
                                               1.0f, false, true));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ASSERT_TRUE(MapOf(pMosaic)->SetPixel(x, y, Pixel(pMap, x, y).data()));
        for (CVar* pFrom : {pMap, pMosaic})
        {
            SCOPED_TRACE(MapOf(pFrom)->IsMosaic() ? "mosaic" : "in memory");
            const fs::path out = Dir / ("out." + std::string(c.key));
            ASSERT_TRUE(Save(pFrom, out, Format(3, c.key))) << Env.LogText();
            Raster back;
            // Read by the codec directly again, so the row order checked is that of the file, not
            // of the map.
            ASSERT_TRUE(c.read(out.string(), back, reason)) << reason;
            ASSERT_EQ(back.Height, kSide);
            ASSERT_EQ(back.Channels, 3);
            for (int x = 0; x < kSide; ++x)
            {
                EXPECT_TRUE(near(red, back.Pixels.data() + x * 3, c.tolerance)) << x;
                // The bottom row starts at byte 31 * 32 * 3 = 2976.
                EXPECT_TRUE(near(blue, back.Pixels.data() + ((kSide - 1) * kSide + x) * 3, c.tolerance)) << x;
            }
        }
    }
    EXPECT_EQ(Env.ErrorCount(), 0u);
}

// The renderer reads its elevation colours from the rows of the picture's
// first column, map row 0 the lowest altitude.
TEST_F(ImageFormats, TheShippedElevationColoursAreOneColumnLowAtTheBottom)
{
    // This is the delivered picture, not a copy made for the test, so changing its size or end
    // colours means changing the numbers here as well.
    const fs::path file = fs::path(M4TR_TEST_DATA_DIR) / ".." / ".." / "resources" / "Resources (default)" /
                          "Tessaron" / "elev.png";
    CVar* pMap = EmptyMap();
    ASSERT_TRUE(Load(pMap, file, Format(3, "PNG"), 3)) << Env.LogText();
    CMapWrap* pWrap = MapOf(pMap);
    ASSERT_EQ(pWrap->GetWidth(), 1);
    ASSERT_EQ(pWrap->GetHeight(), 256);
    EXPECT_EQ(Pixel(pMap, 0, 0), (std::vector<uint8_t>{194, 178, 128})); // sand
    EXPECT_EQ(Pixel(pMap, 0, 255), (std::vector<uint8_t>{250, 250, 250})); // snow
}

TEST_F(ImageFormats, RefusedSavesLeaveTheOldFileAlone)
{
    const fs::path file = Dir / "keep.png";
    WriteFile(file, "old contents");
    CVar* pHeights = SdkEnv::NewVar(VarID_map, "Heights");
    // Type 20 is none of the three image types, so there is nothing the image formats could store
    // it as.
    ASSERT_TRUE(MapOf(pHeights)->InitMap(4, 4, 20, 1.0f, false));
    Env.ClearReports();
    EXPECT_FALSE(Save(pHeights, file, Format(3, "PNG")));
    EXPECT_EQ(Env.ErrorCount(), 1u);
    EXPECT_TRUE(Env.HasError("M4TRio_Image::SaveMapFile error:\r\n - unsupported map type 20"));

    // A quality outside 1 to 100 is refused before anything is written.
    CVar* pJpg = Format(3, "JPG");
    // 0 lies just below the allowed range. The map saved next is plain RGB, a type this format
    // accepts, which leaves the quality as the reason for refusal.
    const int quality = 0;
    ASSERT_TRUE(Config(pJpg)->SetOptionValue("Quality", VarID_int, &quality));
    Env.ClearReports();
    EXPECT_FALSE(Save(NewImageMap(4, 4, 3), file, pJpg));
    EXPECT_EQ(Env.ErrorCount(), 1u);
    // Checked once, after both refused saves, so it covers the PNG and the JPEG attempt.
    EXPECT_EQ(ReadFile(file), "old contents");
    // A temporary file left by a refused save would raise this count.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

// A PNG mosaic of each image type, with one tile in memory at a time: every
// tile goes out through the plug-in and comes back from its file. The edge
// tiles are partly outside the map.
TEST_F(ImageFormats, APngMosaicRoundTripsItsPixels)
{
    const int cache = 1;
    // Set before any mosaic is made, so that the mosaics below start out with this limit.
    ASSERT_TRUE(SetAppValue("Local.MosaicCache.DefaultCacheTileCount", VarID_int, &cache));
    for (const int mapType : {1, 3, 4})
    {
        SCOPED_TRACE(TypeName(mapType));
        // The same generic PNG record as for whole images serves as the tile format here. The
        // pointer lives until the end of the pass, longer than the mosaic in the inner block that
        // is given it.
        std::shared_ptr<CFileConfigTileFormat> format = CFileConfigTileFormat::FromVar(Format(mapType, "PNG"));
        ASSERT_NE(format, nullptr);
        const fs::path master = Dir / ("png" + std::to_string(mapType)) / "T.mmf";
        // Values wrap at 256, as in value(10, 6, 3) for RGBA: 410 becomes 154. That does no harm,
        // since PNG is lossless and the checks use the same function. Adding mapType makes the
        // three mosaics differ.
        auto value = [mapType](int x, int y, int c) { return static_cast<uint8_t>(x * 7 + y * 31 + c * 50 + mapType); };
        {
            // The inner block destroys this mosaic before the checks, so what is compared
            // afterwards comes from the files.
            CMapWrap mosaic;
            ASSERT_TRUE(mosaic.InitMosaic(11, 7, 4, mapType, "T", master.string(), format.get(), 1.0f, false, true))
                << Env.LogText();
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 11; ++x)
                {
                    const uint8_t px[4] = {value(x, y, 0), value(x, y, 1), value(x, y, 2), value(x, y, 3)};
                    ASSERT_TRUE(mosaic.SetPixel(x, y, px));
                }
            // The tile last worked on may still be only in memory, so it has to be written before
            // the files are examined.
            ASSERT_TRUE(mosaic.FlushMosaic(true)) << Env.LogText();
        }
        // A tile is a PNG of the tile's edge, its top row the tile's last.
        const fs::path tile = master.parent_path() / "T_x2y1.png";
        ASSERT_TRUE(fs::exists(tile));
        Raster raster;
        std::string reason;
        ASSERT_TRUE(PNG_ReadImage(tile.string(), raster, reason)) << reason;
        EXPECT_EQ(raster.Width, 4);
        EXPECT_EQ(raster.Height, 4);
        EXPECT_EQ(raster.Channels, mapType);
        // The picture's last row is the tile's first, map row 4.
        EXPECT_EQ(raster.Pixels[3 * raster.RowBytes()], value(8, 4, 0));
        CMapWrap reloaded;
        // Only the master file's path is given: neither the map type nor a tile format is passed,
        // so both have to be found again from there.
        ASSERT_TRUE(reloaded.LoadMosaic(master.string())) << Env.LogText();
        ASSERT_EQ(reloaded.GetMapType(), mapType);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x)
            {
                uint8_t px[4] = {};
                ASSERT_TRUE(reloaded.GetPixel(x, y, px));
                for (int c = 0; c < mapType; ++c)
                    ASSERT_EQ(px[c], value(x, y, c)) << x << ", " << y << " channel " << c;
            }
    }
    EXPECT_EQ(Env.ErrorCount(), 0u) << Env.LogText();
}

TEST_F(ImageFormats, PeekMapTypeAnswersTheTypeAFileLoadsAs)
{
    CQelFunc* pFunc = nullptr;
    ASSERT_TRUE(Env.Manager.GetQelFunc("file.M4TRio_FI.PeekMapType", &pFunc));
    std::string reason;
    struct Case
    {
        const char* name;
        int channels;
        int mapType;
    };
    // Grey with alpha has no map type of its own and loads as RGBA. The upper-case extension of
    // colour.PNG checks that case does not matter to the function.
    for (const Case& c : {Case{"grey.png", 1, 1}, Case{"grey-alpha.png", 2, 4}, Case{"colour.PNG", 3, 3},
                          Case{"alpha.png", 4, 4}, Case{"colour.bmp", 3, 3}, Case{"grey.jpg", 1, 1}})
    {
        SCOPED_TRACE(c.name);
        Raster raster;
        // The pixels are left as allocated, since only the number of channels matters here.
        ASSERT_TRUE(RASTER_Allocate(raster, 5, 3, c.channels, reason)) << reason;
        const fs::path file = Dir / c.name;
        const std::string ext = file.extension().string();
        // PNG is the fallback because this comparison is case-sensitive: ".PNG" matches neither of
        // the other two and still has to reach the PNG writer.
        const bool written = ext == ".bmp"   ? BMP_WriteImage(file.string(), raster, reason)
                             : ext == ".jpg" ? JPEG_WriteImage(file.string(), raster, 90, reason)
                                             : PNG_WriteImage(file.string(), raster, reason);
        ASSERT_TRUE(written) << reason;
        CVar args;
        CVar rval;
        ASSERT_TRUE(args.Create(VarID_varlist, "args"));
        ASSERT_TRUE(rval.Create(VarID_int, "rval"));
        const std::string path = file.string();
        ASSERT_TRUE(args.GetList()->SetItemValueA("FileName", VarID_string, &path));
        ASSERT_TRUE(pFunc->CallFunction(&args, &rval)) << Env.LogText();
        int type = 0;
        ASSERT_TRUE(rval.GetValue(&type));
        EXPECT_EQ(type, c.mapType);
    }
    // A file that is missing or of no image format fails with a report.
    for (const std::string& path : {(Dir / "missing.png").string(), (Dir / "terrain.hff").string()})
    {
        // Makes sure that the report found below belongs to this path and not to the one before.
        Env.ClearReports();
        CVar args;
        CVar rval;
        ASSERT_TRUE(args.Create(VarID_varlist, "args"));
        ASSERT_TRUE(rval.Create(VarID_int, "rval"));
        ASSERT_TRUE(args.GetList()->SetItemValueA("FileName", VarID_string, &path));
        EXPECT_FALSE(pFunc->CallFunction(&args, &rval)) << path;
        EXPECT_TRUE(Env.ErrorContains("file.M4TRio_FI.PeekMapType error")) << Env.LogText();
    }
}

// The delivered format lists of the texture and light maps: the native map
// format stays their default, PNG is the other native choice for tiles.
TEST_F(ImageFormats, TheTextureAndLightMapsOfferPngBesideTheirNativeDefault)
{
    const fs::path file = fs::path(M4TR_TEST_DATA_DIR) / ".." / ".." / "resources" / "Settings (default)" /
                          "formats.ini.xml";
    CVarList delivered;
    ASSERT_TRUE(M4TRxml_ReadFile(file.string().c_str(), &delivered, 0));
    // The file was read into a separate list; the lookups below search the settings, so its
    // entries have to be copied there first.
    ASSERT_TRUE(SettingsTree().CopyListEx(&delivered));
    for (const char* map : {"TX", "LM"})
    {
        SCOPED_TRACE(map);
        const CFileConfig* pDefault = FileConfigOf(GetDefaultFormat(map, 3));
        ASSERT_NE(pDefault, nullptr);
        EXPECT_EQ(pDefault->FileExt, "m4m");
        const CFileConfig* pPng = FileConfigOf(GetFormatByExt(map, 3, "png"));
        ASSERT_NE(pPng, nullptr);
        // The mask ignores other flags but demands all three of these. FILECFG_NATIVE is what sets
        // this record apart from the generic PNG records, which must not have it.
        EXPECT_EQ(pPng->Flags & (FILECFG_NATIVE | FILECFG_MOSAIC | FILECFG_SAVETILE),
                  FILECFG_NATIVE | FILECFG_MOSAIC | FILECFG_SAVETILE);
    }
}
